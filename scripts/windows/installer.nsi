; The kiosk's Windows installer, troviksoft.exe: the program folder that scripts/windows/package
; gathers, a Start-menu entry, an uninstaller and, optionally, a start of the kiosk at logon.
;
; Per user: the program goes to %LOCALAPPDATA%\Programs\Fennic Kiosk and its registry entries to
; HKCU. The kiosk PC's one account runs the booth; the operator edits assets\config.json there
; without an administrator, and the self-update, which opens this installer from the running
; kiosk, raises no elevation prompt over the guests' screen.
;
; An update never leaves a half-replaced folder: the new files are unpacked beside the program
; folder first, the operator's own files (assets\config.json, assets\i18n) are moved into them,
; and the two folders are then swapped by renames. A swap cut short is finished by the next run.
;
; makensis -DVERSION=1.0.0 -DPROGRAM=<program folder> -DFILES=<files.nsh> -DOUTFILE=<exe>
;   FILES defines the macros InstallFiles and UninstallFiles, written by scripts/windows/package
;   from the program folder (every file but assets\config.json, which is handled here).
;
; Command line: /S installs silently with the defaults; /AUTOSTART=0 (or 1) overrides the start
; at logon, which is on for a new install and kept as it was for an update.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "MUI2.nsh"
!include "WinMessages.nsh"

!define PRODUCT "Fennic Kiosk"
!define PUBLISHER "TrovikSoft"
!define EXE "fennicapp.exe"
!define WINDOW_TITLE "FennicApp"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\FennicKiosk"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "FennicKiosk"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!include "${FILES}"

Var Staging
Var Previous

; Sets $R0 to the running kiosk's window, or 0. Qt gives its hidden helper windows the same
; title: only a visible one is the kiosk's.
!macro FindKioskWindow UN
Function ${UN}FindKioskWindow
    StrCpy $R0 0
    ${Do}
        FindWindow $R0 "" "${WINDOW_TITLE}" 0 $R0
        ${If} $R0 = 0
            Return
        ${EndIf}
        System::Call "user32::IsWindowVisible(p R0) i .R2"
        ${If} $R2 <> 0
            Return
        ${EndIf}
    ${Loop}
FunctionEnd

; Asks the running kiosk to close, as the operator would, and waits up to 15 s for its window to
; go.
Function ${UN}CloseKiosk
    Call ${UN}FindKioskWindow
    ${If} $R0 <> 0
        DetailPrint "Closing the running kiosk"
        SendMessage $R0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
        StrCpy $R1 0
        ${Do}
            Sleep 500
            Call ${UN}FindKioskWindow
            IntOp $R1 $R1 + 1
            ${If} $R0 = 0
            ${OrIf} $R1 >= 30
                ${Break}
            ${EndIf}
        ${Loop}
    ${EndIf}
FunctionEnd
!macroend
!insertmacro FindKioskWindow ""
!insertmacro FindKioskWindow "un."

; Waits until $0 can be renamed to $1: a running kiosk or fennictl holds its folder. Closes the
; kiosk first, then tries for 30 s. $2 is "ok" or "busy".
Function RenameWhenFree
    Call CloseKiosk
    StrCpy $R1 0
    ${Do}
        ClearErrors
        Rename "$0" "$1"
        ${IfNot} ${Errors}
            StrCpy $2 "ok"
            Return
        ${EndIf}
        IntOp $R1 $R1 + 1
        ${If} $R1 >= 60
            StrCpy $2 "busy"
            Return
        ${EndIf}
        Sleep 500
    ${Loop}
FunctionEnd

; Finishes a swap that an earlier run left half done: the program folder renamed away and the new
; one not yet in its place.
Function RecoverSwap
    ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
    ${AndIf} ${FileExists} "$INSTDIR.previous\${EXE}"
        RMDir "$INSTDIR"
        Rename "$INSTDIR.previous" "$INSTDIR"
    ${EndIf}
FunctionEnd

; Moves the operator's own files from folder $0 into folder $1.
Function KeepOperatorFiles
    ${If} ${FileExists} "$0\assets\config.json"
        Delete "$1\assets\config.json"
        Rename "$0\assets\config.json" "$1\assets\config.json"
    ${EndIf}
    ${If} ${FileExists} "$0\assets\i18n\*.*"
        Rename "$0\assets\i18n" "$1\assets\i18n"
    ${EndIf}
FunctionEnd

