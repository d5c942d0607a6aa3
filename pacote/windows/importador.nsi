; The Windows installer (NSIS, 64-bit Unicode). Built by scripts/windows.sh with makensis:
;   makensis -DVERSAO=1.0.6 -DPROGRAMAS=<folder of the .exe files> -DSAIDA=<installer> importador.nsi
;
; Interactive: the folder of the programs, the folder of the database (or an ODBC connection) and,
; for a trial, the demo database. Silent, for deploying to many desks:
;   importador-quorvix-1.0.6-instalar.exe /S [/BANCO=C:\Quorvix [/SUBSTITUIRBANCO]] [/DEMO] [/D=C:\pasta]
; /BANCO is the first line of QVX.ini: a folder (a drive path or a share, \\servidor\quorvix) or an
; ODBC connection string; /DEMO makes the demo database in that folder; /D (last, unquoted) chooses
; where the programs go.
;
; One installation per machine: one program-list entry and one Start-menu shortcut, which name one
; folder, and one record of the QVX.ini line written there. An installation already present (its
; program-list entry) is upgraded in its own folder; a second folder is refused, so that no copy is
; left without its entry, its shortcut and its uninstaller's record.
;
; An existing QVX.ini is the administrator's: kept unless /SUBSTITUIRBANCO (or, interactively, a
; confirmed answer) replaces it. A kept QVX.ini that names another database than /BANCO= is told.
; Each run writes what it did to %TEMP%\importador-quorvix-instalacao.log (UTF-16, as Notepad
; reads it; connection strings without their password) and ends with its exit status:
;   0 installed or upgraded as asked; 1 cancelled by the operator;
;   2 refused, nothing changed (another folder than the installation's, or a wrong command line);
;   3 installed, but QVX.ini kept: it names another database than /BANCO= (no demo made);
;   4 installed, but the demo database could not be made.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "nsDialogs.nsh"
!include "WordFunc.nsh"
!include "x64.nsh"

!define NOME "Importador de Cadastro de Funcionários Quorvix"
!define CHAVE "Software\Microsoft\Windows\CurrentVersion\Uninstall\ImportadorQuorvix"
!define PASTA_PADRAO "C:\Quorvix"
!define LOG_INSTALACAO "importador-quorvix-instalacao.log"
!define LOG_DESINSTALACAO "importador-quorvix-desinstalacao.log"
!define ATALHO "$SMPROGRAMS\Quorvix\Importador de Cadastro.lnk"
!define SAIDA_RECUSADA 2
!define SAIDA_INI_MANTIDO 3
!define SAIDA_SEM_DEMO 4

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

Var Banco           ; the line QVX.ini is to hold
Var BancoPedido     ; "1" when /BANCO= was given
Var Demo
Var Substitui       ; "1": an existing QVX.ini is replaced by $Banco
Var Existente       ; the folder of the installation the program list names, or ""
Var TemIni          ; "1" when $INSTDIR holds a QVX.ini
Var IniAtual        ; its first line
Var ArquivoLog
Var CampoBanco
Var CaixaDemo
; Scratch of the string functions below.
Var Linha
Var Mostrar
Var Conexao
Var Parte
Var Chave
Var Letra
Var Pos
Var Tam
Var PosParte
Var TamParte
Var Chaves
Var Aux
Var Igual
; The uninstaller's confirm page: what it leaves.
Var SobreBanco

!define MUI_ICON "${ICONE}"
!define MUI_CUSTOMFUNCTION_ABORT CanceladaPeloOperador
!define MUI_UNICON "${ICONE}"
; An upgrade goes where the installation already is: the folder is not asked.
!define MUI_PAGE_CUSTOMFUNCTION_PRE PulaPastaNaAtualizacao
!insertmacro MUI_PAGE_DIRECTORY
Page custom PaginaBanco PaginaBancoSai
!insertmacro MUI_PAGE_INSTFILES
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Serão removidos os programas, o atalho no menu Iniciar e a entrada na lista de programas. O banco de dados$SobreBanco não é removido: fica como está, com a sua pasta. O QVX.ini fica se foi editado depois da instalação."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; What the installer and the uninstaller share (NSIS wants the uninstaller's own copies, "un.").
!macro FUNCOES_COMUNS un
; Appends a line (on the stack) to the run's log.
Function ${un}Registra
    Exch $0
    Push $1
    ClearErrors
    FileOpen $1 $ArquivoLog a
    ${IfNot} ${Errors}
        FileSeek $1 0 END
        FileWriteUTF16LE $1 "$0$\r$\n"
        FileClose $1
    ${EndIf}
    Pop $1
    Pop $0
FunctionEnd

; Starts the log at $ArquivoLog with the date and the program's name and version.
Function ${un}IniciaRegistro
    Delete $ArquivoLog
    ClearErrors
    FileOpen $0 $ArquivoLog w
    ${IfNot} ${Errors}
        FileWriteUTF16LE /BOM $0 ""
        FileClose $0
    ${EndIf}
    ${${un}GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
    Push "$2-$1-$0 $4:$5:$6  ${NOME} ${VERSAO}"
    Call ${un}Registra
FunctionEnd

; $Conexao: "1" when $Linha is an ODBC connection string (as the programs tell one: DSN=, DRIVER=
; or FILEDSN= at its start, any letter case).
Function ${un}EhConexao
    StrCpy $Conexao "0"
    StrCpy $Aux $Linha 4
    ${If} $Aux == "DSN="
        StrCpy $Conexao "1"
    ${EndIf}
    StrCpy $Aux $Linha 7
    ${If} $Aux == "DRIVER="
        StrCpy $Conexao "1"
    ${EndIf}
    StrCpy $Aux $Linha 8
    ${If} $Aux == "FILEDSN="
        StrCpy $Conexao "1"
    ${EndIf}
FunctionEnd

; Adds the connection string's part $Parte to $Mostrar, unless it is its password.
Function ${un}GuardaParte
    ; Spaces around the part and its keyword are not part of them.
    ${DoWhile} $Parte != ""
        StrCpy $Aux $Parte 1
        ${If} $Aux != " "
            ${ExitDo}
        ${EndIf}
        StrCpy $Parte $Parte "" 1
    ${Loop}
    ${DoWhile} $Parte != ""
        StrCpy $Aux $Parte 1 -1
        ${If} $Aux != " "
            ${ExitDo}
        ${EndIf}
        StrCpy $Parte $Parte -1
    ${Loop}
    ${If} $Parte == ""
        Return
    ${EndIf}
    StrCpy $Chave ""
    StrCpy $PosParte 0
    StrLen $TamParte $Parte
    ${DoWhile} $PosParte < $TamParte
        StrCpy $Aux $Parte 1 $PosParte
        ${If} $Aux == "="
            ${ExitDo}
        ${EndIf}
        StrCpy $Chave "$Chave$Aux"
        IntOp $PosParte $PosParte + 1
    ${Loop}
    ${DoWhile} $Chave != ""
        StrCpy $Aux $Chave 1 -1
        ${If} $Aux != " "
            ${ExitDo}
        ${EndIf}
        StrCpy $Chave $Chave -1
    ${Loop}
    ${If} $Chave == "PWD"
    ${OrIf} $Chave == "PASSWORD"
        Return
    ${EndIf}
    ${If} $Mostrar == ""
        StrCpy $Mostrar $Parte
    ${Else}
        StrCpy $Mostrar "$Mostrar;$Parte"
    ${EndIf}
FunctionEnd

; $Mostrar: $Linha as it may be shown or logged. A connection string loses its password (PWD or
; PASSWORD), as the programs show it: its parts are cut at semicolons outside braces.
Function ${un}SemSenha
    StrCpy $Mostrar $Linha
    Call ${un}EhConexao
    ${If} $Conexao == "1"
        StrCpy $Mostrar ""
        StrCpy $Parte ""
        StrCpy $Chaves "0"
        StrCpy $Pos 0
        StrLen $Tam $Linha
        ${DoWhile} $Pos < $Tam
            StrCpy $Letra $Linha 1 $Pos
            IntOp $Pos $Pos + 1
            ${If} $Chaves == "1"
                StrCpy $Parte "$Parte$Letra"
                ${If} $Letra == "}"
                    ; "}}" inside braces is a brace of the value.
                    StrCpy $Aux $Linha 1 $Pos
                    ${If} $Aux == "}"
                        StrCpy $Parte "$Parte}"
                        IntOp $Pos $Pos + 1
                    ${Else}
                        StrCpy $Chaves "0"
                    ${EndIf}
                ${EndIf}
            ${ElseIf} $Letra == "{"
                StrCpy $Chaves "1"
                StrCpy $Parte "$Parte$Letra"
            ${ElseIf} $Letra == ";"
                Call ${un}GuardaParte
                StrCpy $Parte ""
            ${Else}
                StrCpy $Parte "$Parte$Letra"
            ${EndIf}
        ${Loop}
        Call ${un}GuardaParte
    ${EndIf}
FunctionEnd

; $TemIni and $IniAtual: whether $INSTDIR holds a QVX.ini, and its first line without its line end.
Function ${un}LeIni
    StrCpy $TemIni "0"
    StrCpy $IniAtual ""
    ClearErrors
    FileOpen $0 "$INSTDIR\QVX.ini" r
    ${IfNot} ${Errors}
        StrCpy $TemIni "1"
        FileRead $0 $IniAtual
        FileClose $0
        ${DoWhile} $IniAtual != ""
            StrCpy $Aux $IniAtual 1 -1
            ${If} $Aux != "$\r"
            ${AndIf} $Aux != "$\n"
                ${ExitDo}
            ${EndIf}
            StrCpy $IniAtual $IniAtual -1
        ${Loop}
    ${EndIf}
FunctionEnd
!macroend
!insertmacro FUNCOES_COMUNS ""
!insertmacro FUNCOES_COMUNS "un."

; Logs a line, and shows it among the details of the installing page.
!macro DIZ TEXTO
    Push `${TEXTO}`
    Call Registra
    DetailPrint `${TEXTO}`
!macroend
!define Diz "!insertmacro DIZ"
!macro UN_DIZ TEXTO
    Push `${TEXTO}`
    Call un.Registra
    DetailPrint `${TEXTO}`
!macroend
!define UnDiz "!insertmacro UN_DIZ"

; Ends the run before anything is written: the operator is told (a box, unless silent), the log
; says it, and the exit status is 2.
!macro RECUSA TEXTO
    Push `Recusado: ${TEXTO}`
    Call Registra
    Push "Código de saída: ${SAIDA_RECUSADA}"
    Call Registra
    MessageBox MB_ICONSTOP `${TEXTO}` /SD IDOK
    SetErrorLevel ${SAIDA_RECUSADA}
    Abort
!macroend

; $Igual: "1" when the line $Banco names what $IniAtual names. Folders are compared as Windows
; compares them (any letter case, a trailing backslash aside); a connection string as it is.
Function MesmoBanco
    StrCpy $Igual "0"
    StrCpy $Linha $Banco
    Call EhConexao
    ${If} $Conexao == "1"
        ${If} $Banco S== $IniAtual
            StrCpy $Igual "1"
        ${EndIf}
        Return
    ${EndIf}
    StrCpy $Linha $Banco
    Call SemBarraFinal
    StrCpy $1 $Linha
    ${WordReplace} $IniAtual "/" "\" "+" $Linha
    Call SemBarraFinal
    ${If} $1 == $Linha
        StrCpy $Igual "1"
    ${EndIf}
FunctionEnd

; $Linha without a folder's trailing backslash; "Q:\", a drive's root, keeps it.
Function SemBarraFinal
    StrLen $Tam $Linha
    StrCpy $Aux $Linha 1 -1
    ${If} $Aux == "\"
    ${AndIf} $Tam > 3
        StrCpy $Linha $Linha -1
    ${EndIf}
FunctionEnd

; A folder typed with forward slashes is written as Windows writes it. A connection string or an
; address is left as it is.
Function NormalizaBanco
    StrCpy $Linha $Banco
    Call EhConexao
    ${If} $Conexao == "1"
        Return
    ${EndIf}
    ClearErrors
    ${WordFind} $Banco "://" "E*" $0
    ${If} ${Errors}
        ${WordReplace} $Banco "/" "\" "+" $Banco
    ${EndIf}
FunctionEnd

; Reads QVX.ini of $INSTDIR. Without /BANCO=, its line is the database the installer goes on with
; (the demo database, if asked, is made there).
Function LeIniDaPasta
    Call LeIni
    ${If} $TemIni == "1"
    ${AndIf} $BancoPedido != "1"
        StrCpy $Banco $IniAtual
    ${EndIf}
FunctionEnd

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "Este programa precisa do Windows de 64 bits." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    StrCpy $ArquivoLog "$TEMP\${LOG_INSTALACAO}"
    Call IniciaRegistro
    StrCpy $Banco "${PASTA_PADRAO}"
    StrCpy $BancoPedido "0"
    StrCpy $Demo "0"
    StrCpy $Substitui "0"
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/BANCO=" $R1
    ${If} ${Errors}
        ; Quoted whole, as cmd, a deployment tool or a script quotes a value with spaces
        ; ("/BANCO=C:\Dados da Empresa"); GetOptions reads only /BANCO="..." and unquoted values.
        ClearErrors
        ${WordFind2X} $R0 '"/BANCO=' '"' "E+1" $R1
    ${EndIf}
    ${IfNot} ${Errors}
        StrCpy $Banco $R1
        StrCpy $BancoPedido "1"
        Call NormalizaBanco
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/DEMO" $R1
    ${IfNot} ${Errors}
        StrCpy $Demo "1"
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/SUBSTITUIRBANCO" $R1
    ${IfNot} ${Errors}
        StrCpy $Substitui "1"
    ${EndIf}
    StrCpy $Linha $Banco
    Call SemSenha
    Push "Pasta dos programas: $INSTDIR"
    Call Registra
    ${If} $BancoPedido == "1"
        Push "/BANCO=$Mostrar"
        Call Registra
    ${EndIf}
    ${If} $Substitui == "1"
    ${AndIf} $BancoPedido != "1"
        !insertmacro RECUSA "/SUBSTITUIRBANCO substitui o QVX.ini pela linha de /BANCO=, que faltou."
    ${EndIf}

    ; The installation the program list names. An entry whose folder no longer has its uninstaller
    ; (the folder was deleted by hand) is no installation.
    ReadRegStr $Existente HKLM "${CHAVE}" "InstallLocation"
    ${If} $Existente != ""
    ${AndIfNot} ${FileExists} "$Existente\desinstalar.exe"
        Push "A lista de programas indicava $Existente, onde o programa não está mais: ignorada."
        Call Registra
        StrCpy $Existente ""
    ${EndIf}
    ${If} $Existente != ""
        ; Without /D= the installer starts in that folder (InstallDirRegKey): another folder here
        ; was asked for.
        StrCpy $1 $INSTDIR
        StrCpy $2 $Existente
        StrCpy $Aux $2 1 -1
        ${If} $Aux == "\"
            StrCpy $2 $2 -1
        ${EndIf}
        ${If} $1 != $2
            !insertmacro RECUSA "O ${NOME} já está instalado em $Existente. Este instalador o atualiza nessa pasta e não faz uma segunda cópia em $INSTDIR. Para mudá-lo de pasta, desinstale-o antes (Configurações > Aplicativos, ou $\"$Existente\desinstalar.exe$\" /S) e instale de novo."
        ${EndIf}
        StrCpy $INSTDIR $Existente
        Push "Instalação existente em $INSTDIR: atualizada nessa pasta."
        Call Registra
    ${EndIf}
    Call LeIniDaPasta
FunctionEnd

Function .onInstSuccess
    GetErrorLevel $0
    ${If} $0 == -1
        StrCpy $0 0
    ${EndIf}
    Push "Código de saída: $0"
    Call Registra
FunctionEnd

Function .onInstFailed
    Push "A instalação não terminou."
    Call Registra
FunctionEnd

Function CanceladaPeloOperador
    Push "Cancelada pelo operador. Código de saída: 1"
    Call Registra
FunctionEnd

Function PulaPastaNaAtualizacao
    ${If} $Existente != ""
        Abort
    ${EndIf}
FunctionEnd

Function PaginaBanco
    ; The folder may have been chosen on the page before: its QVX.ini is read now.
    Call LeIniDaPasta
    ${If} $Existente != ""
        !insertmacro MUI_HEADER_TEXT "Banco de dados" "Atualização da instalação em $INSTDIR"
    ${Else}
        !insertmacro MUI_HEADER_TEXT "Banco de dados" "Onde está o banco de dados do Quorvix"
    ${EndIf}
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 28u "Pasta do arquivo QVX.mdb (por exemplo C:\Quorvix ou \\servidor\quorvix), ou uma conexão ODBC (DRIVER=...;SERVER=...). Fica na primeira linha do QVX.ini, ao lado dos programas."
    Pop $0
    ${NSD_CreateText} 0 30u 100% 12u $Banco
    Pop $CampoBanco
    ${NSD_CreateCheckbox} 0 46u 100% 12u "Criar um banco de demonstração nessa pasta, para experimentar"
    Pop $CaixaDemo
    ${If} $Demo == "1"
        ${NSD_Check} $CaixaDemo
    ${EndIf}
    ${If} $TemIni == "1"
        StrCpy $Linha $IniAtual
        Call SemSenha
        ${NSD_CreateLabel} 0 64u 100% 44u "O QVX.ini desta pasta aponta para:$\r$\n$Mostrar$\r$\nDeixe a linha acima como está para mantê-lo; outra linha o substitui, depois de confirmada."
        Pop $0
    ${EndIf}
    ${If} $Existente != ""
        ${NSD_CreateLabel} 0 112u 100% 20u "O programa já está instalado nesta pasta e é atualizado nela. Para instalá-lo em outra, desinstale-o antes."
        Pop $0
        ; The folder's page is not shown: there is nothing to go back to.
        GetDlgItem $0 $HWNDPARENT 3
        EnableWindow $0 0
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
    Call NormalizaBanco
    StrCpy $Substitui "0"
    ${If} $TemIni == "1"
        Call MesmoBanco
        ${If} $Igual != "1"
            StrCpy $Linha $IniAtual
            Call SemSenha
            StrCpy $1 $Mostrar
            StrCpy $Linha $Banco
            Call SemSenha
            MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "O QVX.ini desta pasta aponta para:$\r$\n$\r$\n    $1$\r$\n$\r$\nSubstituí-lo por:$\r$\n$\r$\n    $Mostrar$\r$\n$\r$\nNão: volta a esta página com a linha do QVX.ini, que fica." IDYES substitui
            ${NSD_SetText} $CampoBanco $IniAtual
            Abort
            substitui:
            StrCpy $Substitui "1"
        ${EndIf}
    ${EndIf}
FunctionEnd

; Writes $Banco as QVX.ini's one line, in the machine's ANSI code page as the programs read it, and
; records it: the uninstaller removes QVX.ini only while it still says exactly that.
Function GravaIni
    FileOpen $0 "$INSTDIR\QVX.ini" w
    FileWrite $0 "$Banco$\r$\n"
    FileClose $0
    WriteRegStr HKLM "${CHAVE}" "QVXIniInstalado" "$Banco"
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
    ${Diz} "Programas instalados em $INSTDIR"

    ; The administrator's settings survive a reinstall or an upgrade, unless replaced on purpose.
    StrCpy $Linha $Banco
    Call SemSenha
    StrCpy $R1 $Mostrar
    StrCpy $Linha $IniAtual
    Call SemSenha
    StrCpy $R2 $Mostrar
    ${If} $TemIni != "1"
        Call GravaIni
        ${Diz} "QVX.ini gravado: $R1"
    ${Else}
        Call MesmoBanco
        ${If} $Igual == "1"
            ${Diz} "QVX.ini mantido: já aponta para $R2"
        ${ElseIf} $Substitui == "1"
            Call GravaIni
            ${Diz} "QVX.ini substituído: apontava para $R2, agora aponta para $R1"
        ${Else}
            ; Only a silent run gets here: the page asks before it goes on.
            ${Diz} "QVX.ini mantido: aponta para $R2, não para $R1 (/BANCO=). Para substituí-lo, repita a instalação com /SUBSTITUIRBANCO."
            SetErrorLevel ${SAIDA_INI_MANTIDO}
            ${If} $Demo == "1"
                ${Diz} "Banco de demonstração não criado: o QVX.ini mantido aponta para outro banco."
                StrCpy $Demo "0"
            ${EndIf}
        ${EndIf}
    ${EndIf}

    ${If} $Demo == "1"
        StrCpy $Linha $Banco
        Call EhConexao
        ${If} $Conexao != "1"
            CreateDirectory "$Banco"
        ${EndIf}
        ${If} $Conexao != "1"
        ${AndIf} ${FileExists} "$Banco\QVX.mdb"
            ${Diz} "Banco de demonstração não criado: já existe $Banco\QVX.mdb, que fica como está."
        ${Else}
            nsExec::ExecToStack '"$INSTDIR\banco-demo.exe" "$Banco"'
            Pop $0
            Pop $1
            ${If} $0 == 0
                ${Diz} "Banco de demonstração criado em $R1"
            ${Else}
                ${Diz} "O banco de demonstração não pôde ser criado em $R1: $1"
                MessageBox MB_ICONEXCLAMATION "O banco de demonstração não pôde ser criado em $R1." /SD IDOK
                SetErrorLevel ${SAIDA_SEM_DEMO}
            ${EndIf}
        ${EndIf}
        ${If} $Conexao != "1"
            ; The operators write to the database and to the journal SQLite makes beside it.
            nsExec::Exec 'icacls "$Banco" /grant *S-1-5-32-545:(OI)(CI)M'
            Pop $0
        ${EndIf}
    ${EndIf}

    CreateDirectory "$SMPROGRAMS\Quorvix"
    CreateShortcut "${ATALHO}" "$INSTDIR\importador.exe" "" "$INSTDIR\importador.exe" 0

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

Function un.onInit
    SetRegView 64
    StrCpy $ArquivoLog "$TEMP\${LOG_DESINSTALACAO}"
    Call un.IniciaRegistro
    Call un.LeIni
    StrCpy $SobreBanco ""
    ${If} $IniAtual != ""
        StrCpy $Linha $IniAtual
        Call un.SemSenha
        StrCpy $SobreBanco " (o QVX.ini aponta para $Mostrar)"
    ${EndIf}
FunctionEnd

Section "Uninstall"
    SetRegView 64
    SetShellVarContext all
    Delete "$INSTDIR\importador.exe"
    Delete "$INSTDIR\importador-lote.exe"
    Delete "$INSTDIR\banco-demo.exe"
    Delete "$INSTDIR\QVX.ini.exemplo"
    ${UnDiz} "Programas removidos de $INSTDIR"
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
            ${UnDiz} "QVX.ini removido: dizia o que o instalador gravou."
        ${Else}
            FileClose $0
            ${UnDiz} "QVX.ini mantido em $INSTDIR: foi editado depois da instalação."
        ${EndIf}
    ${EndIf}
    Delete "$INSTDIR\desinstalar.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\Quorvix"
    ; The program list's entry and the shortcut go only when they are this folder's: a copy left by
    ; an older installer in another folder does not take away the installation's.
    ReadRegStr $1 HKLM "${CHAVE}" "InstallLocation"
    ${If} $1 == ""
    ${OrIf} $1 == $INSTDIR
        Delete "${ATALHO}"
        RMDir "$SMPROGRAMS\Quorvix"
        DeleteRegKey HKLM "${CHAVE}"
    ${Else}
        ${UnDiz} "A lista de programas e o atalho ficam: são da instalação em $1."
    ${EndIf}
    ; The database and its folder are the installation's data: never removed here.
    ${UnDiz} "O banco de dados$SobreBanco não foi removido."
SectionEnd
