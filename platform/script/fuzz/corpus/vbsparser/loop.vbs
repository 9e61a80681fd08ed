Dim a, i
For i = 1 To 10
  a = a & CStr(i)
Next
If Len(a) > 5 Then a = Mid(a, 2, 3)
