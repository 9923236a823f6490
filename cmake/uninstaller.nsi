; The uninstaller, an ordinary program (not NSIS's uninstaller kind, which hands over to a
; copy of itself in %TEMP% and returns at once): it runs where it lies, in salvenor\ of the
; installation folder, so that `uninstall.exe /S` returns only when it is done, with its
; own exit code:
;   0 removed; 3 the component could not be unregistered (nothing removed);
;   5 removed, but installed files changed since were kept (listed in the details);
;   6 files could not be deleted (in use): the entry stays, run it again;
;   7 salvenor\installed-files.txt is missing or damaged: nothing removed.
; /KEEPSELF (the setup of a newer version) leaves uninstall.exe for the caller to delete;
; otherwise it is deleted at the next restart, as Windows does not delete a running program.
;   makensis -DVERSION=x.y.z -DOUTFILE=... -DINSTALL_FILES=... uninstaller.nsi
!ifndef VERSION | OUTFILE | INSTALL_FILES
  !error "VERSION, OUTFILE and INSTALL_FILES must be defined"
!endif
!include "${CMAKE_DIR}/installer_common.nsh"
!include "FileFunc.nsh"

Name "salvenor ${VERSION}"
Caption "salvenor ${VERSION}: uninstall"
OutFile "${OUTFILE}"
VIAddVersionKey "FileDescription" "salvenor ${VERSION} uninstaller"
Page instfiles

Var list

Function .onInit
  GetFullPathName $INSTDIR "$EXEDIR\.."
  StrCpy $list "$EXEDIR\installed-files.txt"
  IfSilent +3
  MessageBox MB_YESNO|MB_ICONQUESTION "Remove salvenor ${VERSION} from $INSTDIR?" IDYES +2
  Abort
FunctionEnd

; Stops with exit code $R0 and the message $R1.
Function Stop
  MessageBox MB_ICONSTOP "$R1" /SD IDOK
  SetErrorLevel $R0
  Quit
FunctionEnd

Section "Remove"
  SetShellVarContext all
  InitPluginsDir
  File "/oname=$PLUGINSDIR\install-files.exe" "${INSTALL_FILES}"
  ; The list is read whole before anything is done: a damaged one removes nothing.
  nsExec::ExecToLog '"$PLUGINSDIR\install-files.exe" check "$INSTDIR" "$list"'
  Pop $0
  StrCpy $R0 7
  StrCpy $R1 "The list of installed files, $list, is missing or damaged (code $0). Nothing was removed."
  StrCmp $0 0 +3
  StrCmp $0 1 +2
  Call Stop

  ; A component deleted by hand cannot be unregistered; that must not make the rest stay.
  ${If} ${RunningX64}
  ${AndIf} ${FileExists} "${X64_COMPONENT}"
    DetailPrint "Unregistering ${X64_COMPONENT}"
    ${DisableX64FSRedirection}
    ExecWait '"$SYSDIR\regsvr32.exe" /u /s "${X64_COMPONENT}"' $0
    ${EnableX64FSRedirection}
    StrCpy $R0 3
    StrCpy $R1 "The 64-bit regsvr32 could not unregister ${X64_COMPONENT} (code $0). Nothing was removed. Close the programs that use it and run the uninstaller from an elevated prompt."
    ${If} $0 != 0
      Call Stop
    ${EndIf}
  ${EndIf}
  IfFileExists "$INSTDIR\imageprocess.dll" 0 unregistered
  DetailPrint "Unregistering $INSTDIR\imageprocess.dll"
  ExecWait '"$SYSDIR\regsvr32.exe" /u /s "$INSTDIR\imageprocess.dll"' $0
  StrCpy $R0 3
  StrCpy $R1 "regsvr32 could not unregister $INSTDIR\imageprocess.dll (code $0). Nothing was removed. Close the capture host and run the uninstaller from an elevated prompt."
  IntCmp $0 0 +2
  Call Stop
unregistered:
  nsExec::ExecToLog '"$PLUGINSDIR\install-files.exe" remove "$INSTDIR" "$list"'
  Pop $0
  StrCpy $R0 6
  StrCpy $R1 "Some files in $INSTDIR could not be deleted (listed in the details; code $0). Close the capture host and run the uninstaller again."
  StrCmp $0 0 +3
  StrCmp $0 1 +2
  Call Stop
  StrCpy $3 0
  StrCmp $0 0 +3
  DetailPrint "Files changed since they were installed are kept (listed above)."
  StrCpy $3 5

  ReadRegDWORD $1 HKLM "${PRODUCT_KEY}" "MadeFolder"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${PRODUCT_KEY}"
  Delete "$list"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} "$0" "/KEEPSELF" $0
  IfErrors 0 keep_self
  Delete /REBOOTOK "$EXEPATH"
  RMDir /REBOOTOK "$EXEDIR"
keep_self:
  ; The installation folder only when the setup made it, and only when it is empty.
  IntCmp $1 1 0 done done
  RMDir /REBOOTOK "$INSTDIR"
done:
  SetErrorLevel $3
SectionEnd
