; The uninstaller, an ordinary program (not NSIS's uninstaller kind, which hands over to a
; copy of itself in %TEMP% and returns at once): it runs where it lies, in salvenor\ of the
; installation folder, so that `uninstall.exe /S` returns only when it is done, with its
; own exit code:
;   0 removed, and no key of the component names its DLL any more;
;   3 the component could not be unregistered, or a key of it that names its DLL stays
;     (nothing removed);
;   5 removed, but installed files changed since were kept (listed in the details);
;   6 files could not be deleted (in use): the entry stays, run it again;
;   7 salvenor\installed-files.txt is missing or damaged: nothing removed.
; /KEEPSELF (the setup of a newer version) leaves uninstall.exe for the caller to delete;
; otherwise it is deleted at the next restart, as Windows does not delete a running program.
;   makensis -DVERSION=x.y.z -DOUTFILE=... -DINSTALL_FILES=... uninstaller.nsi
;   makensis ... -DCOMPONENT_CLSID={...} -DCOMPONENT_IID={...} -DCOMPONENT_LIBID={...} -DCOMPONENT_PROGID=...
!ifndef VERSION | OUTFILE | INSTALL_FILES | COMPONENT_CLSID | COMPONENT_IID | COMPONENT_LIBID | COMPONENT_PROGID
  !error "VERSION, OUTFILE, INSTALL_FILES and the COMPONENT_ keys must be defined"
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

; The component's keys in the current registry view while they name its DLL at $R2 ($R3 the
; type library's entry for that build: win32, win64); a registration of another copy of the
; component is not ours and stays. Stops with exit code 3 if one that names it stays.
Function RemoveOwnKeys
  ReadRegStr $5 HKCR "CLSID\${COMPONENT_CLSID}\InprocServer32" ""
  ${If} $5 == $R2
    DetailPrint "Removing the keys of $R2"
    DeleteRegKey HKCR "CLSID\${COMPONENT_CLSID}"
    DeleteRegKey HKCR "Interface\${COMPONENT_IID}"
    ReadRegStr $5 HKCR "${COMPONENT_PROGID}\CLSID" ""
    ${If} $5 == "${COMPONENT_CLSID}"
      DeleteRegKey HKCR "${COMPONENT_PROGID}"
    ${EndIf}
  ${EndIf}
  StrCpy $6 "TypeLib\${COMPONENT_LIBID}"
  ReadRegStr $5 HKCR "$6\1.0\0\$R3" ""
  ${If} $5 == $R2
    DeleteRegKey HKCR "$6\1.0\0\$R3"
    DeleteRegKey /ifempty HKCR "$6\1.0\0"
    ; The library's key is one for both builds: it goes with the last entry.
    ClearErrors
    EnumRegKey $5 HKCR "$6\1.0\0" 0
    ${If} $5 == ""
      DeleteRegKey HKCR "$6"
    ${EndIf}
  ${EndIf}
  StrCpy $R0 3
  StrCpy $R1 "The keys of the component $R2 could not be removed (HKEY_CLASSES_ROOT\CLSID\${COMPONENT_CLSID}, $6). Nothing else was removed. Run the uninstaller from an elevated prompt."
  ReadRegStr $5 HKCR "CLSID\${COMPONENT_CLSID}\InprocServer32" ""
  ${If} $5 == $R2
    Call Stop
  ${EndIf}
  ReadRegStr $5 HKCR "$6\1.0\0\$R3" ""
  ${If} $5 == $R2
    Call Stop
  ${EndIf}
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

  ; A component deleted by hand cannot be unregistered; that must not make the rest stay,
  ; nor its keys: RemoveOwnKeys takes those that still name it.
  ${If} ${RunningX64}
    ${If} ${FileExists} "${X64_COMPONENT}"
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
    SetRegView 64
    StrCpy $R2 "${X64_COMPONENT}"
    StrCpy $R3 win64
    Call RemoveOwnKeys
    SetRegView 32
  ${EndIf}
  IfFileExists "$INSTDIR\imageprocess.dll" 0 unregistered
  DetailPrint "Unregistering $INSTDIR\imageprocess.dll"
  ExecWait '"$SYSDIR\regsvr32.exe" /u /s "$INSTDIR\imageprocess.dll"' $0
  StrCpy $R0 3
  StrCpy $R1 "regsvr32 could not unregister $INSTDIR\imageprocess.dll (code $0). Nothing was removed. Close the capture host and run the uninstaller from an elevated prompt."
  IntCmp $0 0 +2
  Call Stop
unregistered:
  StrCpy $R2 "$INSTDIR\imageprocess.dll"
  StrCpy $R3 win32
  Call RemoveOwnKeys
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
