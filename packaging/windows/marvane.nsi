; Marvane's installer for 64-bit Windows, built by scripts/package-windows with Debian's makensis.
;
; It installs for the current user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Marvane (or the folder chosen on its page, or given with /D=), puts the
; dialog in the user's Start menu and adds an entry to "Apps & features" that uninstalls it.
; With /AllUsers, run by an administrator, it installs for every user of the machine instead:
; into Program Files, the Start menu of all users and the machine's "Apps & features".
; "setup.exe /S /D=C:\Some folder" installs without a window; "uninstall.exe /S" removes it again.
;
; The uninstaller removes the files the installer wrote, by name, and the folder only when
; nothing else is left in it: a folder given with /D= may hold the user's own files, and those
; stay. A file it cannot remove (a program still running) keeps the entry in "Apps & features",
; so that the uninstaller can be run again once the program has ended.
;
; scripts/package-windows defines:
;   VERSION         the program's version, as its --version prints it
;   FILE_VERSION    the same as four numbers, for the installer's file properties
;   STAGE           the folder holding the files to install
;   FILES           a file of File lines, one per file of STAGE
;   UNFILES         a file of Delete lines for the same files
;   SIZE_KB         their size together, in KiB, for "Apps & features"
;   OUTFILE         the installer to write
;   ICON            (when there is one) the program's icon, for the installer and the uninstaller

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define PRODUCT "Marvane"
!define PUBLISHER "The Marvane developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Marvane"
!define SHORTCUT "$SMPROGRAMS\Marvane.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; A new version goes where the last one was put (for all users, .onInit looks).
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
BrandingText "${PRODUCT} ${VERSION}"
ShowUninstDetails show

VIProductVersion "${FILE_VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "MIT licence, ${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\marvane.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Marvane"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The folder asked for with /D=. The installer reads "/D=FOLDER" only at the end of its command
; line and without quotes, and puts a folder it cannot use (one whose parent is a file, say) back
; to the default without a word; PowerShell, and Wine, quote "/D=C:\Some folder" because of its
; space, and the installer would not see it at all. Both would install, silently, somewhere
; else than asked. So the command line is read here as Windows gave it: a folder asked for,
; quoted or not, is the one installed into, and one that cannot be made fails the install.
Function .onInit
  System::Call "kernel32::GetCommandLineW() w .R0"
  StrLen $R9 $R0
  StrCpy $R1 0
  StrCpy $R8 ""
  ${DoWhile} $R1 < $R9
    StrCpy $R2 $R0 4 $R1
    IntOp $R3 $R1 + 4
    ${If} $R2 S== " /D="
      StrCpy $R8 $R0 "" $R3
      ${Break}
    ${ElseIf} $R2 S== '"/D='
      ; Up to the closing quote.
      StrCpy $R4 $R3
      ${DoWhile} $R4 < $R9
        StrCpy $R5 $R0 1 $R4
        ${IfThen} $R5 == '"' ${|} ${Break} ${|}
        IntOp $R4 $R4 + 1
      ${Loop}
      IntOp $R4 $R4 - $R3
      StrCpy $R8 $R0 $R4 $R3
      ${Break}
    ${EndIf}
    IntOp $R1 $R1 + 1
  ${Loop}
  ; For every user: the machine's Start menu, Program Files and "Apps & features" (SHCTX below
  ; is HKLM then, HKCU otherwise).
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    Call RequireAdministrator
    SetShellVarContext all
    ${If} $R8 == ""
      ReadRegStr $INSTDIR HKLM "${UNINSTALL_KEY}" "InstallLocation"
      ${IfThen} $INSTDIR == "" ${|} StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}" ${|}
    ${EndIf}
  ${EndIf}

  ; "C:\Tools\Marvane\" is "C:\Tools\Marvane".
  StrCpy $R7 $R8 1 -1
  ${IfThen} $R7 == "\" ${|} StrCpy $R8 $R8 -1 ${|}
  ${If} $R8 != ""
    ; A drive's root is no program's folder (the installer's own reading refuses it too).
    StrLen $R7 $R8
    ${If} $R7 <= 3
      MessageBox MB_ICONSTOP|MB_OK "Marvane cannot be installed into $R8 itself: choose a folder in it." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    StrCpy $INSTDIR $R8
  ${EndIf}
FunctionEnd

!macro REQUIRE_ADMINISTRATOR un
  Function ${un}RequireAdministrator
    UserInfo::GetAccountType
    Pop $R0
    ${If} $R0 != "Admin"
      MessageBox MB_ICONSTOP|MB_OK "Marvane for all users needs administrator rights: run this from a command prompt opened as administrator." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro REQUIRE_ADMINISTRATOR ""
!insertmacro REQUIRE_ADMINISTRATOR "un."

; The uninstaller of an install for all users is the one in the folder the machine's entry names.
Function un.onInit
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    Call un.RequireAdministrator
    SetShellVarContext all
  ${EndIf}
FunctionEnd

Section "Marvane"
  ; An earlier install in this folder takes its own files away first, so that none it had and
  ; this one has not (a DLL no longer needed) stays behind, unknown to the new uninstaller. Only
  ; the uninstaller of the install "Apps & features" names for this folder is run: another
  ; program's folder may have an uninstall.exe of its own.
  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
  ${AndIf} ${FileExists} "$INSTDIR\uninstall.exe"
    DetailPrint "Removing the Marvane installed in $INSTDIR"
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR' $R1
    ${If} $R1 != 0
      SetErrorLevel 2
      Abort "The Marvane installed in $INSTDIR could not be removed: close it and run the setup again."
    ${EndIf}
  ${EndIf}

  SetOutPath "$INSTDIR"
  ClearErrors
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    ; Silent or not, a half-written folder is said to be one: the user runs the setup again.
    DetailPrint "Some files could not be written to $INSTDIR."
    SetErrorLevel 2
    Abort "Some files could not be written to $INSTDIR."
  ${EndIf}

  CreateShortcut "${SHORTCUT}" "$INSTDIR\marvane.exe" "" "$INSTDIR\marvane.exe" 0 \
    SW_SHOWNORMAL "" "Remove the dark border around scanned TIFF pages"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\marvane.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ClearErrors
  !include "${UNFILES}"
  ${If} ${Errors}
    ; The Start menu and "Apps & features" keep their entries, to run the uninstaller again.
    DetailPrint "Some files could not be removed: is Marvane still running?"
    SetErrorLevel 2
    Abort "Some files could not be removed from $INSTDIR: close Marvane and uninstall it again."
  ${EndIf}
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder goes: what the user put in it stays.
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
