; The per-user installer of the Korva launcher and its update mode. scripts/windows-installer.sh
; builds it and defines VERSION (as shown), VERSION4 (four numbers for the version resource),
; OUT_FILE, ICON, COMPRESSOR and FILES_NSH, whose macro KORVA_FILES calls the macro it is given once
; per program file with the file's name and its source on the build machine.
;
; Install (a player runs it, or /S): the program files under $LOCALAPPDATA\Programs\Korva, a
; Start-menu shortcut carrying the launcher's AppUserModelID, an uninstaller and its entry under
; HKCU. Nothing needs administrator rights.
;
; Update (the launcher's updater starts it as /S /UPDATE=<launcher pid> /TARGET=<launcher path>,
; /TARGET last): each new file goes beside the old one as NAME.new, the installer waits for that
; launcher process to exit, keeps each NAME as NAME.old and renames NAME.new over NAME, and starts
; the new launcher, which removes the NAME.old files once it runs. A failure on the way puts the old
; files back and starts the old launcher; the installer then exits with code 2.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID ${COMPRESSOR}

!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Win\COM.nsh
!include Win\Propkey.nsh
!include MUI2.nsh
!include "${FILES_NSH}"

!define APP_ID "com.korva.launcher"
!define PRODUCT "Korva"
!define PUBLISHER "Korva"
!define DESCRIPTION "Korva desktop launcher"
!define EXE "korva-launcher.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define MOVEFILE_REPLACE_EXISTING 1

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${DESCRIPTION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright ${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "korva-launcher-${VERSION}-setup.exe"

Var UpdatePid   ; the launcher to wait for; empty for an ordinary install
Var Failure     ; the first failed step's text; empty while all goes well

Function .onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${WordFind} $R0 "/TARGET=" "E+1}" $R1
  ${IfNot} ${Errors}
    ; The updater quotes a path with spaces as a whole argument, so a closing quote may end the line.
    StrCpy $R2 $R1 1 -1
    ${If} $R2 == '"'
      StrCpy $R1 $R1 -1
    ${EndIf}
    ${GetParent} $R1 $INSTDIR
    ${WordFind} $R0 "/UPDATE=" "E+1}" $R3
    ${If} ${Errors}
      StrCpy $R3 0
    ${EndIf}
    IntOp $UpdatePid $R3 + 0
    SetSilent silent
  ${EndIf}
FunctionEnd

; Step macros, each called once per program file by KORVA_FILES.
!macro KorvaExtractNew NAME SOURCE
  File "/oname=$INSTDIR\${NAME}.new" "${SOURCE}"
!macroend

!macro KorvaRemoveStaleBackup NAME SOURCE
  Delete "$INSTDIR\${NAME}.old"
  ${If} $Failure == ""
  ${AndIf} ${FileExists} "$INSTDIR\${NAME}.old"
    StrCpy $Failure "cannot remove the old backup $INSTDIR\${NAME}.old"
  ${EndIf}
!macroend

; In an update NAME never goes missing: the launcher has exited, the backup is a second link to the
; old file, and the new file takes the name over in one rename (where links cannot be made, on FAT
; volumes, the old file is renamed first). An ordinary install renames the old file first: the
; launcher may be running, and Windows renames a running program's file but neither replaces it
; nor removes any link to it.
!macro KorvaSwapIn NAME SOURCE
  ${If} $Failure == ""
  ${AndIf} ${FileExists} "$INSTDIR\${NAME}"
    StrCpy $0 0
    ${If} $UpdatePid != ""
      System::Call 'kernel32::CreateHardLinkW(w "$INSTDIR\${NAME}.old", w "$INSTDIR\${NAME}", p 0) i.r0'
    ${EndIf}
    ${If} $0 = 0
      ClearErrors
      Rename "$INSTDIR\${NAME}" "$INSTDIR\${NAME}.old"
      ${If} ${Errors}
        StrCpy $Failure "cannot rename $INSTDIR\${NAME}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $Failure == ""
    System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${NAME}.new", w "$INSTDIR\${NAME}", i ${MOVEFILE_REPLACE_EXISTING}) i.r0'
    ${If} $0 = 0
      StrCpy $Failure "cannot replace $INSTDIR\${NAME}"
    ${EndIf}
  ${EndIf}
!macroend

; Whatever step failed, the file's backup (if it was made) takes its name back.
!macro KorvaRestore NAME SOURCE
  ${If} ${FileExists} "$INSTDIR\${NAME}.old"
    System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${NAME}.old", w "$INSTDIR\${NAME}", i ${MOVEFILE_REPLACE_EXISTING}) i.r0'
    ; A backup that is a link to NAME itself may outlive that rename (POSIX renames do nothing then).
    ${If} $0 <> 0
      Delete "$INSTDIR\${NAME}.old"
    ${EndIf}
  ${EndIf}
  Delete "$INSTDIR\${NAME}.new"
!macroend

!macro KorvaRemove NAME SOURCE
  Delete "$INSTDIR\${NAME}"
  Delete "$INSTDIR\${NAME}.old"
  Delete "$INSTDIR\${NAME}.new"
!macroend

; The launcher's pid may already be gone (then there is nothing to wait for); SYNCHRONIZE is all
; that waiting needs.
Function WaitForLauncher
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i $UpdatePid) p.r1'
  ${If} $1 P<> 0
    DetailPrint "Waiting for the launcher (process $UpdatePid) to exit"
    System::Call 'kernel32::WaitForSingleObject(p r1, i -1) i.r2'
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
FunctionEnd

; The shortcut is made through the shell's own objects so that it carries the AppUserModelID the
; launcher gives its process: notifications are shown only for an ID a Start-menu shortcut names.
Function MakeShortcut
  Delete "${SHORTCUT}"
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r0 ""
  ${If} $0 P<> 0
    ${IShellLink::SetPath} $0 '("$INSTDIR\${EXE}")'
    ${IShellLink::SetWorkingDirectory} $0 '("$INSTDIR")'
    ${IShellLink::SetIconLocation} $0 '("$INSTDIR\${EXE}",0)'
    ${IShellLink::SetDescription} $0 '("${DESCRIPTION}")'
    ${IUnknown::QueryInterface} $0 '("${IID_IPropertyStore}",.r1)'
    ${If} $1 P<> 0
      System::Call '*(&w64 "${APP_ID}")p.r4'
      System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r2'
      System::Call '*${SYSSTRUCT_PROPVARIANT}(${VT_LPWSTR},,&i8 r4)p.r3'
      ${IPropertyStore::SetValue} $1 '($2,$3)'
      ${IPropertyStore::Commit} $1 ""
      System::Free $2
      System::Free $3
      System::Free $4
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::QueryInterface} $0 '("${IID_IPersistFile}",.r1)'
    ${If} $1 P<> 0
      ${IPersistFile::Save} $1 '("${SHORTCUT}",1)'
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::Release} $0 ""
  ${EndIf}
  ; Without the shell's objects a plain shortcut still starts the launcher.
  ${IfNot} ${FileExists} "${SHORTCUT}"
    CreateShortCut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  ${EndIf}
