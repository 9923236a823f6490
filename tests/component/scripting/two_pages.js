// Builds a two-page document through ACLib.ImageProcess by late binding from JScript:
// cscript two_pages.js DOCUMENT PAGE1 PAGE2. Exit 0 when both results are 0 or more.
var args = WScript.Arguments;
if (args.length != 3) {
    WScript.Echo("usage: two_pages.js DOCUMENT PAGE1 PAGE2");
    WScript.Quit(2);
}
var ip = new ActiveXObject("ACLib.ImageProcess");
var r1 = ip.StartMultiTiff(args(0), args(1));
var r2 = ip.AppendMultiTiff(args(0), args(2));
WScript.Echo("jscript: StartMultiTiff " + r1 + ", AppendMultiTiff " + r2);
WScript.Quit(r1 < 0 || r2 < 0 ? 1 : 0);
