; The Windows installer, made by scripts/windows-package from the portable folder:
;   makensis -DVERSION=0.1.0 -DFILES=files.nsh -DUNFILES=unfiles.nsh -DOUTFILE=setup.exe luxtool.nsi
; Silent with /S; the uninstaller removes what was installed and keeps the operator's settings
; (%LOCALAPPDATA%\luxtool, and a comm.set kept beside the programs).
; /PUBLISH=FILE (or the component of that name and its page) registers the scheduled task
; "luxtool\luxctl publish": luxctl.exe publish --config FILE at start-up, as SYSTEM; the
; uninstaller deletes that task alone.
; A 64-bit installer, as the program is: it runs where the program can, and under wine64 alone.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

Name "luxtool ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\luxtool"
InstallDirRegKey HKLM "Software\luxtool" "InstallDir"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\luxtool"
!define PUBLISH_TASK "luxtool\luxctl publish"

Var PublishConf
Var PublishField

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
Page custom PublishPage PublishPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString PublishSection ${LANG_SIMPCHINESE} "开机运行 luxctl publish（计划任务）"
LangString PublishSection ${LANG_ENGLISH} "Run luxctl publish at start-up (scheduled task)"
LangString PublishTitle ${LANG_SIMPCHINESE} "luxctl publish 的配置文件"
LangString PublishTitle ${LANG_ENGLISH} "luxctl publish's configuration file"
LangString PublishText ${LANG_SIMPCHINESE} "计划任务“${PUBLISH_TASK}”在开机时以 SYSTEM 身份运行 luxctl.exe publish --config 此文件，结束后一分钟内重新启动。"
LangString PublishText ${LANG_ENGLISH} "The scheduled task $\"${PUBLISH_TASK}$\" runs luxctl.exe publish --config this file at start-up as SYSTEM, and again within a minute after it ended."
LangString PublishBrowse ${LANG_SIMPCHINESE} "浏览..."
LangString PublishBrowse ${LANG_ENGLISH} "Browse..."
LangString PublishMissing ${LANG_SIMPCHINESE} "找不到配置文件："
LangString PublishMissing ${LANG_ENGLISH} "No such configuration file: "
LangString PublishRefused ${LANG_SIMPCHINESE} "计划任务未能注册，schtasks 退出码 "
LangString PublishRefused ${LANG_ENGLISH} "The scheduled task was not registered: schtasks exited with "

