' Texts in arithmetic: a text is a number only when it holds one (IsNumeric); a time, a date or
' "True" is no number, in arithmetic or in CDbl, and stays what it is for CDate and CBool
On Error Resume Next
Dim t, r
For Each t In Array("12:30", "True", "False", "1/1/2000", " 2.5 ", "1e3", "&H10", "-4")
  Err.Clear
  r = Empty
  r = t + 1
  WScript.Echo t & "|" & IsNumeric(t) & "|" & Err.Number & "|" & r
Next
Err.Clear : r = "12:30" * 2 : WScript.Echo Err.Number
Err.Clear : r = -"True" : WScript.Echo Err.Number
Err.Clear : r = CDbl("12:30") : WScript.Echo Err.Number
Err.Clear : r = CLng("False") : WScript.Echo Err.Number
Err.Clear : r = "12:30" - 1 : WScript.Echo Err.Number
Err.Clear
WScript.Echo CDate("12:30"), CBool("True"), "True" And True, "7" - 2, "7" * "3"
' Currency with other numbers: in + and - Currency ranks above Double and the sum is exact; in *
' it ranks between Single and Double; / gives a Double
Dim c : c = CCur(1.5)
WScript.Echo TypeName(c + 0.25), c + 0.25, TypeName(0.25 + c), TypeName(c - 2.5), c - 2.5
WScript.Echo TypeName(c * 2.5), TypeName(c * CSng(2)), TypeName(c / 2), TypeName(c + 2), TypeName(c + "2.25"), c + "2.25"
WScript.Echo CCur(0.1) + 0.2 = CCur(0.3), 0.1 + 0.2 = 0.3
WScript.Echo c + 0.00004, c + 0.00006, c + 0.123456, c + CSng(0.25)
WScript.Echo TypeName(CDate("1/1/2000") + c)
Err.Clear : r = CCur(922337203685477) + 1 : WScript.Echo Err.Number
Err.Clear : r = CCur(-922337203685477) - 1.5 : WScript.Echo Err.Number
