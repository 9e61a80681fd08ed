' Parentheses around two or more arguments of a Sub need Call: the program does not compile
Sub Two(a, b)
  WScript.Echo a, b
End Sub
Two 1, 2
Two(1, 2)
