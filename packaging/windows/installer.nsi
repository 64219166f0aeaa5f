; The Windows edition's installer (NSIS 3, 64-bit Unicode): installs the
; program and WebView2Loader.dll for the current user or for every user of the
; machine, a Start-menu shortcut, and an uninstaller listed among the
; installed programs that removes all of that again. The user's browsing data
; stays unless the user ticks the one box that deletes it, which a silent
; uninstall never shows.
;
; cmake/windows_installer.cmake builds it (target `installer`) and passes
; every value below with -D: EXE_FILE, EXE_NAME, LOADER_DLL, ICON_FILE,
; DISPLAY_NAME, PACKAGE_NAME, VERSION, PUBLISHER, COPYRIGHT, IDENTIFIER,
; OUT_FILE.
;
; A newer version installs over an older one in place: same entry among the
; installed programs (keyed by the identifier), same folder (the one the
; entry names), the browsing data untouched (it is never under the folder).
; It never replaces the files of a running client: it asks the user to close
; it, or, silently, ends with exit code 32 and a line in its log.
;
; Command line:
;   /S             silent
;   /CURRENTUSER   for the current user (the default): the user's own program
;                  folder (%LOCALAPPDATA%\Programs), HKCU, the user's Start menu
;   /ALLUSERS      for every user: %ProgramFiles%, HKLM, the common Start menu;
;                  needs an elevated installer (silently: exit code 740 if not)
;   /LOG=FILE      where the log goes (default %TEMP%\<package>-setup.log);
;                  lines are appended, UTF-16
;   /D=FOLDER      the installation folder (last on the line, unquoted)
;
; Exit codes besides NSIS's own (0 done, 1 cancelled, 2 aborted):
;   740  a per-machine installation without administrator rights, silently
;   32   a client runs from the installation folder (silently); nothing changed
;   10   installed, but the WebView2 runtime is missing (the program shows its
;        own dialog at its first start)
;
; Why not NSIS's MultiUser.nsh: with the execution level it needs to offer a
; per-machine installation it asks administrators for elevation up front,
; even for a per-user installation, and it defaults them to per-machine. A
; per-user installation here never asks for anything; only the choice of
; "everyone" elevates, by starting the installer again as administrator.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; Windows Error Reporting keeps a mini dump of the program's crashes, the
; newest five, in each user's own data folder, where support can ask for
; them. Windows reads LocalDumps from the machine's 64-bit registry alone,
; so only a per-machine installation sets it; the key names the program's
; executable and no other.
!define LOCAL_DUMPS_KEY "SOFTWARE\Microsoft\Windows\Windows Error Reporting\LocalDumps\${EXE_NAME}"
!define SHORTCUT "$SMPROGRAMS\${DISPLAY_NAME}.lnk"
; Win32's ERROR_ELEVATION_REQUIRED: what a silent per-machine run without
; administrator rights ends with, so that deployment tools can tell.
!define EXIT_ELEVATION_REQUIRED 740
; Win32's ERROR_SHARING_VIOLATION: the program's file is in use by a running client.
!define EXIT_CLIENT_RUNNING 32
; Win32's ERROR_BAD_ENVIRONMENT: installed, but the machine lacks the runtime.
!define EXIT_RUNTIME_MISSING 10
; The documented place of the Evergreen WebView2 runtime's version: per
; machine in the 32-bit view (this installer runs 64-bit), or per user.
!define RUNTIME_KEY "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${DISPLAY_NAME}"
OutFile "${OUT_FILE}"
BrandingText "${DISPLAY_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${DISPLAY_NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=0 "ProductName" "${DISPLAY_NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"

; 1 when installing (or uninstalling) for every user, 0 for the current user.
Var AllUsers
; 1 when the process may write HKLM and %ProgramFiles%.
Var IsAdmin
; 1 when /D= named the folder, which then stays whatever the mode.
Var FolderGiven
Var ModeMe
Var ModeEveryone
; The current user's browsing data, whichever mode the uninstaller runs in,
; and 1 only when the user ticked the box that deletes it.
Var DataFolder
Var DeleteData
Var DeleteDataBox
; The log file (/LOG= or the default).
Var LogFile

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_ABORTWARNING

Page custom ModePageShow ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
; A page of its own rather than an optional section on a components page: a
; variable that only this box sets cannot be selected by anything else.
UninstPage custom un.DataPageShow un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString ModeTitle ${LANG_ENGLISH} "Choose Users"
LangString ModeTitle ${LANG_SIMPCHINESE} "选择用户"
LangString ModeSubtitle ${LANG_ENGLISH} "Choose for whom to install $(^NameDA)."
LangString ModeSubtitle ${LANG_SIMPCHINESE} "选择为哪些用户安装 $(^NameDA)。"
LangString ModeMeText ${LANG_ENGLISH} "Only for me (no administrator rights needed)"
LangString ModeMeText ${LANG_SIMPCHINESE} "仅为我安装（无需管理员权限）"
LangString ModeEveryoneText ${LANG_ENGLISH} "For everyone who uses this computer (needs administrator rights)"
LangString ModeEveryoneText ${LANG_SIMPCHINESE} "为使用这台计算机的所有用户安装（需要管理员权限）"
LangString NeedsAdminText ${LANG_ENGLISH} "Installing $(^NameDA) for everyone needs administrator rights."
LangString NeedsAdminText ${LANG_SIMPCHINESE} "为所有用户安装 $(^NameDA) 需要管理员权限。"
LangString ClientRunningText ${LANG_ENGLISH} "$(^NameDA) is running. Close it (every window of it, also other users') and choose Retry."
LangString ClientRunningText ${LANG_SIMPCHINESE} "$(^NameDA) 正在运行。请关闭它（包括其他用户的窗口）后点击“重试”。"
LangString RuntimeMissingText ${LANG_ENGLISH} "$(^NameDA) needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. Download it from:$\r$\n${RUNTIME_DOWNLOAD}"
LangString RuntimeMissingText ${LANG_SIMPCHINESE} "$(^NameDA) 需要 Microsoft Edge WebView2 运行时，但这台计算机上尚未安装。下载地址：$\r$\n${RUNTIME_DOWNLOAD}"
LangString UnNeedsAdminText ${LANG_ENGLISH} "$(^NameDA) was installed for everyone on this computer: removing it needs administrator rights."
LangString UnNeedsAdminText ${LANG_SIMPCHINESE} "$(^NameDA) 是为这台计算机的所有用户安装的，卸载需要管理员权限。"
LangString UnDataTitle ${LANG_ENGLISH} "Browsing Data"
LangString UnDataTitle ${LANG_SIMPCHINESE} "浏览数据"
LangString UnDataSubtitle ${LANG_ENGLISH} "Choose whether to keep your browsing data."
LangString UnDataSubtitle ${LANG_SIMPCHINESE} "选择是否保留您的浏览数据。"
LangString UnDataDescription ${LANG_ENGLISH} "Your sign-in, settings and stored pages are kept in $DataFolder, so that they are there again if you reinstall $(^NameDA)."
LangString UnDataDescription ${LANG_SIMPCHINESE} "您的登录状态、设置和已保存的页面保存在 $DataFolder 中，重新安装 $(^NameDA) 后仍可使用。"
LangString UnDataBoxText ${LANG_ENGLISH} "Also delete my browsing data"
LangString UnDataBoxText ${LANG_SIMPCHINESE} "同时删除我的浏览数据"

; --- Installer ---

; Shell folders, registry root (SHCTX) and the default folder of the mode.
; An installation of this mode already there (an older version) keeps its
; folder: the upgrade replaces it in place.
Function ApplyMode
  ${If} $AllUsers == 1
    SetShellVarContext all
    ${If} $FolderGiven != 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${DISPLAY_NAME}"
    ${EndIf}
  ${Else}
    SetShellVarContext current
    ${If} $FolderGiven != 1
      ; FOLDERID_UserProgramFiles, which is %LOCALAPPDATA%\Programs unless moved.
      GetKnownFolderPath $INSTDIR {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}
      ${If} $INSTDIR == ""
        StrCpy $INSTDIR "$LOCALAPPDATA\Programs"
      ${EndIf}
      StrCpy $INSTDIR "$INSTDIR\${DISPLAY_NAME}"
    ${EndIf}
  ${EndIf}
  ${If} $FolderGiven != 1
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${EndIf}
  ${EndIf}
FunctionEnd

; Appends the line on the stack to the log, after the local time and this
; installer's version. UTF-16, as the folder names may be Chinese.
Function WriteLog
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Push $R8
  ClearErrors
  FileOpen $R1 $LogFile a
  ${IfNot} ${Errors}
    FileSeek $R1 0 END
    ${GetTime} "" "L" $R2 $R3 $R4 $R5 $R6 $R7 $R8
    FileWriteUTF16LE /BOM $R1 "$R4-$R3-$R2 $R6:$R7:$R8 ${PACKAGE_NAME} ${VERSION} setup: $R0$\r$\n"
    FileClose $R1
  ${EndIf}
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macro Log text
  Push "${text}"
  Call WriteLog
!macroend

; Whether a client runs from the installation folder, by its file: a running
; program's image cannot be opened for writing by anyone, whichever user or
; session runs it. The client's mutex and loop window (single_instance.cpp)
; are only visible in the session of the user who runs it, and per machine
; another user's client or an installer run by a deployment tool would miss
; them. The check is the very thing the installation is about to do.
; A running client is closed by the user (Retry) or, silently, ends the
; installer with EXIT_CLIENT_RUNNING before anything has changed.
Function CheckNotRunning
  ${DoWhile} ${FileExists} "$INSTDIR\${EXE_NAME}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${EXE_NAME}" a
    ${IfNot} ${Errors}
      FileClose $0
      ${ExitDo}
    ${EndIf}
    !insertmacro Log "CLIENT_RUNNING: $INSTDIR\${EXE_NAME} is in use by a running client; nothing was changed."
    ${If} ${Silent}
      SetErrorLevel ${EXIT_CLIENT_RUNNING}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ClientRunningText)" IDRETRY +2
    Abort
  ${Loop}
