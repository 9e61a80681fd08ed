' Global members of the host object, indexed property put, by-reference arguments
ox_NVARS = 3
ox_VARS(1) = 1.5
ox_VARS(2) = 2
WScript.Echo ox_NVARS, ox_VARS(1), ox_VARS(2), ox_VARS(3)
ox_RESULT(3) = 5
WScript.Echo ox_RESULT(1), ox_RESULT(3), ox_RESULT(7)
WScript.Echo ox.ox_VARS(1)
ox.ox_VARS(2) = 7
WScript.Echo ox_VARS(2)
ox_CELLNUM(2, 3) = 42
WScript.Echo ox_CELLNUM(2, 3) + 1
Dim m, e
ox_frexp 8, m, e
WScript.Echo m, e
With ox
  .ox_VARS(3) = 9
  WScript.Echo .ox_VARS(3), .ox_NVARS
End With
WScript.Echo TypeName(ox)
On Error Resume Next
ox.ox_Missing 1
WScript.Echo Err.Number
ox_VARS(0) = 1
WScript.Echo Err.Description
