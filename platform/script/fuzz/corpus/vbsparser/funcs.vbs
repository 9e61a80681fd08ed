Function F(x)
  F = x ^ 2 - 3 * x
End Function
Dim s: s = Split("1,2,3", ",")
On Error Resume Next
x = F(CDbl(s(1)))
Select Case x
 Case 1: y = 2
 Case Else: y = 3
End Select
