; The Windows installer: puts lumenmere.scr into the system folder, where the screen-saver
; settings list it, registers an uninstaller with Add/Remove Programs and, when the user keeps
; the choice, makes it the current screen saver. The uninstaller takes back exactly that: the
; saver, itself and its entry, and the current screen saver only while it is still this one
; (then the one before comes back). The user's own settings stay.
;
;   makensis -DSCR=path/lumenmere.scr -DOUTFILE=path/lumenmere-2.02-setup.exe lumenmere.nsi

Unicode true
!include MUI2.nsh
!include LogicLib.nsh

!ifndef SCR
  !error "-DSCR=path of lumenmere.scr is needed"
!endif
!ifndef OUTFILE
  !define OUTFILE lumenmere-2.02-setup.exe
!endif
!define VERSION 2.02
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumenmere"
!define DESKTOP_KEY "Control Panel\Desktop"

Name "Lumenmere ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Lumenmere"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
VIProductVersion "2.2.0.0"
VIAddVersionKey "ProductName" "Lumenmere"
VIAddVersionKey "FileDescription" "Lumenmere screen saver setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "corvanta"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Lumenmere screen saver" SecSaver
  SectionIn RO
  SetOutPath "$SYSDIR"
  File "/oname=lumenmere.scr" "${SCR}"
  CreateDirectory "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Lumenmere screen saver ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "corvanta"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$SYSDIR\lumenmere.scr"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Make it the current screen saver" SecCurrent
  ; The saver chosen before is kept for the uninstaller, which puts it back; an empty text
  ; stands for none.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 != "$SYSDIR\lumenmere.scr"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "PreviousScreenSaver" "$0"
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$SYSDIR\lumenmere.scr"
SectionEnd

Section "Uninstall"
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ClearErrors
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "PreviousScreenSaver"
  ${IfNot} ${Errors}
  ${AndIf} $0 == "$SYSDIR\lumenmere.scr"
    ${If} $1 == ""
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${Else}
      WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$1"
    ${EndIf}
  ${EndIf}
  Delete "$SYSDIR\lumenmere.scr"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