Section "${PRODUCT}" SecProgram
    SectionIn RO
    StrCpy $Staging "$INSTDIR.new"
    StrCpy $Previous "$INSTDIR.previous"
    RMDir /r "$Staging"
    RMDir /r "$Previous"
    ClearErrors
    CreateDirectory "$Staging"
    SetOutPath "$Staging"
    !insertmacro InstallFiles "$Staging"
    ; The shipped configuration, for a PC that has none yet (the operator's own is moved over it).
    SetOutPath "$Staging\assets"
    File "/oname=config.json" "${PROGRAM}\assets\config.json"
    WriteUninstaller "$Staging\uninstall.exe"
    ${If} ${Errors}
        SetOutPath "$TEMP"
        RMDir /r "$Staging"
        Abort "The new files could not be written; the installed kiosk is unchanged."
    ${EndIf}

    SetOutPath "$TEMP"
    ${If} ${FileExists} "$INSTDIR\*.*"
        StrCpy $0 "$INSTDIR"
        StrCpy $1 "$Previous"
        Call RenameWhenFree
        ${If} $2 != "ok"
            RMDir /r "$Staging"
            Abort "The kiosk is still running from $INSTDIR; close it and run the installer again."
        ${EndIf}
        StrCpy $0 "$Previous"
        StrCpy $1 "$Staging"
        Call KeepOperatorFiles
    ${EndIf}
    Rename "$Staging" "$INSTDIR"
    RMDir /r "$Previous"
    SetOutPath "$INSTDIR"

    CreateShortCut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
SectionEnd

Section "Start the kiosk at logon" SecAutostart
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${EXE}"'
SectionEnd

Function .onInit
    SetRegView 64
    SetShellVarContext current
    Call RecoverSwap
    ; A new install starts the kiosk at logon; an update keeps what the PC had.
    ${If} ${FileExists} "$INSTDIR\${EXE}"
        ClearErrors
        ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
        ${If} ${Errors}
            SectionSetFlags ${SecAutostart} 0
        ${EndIf}
    ${EndIf}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/AUTOSTART=" $1
    ${IfNot} ${Errors}
        ${If} $1 == "0"
            SectionSetFlags ${SecAutostart} 0
        ${Else}
            SectionSetFlags ${SecAutostart} ${SF_SELECTED}
        ${EndIf}
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext current
FunctionEnd

; Sets $0 to 1 when files $1 and $2 hold the same bytes.
Function un.SameFile
    StrCpy $0 0
    FileOpen $R1 "$1" r
    ${If} $R1 == ""
        Return
    ${EndIf}
    FileOpen $R2 "$2" r
    ${If} $R2 == ""
        FileClose $R1
        Return
    ${EndIf}
    ${Do}
        ClearErrors
        FileReadByte $R1 $R3
        StrCpy $R5 0
        ${If} ${Errors}
            StrCpy $R5 1
        ${EndIf}
        ClearErrors
        FileReadByte $R2 $R4
        ${If} ${Errors}
            ${If} $R5 == 1
                StrCpy $0 1
            ${EndIf}
            ${Break}
        ${EndIf}
        ${If} $R5 == 1
        ${OrIf} $R3 != $R4
            ${Break}
        ${EndIf}
    ${Loop}
    FileClose $R1
    FileClose $R2
FunctionEnd

Section "Uninstall"
    Call un.CloseKiosk
    ; Its window gone, the kiosk may still be ending: its program and DLLs stay in use until it
    ; has. Windows deletes no program that runs, so the first deletion waits for it (up to 30 s).
    StrCpy $R1 0
    ${Do}
        Delete "$INSTDIR\${EXE}"
        ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
        ${OrIf} $R1 >= 60
            ${Break}
        ${EndIf}
        IntOp $R1 $R1 + 1
        Sleep 500
    ${Loop}
    !insertmacro UninstallFiles "$INSTDIR"
    ; The configuration goes only when it is still the shipped one: an operator's own stays for
    ; the next install.
    InitPluginsDir
    SetOutPath "$PLUGINSDIR"
    File "/oname=shipped-config.json" "${PROGRAM}\assets\config.json"
    StrCpy $1 "$INSTDIR\assets\config.json"
    StrCpy $2 "$PLUGINSDIR\shipped-config.json"
    Call un.SameFile
    ${If} $0 == 1
        Delete "$INSTDIR\assets\config.json"
    ${EndIf}
    SetOutPath "$TEMP"
    Delete "$INSTDIR\uninstall.exe"
    ; Only folders left empty go: whatever else is there is not ours.
    RMDir "$INSTDIR\assets"
    RMDir "$INSTDIR"
    Delete "${SHORTCUT}"
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
