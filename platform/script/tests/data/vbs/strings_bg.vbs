Dim s
s = "Здравей, свят"
WScript.Echo Len(s)
WScript.Echo Left(s, 7)
WScript.Echo Mid(s, 10, 4)
WScript.Echo Right(s, 4)
WScript.Echo UCase(s)
WScript.Echo LCase("ЯБЪЛКА")
WScript.Echo InStr(s, "свят"), InStr(1, "АБВ", "б", 1), InStrRev("абаба", "б")
WScript.Echo Replace(s, "свят", "народе")
WScript.Echo StrReverse("абв")
WScript.Echo Join(Split("а,б,в", ","), "-"), UBound(Split("а,б,в", ","))
WScript.Echo Trim("  я  ") & "|"
WScript.Echo Asc("А"), AscW("А"), Chr(224), ChrW(1046)
WScript.Echo Len(""), Len(12345)
WScript.Echo String(3, "ж") & Space(2) & "|"
WScript.Echo StrComp("абв", "АБВ", vbTextCompare)
WScript.Echo Replace("аААа", "а", "б", 1, -1, vbTextCompare)
