; The kiosk's Windows installer, troviksoft.exe: the program folder that scripts/windows/package
; gathers, a Start-menu entry, an uninstaller and, optionally, a start of the kiosk at logon. The
; Start-menu entry and the start at logon run the supervisor (fennic-supervisor.exe), which runs
; the kiosk and starts it again after a crash or a hang; so the installer and the uninstaller end
; the supervisor before they close the kiosk, or it would start the kiosk again under them.
;
; Per user: the program goes to %LOCALAPPDATA%\Programs\Fennic Kiosk and its registry entries to
; HKCU. The kiosk PC's one account runs the booth; the operator edits assets\config.json there
; without an administrator, and the self-update, which opens this installer from the running
; kiosk, raises no elevation prompt over the guests' screen.
;
; What it installs it lists in installed-files.txt, beside the uninstaller: an update and the
; uninstaller delete what the list names and nothing else (the uninstaller leaves the list
; beside the operator's files, when any are left, as the mark of the kiosk's folder). It
; installs only into a folder that is missing, empty or holds that list; a folder holding
; anything else is refused, with a message, rather than mixed into: whatever lies there is
; someone's, and a folder of its own inside it would not be where the operator asked for it.
;
; An update never leaves a half-replaced folder: the new files are unpacked into <folder>.new,
; the program folder is renamed to <folder>.previous, everything in it that is not on its list
; (assets\config.json, assets\i18n, whatever else the operator keeps there: order folders, notes)
; is moved into the new folder, which is then renamed into place; the earlier program's listed
; files go last. When the new folder cannot be renamed into place, everything is put back. A run
; cut short anywhere is finished by the next run, and nothing that is not on a list is deleted.
;
; makensis -DVERSION=1.0.0 -DPROGRAM=<program folder> -DFILES=<files.nsh> -DLIST_FILE=<list>
;          -DOUTFILE=<exe> [-DTEST_HOOKS]
;   FILES defines the macro InstallFiles and LIST_FILE is installed-files.txt, both written by
;   scripts/windows/package from the program folder (every file but assets\config.json, which
;   is handled here). TEST_HOOKS builds in the test points (see TestPoint), for the tests only.
;
; Command line: /S installs silently with the defaults; /AUTOSTART=0 (or 1) overrides the start
; at logon, which is on for a new install and kept as it was for an update; /D=<folder> installs
; there. Exit status 0 when installed, 2 when it refused or failed: the reason is shown in a
; message box, and written to standard error when the installer has one (a silent install run
; from a script).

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
!define SUPERVISOR "fennic-supervisor.exe"
; The class of the supervisor's hidden window (src/platform/stop_request.h): a WM_CLOSE to it has
; the supervisor close the kiosk deliberately (killed after 10 s), then end.
!define SUPERVISOR_WINDOW_CLASS "FennicSupervisor"
!define LIST "installed-files.txt"
; Sent to the kiosk's window right before WM_CLOSE: the close that follows is deliberate, and
; the kiosk starts no downloaded update (src/platform/deliberate_close.h).
!define DELIBERATE_CLOSE_MESSAGE "FennicKioskDeliberateClose"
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

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!include "${FILES}"

Var Staging    ; <folder>.new: the new program, until it is renamed into place
Var Previous   ; <folder>.previous: the earlier program, until its files are removed
Var From       ; MoveUnlisted moves from this folder
Var To         ; into this one
Var MoveFailed ; the first thing MoveUnlisted could not move, or ""
Var MovePoint  ; the test point of each move

!ifdef TEST_HOOKS
; For scripts/windows/installer-test only, which builds the installer with TEST_HOOKS:
; FENNIC_INSTALLER_TEST_STOP=POINT ends the installer the first time it passes POINT, at once,
; as a kill would (exit status 99); FENNIC_INSTALLER_TEST_PAUSE=POINT waits there while the file
; <folder>.paused, which it writes, is there.
!macro TestPointFunction UN
Function ${UN}TestPoint
    Exch $0
    Push $1
    Push $2
    StrCpy $2 0
    IfErrors 0 +2
        StrCpy $2 1
    ReadEnvStr $1 FENNIC_INSTALLER_TEST_STOP
    ${If} $1 == $0
        System::Call "kernel32::TerminateProcess(p -1, i 99)"
    ${EndIf}
    ReadEnvStr $1 FENNIC_INSTALLER_TEST_PAUSE
    ${If} $1 == $0
        FileOpen $1 "$INSTDIR.paused" w
        FileClose $1
        ${DoWhile} ${FileExists} "$INSTDIR.paused"
            Sleep 100
        ${Loop}
    ${EndIf}
    ClearErrors
    ${If} $2 == 1
        SetErrors
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro TestPointFunction ""
!insertmacro TestPointFunction "un."
!macro TestPoint UN POINT
    Push "${POINT}"
    Call ${UN}TestPoint
