Function Pair()
  Pair = Array("p", Array(1, 2))
End Function
Dim nest : nest = Array(Array(1, 2), Array("x", Array(7, 8)))
x = nest(1)(1)(0) + Pair()(1)(1) & Split("a,b,c", ",")(2)
y = -3 ^ 2 + 2 ^ 3 ^ 2 - -x ^ 2
Sub Two(a, b) : y = a + b : End Sub
Two 1, 2
Call Two(3, 4)
Two (5), 6
On Error Resume Next
Do While 1 / 0
  k = k + 1
  If k > 2 Then Exit Do
Loop
Do Until Err.Number = 0 Or k > 5
  k = k + 1
Loop
