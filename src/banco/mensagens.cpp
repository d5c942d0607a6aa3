/*
 * Turns database failures into ErroBanco values whose sentence an operator can read. Text reported
 * by an engine goes through erroDoMotor, which picks the sentence by TipoErro and passes the
 * engine's own words through semValores and then semSegredos before storing them beside it. The
 * other builders take no engine text: they fill names, where they have any, into fixed sentences
 * of their own. All of them return the error and leave throwing to the caller. Nothing is kept
 * between calls except constant regular expressions, built on first use.
 */
#include "banco/mensagens.h"

#include <QRegularExpression>

namespace qvx {

namespace {

// There is no default label, so a compiler that checks enum switches can point out a kind added
// without a sentence. Such a kind would get the general sentence at the end, as Outro does.
QString frase(TipoErro tipo) {
    switch (tipo) {
        case TipoErro::Bloqueado:
            return QStringLiteral(
                "O banco de dados está bloqueado por outro programa. Tente de novo quando ele for "
                "liberado.");
        case TipoErro::SomenteLeitura:
            return QStringLiteral("O banco de dados não pode ser alterado (somente leitura).");
        case TipoErro::Permissao:
            return QStringLiteral("Sem permissão de acesso ao banco de dados.");
        case TipoErro::ValorRecusado:
            return QStringLiteral("O banco de dados recusou um valor.");
        case TipoErro::ConexaoPerdida:
            return QStringLiteral("A conexão com o servidor do banco de dados foi perdida.");
        case TipoErro::Cancelado:
            return QStringLiteral(
                "Um administrador do servidor do banco de dados cancelou a operação.");
        case TipoErro::TempoEsgotado:
            return QStringLiteral(
                "O servidor do banco de dados interrompeu a operação, que passou do tempo máximo "
                "permitido.");
        case TipoErro::SemEspaco:
            return QStringLiteral("O disco do banco de dados está cheio.");
        case TipoErro::Danificado:
            return QStringLiteral("O banco de dados está danificado.");
        case TipoErro::Disco:
            return QStringLiteral("Erro de leitura ou gravação no disco.");
        case TipoErro::NaoAbre:
            return QStringLiteral("Não foi possível abrir o banco de dados.");
        case TipoErro::Inexistente:
            return QStringLiteral("Banco de dados não encontrado.");
        case TipoErro::Outro:
            break;
    }
    return QStringLiteral("Erro no banco de dados.");
}

}  // namespace

// Trimming comes before the lines are joined, so that a final line break does not become a
// trailing space: "falhou \n\n linha 2\n" gives "falhou linha 2".
QString semSegredos(QString texto, const QStringList& segredos) {
    static const QRegularExpression quebras(QStringLiteral("\\s*\\n\\s*"));
    texto = texto.trimmed();
    texto.replace(quebras, QStringLiteral(" "));
    // An empty entry has to be skipped: QString::replace would match it around each character and
    // fill the text with asterisks.
    for (const QString& s : segredos)
        if (!s.isEmpty()) texto.replace(s, QStringLiteral("***"));
    return texto;
}

QString semValores(QString texto) {
    // What follows a server's first line (PostgreSQL's "DETAIL: Failing row contains (...)", its
    // context) quotes rows; a value after a colon ("...: \"12a\"", MariaDB's "value: '12a' for
    // column") or a duplicate entry ("Duplicate entry '...' for key") is the refused value itself.
    static const QRegularExpression detalhe(
        QStringLiteral("\\s*\\b(DETAIL|CONTEXT|HINT|DETALHE):.*$"),
        QRegularExpression::DotMatchesEverythingOption);
    // The colon goes along with the value: "value: '12a' for column 'x'" becomes "value for column
    // 'x'", and the column's name, with no colon before it, stays. Doubled quotes, and backslash
    // escapes within single quotes, count as part of the value, so it is not cut at an inner
    // quote.
    static const QRegularExpression aposDoisPontos(
        QStringLiteral(":\\s*(\"(?:[^\"]|\"\")*\"|'(?:[^'\\\\]|''|\\\\.)*')"));
    static const QRegularExpression entrada(
        QStringLiteral("\\b(entry)\\s+'(?:[^'\\\\]|''|\\\\.)*'"),
        QRegularExpression::CaseInsensitiveOption);
    // The dot matches line breaks here, so the removal runs from the first label to the end of the
    // whole text: a CONTEXT that follows a DETAIL goes with it.
    texto.remove(detalhe);
    texto.replace(aposDoisPontos, QString());
    // The captured word is put back in its own letter case: "Duplicate entry '7' for key" becomes
    // "Duplicate entry for key".
    texto.replace(entrada, QStringLiteral("\\1"));
    return texto;
}

// Row values are taken out first, then secrets are masked in what is left. With no `segredos` the
// text is still trimmed and joined into one line.
ErroBanco erroDoMotor(TipoErro tipo, const QString& doMotor, const QStringList& segredos) {
    return ErroBanco(frase(tipo), semSegredos(semValores(doMotor), segredos), tipo);
}

ErroBanco erroTabelaInexistente(const QString& tabela) {
    return ErroBanco(QStringLiteral("A tabela %1 não existe no banco de dados.").arg(tabela));
}

ErroBanco erroColunaInexistente(const QString& coluna) {
    return ErroBanco(QStringLiteral("A coluna %1 não existe no banco de dados.").arg(coluna));
}

// One arg call with both names replaces the markers in a single pass, so a column called "a%2"
// stays as it is; chained calls would put the table's name inside it.
ErroBanco erroColunaNaTabela(const QString& coluna, const QString& tabela) {
    return ErroBanco(QStringLiteral("A coluna %1 não existe na tabela %2.").arg(coluna, tabela));
}

// An empty `tabela` means that the two names are tables. Otherwise they are its columns: "Nome",
// "NOME" and "func" give "A tabela func tem duas colunas chamadas Nome e NOME".
ErroBanco erroNomeAmbiguo(const QString& nome, const QString& outro, const QString& tabela) {
    const QString quais =
        tabela.isEmpty()
            ? QStringLiteral("O banco de dados tem duas tabelas chamadas %1 e %2").arg(nome, outro)
            : QStringLiteral("A tabela %1 tem duas colunas chamadas %2 e %3")
                  .arg(tabela, nome, outro);
    return ErroBanco(quais + QStringLiteral(", que só diferem nas maiúsculas e minúsculas: o "
                                            "programa não sabe qual usar. O administrador pode "
                                            "renomear ou remover uma delas."));
}

namespace {

// Advice that closes the three view errors below. It is a plain char array with accented letters,
// hence the QString::fromUtf8 at each use; `%1` is the employee table.
const char kAponteATabela[] =
    "O administrador pode fazer de %1 a própria tabela dos funcionários, ou uma visão que só "
    "escolha ou renomeie colunas de uma tabela.";

}  // namespace

ErroBanco erroSemTransacao(const QString& tabela, const QString& origem, const QString& motor,
                           const QString& converte) {
    // The table that really holds the rows. An empty `origem` and one equal to `tabela` lead to
    // the same sentence, the one that mentions no view.
    const QString guardada = origem.isEmpty() ? tabela : origem;
    const QString qual = guardada == tabela
                             ? QStringLiteral("A tabela %1 usa").arg(tabela)
                             : QStringLiteral("A tabela %1 é uma visão (view) de %2, e %2 usa")
                                   .arg(tabela, guardada);
    // The statement names the stored table, since a view has no engine to convert: "ALTER TABLE %1
    // ENGINE=InnoDB" over "pessoas" gives " (ALTER TABLE pessoas ENGINE=InnoDB)". Without a
    // statement the sentence simply ends after "desfaz".
    const QString como =
        converte.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(converte.arg(guardada));
    // The arg call binds to the literal alone, so a percent sign in a name already placed in
    // `qual` is not taken for a marker.
    return ErroBanco(
        qual + QStringLiteral(" o mecanismo de armazenamento %1, que não desfaz uma transação: um "
                              "lote interrompido deixaria parte das suas linhas gravadas. O "
                              "administrador pode convertê-la para um que desfaz%2.")
                   .arg(motor.isEmpty() ? QStringLiteral("sem nome") : motor, como),
        TipoErro::NaoAbre);
}

// Equal names mean that the employee table is itself the view; different ones, that it reads the
// view. The comparison is exact, so a difference in letter case alone selects the second wording.
ErroBanco erroVistaQueEsconde(const QString& tabela, const QString& vista) {
    const QString qual =
        vista == tabela
            ? QStringLiteral("A tabela %1 é uma visão (view) que").arg(tabela)
            : QStringLiteral("A tabela %1 lê a visão (view) %2, que").arg(tabela, vista);
    return ErroBanco(
        qual +
            QStringLiteral(" pode esconder linhas da tabela que lê (uma condição WHERE, uma "
                           "junção, um agrupamento, um limite): o programa não veria todos os "
                           "funcionários já cadastrados e poderia gravar um deles de novo. ") +
            QString::fromUtf8(kAponteATabela).arg(tabela),
        TipoErro::NaoAbre);
}

ErroBanco erroVistaIlegivel(const QString& tabela, const QString& vista,
                            const QString& privilegio) {
    QString texto =
        QStringLiteral(
            "A tabela %1 é uma visão (view), e o usuário não pode ler a definição da visão %2: o "
            "programa não sabe se ela esconde linhas da tabela que lê, e poderia gravar de novo "
            "um funcionário já cadastrado.")
            .arg(tabela, vista);
    // Without a privilege to grant, the only advice left is the shared one about the table.
    if (!privilegio.isEmpty())
        texto += QStringLiteral(
                     " O administrador pode conceder ao usuário o privilégio %1 na "
                     "visão %2.")
                     .arg(privilegio, vista);
    // Both forms of `texto` end at a full stop, so the separating space is added here.
    return ErroBanco(texto + u' ' + QString::fromUtf8(kAponteATabela).arg(tabela),
                     TipoErro::NaoAbre);
}

// `%2` stands twice in the sentence, and the single arg call fills both places with `origem`.
ErroBanco erroOrigemDesconhecida(const QString& tabela, const QString& origem) {
    return ErroBanco(
        QStringLiteral("A tabela %1 é uma visão (view) que lê %2, que o usuário não vê no "
                       "catálogo do banco de dados: o programa não sabe se ela desfaz uma "
                       "transação nem se esconde linhas. O administrador pode dar ao usuário "
                       "acesso a %2. ")
                .arg(tabela, origem) +
            QString::fromUtf8(kAponteATabela).arg(tabela),
        TipoErro::NaoAbre);
}

ErroBanco erroSemLinhaAtual() { return ErroBanco(QStringLiteral("Não há linha atual para ler.")); }

}  // namespace qvx
