; The Windows installer (NSIS, 64-bit Unicode). Built by scripts/windows.sh with makensis:
;   makensis -DVERSAO=1.0.6 -DPROGRAMAS=<folder of the .exe files> -DSAIDA=<installer> importador.nsi
;
; Interactive: the folder of the programs, the folder of the database (or an ODBC connection) and,
; for a trial, the demo database. Silent, for deploying to many desks:
;   importador-quorvix-1.0.6-instalar.exe /S [/BANCO=C:\Quorvix] [/DEMO] [/D=C:\pasta]
; /BANCO is the first line of QVX.ini: a folder (a drive path or a share, \\servidor\quorvix) or an
; ODBC connection string; /DEMO makes the demo database in that folder; /D (last, unquoted) chooses
; where the programs go. An existing QVX.ini is never replaced.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "nsDialogs.nsh"
!include "x64.nsh"

!define NOME "Importador de Cadastro de Funcionários Quorvix"
!define CHAVE "Software\Microsoft\Windows\CurrentVersion\Uninstall\ImportadorQuorvix"
!define PASTA_PADRAO "C:\Quorvix"

Name "${NOME}"
OutFile "${SAIDA}"
InstallDir "$PROGRAMFILES64\Quorvix\Importador"
InstallDirRegKey HKLM "${CHAVE}" "InstallLocation"
BrandingText "${NOME} ${VERSAO}"
VIProductVersion "${VERSAO}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${NOME}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${NOME}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "Quorvix"

Var Banco
Var Demo
Var CampoBanco
Var CaixaDemo

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!insertmacro MUI_PAGE_DIRECTORY
Page custom PaginaBanco PaginaBancoSai
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "Este programa precisa do Windows de 64 bits." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    StrCpy $Banco "${PASTA_PADRAO}"
    StrCpy $Demo "0"
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/BANCO=" $R1
    ${IfNot} ${Errors}
        StrCpy $Banco $R1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/DEMO" $R1
    ${IfNot} ${Errors}
        StrCpy $Demo "1"
    ${EndIf}
FunctionEnd

Function PaginaBanco
    !insertmacro MUI_HEADER_TEXT "Banco de dados" "Onde está o banco de dados do Quorvix"
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 36u "Pasta do arquivo QVX.mdb (por exemplo C:\Quorvix ou \\servidor\quorvix), ou uma conexão ODBC (DRIVER=...;SERVER=...). Fica na primeira linha do QVX.ini, ao lado dos programas."
    Pop $0
    ${NSD_CreateText} 0 40u 100% 12u $Banco
    Pop $CampoBanco
    ${NSD_CreateCheckbox} 0 60u 100% 12u "Criar um banco de demonstração nessa pasta, para experimentar"
    Pop $CaixaDemo
    ${If} $Demo == "1"
        ${NSD_Check} $CaixaDemo
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function PaginaBancoSai
    ${NSD_GetText} $CampoBanco $Banco
    ${NSD_GetState} $CaixaDemo $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $Demo "1"
    ${Else}
        StrCpy $Demo "0"
    ${EndIf}
    ${If} $Banco == ""
        MessageBox MB_ICONEXCLAMATION "Informe a pasta do banco de dados ou a conexão ODBC."
        Abort
    ${EndIf}
FunctionEnd

Section "Programas" SecProgramas
    SectionIn RO
    SetRegView 64
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "${PROGRAMAS}\importador.exe"
    File "${PROGRAMAS}\importador-lote.exe"
    File "${PROGRAMAS}\banco-demo.exe"
    File "${PROGRAMAS}\QVX.ini.exemplo"
    ; The administrator's settings survive a reinstall or an upgrade. The file is written in the
    ; machine's ANSI code page, as the programs read it.
    ${IfNot} ${FileExists} "$INSTDIR\QVX.ini"
        FileOpen $0 "$INSTDIR\QVX.ini" w
        FileWrite $0 "$Banco$\r$\n"
        FileClose $0
        WriteRegStr HKLM "${CHAVE}" "QVXIniInstalado" "$Banco"
    ${EndIf}
    ${If} $Demo == "1"
        CreateDirectory "$Banco"
        ${IfNot} ${FileExists} "$Banco\QVX.mdb"
            ExecWait '"$INSTDIR\banco-demo.exe" "$Banco"' $0
            ${If} $0 != 0
                MessageBox MB_ICONEXCLAMATION "O banco de demonstração não pôde ser criado em $Banco." /SD IDOK
            ${EndIf}
        ${EndIf}
        ; The operators write to the database and to the journal SQLite makes beside it.
        nsExec::Exec 'icacls "$Banco" /grant *S-1-5-32-545:(OI)(CI)M'
        Pop $0
    ${EndIf}

    CreateDirectory "$SMPROGRAMS\Quorvix"
    CreateShortcut "$SMPROGRAMS\Quorvix\Importador de Cadastro.lnk" "$INSTDIR\importador.exe" "" "$INSTDIR\importador.exe" 0

    WriteUninstaller "$INSTDIR\desinstalar.exe"
    WriteRegStr HKLM "${CHAVE}" "DisplayName" "${NOME}"
    WriteRegStr HKLM "${CHAVE}" "DisplayVersion" "${VERSAO}"
    WriteRegStr HKLM "${CHAVE}" "Publisher" "Quorvix"
    WriteRegStr HKLM "${CHAVE}" "DisplayIcon" "$INSTDIR\importador.exe"
    WriteRegStr HKLM "${CHAVE}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${CHAVE}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
    WriteRegStr HKLM "${CHAVE}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
    WriteRegDWORD HKLM "${CHAVE}" "NoModify" 1
    WriteRegDWORD HKLM "${CHAVE}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKLM "${CHAVE}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
    SetRegView 64
    SetShellVarContext all
    Delete "$INSTDIR\importador.exe"
    Delete "$INSTDIR\importador-lote.exe"
    Delete "$INSTDIR\banco-demo.exe"
    Delete "$INSTDIR\QVX.ini.exemplo"
    ; QVX.ini goes only when it still says exactly what the installer wrote (its one line): an
    ; administrator's edit stays.
    ReadRegStr $1 HKLM "${CHAVE}" "QVXIniInstalado"
    ClearErrors
    FileOpen $0 "$INSTDIR\QVX.ini" r
    ${IfNot} ${Errors}
        FileRead $0 $2
        ClearErrors
        FileRead $0 $3
        ${If} ${Errors}
        ${AndIf} $2 == "$1$\r$\n"
            FileClose $0
            Delete "$INSTDIR\QVX.ini"
        ${Else}
            FileClose $0
        ${EndIf}
    ${EndIf}
    Delete "$INSTDIR\desinstalar.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\Quorvix"
    Delete "$SMPROGRAMS\Quorvix\Importador de Cadastro.lnk"
    RMDir "$SMPROGRAMS\Quorvix"
    DeleteRegKey HKLM "${CHAVE}"
    ; The database and its folder are the installation's data: never removed here.
SectionEnd
