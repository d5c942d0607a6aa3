// Employee tables created by someone else, with other column types, indexes, conflict clauses and
// triggers: the run gives the same answers whatever they are, and never changes a registered row.
#include "banco/engine.h"
#include "banco/locator.h"
#include "instalacao.h"

namespace qvx {
namespace {

using teste::Instalacao;
using teste::linhaImportacao;
using teste::linhaValida;
using teste::Motor;
using teste::nomeNoMotor;
using teste::NoMotor;
using teste::nosMotores;
using teste::OperadorGravador;
using teste::recriaFuncionarios;
using teste::TesteNosMotores;
using D = ResultadoImportacao::Desfecho;

struct CasoComparacao {
    const char* nome;
    const char* tipo;       // declared type of Codigo and PIS_Func
    const char* indices;    // run after the table is made
    bool porIndice;         // whether the planner can answer the code's search from an index
    qint64 corretos;        // of the file below, on the first run
    bool soSQLite = false;  // a type or collation only SQLite has
    bool soPostgreSQL = false;
    const char* preparo = "";  // run before the table is made
    bool soMariaDB = false;    // a type in MariaDB's words (its TEXT takes no plain index)
};

class ComparacaoTest : public TesteNosMotores<NoMotor<CasoComparacao>> {};

// Line 2's PIS "0123" is another number only where the column holds text; line 3's code and line
// 4's PIS are registered; line 5 repeats the code of line 1.
QByteArray arquivoDeComparacao() {
    return linhaValida("1", "123") + "\r\n" + linhaValida("2", "0123") + "\r\n" +
           linhaValida("7", "999") + "\r\n" + linhaValida("8", "555") + "\r\n" +
           linhaValida("1", "777") + "\r\n";
}

TEST_P(ComparacaoTest, SameAnswerWhateverTheBatchAndNothingStoredTwice) {
    const CasoComparacao& caso = GetParam().caso;
    // One line a batch (every answer comes from the table) and the whole file in one batch (the
    // lines are also weighed against each other before any is stored).
    for (const qsizetype porLote : {qsizetype(1), kLinhasPorLote}) {
        SCOPED_TRACE(porLote);
        Instalacao inst(motor());
        if (*caso.preparo) inst.construtor->executa(QString::fromUtf8(caso.preparo));
        recriaFuncionarios(*inst.construtor, {{"Codigo", caso.tipo}, {"PIS_Func", caso.tipo}},
                           QString::fromUtf8(caso.indices));
        inst.construtor->funcionario("00000007", "00000000555", "Registrado");
        OperadorGravador op;
        OpcoesImportacao opcoes;
        opcoes.linhasPorLote = porLote;
        const QString arquivo = inst.arquivo(arquivoDeComparacao());
        const auto primeira = inst.importa(arquivo, op, opcoes);
        EXPECT_EQ(primeira.desfecho, D::Concluida);
        EXPECT_EQ(primeira.resumo.Corretos, caso.corretos);
        EXPECT_EQ(primeira.resumo.Erros, 5 - caso.corretos);
        const auto segunda = inst.importa(arquivo, op, opcoes);
        EXPECT_EQ(segunda.resumo.Corretos, 0);
        EXPECT_EQ(inst.funcionarios(), 1 + caso.corretos);
        EXPECT_EQ(inst.consulta("SELECT count(*) - count(DISTINCT Codigo) FROM Cad_Funcionarios"),
                  "0");

        auto banco = AbreBanco(inst.banco);
        auto tabela = banco->abreParaEdicao("Cad_Funcionarios", kColunasFuncionario);
        EXPECT_EQ(tabela->buscaPorIndice("Codigo"), caso.porIndice);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tabelas, ComparacaoTest,
    ::testing::ValuesIn(nosMotores<CasoComparacao>(
        {CasoComparacao{"TextIndexed", "TEXT",
                        "CREATE INDEX ic ON Cad_Funcionarios (Codigo); CREATE INDEX ip ON "
                        "Cad_Funcionarios (PIS_Func)",
                        true, 2},
         CasoComparacao{"TextWithoutIndexes", "TEXT", "", false, 2},
         CasoComparacao{"IntegerWithoutIndexes", "INTEGER", "", false, 1},
         CasoComparacao{"IntegerIndexed", "INTEGER",
                        "CREATE INDEX ic ON Cad_Funcionarios (Codigo); CREATE INDEX ip ON "
                        "Cad_Funcionarios (PIS_Func)",
                        true, 1},
         CasoComparacao{"NumericWithoutIndexes", "NUMERIC(11)", "", false, 1},
         CasoComparacao{"PartialIndex", "TEXT",
                        "CREATE INDEX ic ON Cad_Funcionarios (Codigo) WHERE FuncionarioAtivo = 'S'",
                        false, 2},
         CasoComparacao{"NocaseIndexOnABinaryColumn", "TEXT",
                        "CREATE INDEX ic ON Cad_Funcionarios (Codigo COLLATE NOCASE)", false, 2,
                        true},
         CasoComparacao{"NocaseColumnAndIndex", "TEXT COLLATE NOCASE",
                        "CREATE INDEX ic ON Cad_Funcionarios (Codigo)", true, 2, true},
         // A fixed-width text column: trailing spaces do not count when the server compares.
         CasoComparacao{"CharIndexed", "CHAR(11)",
                        "CREATE INDEX ic ON Cad_Funcionarios (Codigo); CREATE INDEX ip ON "
                        "Cad_Funcionarios (PIS_Func)",
                        true, 2},
         // A collation that holds "0123" and "123" equal: only the server knows that, in one
         // batch as across batches.
         CasoComparacao{"NondeterministicNumericCollation", "TEXT COLLATE qvx_numerica", "", false,
                        1, false, true,
                        "CREATE COLLATION IF NOT EXISTS qvx_numerica (provider = icu, "
                        "locale = 'und-u-kn-true', deterministic = false)"},
         CasoComparacao{"CaseInsensitiveCollationIndexed", "TEXT COLLATE qvx_sem_caixa",
                        "CREATE INDEX ic ON Cad_Funcionarios (Codigo); CREATE INDEX ip ON "
                        "Cad_Funcionarios (PIS_Func)",
                        true, 2, false, true,
                        "CREATE COLLATION IF NOT EXISTS qvx_sem_caixa (provider = icu, "
                        "locale = 'und-u-ks-level2', deterministic = false)"},
         CasoComparacao{"VarcharIndexed", "VARCHAR(20)",
                        "CREATE INDEX ic ON Cad_Funcionarios (Codigo); CREATE INDEX ip ON "
                        "Cad_Funcionarios (PIS_Func)",
                        true, 2, false, false, "", true},
         CasoComparacao{"VarcharWithoutIndexes", "VARCHAR(20)", "", false, 2, false, false, "",
                        true},
         CasoComparacao{"IntegerIndexed", "INTEGER",
                        "CREATE INDEX ic ON Cad_Funcionarios (Codigo); CREATE INDEX ip ON "
                        "Cad_Funcionarios (PIS_Func)",
                        true, 1, false, false, "", true},
         // Binary, and trailing spaces significant: only the bytes decide.
         CasoComparacao{"BinaryCollation", "VARCHAR(20) COLLATE utf8mb4_bin", "", false, 2, false,
                        false, "", true}},
        [](Motor m, const CasoComparacao& c) {
            if (m == Motor::MariaDB) return c.soMariaDB;
            return !c.soMariaDB && (m == Motor::SQLite ? !c.soPostgreSQL : !c.soSQLite);
        })),
    [](const auto& info) { return nomeNoMotor(info); });

// A line whose code and PIS are new but whose CPF is registered, under a table whose conflict
// clause would replace the registered employee or silently drop the new row.
struct CasoConflito {
    const char* nome;
    const char* cpf;  // declared type and clauses of CPF
    bool soSQLite;    // a conflict clause only SQLite has
};

class ConflitoTest : public TesteNosMotores<NoMotor<CasoConflito>> {};

TEST_P(ConflitoTest, RegisteredRowIsNeverReplacedAndNothingIsCountedThatWasNotStored) {
    Instalacao inst(motor());
    recriaFuncionarios(*inst.construtor, {{"CPF", GetParam().caso.cpf}});
    inst.construtor->executa(
        "INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome, CPF) "
        "VALUES ('00000099', '99999999999', 'Registrado', '123.456.789-01')");
    const QByteArray dados =
        linhaImportacao({{Matricula, "1"}, {Nome, "Novo"}, {PIS, "1"}, {CPF, "11111111111"}}) +
        "\r\n" +
        linhaImportacao({{Matricula, "2"}, {Nome, "Outro"}, {PIS, "2"}, {CPF, "12345678901"}}) +
        "\r\n";
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(dados), op);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    EXPECT_EQ(r.resumo.Corretos, 1);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.endsWith("\rErros: 0\rCorretos: 1"))
        << op.avisos[0].texto.toStdString();
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios WHERE CPF = '123.456.789-01'"),
              "Registrado");
    EXPECT_EQ(inst.funcionarios(), 2);
}

