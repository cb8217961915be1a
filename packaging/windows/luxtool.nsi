; The Windows installer, made by scripts/windows-package from the portable folder:
;   makensis -DVERSION=0.1.0 -DFILES=files.nsh -DUNFILES=unfiles.nsh -DOUTFILE=setup.exe luxtool.nsi
; Silent with /S; the uninstaller removes what was installed and keeps the operator's settings
; (%LOCALAPPDATA%\luxtool, and a comm.set kept beside the programs).
; A 64-bit installer, as the program is: it runs where the program can, and under wine64 alone.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"

Name "luxtool ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\luxtool"
InstallDirRegKey HKLM "Software\luxtool" "InstallDir"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\luxtool"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Section "luxtool" SecMain
    SectionIn RO
    SetShellVarContext all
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

Section "Uninstall"
    SetShellVarContext all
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
