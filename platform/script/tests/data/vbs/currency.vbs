' Currency spans -922,337,203,685,477.5808 to 922,337,203,685,477.5807, a 64-bit count of
' ten-thousandths: both ends are reached and shown with every digit, a step past either is an
' overflow (6), and Int, Fix and Round work on the count itself.
On Error Resume Next
Dim c, r
c = CCur(922337203685477) + 0.5
WScript.Echo Err.Number, TypeName(c), c
c = c + CCur(0.0807)
WScript.Echo Err.Number, c
Err.Clear : r = c + CCur(0.0001) : WScript.Echo Err.Number
Err.Clear : c = CCur(-922337203685477) - 0.5 - CCur(0.0808) : WScript.Echo Err.Number, c
Err.Clear : r = -c : WScript.Echo Err.Number
Err.Clear : r = Abs(c) : WScript.Echo Err.Number
Err.Clear : r = Int(c) : WScript.Echo Err.Number
Err.Clear
WScript.Echo Fix(c), Int(CCur(922337203685476) + CCur(0.9999)), Round(CCur(922337203685476) + 0.5), Round(CCur(2.345), 2)
WScript.Echo CCur(921000000000000), CCur(-921000000000000.25), CCur(123456789012.3456), CCur(0.00005)
Err.Clear : r = CCur(9.3E+14) : WScript.Echo Err.Number
