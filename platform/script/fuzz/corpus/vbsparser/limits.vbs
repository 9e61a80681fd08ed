On Error Resume Next
s = "x"
Do While Len(s) < 100000000
  s = s & s
Loop
ReDim a(8191, 8191)
b = Replace(Space(100000), " ", Space(100))
c = Split(String(100000, ","), ",")
For Each e In c
  n = n + 1
Next