FunctionEnd

; The Evergreen WebView2 runtime, per machine or for this user; a version of
; "" or 0.0.0.0 means none. Without it the installation still stands (the
; program explains at its first start); it says so here, with the download
; page, or silently in the log and the exit code.
Function CheckRuntime
  SetRegView 32
  ReadRegStr $0 HKLM "SOFTWARE\${RUNTIME_KEY}" "pv"
  SetRegView default
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${RUNTIME_KEY}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    !insertmacro Log "WEBVIEW2_RUNTIME_MISSING: the Microsoft Edge WebView2 Runtime is not installed; download it from ${RUNTIME_DOWNLOAD}"
    SetErrorLevel ${EXIT_RUNTIME_MISSING}
    MessageBox MB_OK|MB_ICONINFORMATION "$(RuntimeMissingText)" /SD IDOK
  ${Else}
    !insertmacro Log "WEBVIEW2_RUNTIME: found, version $0."
  ${EndIf}
FunctionEnd

; Starts this installer again as administrator for every user, and ends this
; one if that worked; otherwise says why the choice cannot be made.
Function ElevateForEveryone
  ClearErrors
  ExecShell "runas" "$EXEPATH" "/ALLUSERS"
  ${IfNot} ${Errors}
    Quit
  ${EndIf}
  MessageBox MB_OK|MB_ICONSTOP "$(NeedsAdminText)"
