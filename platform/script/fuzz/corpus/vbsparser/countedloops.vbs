' Counted loops of every body kind: kernels only, other assignments, mixed, and a body that
' changes its counter, with Integer, Long and Double counters and whole and fractional steps
Function Acc(n)
  Dim i, s, t, u
  For i = 1 To n : s = s + i * 0.5 : Next
  For i = 32760 To 32775 Step 3 : s = s - i / 4 : t = t + i : Next
  For i = 10 To 1 Step -2 : u = u & i : s = s * 1.5 : Next
  For i = CLng(1) To 9.5 : s = s + i * 0.5 : If i = 4 Then i = i + 0.5
  Next
  For i = 2147483645 To 2147483649 : t = t + 1 : Next
  Acc = s + t
End Function
WScript.Echo Acc(100)
On Error Resume Next
For k = 1 To 5 : x = x + k * 0.5 : x = x / 0 : Next
WScript.Echo x, Err.Number
