' ReDim Preserve of a two-dimensional array, Erase, value semantics of arrays
Dim a()
ReDim a(1, 2)
a(0, 0) = "a" : a(1, 0) = "b" : a(0, 2) = "c" : a(1, 2) = "d"
ReDim Preserve a(1, 4)
WScript.Echo UBound(a, 1), UBound(a, 2), LBound(a)
WScript.Echo a(0, 0) & a(1, 0) & a(0, 2) & a(1, 2) & "[" & a(1, 4) & "]"
On Error Resume Next
ReDim Preserve a(2, 4)
WScript.Echo Err.Number
WScript.Echo a(5, 0)
WScript.Echo Err.Number
On Error GoTo 0
Dim b
b = Array(1, 2, 3)
ReDim Preserve b(4)
WScript.Echo UBound(b), b(2), IsEmpty(b(4))
Dim c(2)
c(0) = 5
Erase c
WScript.Echo UBound(c), IsEmpty(c(0))
Dim d : d = b : d(0) = 99
WScript.Echo b(0), d(0)
Dim e(1, 1), item, total
e(0, 0) = 1 : e(1, 0) = 2 : e(0, 1) = 3 : e(1, 1) = 4
For Each item In e
  total = total & item
Next
WScript.Echo total
WScript.Echo IsArray(e), TypeName(e), VarType(e)