FunctionEnd

Function .onInit
  ; /D= has already set $INSTDIR: no InstallDir is declared, so anything there came from it.
  ${If} $INSTDIR != ""
    StrCpy $FolderGiven 1
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LOG=" $LogFile
  ${If} ${Errors}
  ${OrIf} $LogFile == ""
    StrCpy $LogFile "$TEMP\${PACKAGE_NAME}-setup.log"
  ${EndIf}
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $IsAdmin 1
  ${EndIf}

  StrCpy $AllUsers 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ALLUSERS" $1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/CURRENTUSER" $1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
  ${EndIf}

  ${If} $AllUsers == 1
  ${AndIf} $IsAdmin != 1
    ${If} ${Silent}
      SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
      Quit
    ${EndIf}
    Call ElevateForEveryone
    StrCpy $AllUsers 0
  ${EndIf}
  Call ApplyMode
FunctionEnd

Function ModePageShow
  !insertmacro MUI_HEADER_TEXT "$(ModeTitle)" "$(ModeSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "$(ModeMeText)"
  Pop $ModeMe
  ${NSD_AddStyle} $ModeMe ${WS_GROUP}
  ${NSD_CreateRadioButton} 0 30u 100% 12u "$(ModeEveryoneText)"
  Pop $ModeEveryone
  ${If} $AllUsers == 1
    ${NSD_Check} $ModeEveryone
  ${Else}
    ${NSD_Check} $ModeMe
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ModeEveryone $0
  ${If} $0 == ${BST_CHECKED}
    ${If} $IsAdmin != 1
      Call ElevateForEveryone
      Abort
    ${EndIf}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call ApplyMode