INSTANTIATE_TEST_SUITE_P(Tabelas, ConflitoTest,
                         ::testing::ValuesIn(nosMotores<CasoConflito>(
                             {CasoConflito{"Replace", "TEXT UNIQUE ON CONFLICT REPLACE", true},
                              CasoConflito{"Ignore", "TEXT UNIQUE ON CONFLICT IGNORE", true},
                              CasoConflito{"Unique", "TEXT UNIQUE", false}},
                             [](Motor m, const CasoConflito& c) {
                                 return m == Motor::SQLite || !c.soSQLite;
                             })),
                         [](const auto& info) { return nomeNoMotor(info); });

class DescarteTest : public TesteNosMotores<Motor> {};

// A trigger that drops the row it is given, in each engine's words.
QString gatilhoQueDescarta(Motor m) {
    if (m == Motor::SQLite)
        return "CREATE TRIGGER ignora BEFORE INSERT ON Cad_Funcionarios "
               "WHEN NEW.Nome = 'Ignorado' BEGIN SELECT RAISE(IGNORE); END";
    return "CREATE FUNCTION ignora() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
           "IF NEW.Nome = 'Ignorado' THEN RETURN NULL; END IF; RETURN NEW; END $$; "
           "CREATE TRIGGER ignora BEFORE INSERT ON Cad_Funcionarios "
           "FOR EACH ROW EXECUTE FUNCTION ignora()";
}

