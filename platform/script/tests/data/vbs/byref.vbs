Sub Inc(x)
  x = x + 1
End Sub
Sub IncVal(ByVal x)
  x = x + 1
End Sub
Dim a, arr(2)
a = 1
Inc a
WScript.Echo a
IncVal a
WScript.Echo a
Inc (a)
WScript.Echo a
Call Inc(a)
WScript.Echo a
arr(1) = 10
Inc arr(1)
WScript.Echo arr(1)
Function Swap(p, q)
  Dim t : t = p : p = q : q = t
  Swap = "swapped"
End Function
Dim m, n : m = "x" : n = "y"
WScript.Echo Swap(m, n), m, n
Function Fact(k)
  If k <= 1 Then Fact = 1 Else Fact = k * Fact(k - 1)
End Function
WScript.Echo Fact(10)
' The left operand is read before the right one runs
Function Bump()
  m = 100 : Bump = 1
End Function
m = 1
m = m + Bump()
WScript.Echo m