FunctionEnd

Section "-Program"
  ${If} $AllUsers == 1
    !insertmacro Log "installing for every user into $INSTDIR"
  ${Else}
    !insertmacro Log "installing for the current user into $INSTDIR"
  ${EndIf}
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    !insertmacro Log "replacing version $0 in place"
  ${EndIf}
  Call CheckNotRunning
  SetOutPath "$INSTDIR"
  File "/oname=${EXE_NAME}" "${EXE_FILE}"
  File "/oname=WebView2Loader.dll" "${LOADER_DLL}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  ${If} $AllUsers == 1
    SetRegView 64
    ; Expanded by Windows for the user whose client crashed.
    WriteRegExpandStr HKLM "${LOCAL_DUMPS_KEY}" "DumpFolder" "%LOCALAPPDATA%\${IDENTIFIER}\CrashDumps"
    WriteRegDWORD HKLM "${LOCAL_DUMPS_KEY}" "DumpCount" 5
    ; 1: a mini dump.
    WriteRegDWORD HKLM "${LOCAL_DUMPS_KEY}" "DumpType" 1
    SetRegView default
    !insertmacro Log "crash dumps: kept in %LOCALAPPDATA%\${IDENTIFIER}\CrashDumps"
  ${EndIf}
  Call CheckRuntime
  !insertmacro Log "INSTALLED: version ${VERSION} in $INSTDIR"
SectionEnd

; --- Uninstaller ---

Function un.onInit
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $IsAdmin 1
  ${EndIf}
  SetShellVarContext current
  StrCpy $DataFolder "$LOCALAPPDATA\${IDENTIFIER}"
  StrCpy $DeleteData 0

  ; The installation this uninstaller belongs to is the one whose entry names
  ; its folder: the machine's entry for a per-machine installation, otherwise
  ; the user's. So it needs no switch, whichever way it is started.
  StrCpy $AllUsers 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    StrCpy $AllUsers 1
    SetShellVarContext all
    ${If} $IsAdmin != 1
      ${If} ${Silent}
        SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
        Quit
      ${EndIf}
      ; This copy runs from the temporary folder; the elevated one takes the
      ; same folder and deletes what this one cannot.
      ${GetParameters} $0
      ClearErrors
      ExecShell "runas" "$EXEPATH" '$0 _?=$INSTDIR'
      ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(UnNeedsAdminText)"
      ${EndIf}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; Shown only when there is browsing data; the box starts unticked.
Function un.DataPageShow
  ${IfNot} ${FileExists} "$DataFolder\*.*"
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(UnDataTitle)" "$(UnDataSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u "$(UnDataDescription)"
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "$(UnDataBoxText)"
  Pop $DeleteDataBox
  ${If} $DeleteData == 1
    ${NSD_Check} $DeleteDataBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $DeleteDataBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $DeleteData 1
  ${Else}
    StrCpy $DeleteData 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Nothing is left to show once the program and its entry have gone.
  SetAutoClose true
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Not /r: the folder may have been one the user chose and filled with more.
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${If} $AllUsers == 1
    SetRegView 64
    DeleteRegKey HKLM "${LOCAL_DUMPS_KEY}"
    SetRegView default
  ${EndIf}
  ${If} $DeleteData == 1
    RMDir /r "$DataFolder"
  ${EndIf}
SectionEnd
