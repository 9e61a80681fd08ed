Function Classify(x)
  Select Case x
    Case 1, 2, 3
      Classify = "small"
    Case 4 To 6
      Classify = "medium"
    Case "a", "b"
      Classify = "letter"
    Case Is > 100
      Classify = "huge"
    Case Else
      Classify = "other"
  End Select
End Function
WScript.Echo Classify(2)
WScript.Echo Classify(5)
WScript.Echo Classify(500)
WScript.Echo Classify("b")
WScript.Echo Classify(50)
Select Case True
  Case 1 > 2: WScript.Echo "no"
  Case 2 > 1: WScript.Echo "yes"
End Select
Select Case "x"
  Case "y"
    WScript.Echo "wrong"
End Select
WScript.Echo "done"
