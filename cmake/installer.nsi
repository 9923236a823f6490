; The installer of a workstation, built by cmake/make_installer.cmake with makensis:
;   makensis -DVERSION=x.y.z -DOUTFILE=... -DFILES_NSH=... -DUNFILES_NSH=... installer.nsi
; Silent with /S (deployment tools), folder with /D=PATH. An earlier version found through
; its uninstall key is removed by its own uninstaller first, in its folder, so an upgrade
; leaves nothing of it behind. The component is registered with the 32-bit regsvr32: the
; installer is a 32-bit program, so on 64-bit Windows its start of $SYSDIR\regsvr32.exe
; (System32) is redirected to the one in SysWOW64.
!ifndef VERSION | OUTFILE | FILES_NSH | UNFILES_NSH
  !error "VERSION, OUTFILE, FILES_NSH and UNFILES_NSH must be defined"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\salvenor"
!define PRODUCT_KEY "Software\salvenor"

Unicode true
Name "salvenor ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\salvenor"
InstallDirRegKey HKLM "${PRODUCT_KEY}" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "salvenor"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "salvenor ${VERSION} setup"
VIAddVersionKey "LegalCopyright" ""

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "salvenor"
  SetShellVarContext all
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $0 "" install
  IfFileExists "$0\uninstall.exe" 0 install
  DetailPrint "Removing the installed version from $0"
  ; In place (_?=): it waits, and it cannot delete itself.
  ExecWait '"$0\uninstall.exe" /S _?=$0' $1
  IntCmp $1 0 removed
  MessageBox MB_ICONSTOP "The installed version in $0 could not be removed (code $1). Close the capture host, which keeps the component loaded, and run the setup again." /SD IDOK
  SetErrorLevel 4
  Quit
removed:
  Delete "$0\uninstall.exe"
  RMDir "$0"

install:
  !include "${FILES_NSH}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${PRODUCT_KEY}" "Version" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "salvenor ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  DetailPrint "Registering $INSTDIR\imageprocess.dll"
  ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\imageprocess.dll"' $0
  IntCmp $0 0 registered
  MessageBox MB_ICONSTOP "regsvr32 could not register $INSTDIR\imageprocess.dll (code $0). Run the setup from an elevated prompt." /SD IDOK
  SetErrorLevel 3
  Quit
registered:
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  ; A component deleted by hand cannot be unregistered; that must not make the rest stay.
  IfFileExists "$INSTDIR\imageprocess.dll" 0 unregistered
  DetailPrint "Unregistering $INSTDIR\imageprocess.dll"
  ExecWait '"$SYSDIR\regsvr32.exe" /u /s "$INSTDIR\imageprocess.dll"' $0
  IntCmp $0 0 unregistered
  MessageBox MB_ICONSTOP "regsvr32 could not unregister $INSTDIR\imageprocess.dll (code $0). Close the capture host and run the uninstaller from an elevated prompt." /SD IDOK
  SetErrorLevel 3
  Quit
unregistered:
  ; Only the files that this version installed: the folder may be shared with the host's own.
  !include "${UNFILES_NSH}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${PRODUCT_KEY}"
SectionEnd
