' Integer division, Mod, Int versus Fix, banker's rounding
WScript.Echo 7 \ 2, -7 \ 2, 7 \ -2
WScript.Echo 7 Mod 3, -7 Mod 3, 7 Mod -3
WScript.Echo 5.5 \ 2, 4.5 \ 1, 10.5 Mod 3
WScript.Echo Int(-2.5), Fix(-2.5)
WScript.Echo Int(2.7), Fix(2.7)
WScript.Echo Int(-0.5), Fix(-0.5)
WScript.Echo CInt(2.5), CInt(3.5), CInt(-2.5)
WScript.Echo Round(2.5), Round(3.5), Round(-2.5), Round(0.5)
WScript.Echo Round(2.567, 2), Round(1.25, 1)
WScript.Echo CLng(1.5), CLng(0.5)
WScript.Echo TypeName(Int(2.5)), TypeName(7 \ 2), TypeName(CInt(2))
On Error Resume Next
Dim x
x = 5 \ 0
WScript.Echo Err.Number
Err.Clear
x = CInt(40000)
WScript.Echo Err.Number