TEST_P(DescarteTest, RowTheDatabaseDropsIsAnErrorAndItsCodeStaysFree) {
    Instalacao inst(motor());
    inst.construtor->executa(gatilhoQueDescarta(motor()));
    const QByteArray dados = linhaValida("1", "1") + "\r\n" + linhaValida("2", "2", "Ignorado") +
                             "\r\n" + linhaValida("3", "3") + "\r\n" + linhaValida("2", "4") +
                             "\r\n";
    OperadorGravador op;
    std::vector<std::pair<qint64, Motivo>> recusas;
    OpcoesImportacao opcoes;
    opcoes.aoRecusar = [&](qint64 n, Motivo m, const RegistroImportacao&) {
        recusas.emplace_back(n, m);
    };
    const auto r = inst.importa(inst.arquivo(dados), op, opcoes);
    EXPECT_EQ(r.desfecho, D::Concluida);
    EXPECT_EQ(r.resumo.Corretos, 3);
    EXPECT_EQ(r.resumo.Erros, 1);
    EXPECT_EQ(inst.funcionarios(), 3);
    EXPECT_EQ(recusas, (std::vector<std::pair<qint64, Motivo>>{{2, Motivo::BancoNaoGravou}}));
    EXPECT_EQ(textoDoMotivo(Motivo::BancoNaoGravou),
              QStringLiteral("O banco de dados não gravou a linha"));
    // The code of the dropped line was free, so the later line with it was stored.
    EXPECT_EQ(inst.consulta("SELECT PIS_Func FROM Cad_Funcionarios WHERE Codigo = '00000002'"),
              "4");
}