!macroend
!else
!macro TestPoint UN POINT
!macroend
!endif

; Ends the installer with REASON: shown in a message box (none under /S), written to standard
; error when there is one, exit status 2.
!macro Fail REASON
    Push "${REASON}"
    Call Fail
!macroend
Function Fail
    Pop $R0
    DetailPrint $R0
    Call PrintError
    MessageBox MB_ICONSTOP|MB_OK $R0 /SD IDOK
    Abort $R0
FunctionEnd

; Writes $R0 as a line in UTF-8 on the installer's standard error, when it has one.
Function PrintError
    System::Call "kernel32::GetStdHandle(i -12) p .R1"
    ${If} $R1 P<> 0
    ${AndIf} $R1 P<> -1
        StrCpy $R2 "${PRODUCT} installer: $R0$\r$\n"
        System::Call "kernel32::WideCharToMultiByte(i 65001, i 0, w R2, i -1, p 0, i 0, p 0, p 0) i .R3"
        System::Alloc $R3
        Pop $R4
        System::Call "kernel32::WideCharToMultiByte(i 65001, i 0, w R2, i -1, p R4, i R3, p 0, p 0)"
        IntOp $R3 $R3 - 1
        System::Call "kernel32::WriteFile(p R1, p R4, i R3, *i .R5, p 0)"
        System::Free $R4
    ${EndIf}
FunctionEnd

!macro KioskFunctions UN
; Sets $R0 to the running kiosk's window, or 0. Qt gives its hidden helper windows the same
; title: only a visible one is the kiosk's.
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

; Ends every running supervisor: WM_CLOSE to its window, then up to 20 s for its process to end
; (it gives the kiosk 10 s to close). Its process is opened before the message, so that the wait
; is for that one.
Function ${UN}CloseSupervisor
    StrCpy $R3 0
    ${Do}
        FindWindow $R0 "${SUPERVISOR_WINDOW_CLASS}" ""
        ${If} $R0 = 0
        ${OrIf} $R3 >= 5
            Return
        ${EndIf}
        IntOp $R3 $R3 + 1
        DetailPrint "Ending the kiosk's supervisor"
        System::Call "user32::GetWindowThreadProcessId(p R0, *i .R1)"
        ; SYNCHRONIZE
        System::Call "kernel32::OpenProcess(i 0x00100000, i 0, i R1) p .R2"
        SendMessage $R0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
        ${If} $R2 P<> 0
            System::Call "kernel32::WaitForSingleObject(p R2, i 20000) i"
            System::Call "kernel32::CloseHandle(p R2)"
        ${Else}
            Sleep 1000
        ${EndIf}
    ${Loop}
FunctionEnd

