; The installer of a workstation, built by cmake/make_installer.cmake with makensis:
;   makensis -DVERSION=x.y.z -DOUTFILE=... -DFILES_NSH=... -DMANIFEST=... -DUNINSTALLER=...
;            -DINSTALL_FILES=... installer.nsi
; Silent with /S (deployment tools), folder with /D=PATH. The DLLs go into the folder itself
; (the host's output-format folder), everything else into its subfolder salvenor\, and
; nothing is written over a file of the same name: the setup refuses first (exit code 5).
; salvenor\installed-files.txt lists what was installed with each file's SHA-256, for the
; uninstaller. An earlier version found through its uninstall key is removed by its own
; uninstaller first. The component is registered with the 32-bit regsvr32: the installer is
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

; Removes the version that the uninstall key names, in folder $0, with its own uninstaller.
Function RemoveEarlier
  IfFileExists "$0\${OWN_FOLDER}\uninstall.exe" 0 older_layout
  DetailPrint "Removing the installed version from $0"
  ; /KEEPSELF: its uninstaller leaves itself for this setup to delete once it has ended.
  ExecWait '"$0\${OWN_FOLDER}\uninstall.exe" /S /KEEPSELF' $1
  IntCmp $1 0 0 failed failed
  Delete "$0\${OWN_FOLDER}\uninstall.exe"
  RMDir "$0\${OWN_FOLDER}"
  Return
older_layout:
  ; Versions whose uninstaller lay in the folder itself: in place (_?=), so that it waits.
  IfFileExists "$0\uninstall.exe" 0 done
  DetailPrint "Removing the installed version from $0"
  ExecWait '"$0\uninstall.exe" /S _?=$0' $1
  IntCmp $1 0 0 failed failed
  Delete "$0\uninstall.exe"
  RMDir "$0"
done:
  Return
failed:
  MessageBox MB_ICONSTOP "The installed version in $0 could not be removed (code $1). Close the capture host, which keeps the component loaded, and run the setup again." /SD IDOK
  SetErrorLevel 4
  Quit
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
  MessageBox MB_ICONSTOP "$INSTDIR already holds files of the same names as this package's (listed in the details). Nothing was installed: choose another folder, or move those files away." /SD IDOK
  SetErrorLevel 5
  Quit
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
