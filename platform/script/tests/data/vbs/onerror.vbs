On Error Resume Next
Dim x
x = 1 / 0
WScript.Echo Err.Number, Err.Description
Err.Clear
WScript.Echo Err.Number
x = CInt("abc")
WScript.Echo Err.Number
Err.Raise 1000, "mysrc", "custom"
WScript.Echo Err.Number, Err.Source, Err.Description
On Error GoTo 0
WScript.Echo Err.Number
Sub Fails()
  Dim y : y = 1 / 0
  WScript.Echo "not reached"
End Sub
On Error Resume Next
Fails
WScript.Echo "after", Err.Number
Err.Clear
If 1 / 0 = 5 Then WScript.Echo "entered"
' A condition that raises enters the loop, as it enters the If
Err.Clear
Dim k : k = 0
Do While 1 / 0 = 5
  k = k + 1
  If k = 2 Then Exit Do
Loop
WScript.Echo "do", k, Err.Number