; Ends the supervisor, then asks a kiosk still running (one started by hand, or by an earlier
; install's start at logon) to close and waits up to 15 s for its window to go. The registered
; message first tells it that the close is deliberate, so that it starts no downloaded update.
Function ${UN}CloseKiosk
    Call ${UN}CloseSupervisor
    Call ${UN}FindKioskWindow
    ${If} $R0 <> 0
        DetailPrint "Closing the running kiosk"
        System::Call "user32::RegisterWindowMessageW(w '${DELIBERATE_CLOSE_MESSAGE}') i .R1"
        SendMessage $R0 $R1 0 0 /TIMEOUT=5000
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

; Sets $R9 to 1 when $R2, a line of a list of files, names a path inside its folder: not a
; comment, relative, without "..", a drive or a wildcard (Delete would take one as a pattern).
Function ${UN}SafeListedPath
    StrCpy $R9 0
    StrCpy $R5 $R2 1
    ${If} $R2 == ""
    ${OrIf} $R5 == ";"
    ${OrIf} $R5 == "\"
    ${OrIf} $R5 == "/"
        Return
    ${EndIf}
    StrCpy $R6 0
    StrCpy $R7 ""
    ${Do}
        StrCpy $R5 $R2 1 $R6
        ${If} $R5 == ""
            ${Break}
        ${EndIf}
        ${If} $R5 == "*"
        ${OrIf} $R5 == "?"
        ${OrIf} $R5 == ":"
        ${OrIf} "$R7$R5" == ".."
            Return
        ${EndIf}
        StrCpy $R7 $R5
        IntOp $R6 $R6 + 1
    ${Loop}
    StrCpy $R9 1
FunctionEnd

; Removes from folder $R0 what its list names: the files, then the folders left empty. The list
; goes last, with the folder, once nothing else is left in it; while anything is (a file that
; could not be deleted, the operator's files), it stays and marks the folder as the installer's,
; for the next run or install.
Function ${UN}RemoveListed
    ClearErrors
    FileOpen $R1 "$R0\${LIST}" r
    ${If} ${Errors}
        Return
    ${EndIf}
    ${Do}
        ClearErrors
        FileRead $R1 $R2
        ${If} ${Errors}
            ${Break}
        ${EndIf}
        StrCpy $R3 $R2 1 -1
        ${If} $R3 == "$\n"
            StrCpy $R2 $R2 -1
            StrCpy $R3 $R2 1 -1
        ${EndIf}
        ${If} $R3 == "$\r"
            StrCpy $R2 $R2 -1
        ${EndIf}
        Call ${UN}SafeListedPath
        ${If} $R9 == 1
        ${AndIf} $R2 != "${LIST}"
            StrCpy $R3 $R2 1 -1
            ${If} $R3 == "\"
                StrCpy $R2 $R2 -1
                RMDir "$R0\$R2"
            ${Else}
                Delete "$R0\$R2"
                !insertmacro TestPoint "${UN}" "remove"
            ${EndIf}
        ${EndIf}
    ${Loop}
    FileClose $R1
    StrCpy $R3 ""
    ClearErrors
    FindFirst $R1 $R2 "$R0\*.*"
    ${DoUntil} ${Errors}
        ${If} $R2 != "."
        ${AndIf} $R2 != ".."
        ${AndIf} $R2 != "${LIST}"
            StrCpy $R3 $R2
            ${Break}
        ${EndIf}
        ClearErrors
        FindNext $R1 $R2
    ${Loop}
    FindClose $R1
    ${If} $R3 == ""
        Delete "$R0\${LIST}"
        RMDir "$R0"
    ${EndIf}
FunctionEnd
!macroend
!insertmacro KioskFunctions ""
!insertmacro KioskFunctions "un."

; Sets $R9 to 1 when the list $R7 names $R8 (a path inside its folder; a folder's ends with
; "\"), compared as Windows compares names, without regard to case.
Function IsListed
    StrCpy $R9 0
    ClearErrors
    FileOpen $R6 $R7 r
    ${If} ${Errors}
        Return
    ${EndIf}
    ${Do}
        ClearErrors
        FileRead $R6 $R5
        ${If} ${Errors}
            ${Break}
        ${EndIf}
        ${If} $R5 == "$R8$\r$\n"
        ${OrIf} $R5 == "$R8$\n"
        ${OrIf} $R5 == "$R8"
            StrCpy $R9 1
            ${Break}
        ${EndIf}
    ${Loop}
    FileClose $R6
FunctionEnd

; Moves what is not on folder $From's list from its sub-folder $R0 ("" or ending in "\") to the
; same place in $To: a file or folder of the operator's whole; a folder on the list, or one that
; $To has too, entry by entry. A file on $To's list gives way to the operator's of the same name;
; anything else in the way stays where it is, and $MoveFailed names the first thing not moved.
Function MoveUnlisted
    ; The names first, then the moves: a folder is not changed while it is read.
    Push "|" ; no file name holds one
    ClearErrors
    FindFirst $R1 $R2 "$From\$R0*.*"
    ${DoUntil} ${Errors}
        ${If} $R2 != "."
        ${AndIf} $R2 != ".."
            Push $R2
        ${EndIf}
        ClearErrors
        FindNext $R1 $R2
    ${Loop}
    FindClose $R1
    ${Do}
        Pop $R2
        ${If} $R2 == "|"
            ${Break}
        ${EndIf}
        StrCpy $R3 "$R0$R2"
        StrCpy $R7 "$From\${LIST}"
        ${If} ${FileExists} "$From\$R3\*.*"
            StrCpy $R8 "$R3\"
            Call IsListed
            ${If} $R9 == 1
            ${OrIf} ${FileExists} "$To\$R3\*.*"
                Push $R9
                Push $R0
                Push $R3
                StrCpy $R0 "$R3\"
                Call MoveUnlisted
                Pop $R3
                Pop $R0
                Pop $R9
                ${If} $R9 == 0
                    RMDir "$From\$R3" ; the operator's, merged into the one in $To
                ${EndIf}
            ${Else}
                Call MoveEntry
            ${EndIf}
        ${Else}
            StrCpy $R8 $R3
            Call IsListed
            ${If} $R9 == 0
                Call MoveEntry
            ${EndIf}
        ${EndIf}
    ${Loop}
FunctionEnd

; Moves $From\$R3 to $To\$R3 (see MoveUnlisted).
Function MoveEntry
    ${If} ${FileExists} "$To\$R3"
        StrCpy $R7 "$To\${LIST}"
        StrCpy $R8 $R3
        Call IsListed
        ${If} $R9 == 1
            Delete "$To\$R3"
        ${EndIf}
    ${EndIf}
    ${GetParent} "$To\$R3" $R4
    CreateDirectory $R4
    ClearErrors
    Rename "$From\$R3" "$To\$R3"
    ${If} ${Errors}
        ${If} $MoveFailed == ""
            StrCpy $MoveFailed "$From\$R3"
        ${EndIf}
    ${Else}
        !insertmacro TestPoint "" $MovePoint
    ${EndIf}
FunctionEnd

; Renames folder $0 to $1, trying $3 times half a second apart while another program holds it.
; $2 is "ok" or "busy".
Function RenameRetrying
    StrCpy $R1 0
    ${Do}
        ClearErrors
        Rename "$0" "$1"
        ${IfNot} ${Errors}
            StrCpy $2 "ok"
            Return
        ${EndIf}
        IntOp $R1 $R1 + 1
        ${If} $R1 >= $3
            StrCpy $2 "busy"
            Return
        ${EndIf}
        Sleep 500
    ${Loop}
FunctionEnd

; Removes the staging folder: what is not on its list goes (back) into the program folder, what
; is on it is deleted. Anything that could not be moved is left in it.
Function ClearStaging
    ${If} ${FileExists} "$INSTDIR\*.*"
        StrCpy $From $Staging
        StrCpy $To $INSTDIR
        StrCpy $MoveFailed ""
        StrCpy $MovePoint "move leftover"
        StrCpy $R0 ""
        Call MoveUnlisted
    ${EndIf}
    StrCpy $R0 $Staging
    Call RemoveListed
FunctionEnd

; The new program in place: what is left of the earlier one goes. Its files are removed by its
; list; anything else in it goes into the program folder, or the installer fails.
Function ClearPrevious
    StrCpy $From $Previous
    StrCpy $To $INSTDIR
    StrCpy $MoveFailed ""
    StrCpy $MovePoint "move leftover"
    StrCpy $R0 ""
    Call MoveUnlisted
    StrCpy $R0 $Previous
    Call RemoveListed
    ${If} ${FileExists} "$Previous\*.*"
        !insertmacro Fail "The new program is in place, but $Previous still holds files that could not be moved into $INSTDIR or removed (is one open in another program?). Run the installer again once they are free: it moves them."
    ${EndIf}
FunctionEnd

; Puts the earlier program folder back after a swap that could not be finished, then fails with
; $R0, the reason.
Function RollBack
    Push $R0
    StrCpy $From $Staging
    StrCpy $To $Previous
    StrCpy $MoveFailed ""
    StrCpy $MovePoint "move back"
    StrCpy $R0 ""
    Call MoveUnlisted
    !insertmacro TestPoint "" "moved back"
    StrCpy $0 $Previous
    StrCpy $1 $INSTDIR
    StrCpy $3 20
    Call RenameRetrying
    Pop $R0
    ${If} $2 != "ok"
        !insertmacro Fail "$R0, and the earlier program folder $Previous could not be put back either. Run the installer again: it finishes the update."
    ${EndIf}
    !insertmacro TestPoint "" "restored"
    Push $R0
    Call ClearStaging
    Pop $R0
    !insertmacro Fail "$R0. The installed kiosk is unchanged; run the installer again."
FunctionEnd

; The program folder renamed away to $Previous: moves what is not on its list into $Staging and
; renames that into place, trying for 10 s while another program (a virus scanner reading the
; new files) holds it. Rolls back when either fails.
Function FinishSwap
    StrCpy $From $Previous
    StrCpy $To $Staging
    StrCpy $MoveFailed ""
    StrCpy $MovePoint "move"
    StrCpy $R0 ""
    Call MoveUnlisted
    ${If} $MoveFailed != ""
        StrCpy $R0 "$MoveFailed could not be moved into the new program folder (is it open in another program?)"
        Call RollBack
    ${EndIf}
    !insertmacro TestPoint "" "moved"
    StrCpy $0 $Staging
    StrCpy $1 $INSTDIR
    StrCpy $3 20
    Call RenameRetrying
    ${If} $2 != "ok"
        StrCpy $R0 "The new program folder $Staging could not be renamed to $INSTDIR: another program holds it open"
        Call RollBack
    ${EndIf}
    !insertmacro TestPoint "" "swapped"
FunctionEnd

; Finishes what an earlier run left: an update cut short between renaming the program folder
; away and putting the new one in its place is finished, then the earlier program's files and an
; unfinished staging folder are removed. A folder at either name without a list is not the
; installer's: it is left alone, and the installer fails.
Function RecoverSwap
    ; Empty ones simply go (a run ended right after making one).
    RMDir "$Staging"
    RMDir "$Previous"
    ${If} ${FileExists} "$Staging"
    ${AndIfNot} ${FileExists} "$Staging\${LIST}"
        !insertmacro Fail "$Staging is in the way: the installer unpacks the new program there. Move it away and run the installer again."
    ${EndIf}
    ${If} ${FileExists} "$Previous"
    ${AndIfNot} ${FileExists} "$Previous\${LIST}"
        !insertmacro Fail "$Previous is in the way: an update renames the program folder to it. Move it away and run the installer again."
    ${EndIf}
    ${If} ${FileExists} "$Previous\*.*"
        ${IfNot} ${FileExists} "$INSTDIR\*.*"
            DetailPrint "Finishing the update that an earlier run left unfinished"
            ${If} ${FileExists} "$Staging\*.*"
                Call FinishSwap
            ${Else}
                StrCpy $0 $Previous
                StrCpy $1 $INSTDIR
                StrCpy $3 20
                Call RenameRetrying
                ${If} $2 != "ok"
                    !insertmacro Fail "$Previous could not be renamed back to $INSTDIR: another program holds it open."
                ${EndIf}
            ${EndIf}
        ${EndIf}
        ${If} ${FileExists} "$Previous\*.*"
            Call ClearPrevious
        ${EndIf}
    ${EndIf}
    ${If} ${FileExists} "$Staging\*.*"
        Call ClearStaging
        ${If} ${FileExists} "$Staging\*.*"
            !insertmacro Fail "$Staging still holds files that could not be moved into $INSTDIR or removed (is one open in another program?). Run the installer again once they are free: it moves them."
        ${EndIf}
    ${EndIf}
FunctionEnd

; Sets $R0 to why $INSTDIR cannot take the kiosk, or to "" when it can: it is missing, empty or
; holds the kiosk's list of files: an earlier install, or what its uninstaller left there (the
; operator's files, which the install keeps).
Function CheckInstallFolder
    StrCpy $R0 ""
    ${If} ${FileExists} "$INSTDIR\${LIST}"
        Return
    ${EndIf}
    ClearErrors
    FindFirst $R1 $R2 "$INSTDIR\*.*"
    ${DoUntil} ${Errors}
        ${If} $R2 != "."
        ${AndIf} $R2 != ".."
            StrCpy $R0 "$INSTDIR already holds files that are not the kiosk's. The installer leaves them where they are and installs only into a new or empty folder: choose another one."
            ${Break}
        ${EndIf}
        ClearErrors
        FindNext $R1 $R2
    ${Loop}
    FindClose $R1
    ${If} $R0 == ""
    ${AndIf} ${FileExists} "$INSTDIR"
    ${AndIfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $R0 "$INSTDIR is a file, not a folder: choose another one."
    ${EndIf}
FunctionEnd

Function DirectoryLeave
    Call CheckInstallFolder
    ${If} $R0 != ""
        MessageBox MB_ICONEXCLAMATION|MB_OK $R0
        Abort
    ${EndIf}
FunctionEnd

Section "${PRODUCT}" SecProgram
    SectionIn RO
    SetOutPath "$TEMP"
    StrCpy $Staging "$INSTDIR.new"
    StrCpy $Previous "$INSTDIR.previous"
    Call RecoverSwap
    Call CheckInstallFolder
    ${If} $R0 != ""
        !insertmacro Fail $R0
    ${EndIf}

    ; The new program beside the folder, its list first: whatever is written after it is known
    ; to be the installer's.
    ClearErrors
    CreateDirectory "$Staging"
    SetOutPath "$Staging"
    File "/oname=${LIST}" "${LIST_FILE}"
    !insertmacro InstallFiles "$Staging"
    !insertmacro TestPoint "" "staging"
    WriteUninstaller "$Staging\uninstall.exe"
    ${If} ${Errors}
        SetOutPath "$TEMP"
        Call ClearStaging
        !insertmacro Fail "The new files could not be written into $Staging; the installed kiosk is unchanged."
    ${EndIf}
    !insertmacro TestPoint "" "staged"

    SetOutPath "$TEMP"
    RMDir "$INSTDIR" ; an empty folder simply goes
    ${If} ${FileExists} "$INSTDIR\*.*"
        Call CloseKiosk
        StrCpy $0 "$INSTDIR"
        StrCpy $1 "$Previous"
        StrCpy $3 60 ; the closed kiosk may take a while to end
        Call RenameRetrying
        ${If} $2 != "ok"
            Call ClearStaging
            !insertmacro Fail "$INSTDIR is in use: the kiosk, or a program that holds one of its files open, is still running. Close it and run the installer again; the installed kiosk is unchanged."
        ${EndIf}
        !insertmacro TestPoint "" "renamed away"
        Call FinishSwap
        Call ClearPrevious
    ${Else}
        StrCpy $0 "$Staging"
        StrCpy $1 "$INSTDIR"
        StrCpy $3 20
        Call RenameRetrying
        ${If} $2 != "ok"
            Call ClearStaging
            !insertmacro Fail "The new program folder $Staging could not be renamed to $INSTDIR: another program holds it open."
        ${EndIf}
    ${EndIf}
    !insertmacro TestPoint "" "cleaned"

    ; The shipped configuration, for a PC that has none yet.
    ${IfNot} ${FileExists} "$INSTDIR\assets\config.json"
        SetOutPath "$INSTDIR\assets"
        File "/oname=config.json" "${PROGRAM}\assets\config.json"
    ${EndIf}
    SetOutPath "$INSTDIR"
    CreateShortCut "${SHORTCUT}" "$INSTDIR\${SUPERVISOR}" "" "$INSTDIR\${EXE}" 0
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
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${SUPERVISOR}"'
SectionEnd

Function .onInit
    SetRegView 64
    SetShellVarContext current
    ; A new install starts the kiosk at logon; an update keeps what the PC had.
    ${If} ${FileExists} "$INSTDIR\${EXE}"
    ${OrIf} ${FileExists} "$INSTDIR.previous\${EXE}"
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
    ; has. Windows deletes no program that runs, so the first deletions wait for it and for the
    ; supervisor (up to 30 s).
    StrCpy $R1 0
    ${Do}
        Delete "$INSTDIR\${SUPERVISOR}"
        Delete "$INSTDIR\${EXE}"
        ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
        ${AndIfNot} ${FileExists} "$INSTDIR\${SUPERVISOR}"
            ${Break}
        ${EndIf}
        ${If} $R1 >= 60
            ${Break}
        ${EndIf}
        IntOp $R1 $R1 + 1
        Sleep 500
    ${Loop}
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
    ; What the installer listed goes, and the folders it leaves empty: whatever else is there is
    ; not the installer's.
    StrCpy $R0 "$INSTDIR"
    Call un.RemoveListed
    Delete "${SHORTCUT}"
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
