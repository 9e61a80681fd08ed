' Loops and blocks
Dim i, s, k
For i = 10 To 1 Step -3
  s = s & i & " "
Next
WScript.Echo s
s = 0
For i = 1 To 10
  If i = 4 Then Exit For
  s = s + i
Next
WScript.Echo s, i
k = 0
Do While k < 3
  k = k + 1
Loop
WScript.Echo k
Do
  k = k - 1
Loop Until k = 0
WScript.Echo k
While k < 5 : k = k + 2 : Wend
WScript.Echo k
Do
  k = k + 1
  If k > 8 Then Exit Do
Loop
WScript.Echo k
If k = 1 Then
  WScript.Echo "one"
ElseIf k = 9 Then
  WScript.Echo "nine"
Else
  WScript.Echo "other"
End If
Const Greeting = "hi", Answer = 42
WScript.Echo Greeting, Answer
Rem a remark
WScript.Echo "a" & _
  "b" ' continuation
Dim r : r = 1 : r = r _
  + 1
WScript.Echo r
If r = 2 Then WScript.Echo "two" : WScript.Echo "still" Else WScript.Echo "not"
WScript.Echo TypeName(Nothing), IsObject(Nothing)
Dim o : Set o = Nothing
WScript.Echo o Is Nothing
' Chained indexing and calls
Function Pair()
  Pair = Array("p", "q")
End Function
Dim nest : nest = Array(Array(1, 2), Array("x", Array(7, 8)))
WScript.Echo nest(1)(0), nest(1)(1)(1), Split("a,b,c", ",")(1), Pair()(1), UBound(nest(0))
' Sub calls: arguments without parentheses, with Call, one argument in parentheses
Sub Two(a, b)
  WScript.Echo "two", a, b
End Sub
Two 1, 2
Call Two(3, 4)
Two (5), 6