Section "luxtool" SecMain
    SectionIn RO
    SetShellVarContext all
    ; A publisher of an earlier install holds luxctl.exe open; its task starts it again.
    ReadRegStr $0 HKLM "Software\luxtool" "PublishTask"
    ${If} $0 != ""
        nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /End /TN "$0"'
        Pop $1
    ${EndIf}
    SetOutPath "$INSTDIR"
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$SMPROGRAMS\luxtool"
    CreateShortcut "$SMPROGRAMS\luxtool\luxtool.lnk" "$INSTDIR\luxtool.exe"
    ; The window on a simulated sensor, in settings of its own.
    CreateShortcut "$SMPROGRAMS\luxtool\luxtool demo.lnk" "$INSTDIR\luxdemo.exe"

    WriteRegStr HKLM "Software\luxtool" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "luxtool"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\luxtool.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "$(PublishSection)" SecPublish
    SetShellVarContext all
    ${WordReplace} "$INSTDIR\luxctl.exe" "&" "&amp;" "+" $1
    ${WordReplace} "$PublishConf" "&" "&amp;" "+" $2
    ; UTF-16 with its mark, as Task Scheduler writes its own files; kept for the site's records.
    FileOpen $0 "$INSTDIR\luxctl-publish.xml" w
    FileWriteWord $0 0xFEFF
    FileWriteUTF16LE $0 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
    FileWriteUTF16LE $0 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
    FileWriteUTF16LE $0 '  <RegistrationInfo><Description>luxctl publish --config $2</Description></RegistrationInfo>$\r$\n'
    ; Started again within a minute of ending: Task Scheduler's own restart covers only a start that failed.
    FileWriteUTF16LE $0 '  <Triggers><BootTrigger><Enabled>true</Enabled><Repetition><Interval>PT1M</Interval></Repetition></BootTrigger></Triggers>$\r$\n'
    FileWriteUTF16LE $0 '  <Principals>$\r$\n'
    FileWriteUTF16LE $0 '    <Principal id="Author"><UserId>S-1-5-18</UserId><RunLevel>LeastPrivilege</RunLevel></Principal>$\r$\n'
    FileWriteUTF16LE $0 '  </Principals>$\r$\n'
    FileWriteUTF16LE $0 '  <Settings>$\r$\n'
    FileWriteUTF16LE $0 '    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>$\r$\n'
    FileWriteUTF16LE $0 '    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>$\r$\n'
    FileWriteUTF16LE $0 '    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>$\r$\n'
    FileWriteUTF16LE $0 '    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>$\r$\n'
    FileWriteUTF16LE $0 '    <RestartOnFailure><Interval>PT1M</Interval><Count>255</Count></RestartOnFailure>$\r$\n'
    FileWriteUTF16LE $0 '    <StartWhenAvailable>true</StartWhenAvailable>$\r$\n'
    FileWriteUTF16LE $0 '  </Settings>$\r$\n'
    FileWriteUTF16LE $0 '  <Actions Context="Author">$\r$\n'
    FileWriteUTF16LE $0 '    <Exec>$\r$\n'
    FileWriteUTF16LE $0 '      <Command>"$1"</Command>$\r$\n'
    FileWriteUTF16LE $0 '      <Arguments>publish --config "$2"</Arguments>$\r$\n'
    FileWriteUTF16LE $0 '    </Exec>$\r$\n'
    FileWriteUTF16LE $0 '  </Actions>$\r$\n'
    FileWriteUTF16LE $0 '</Task>$\r$\n'
    FileClose $0
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /TN "${PUBLISH_TASK}" /XML "$INSTDIR\luxctl-publish.xml" /F'
    Pop $0
    ${If} $0 != 0
        MessageBox MB_ICONSTOP "$(PublishRefused)$0" /SD IDOK
        Abort
    ${EndIf}
    WriteRegStr HKLM "Software\luxtool" "PublishTask" "${PUBLISH_TASK}"
    ; Running now, as after the next start.
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Run /TN "${PUBLISH_TASK}"'
    Pop $0
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    ; The task this installer registered, and no other.
    ReadRegStr $0 HKLM "Software\luxtool" "PublishTask"
    ${If} $0 != ""
        nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /End /TN "$0"'
        Pop $1
        nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "$0" /F'
        Pop $1
    ${EndIf}
    Delete "$INSTDIR\luxctl-publish.xml"
    Delete "$SMPROGRAMS\luxtool\luxtool.lnk"
    Delete "$SMPROGRAMS\luxtool\luxtool demo.lnk"
    RMDir "$SMPROGRAMS\luxtool"
    ; Only the files the installer put there: a folder that holds the operator's comm.set stays.
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\luxtool"
SectionEnd

Function .onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/PUBLISH=" $1
    ; The whole option quoted, as PowerShell and wine pass a value with spaces.
    ${If} ${Errors}
        ${WordReplace} $0 '"' "" "+" $0
        ClearErrors
        ${GetOptions} $0 "/PUBLISH=" $1
    ${EndIf}
    ${IfNot} ${Errors}
        GetFullPathName $PublishConf $1
        ${If} $PublishConf == ""
        ${OrIfNot} ${FileExists} $PublishConf
        ${OrIf} ${FileExists} "$PublishConf\*.*"
            MessageBox MB_ICONSTOP "$(PublishMissing)$1" /SD IDOK
            SetErrorLevel 2
            Quit
        ${EndIf}
        !insertmacro SelectSection ${SecPublish}
    ${EndIf}
FunctionEnd

Function PublishPage
    ${IfNot} ${SectionIsSelected} ${SecPublish}
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "$(PublishTitle)" ""
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 36u "$(PublishText)"
    Pop $0
    ${If} $PublishConf == ""
        SetShellVarContext all
        StrCpy $PublishConf "$APPDATA\luxtool\publish.conf"
    ${EndIf}
    ${NSD_CreateText} 0 44u 80% 12u "$PublishConf"
    Pop $PublishField
    ${NSD_CreateButton} 82% 43u 18% 14u "$(PublishBrowse)"
    Pop $0
    ${NSD_OnClick} $0 PublishBrowse
    nsDialogs::Show
FunctionEnd

Function PublishBrowse
    ${NSD_GetText} $PublishField $0
    nsDialogs::SelectFileDialog open "$0" "*.conf|*.conf|*.*|*.*"
    Pop $0
    ${If} $0 != ""
        ${NSD_SetText} $PublishField $0
    ${EndIf}
FunctionEnd

Function PublishPageLeave
    ${NSD_GetText} $PublishField $0
    GetFullPathName $PublishConf $0
    ${If} $PublishConf == ""
    ${OrIfNot} ${FileExists} $PublishConf
    ${OrIf} ${FileExists} "$PublishConf\*.*"
        MessageBox MB_ICONSTOP "$(PublishMissing)$0"
        Abort
    ${EndIf}
FunctionEnd
