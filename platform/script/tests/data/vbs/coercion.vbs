' Addition, concatenation and the Empty and Null operands
WScript.Echo "1" + 2
WScript.Echo TypeName("1" + 2)
WScript.Echo "1" & 2
WScript.Echo "1" + "2"
WScript.Echo 1 + Empty
WScript.Echo TypeName(Empty + Empty)
WScript.Echo "a" & Empty & "b"
WScript.Echo IsNull(Null + 1)
WScript.Echo "x" & Null
WScript.Echo IsNull(Null & Null)
WScript.Echo TypeName(32767 + 1), TypeName(2147483647 + 1)
WScript.Echo True + True
WScript.Echo 10 / 4, 0.1 + 0.2, 1 / 3
WScript.Echo 1E20, 123456789012345, 1.5E-7
WScript.Echo 2 ^ 10, -2 ^ 2, 2 ^ 3 * 2, 8 / 2 / 2
' Unary minus binds tighter than ^, and ^ is left-associative
Dim p : p = 3
WScript.Echo -3 ^ 2, 2 ^ 3 ^ 2, -p ^ 2, 2 ^ -1, 10 - 2 ^ 2
WScript.Echo 1 = 1 + 1
WScript.Echo 3 & 4 + 5
WScript.Echo Not 0, Not True, 5 And 3, 5 Or 3, 5 Xor 3
WScript.Echo IsNull(Null And True), Null And False, Null Or True
' Comparison
Dim s, n
s = "10" : n = 9
WScript.Echo s > n
WScript.Echo "abc" < "abd", "a" < "B"
WScript.Echo Empty = 0, Empty = ""
WScript.Echo IsNull(Null = Null)
WScript.Echo StrComp("a", "A", 1), StrComp("a", "A")
WScript.Echo IsNumeric("1.5"), IsNumeric("abc"), IsNumeric(Empty)
WScript.Echo CDbl("2.5") * 2, CBool("True"), CBool(0)
