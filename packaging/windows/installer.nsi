; Dravello's installer for Windows, in Chinese: the programs and what they need into one
; folder, a Start-menu entry, an entry among the installed programs, and uninstall.exe. The
; list of the installed files stays beside them (installed-files.txt): the uninstaller removes
; exactly the listed files, then the folder when nothing else is in it, and an upgrade runs
; the installed version's uninstaller before it installs, so that no file the new version
; lacks is left. Neither runs while Dravello does. Silent with /S.
;
; The installer runs as administrator; the program never does: it is not started from here
; (a program started by an elevated installer would run elevated too), but as the user, from
; the Start menu.
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.2.3.4 -DOUTFILE=SETUP.exe -DICON=dravello.ico
;            -DFILES=FILES.nsh installer.nsi
;
; FILES.nsh, written by list-files.cmake from the installed tree (cmake --install), defines
; the macros InstallFiles and WriteFileList.
; A 64-bit installer, as the program is: it runs where the program can, and writes the
; registry's and the file system's 64-bit views.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "${FILES}"

!define PRODUCT "Dravello"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The named mutex that a running Dravello.exe holds (its single-instance check).
!define MUTEX "Dravello"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Tessaly"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString RunningInstall ${LANG_SIMPCHINESE} "${PRODUCT} 正在运行。请先关闭 ${PRODUCT}，然后重新运行安装程序。"
LangString RunningUninstall ${LANG_SIMPCHINESE} "${PRODUCT} 正在运行。请先关闭 ${PRODUCT}，然后重新运行卸载程序。"

; Ends the installer or uninstaller with MESSAGE (exit status 2) while Dravello runs: its
; mutex exists, whether this process may open it or not (ERROR_ACCESS_DENIED: it was made by
; a Dravello of other rights). (An opened handle goes with the process, which ends then.)
!macro RefuseWhileRunning MESSAGE
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX}") p .r0 ?e'
  Pop $1
  ${If} $0 P<> 0
  ${OrIf} $1 = 5
    MessageBox MB_OK|MB_ICONEXCLAMATION "${MESSAGE}" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
!macroend

; Removes the files of the list beside the programs (installed-files.txt: paths relative to
; the folder, a folder's ending in "\" after everything in it; a folder goes only when it is
; left empty), then the list.
!macro RemoveListedFilesFunction PREFIX
Function ${PREFIX}RemoveListedFiles
  ClearErrors
  FileOpen $0 "$INSTDIR\installed-files.txt" r
  IfErrors done
  next:
    ClearErrors
    FileRead $0 $1
    IfErrors close
    trim:
      StrCpy $2 $1 1 -1
      ${If} $2 == "$\n"
      ${OrIf} $2 == "$\r"
        StrCpy $1 $1 -1
        Goto trim
      ${EndIf}
    ${If} $1 == ""
      Goto next
    ${EndIf}
    ${If} $2 == "\"
      StrCpy $1 $1 -1
      RMDir "$INSTDIR\$1"
    ${Else}
      Delete "$INSTDIR\$1"
    ${EndIf}
    Goto next
  close:
    FileClose $0
    Delete "$INSTDIR\installed-files.txt"
  done:
FunctionEnd
!macroend
!insertmacro RemoveListedFilesFunction ""
!insertmacro RemoveListedFilesFunction "un."

Function .onInit
  !insertmacro RefuseWhileRunning "$(RunningInstall)"
FunctionEnd

Function un.onInit
  !insertmacro RefuseWhileRunning "$(RunningUninstall)"
FunctionEnd

Section "${PRODUCT}"
  SetShellVarContext all
  ; An earlier installation in the folder: its files go first, by its own uninstaller (run
  ; silently in place, and waited for), which removes what that version installed: by the
  ; list from this version on, by the names built into it before (1.0.0.1). Then the files of
  ; a list that no uninstaller read: one that a later version left when an earlier one was
  ; installed over it.
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    Delete "$INSTDIR\uninstall.exe"
  ${EndIf}
  Call RemoveListedFiles
  !insertmacro InstallFiles
  !insertmacro WriteFileList
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Dravello.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tessaly"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Dravello.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Call un.RemoveListedFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Only a folder left empty goes: nothing of the user's is removed. Not while it is this
  ; process's working folder, which the system does not let go.
  SetOutPath "$TEMP"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
