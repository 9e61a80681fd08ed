' Operators on numbers assigned to variables: result types, promotion, errors and fallbacks
Dim a, b, c, d, i, k, t, x
a = 100 : b = 200
x = a * b : WScript.Echo x, TypeName(x)
x = a * b * 2 : WScript.Echo x, TypeName(x)
i = 32767 : x = i + 1 : WScript.Echo x, TypeName(x)
a = 2147483647
x = a + 1 : WScript.Echo x, TypeName(x)
x = (a + 1) * 2 : WScript.Echo x, TypeName(x)
x = (a - 1) / 2 : WScript.Echo x, TypeName(x)
x = 6 / 3 : WScript.Echo x, TypeName(x)
x = a * -1 - 1 : WScript.Echo x, TypeName(x)
x = a > 5 : WScript.Echo x, TypeName(x)
x = 1 = 1.0 : WScript.Echo x, TypeName(x)
c = "3"
x = c * 2 : WScript.Echo x, TypeName(x)
x = c + 2 : WScript.Echo x, TypeName(x)
x = True + 1 : WScript.Echo x, TypeName(x)
x = c & 2 : WScript.Echo x, TypeName(x)
For k = 1 To 3 : t = t + k * 0.5 : Next
WScript.Echo t, TypeName(t)
On Error Resume Next
x = 5
x = a / 0 : WScript.Echo x, Err.Number
Err.Clear
x = 0 / 0 : WScript.Echo x, Err.Number
Err.Clear
d = 1E+308
x = d * 10 : WScript.Echo x, Err.Number
