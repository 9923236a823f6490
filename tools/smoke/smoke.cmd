@echo off
rem smoke.cmd [PLUGIN_FOLDER]: checks an installed workstation end to end. capture-host
rem plays smoke.script (three documents from the sample scans) through salvenor.dll in
rem PLUGIN_FOLDER (default: where the package put it, two or three levels up) and through
rem the registered component; export-check then reads the batch back. Exit 0 and
rem "SMOKE TEST PASSED" when the workstation is good; its work folder is then removed.
setlocal
rem export-check, started by the plug-in without a console, shows no box: this check reads
rem the batch back itself.
set "EXPORT_CHECK_BOX_SECONDS=0"
set "HERE=%~dp0"
set "PLUGIN=%~1"
if "%PLUGIN%"=="" set "PLUGIN=%HERE%..\.."
if not exist "%PLUGIN%\salvenor.dll" if "%~1"=="" set "PLUGIN=%HERE%..\..\.."
set "WORK=%TEMP%\salvenor-smoke"
if exist "%WORK%" rmdir /s /q "%WORK%"
mkdir "%WORK%\root"
rem No parenthesised blocks around paths: a ")" in "Program Files (x86)" would end them.
if not exist "%PLUGIN%\salvenor.dll" goto noplugin
echo capture-host: smoke.script through %PLUGIN%\salvenor.dll
"%HERE%..\capture-host.exe" --plugin "%PLUGIN%\salvenor.dll" --root "%WORK%\root" --samples "%HERE%samples" --export "%HERE%..\export-check.exe" --set "EXPORTLOG=%WORK%\export.log" --transcript "%WORK%\transcript.txt" --real-paths "%HERE%smoke.script"
set "PLAYED=%ERRORLEVEL%"
if "%PLAYED%"=="0" goto played
type "%WORK%\transcript.txt"
echo (in the script's own lines, ${ROOT} is %WORK%\root, ${SAMPLES} is %HERE%samples and ${EXPORT} is %HERE%..\export-check.exe)
if "%PLAYED%"=="3" echo capture-host ended with exit status 3: the plug-in showed a message box, marked "(unexpected)" in the transcript above; a good workstation shows none
if not "%PLAYED%"=="3" echo capture-host ended with exit status %PLAYED%: a step of the check failed, see the "!" line of the transcript above
goto failed
:played
if not exist "%WORK%\export.log" (
  echo the plug-in did not start the export application %HERE%..\export-check.exe at the end of the batch
  goto failed
)
echo export-check: the batch folder %WORK%\root\out\SMOKE
"%HERE%..\export-check.exe" "PLOXA,%WORK%\root\out\SMOKE\INDEX.DAT,1" > "%WORK%\report.txt"
set "CHECK=%ERRORLEVEL%"
type "%WORK%\report.txt"
rem export-check fails the batch when a document lacks a page that IMAGES.DAT lists.
if not "%CHECK%"=="0" goto checkfailed
echo SMOKE TEST PASSED
rmdir /s /q "%WORK%"
rem The report that export-check wrote at the batch end, and its folder when nothing else is in it.
del "%TEMP%\export-check\SMOKE.txt" 2>nul
rmdir "%TEMP%\export-check" 2>nul
exit /b 0
:noplugin
echo no salvenor.dll in "%PLUGIN%"
goto failed
:checkfailed
echo export-check ended with exit status %CHECK%: the batch folder %WORK%\root\out\SMOKE does not hold what its index files say
:failed
echo SMOKE TEST FAILED: transcript and batch in %WORK%
exit /b 1
