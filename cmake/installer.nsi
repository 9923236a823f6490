; The installer of a workstation, built by cmake/make_installer.cmake with makensis:
;   makensis -DVERSION=x.y.z -DOUTFILE=... -DFILES_NSH=... -DMANIFEST=... -DUNINSTALLER=...
;            -DINSTALL_FILES=... installer.nsi
; Silent with /S (deployment tools), folder with /D=PATH. The DLLs go into the folder itself
; (the host's output-format folder), everything else into its subfolder salvenor\, and
; nothing is written over a file of the same name: the setup refuses first (exit code 5).
; salvenor\installed-files.txt lists what was installed with each file's SHA-256, for the
; uninstaller. An earlier version found through its uninstall key is removed by its own
; uninstaller (salvenor\uninstall.exe) first, once its files are known to be unchanged
; (exit code 6 otherwise); no other program in the folder is ever run. A quoted /D= is
; refused (exit code 7). The component is registered with the 32-bit regsvr32: the installer is
; a 32-bit program, so on 64-bit Windows its start of $SYSDIR\regsvr32.exe (System32) is
; redirected to the one in SysWOW64; on 64-bit Windows the x86-64 build in salvenor\x64\ is
; registered with the 64-bit one as well.
!ifndef VERSION | OUTFILE | FILES_NSH | MANIFEST | UNINSTALLER | INSTALL_FILES
  !error "VERSION, OUTFILE, FILES_NSH, MANIFEST, UNINSTALLER and INSTALL_FILES must be defined"
!endif
!include "${CMAKE_DIR}/installer_common.nsh"

Name "salvenor ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\salvenor"
InstallDirRegKey HKLM "${PRODUCT_KEY}" "InstallDir"
VIAddVersionKey "FileDescription" "salvenor ${VERSION} setup"

Page directory
Page instfiles

; Stops with exit code $R0 and the message $R1, before anything is changed.
Function Refuse
  MessageBox MB_ICONSTOP "$R1" /SD IDOK
  SetErrorLevel $R0
  Quit
FunctionEnd

; NSIS takes /D= only unquoted and last on the command line: a quoted one would be dropped
; without a word and the setup would install into its default folder instead. NSIS cuts /D=
; off its own copy of the command line ($CMDLINE), so the process's own is searched.
Function .onInit
  System::Call 'kernel32::GetCommandLineW() w .R2'
  StrCpy $R3 0
  quote_search:
    StrCpy $R4 $R2 4 $R3
    StrCmp $R4 "" quote_none
    StrCmpS $R4 '/D="' quote_found
    StrCmpS $R4 '"/D=' quote_found
    IntOp $R3 $R3 + 1
    Goto quote_search
  quote_found:
    StrCpy $R0 7
    StrCpy $R1 "The folder after /D= must not be quoted, even when it holds spaces, and /D= must come last: /D=C:\Program Files\Capture Host\Output Formats. Nothing was installed."
    Call Refuse
  quote_none:
FunctionEnd

; Removes the version that the uninstall key names, in folder $0, with its own uninstaller
; in salvenor\: the only program of an earlier version that the setup ever runs. Before
; that, every file that its list names must still be the one installed: a changed one
; would be kept by that uninstaller, and its name would then stop this setup after the rest
; had gone, leaving the host without a plug-in. So the setup refuses first, with nothing
; changed.
Function RemoveEarlier
  IfFileExists "$0\${OWN_FOLDER}\uninstall.exe" 0 done
  IfFileExists "$0\${OWN_FOLDER}\installed-files.txt" 0 unchecked
  nsExec::ExecToLog '"$PLUGINSDIR\install-files.exe" unchanged "$0" "$0\${OWN_FOLDER}\installed-files.txt"'
  Pop $1
  StrCpy $R0 6
  StrCpy $R1 "Files of the installed version in $0 were changed since they were installed, or cannot be read (listed in the details). Nothing was changed: move those files out of the folder (keep your copy) and run the setup again."
  StrCmp $1 1 +2
  StrCmp $1 2 0 unchecked
  Call Refuse
unchecked:
  DetailPrint "Removing the installed version from $0"
  ; /KEEPSELF: its uninstaller leaves itself for this setup to delete once it has ended.
  ExecWait '"$0\${OWN_FOLDER}\uninstall.exe" /S /KEEPSELF' $1
  StrCpy $R0 4
  StrCpy $R1 "The installed version in $0 could not be removed (code $1). Close the capture host, which keeps the component loaded, and run the setup again."
  IntCmp $1 0 +2
  Call Refuse
  Delete "$0\${OWN_FOLDER}\uninstall.exe"
  RMDir "$0\${OWN_FOLDER}"
done:
FunctionEnd

Section "salvenor"
  SetShellVarContext all
  InitPluginsDir
  File "/oname=$PLUGINSDIR\install-files.exe" "${INSTALL_FILES}"
  File "/oname=$PLUGINSDIR\installed-files.txt" "${MANIFEST}"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $0 "" +2
  Call RemoveEarlier

  ; Nothing of another's is overwritten: every name must be free before the first file.
  DetailPrint "Checking that no file of the same names is in $INSTDIR"
  nsExec::ExecToLog '"$PLUGINSDIR\install-files.exe" check "$INSTDIR" "$PLUGINSDIR\installed-files.txt"'
  Pop $1
  IfFileExists "$INSTDIR\${OWN_FOLDER}\uninstall.exe" taken
  IfFileExists "$INSTDIR\${OWN_FOLDER}\installed-files.txt" taken
  StrCmp $1 0 free
taken:
  StrCpy $R0 5
  StrCpy $R1 "$INSTDIR already holds files of the same names as this package's (listed in the details). Nothing was installed: choose another folder, or move those files away."
  Call Refuse
free:
  ; The folder is removed by the uninstaller only if this setup made it.
  StrCpy $2 1
  IfFileExists "$INSTDIR\*.*" 0 +2
  StrCpy $2 0
  !include "${FILES_NSH}"
  SetOutPath "$INSTDIR\${OWN_FOLDER}"
  File "/oname=installed-files.txt" "${MANIFEST}"
  File "/oname=uninstall.exe" "${UNINSTALLER}"
  SetOutPath "$INSTDIR"
  WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${PRODUCT_KEY}" "Version" "${VERSION}"
  WriteRegDWORD HKLM "${PRODUCT_KEY}" "MadeFolder" $2
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "salvenor ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${OWN_FOLDER}\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${OWN_FOLDER}\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  DetailPrint "Registering $INSTDIR\imageprocess.dll"
  ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\imageprocess.dll"' $0
  IntCmp $0 0 registered
  MessageBox MB_ICONSTOP "regsvr32 could not register $INSTDIR\imageprocess.dll (code $0). Run the setup from an elevated prompt." /SD IDOK
  SetErrorLevel 3
  Quit
registered:
  ; On 64-bit Windows the 64-bit regsvr32 (System32, seen once redirection is off) writes the
  ; 64-bit view, beside the 32-bit registration above.
  ${If} ${RunningX64}
    DetailPrint "Registering ${X64_COMPONENT} for 64-bit programs"
    ${DisableX64FSRedirection}
    ExecWait '"$SYSDIR\regsvr32.exe" /s "${X64_COMPONENT}"' $0
    ${EnableX64FSRedirection}
    ${If} $0 != 0
      MessageBox MB_ICONSTOP "The 64-bit regsvr32 could not register ${X64_COMPONENT} (code $0). Run the setup from an elevated prompt." /SD IDOK
      SetErrorLevel 3
      Quit
    ${EndIf}
  ${EndIf}
SectionEnd