INSTANTIATE_TEST_SUITE_P(Tabelas, DescarteTest, ::testing::Values(Motor::SQLite, Motor::PostgreSQL),
                         teste::nomeDoMotorNoTeste);

// Tables whose triggers, rules or deferred constraints take rows away after they were stored, write
// them elsewhere, or refuse one in the middle of a batch. Lines 2 and 5 are named "Apagado"; line 4
// is named "Recusado" and repeats the CPF of line 2.
struct CasoContagem {
    const char* nome;
    const char* sqlite;  // the table's hostile part, in each engine's words ("" where none)
    const char* postgresql;
    bool recusa;  // a row is refused: the run stops there, keeping the rows before it
    // MariaDB's words; a trigger there cannot change the table that fired it.
    const char* mariadb = "";
    bool porOdbc = false;  // SQLite and PostgreSQL through their ODBC drivers
};

class ContagemTest : public TesteNosMotores<NoMotor<CasoContagem>> {};

TEST_P(ContagemTest, CorretosIsWhatTheTableHolds) {
    const CasoContagem& caso = GetParam().caso;
    QByteArray dados;
    const char* nomes[] = {"Um", "Apagado", "Tres", "Recusado", "Apagado", "Seis"};
    for (int i = 1; i <= 6; ++i)
        dados += linhaImportacao({{Matricula, QString::number(i)},
                                  {Nome, nomes[i - 1]},
                                  {PIS, QString::number(i)},
                                  {CPF, i == 4 ? "22222222222" : QString(11, QChar(u'0' + i))}}) +
                 "\r\n";
    for (const qsizetype porLote : {qsizetype(1), kLinhasPorLote}) {
        SCOPED_TRACE(porLote);
        Instalacao inst(motor());
        inst.construtor->executa(QString::fromUtf8(motor() == Motor::SQLite       ? caso.sqlite
                                                   : motor() == Motor::PostgreSQL ? caso.postgresql
                                                                                  : caso.mariadb));
        OperadorGravador op;
        std::vector<std::pair<qint64, Motivo>> recusas;
        OpcoesImportacao opcoes;
        if (caso.porOdbc) {
            if (!inst.porOdbc()) GTEST_SKIP() << "no ODBC driver";
            opcoes.caminhoBanco = inst.porOdbc();
        }
        opcoes.linhasPorLote = porLote;
        opcoes.aoRecusar = [&](qint64 n, Motivo m, const RegistroImportacao&) {
            recusas.emplace_back(n, m);
        };
        const auto r = inst.importa(inst.arquivo(dados), op, opcoes);
        EXPECT_EQ(r.resumo.Corretos, inst.funcionarios());
        ASSERT_FALSE(op.avisos.empty());
        SCOPED_TRACE(op.avisos.back().texto.toStdString());
        if (caso.recusa) {
            EXPECT_EQ(r.desfecho, D::Interrompida);
            EXPECT_EQ(r.resumo.Corretos, 3);
            EXPECT_EQ(r.resumo.Erros, 0);
        } else {
            EXPECT_EQ(r.desfecho, D::Concluida);
            EXPECT_EQ(r.resumo.Corretos, 4);
            EXPECT_EQ(r.resumo.Erros, 2);
            EXPECT_EQ(recusas, (std::vector<std::pair<qint64, Motivo>>{
                                   {2, Motivo::BancoNaoGravou}, {5, Motivo::BancoNaoGravou}}));
        }
    }
}

// A trigger that deletes the row named "Apagado" once it is stored.
constexpr const char* kApagaSQLite =
    "CREATE TRIGGER apaga AFTER INSERT ON Cad_Funcionarios WHEN NEW.Nome = 'Apagado' BEGIN "
    "DELETE FROM Cad_Funcionarios WHERE Codigo = NEW.Codigo; END";