FunctionEnd

Function Register
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  Call MakeShortcut
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Comments" "${DESCRIPTION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
FunctionEnd

Section "${PRODUCT}"
  SectionIn RO
  StrCpy $Failure ""
  SetOutPath "$INSTDIR"
  ; The new files land beside the old ones first: a running launcher keeps its own until the swap.
  ClearErrors
  !insertmacro KORVA_FILES KorvaExtractNew
  ${If} ${Errors}
    StrCpy $Failure "cannot write the new files into $INSTDIR"
  ${EndIf}
  ; Whatever happens next, swap or restart, comes after the launcher has exited.
  ${If} $UpdatePid != ""
    Call WaitForLauncher
  ${EndIf}
  !insertmacro KORVA_FILES KorvaRemoveStaleBackup
  !insertmacro KORVA_FILES KorvaSwapIn
  ${If} $UpdatePid != ""
  ${AndIf} $Failure == ""
    ClearErrors
    Exec '"$INSTDIR\${EXE}"'
    ${If} ${Errors}
      StrCpy $Failure "cannot start the new $INSTDIR\${EXE}"
    ${EndIf}
  ${EndIf}
  ${If} $Failure != ""
    !insertmacro KORVA_FILES KorvaRestore
    ${If} $UpdatePid != ""
      Exec '"$INSTDIR\${EXE}"'
    ${EndIf}
    SetErrorLevel 2
    Abort "$Failure"
  ${EndIf}

  ; An update of a copy that was not installed here only swaps its files.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $UpdatePid == ""
  ${OrIf} $0 == "$INSTDIR"
    Call Register
  ${EndIf}
SectionEnd

; The player's data and game live in $LOCALAPPDATA\${APP_ID}, not here, and stay.
Section "Uninstall"
  !insertmacro KORVA_FILES KorvaRemove
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
