@echo off
rem smoke.cmd [PLUGIN_FOLDER]: checks an installed workstation end to end. capture-host
rem plays smoke.script (three documents from the sample scans) through salvenor.dll in
rem PLUGIN_FOLDER (default: the folder two levels up, as unpacked) and through the
rem registered component; export-check then reads the batch back. Exit 0 and
rem "SMOKE TEST PASSED" when the workstation is good.
setlocal
set "HERE=%~dp0"
set "PLUGIN=%~1"
if "%PLUGIN%"=="" set "PLUGIN=%HERE%..\.."
set "WORK=%TEMP%\salvenor-smoke"
if exist "%WORK%" rmdir /s /q "%WORK%"
mkdir "%WORK%\root"
rem No parenthesised blocks around paths: a ")" in "Program Files (x86)" would end them.
if not exist "%PLUGIN%\salvenor.dll" goto noplugin
echo capture-host: smoke.script through %PLUGIN%\salvenor.dll
"%HERE%..\capture-host.exe" --plugin "%PLUGIN%\salvenor.dll" --root "%WORK%\root" --samples "%HERE%samples" --export "%HERE%..\export-check.exe" --set "EXPORTLOG=%WORK%\export.log" --transcript "%WORK%\transcript.txt" "%HERE%smoke.script"
if errorlevel 1 (
  echo capture-host ended with exit status %ERRORLEVEL%: a message box or a script error, see the transcript
  goto failed
)
if not exist "%WORK%\export.log" (
  echo the plug-in did not start the export application at the end of the batch
  goto failed
)
echo export-check: the batch folder %WORK%\root\out\SMOKE
"%HERE%..\export-check.exe" "PLOXA,%WORK%\root\out\SMOKE\INDEX.DAT,1" > "%WORK%\report.txt"
set "CHECK=%ERRORLEVEL%"
type "%WORK%\report.txt"
rem export-check fails the batch when a document lacks a page that IMAGES.DAT lists.
if not "%CHECK%"=="0" goto failed
echo SMOKE TEST PASSED
exit /b 0
:noplugin
echo no salvenor.dll in "%PLUGIN%"
:failed
echo SMOKE TEST FAILED: transcript and batch in %WORK%
exit /b 1