constexpr const char* kApagaPostgreSQL =
    "CREATE FUNCTION apaga() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "DELETE FROM Cad_Funcionarios WHERE Codigo = NEW.Codigo; RETURN NULL; END $$; CREATE TRIGGER "
    "apaga AFTER INSERT ON Cad_Funcionarios FOR EACH ROW WHEN (NEW.Nome = 'Apagado') EXECUTE "
    "FUNCTION apaga()";

INSTANTIATE_TEST_SUITE_P(
    Tabelas, ContagemTest,
    ::testing::ValuesIn(nosMotores<CasoContagem>(
        {CasoContagem{"TriggerDeletesAfterInsert", kApagaSQLite, kApagaPostgreSQL, false},
         CasoContagem{"RuleWritesElsewhere", "",
                      "CREATE TABLE Desviados (LIKE Cad_Funcionarios); "
                      "CREATE RULE desvia AS ON INSERT TO Cad_Funcionarios "
                      "WHERE NEW.Nome = 'Apagado' DO INSTEAD INSERT INTO Desviados SELECT NEW.*",
                      false},
         CasoContagem{"TriggerRefusesARow",
                      "CREATE TRIGGER recusa BEFORE INSERT ON Cad_Funcionarios "
                      "WHEN NEW.Nome = 'Recusado' BEGIN SELECT RAISE(ABORT, 'recusado'); END",
                      "CREATE FUNCTION recusa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                      "RAISE EXCEPTION 'recusado'; END $$; CREATE TRIGGER recusa BEFORE INSERT "
                      "ON Cad_Funcionarios FOR EACH ROW WHEN (NEW.Nome = 'Recusado') "
                      "EXECUTE FUNCTION recusa()",
                      true,
                      "CREATE TRIGGER recusa BEFORE INSERT ON Cad_Funcionarios FOR EACH ROW "
                      "BEGIN IF NEW.Nome = 'Recusado' THEN SIGNAL SQLSTATE '45000' SET "
                      "MESSAGE_TEXT = 'recusado'; END IF; END"},
         CasoContagem{"DeferredUniqueConstraint", "",
                      "ALTER TABLE Cad_Funcionarios ADD CONSTRAINT cpf_unico UNIQUE (CPF) "
                      "DEFERRABLE INITIALLY DEFERRED",
                      true},
         CasoContagem{"UniqueConstraint", "", "", true,
                      "ALTER TABLE Cad_Funcionarios ADD CONSTRAINT cpf_unico UNIQUE (CPF)"},
         // The same trigger met through an ODBC driver, and a partition's own trigger.
         CasoContagem{"TriggerDeletesAfterInsertOverOdbc", kApagaSQLite, kApagaPostgreSQL, false,
                      "", true},
         CasoContagem{"PartitionsTriggerOverOdbc", "",
                      "ALTER TABLE Cad_Funcionarios RENAME TO Antigos; "
                      "CREATE TABLE Cad_Funcionarios (LIKE Antigos) PARTITION BY LIST (Nome); "
                      "ALTER TABLE Cad_Funcionarios ALTER COLUMN Id DROP NOT NULL; "
                      "CREATE TABLE Apagados PARTITION OF Cad_Funcionarios FOR VALUES IN "
                      "('Apagado'); CREATE TABLE Outros PARTITION OF Cad_Funcionarios DEFAULT; "
                      "CREATE FUNCTION apaga() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                      "DELETE FROM Apagados WHERE Codigo = NEW.Codigo; RETURN NULL; END $$; "
                      "CREATE TRIGGER apaga AFTER INSERT ON Apagados FOR EACH ROW "
                      "EXECUTE FUNCTION apaga()",
                      false, "", true}},
        [](Motor m, const CasoContagem& c) {
            return (m == Motor::PostgreSQL && *c.postgresql) || (m == Motor::SQLite && *c.sqlite) ||
                   (m == Motor::MariaDB && *c.mariadb);
        })),
    [](const auto& info) { return nomeNoMotor(info); });

}  // namespace
}  // namespace qvx
