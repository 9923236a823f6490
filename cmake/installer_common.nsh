; What the setup and its uninstaller share.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\salvenor"
!define PRODUCT_KEY "Software\salvenor"
!define PUBLISHER "salvenor project"
; Everything but the DLLs lies in this subfolder of the installation folder.
!define OWN_FOLDER "salvenor"

!include "LogicLib.nsh"
!include "x64.nsh"
; The component for 64-bit programs, registered on 64-bit Windows only.
!define X64_COMPONENT "$INSTDIR\${OWN_FOLDER}\x64\imageprocess.dll"

Unicode true
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "salvenor"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" ""
