' Builds a two-page document through ACLib.ImageProcess by late binding, as an integrator's
' script would: cscript two_pages.vbs DOCUMENT PAGE1 PAGE2. The first page is passed as a
' variable (by reference), the second as an expression (by value). Exit 0 when both
' operations answer a result of 0 or more.
Option Explicit
Dim args, ip, doc, first, r1, r2
Set args = WScript.Arguments
If args.Count <> 3 Then
    WScript.Echo "usage: two_pages.vbs DOCUMENT PAGE1 PAGE2"
    WScript.Quit 2
End If
doc = args(0)
first = args(1)
Set ip = CreateObject("ACLib.ImageProcess")
r1 = ip.StartMultiTiff(doc, first)
r2 = ip.AppendMultiTiff(doc, CStr(args(2)))
WScript.Echo "vbscript: StartMultiTiff " & r1 & ", AppendMultiTiff " & r2
If r1 < 0 Or r2 < 0 Then WScript.Quit 1
WScript.Quit 0
