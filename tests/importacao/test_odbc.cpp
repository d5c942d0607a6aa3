// The ODBC engine keeps the native engines' promises on every route the tests start: MariaDB,
// PostgreSQL through psqlODBC and SQLite through sqliteodbc.

#include <QFileInfo>

#include "banco/empresas.h"
#include "banco/listas.h"
#include "banco/locator.h"
#include "instalacao.h"

namespace qvx {
namespace {

using teste::Instalacao;
using teste::linhaImportacao;
using teste::linhaValida;
using teste::Motor;
using teste::OperadorGravador;
using D = ResultadoImportacao::Desfecho;

class RotaOdbcTest : public teste::TesteNosMotores<Motor> {};

// A value the database refuses ends the run with the database's notice, as on the native engines:
// the rows before it stay and are counted, the lines after it are not read, and the notice quotes
// neither the refused value nor anything else of the line.
TEST_P(RotaOdbcTest, RefusedValueEndsTheRunKeepingTheRowsBeforeItAndQuotesNothing) {
    // SQLite takes any text into a number column unless a constraint says otherwise.
    const QString tipo = motor() == Motor::SQLite
                             ? QStringLiteral("INTEGER CHECK (typeof(Telefone) = 'integer')")
                             : QStringLiteral("BIGINT");
    Instalacao inst(motor(), demo::Esquema{true, false, {{"Telefone", tipo}}});
    if (!inst.porOdbc()) GTEST_SKIP() << "no ODBC driver for " << teste::nomeDoMotor(motor());
    QByteArray dados;
    for (int i = 1; i <= 5; ++i)
        dados +=
            linhaImportacao(
                {{Matricula, QString::number(i)},
                 {Nome, i == 4 ? QStringLiteral("Conceição Quatro") : QStringLiteral("Fulano")},
                 {PIS, QString(11, QChar(u'0' + i))},
                 {Telefone, i == 4 ? QStringLiteral("12a") : QStringLiteral("1234")}}) +
            "\r\n";
    OperadorGravador op;
    const auto r = inst.importaPorOdbc(inst.arquivo(dados), op);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    EXPECT_EQ(r.resumo.Corretos, 3);
    EXPECT_EQ(inst.funcionarios(), 3);
    ASSERT_EQ(op.avisos.size(), 1u);
    const QString aviso = op.avisos[0].texto;
    EXPECT_TRUE(aviso.contains("O banco de dados recusou um valor")) << aviso.toStdString();
    EXPECT_TRUE(aviso.endsWith("\rErros: 0\rCorretos: 3")) << aviso.toStdString();
    for (const char* dado : {"12a", "Quatro", "44444444444"})
        EXPECT_FALSE(aviso.contains(QLatin1String(dado))) << aviso.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Odbc, RotaOdbcTest,
                         ::testing::Values(Motor::SQLite, Motor::PostgreSQL, Motor::MariaDB),
                         teste::nomeDoMotorNoTeste);

// A SQLite file that is not there is told as such, with the notice a QVX.mdb that is not there
// gets (the run refused, not interrupted), and the ODBC driver does not create it.
TEST(Odbc, MissingSQLiteFileIsToldAndNotCreated) {
    Instalacao inst;
    const std::optional<QString> odbc = inst.porOdbc();
    if (!odbc) GTEST_SKIP() << "no SQLite ODBC driver";
    const QString falta = inst.pasta + QStringLiteral("/Falta.mdb");
    OperadorGravador op;
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = QString(*odbc).replace(inst.banco, falta);
    const auto r = inst.importa(inst.arquivo(linhaValida("1", "1")), op, opcoes);
    EXPECT_EQ(r.desfecho, D::Recusada);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_EQ(op.avisos[0].texto, QStringLiteral("Banco de dados não encontrado"));
    EXPECT_FALSE(QFileInfo::exists(falta));
}

// MariaDB alone: what only a server with several databases, storage engines, character sets and
// privileges can do to a run.
class MariaDBTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!teste::mariadbDeTeste()) GTEST_SKIP() << "no test MariaDB server (QVX_TESTE_MARIADB)";
    }
    static void administra(const QString& sql) {
        AbreBanco(*teste::mariadbDeTeste())->consulta(sql, {});
    }
};

// Tables of another database of the same server, in another letter case, are not the
// installation's: the import and the lists see only the database the connection names.
TEST_F(MariaDBTest, OnlyTheNamedDatabasesTablesCount) {
    Instalacao inst(Motor::MariaDB);
    teste::BancoMariaDB outro(*teste::mariadbDeTeste());
    const auto banco = AbreBanco(outro.conexao);
    banco->consulta("CREATE TABLE cad_funcionarios (codigo VARCHAR(20), pis_func VARCHAR(20))", {});
    banco->consulta("CREATE TABLE cad_empresas (codempresa VARCHAR(20))", {});
    banco->consulta("CREATE TABLE Cad_Escalas (codempresa VARCHAR(20), escala INTEGER)", {});
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(linhaValida("1", "1")), op);
    EXPECT_EQ(r.resumo.Corretos, 1) << op.avisos.at(0).texto.toStdString();
    const auto aberto = AbreBanco(inst.banco);
    EXPECT_EQ(CarregaEmpresas(*aberto).value_or(QStringList{}),
              (QStringList{"0001  -  Empresa Um", "0002  -  Empresa Dois"}));
    EXPECT_EQ(CarregaParametrosEscalas(*aberto, "0001  -  Empresa Um").escalas.entradas,
              (QStringList{" ", "0001 - Comercial", "0002 - Turno"}));
}

// A table whose storage engine cannot roll back would keep half of a batch that failed, whatever
// kind of table it is and however many views it is reached through: it is refused before anything
// is stored, naming its engine and the table that has it.
struct CasoSemTransacao {
    const char* nome;
    const char* preparo;  // %1: another database of the server
    const char* motor;
    const char* guardada;  // the table with that engine, as the notice names it
};

class SemTransacaoTest : public MariaDBTest,
                         public ::testing::WithParamInterface<CasoSemTransacao> {};

TEST_P(SemTransacaoTest, TableWithoutTransactionsIsRefusedNamingItsEngine) {
    Instalacao inst(Motor::MariaDB);
    teste::BancoMariaDB outro(*teste::mariadbDeTeste());
    const QString outroBanco = outro.conexao.section(QStringLiteral("DATABASE="), 1);
    inst.construtor->executa(QString::fromLatin1(GetParam().preparo).arg(outroBanco));
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(linhaValida("1", "1")), op);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    const QString aviso = op.avisos[0].texto;
    EXPECT_TRUE(aviso.contains(QStringLiteral("o mecanismo de armazenamento %1, que não desfaz")
                                   .arg(QLatin1String(GetParam().motor))))
        << aviso.toStdString();
    EXPECT_TRUE(aviso.contains(QStringLiteral("ALTER TABLE %1 ENGINE=InnoDB")
                                   .arg(QString::fromLatin1(GetParam().guardada).arg(outroBanco))))
        << aviso.toStdString();
    EXPECT_EQ(inst.funcionarios(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    MariaDB, SemTransacaoTest,
    ::testing::Values(CasoSemTransacao{"MyISAMTable", "ALTER TABLE Cad_Funcionarios ENGINE=MyISAM",
                                       "MyISAM", "Cad_Funcionarios"},
                      CasoSemTransacao{"SystemVersionedMyISAMTable",
                                       "ALTER TABLE Cad_Funcionarios ENGINE=MyISAM;\n"
                                       "ALTER TABLE Cad_Funcionarios ADD SYSTEM VERSIONING",
                                       "MyISAM", "Cad_Funcionarios"},
                      CasoSemTransacao{"ViewOfAMyISAMTable",
                                       "ALTER TABLE Cad_Funcionarios ENGINE=MyISAM;\n"
                                       "ALTER TABLE Cad_Funcionarios RENAME TO Func_Base;\n"
                                       "CREATE VIEW Cad_Funcionarios AS SELECT * FROM Func_Base",
                                       "MyISAM", "Func_Base"},
                      CasoSemTransacao{"ViewOfAViewOfAnAriaTable",
                                       "ALTER TABLE Cad_Funcionarios ENGINE=Aria;\n"
                                       "ALTER TABLE Cad_Funcionarios RENAME TO Func_Base;\n"
                                       "CREATE VIEW Func_Meio AS SELECT * FROM Func_Base;\n"
                                       "CREATE VIEW Cad_Funcionarios AS SELECT * FROM Func_Meio",
                                       "Aria", "Func_Base"},
                      CasoSemTransacao{"ViewOfASystemVersionedMyISAMTableInAnotherDatabase",
                                       "ALTER TABLE Cad_Funcionarios ENGINE=MyISAM;\n"
                                       "ALTER TABLE Cad_Funcionarios ADD SYSTEM VERSIONING;\n"
                                       "ALTER TABLE Cad_Funcionarios RENAME TO %1.Func_Base;\n"
                                       "CREATE VIEW Cad_Funcionarios AS SELECT * FROM %1.Func_Base",
                                       "MyISAM", "%1.Func_Base"}),
    [](const auto& info) { return std::string(info.param.nome); });

// A view whose definition the user may not read cannot be told from one that hides rows: it is
// refused, naming the privilege that lets the program read it, until the administrator grants it.
TEST_F(MariaDBTest, ViewWhoseDefinitionTheUserMayNotReadIsRefusedUntilItIsGranted) {
    Instalacao inst(Motor::MariaDB);
    inst.construtor->executa(
        "ALTER TABLE Cad_Funcionarios RENAME TO Func_Base;\n"
        "CREATE VIEW Cad_Funcionarios AS SELECT * FROM Func_Base");
    const QString banco = inst.banco.section(QStringLiteral("DATABASE="), 1);
    administra("DROP USER IF EXISTS qvx_sem_vista@localhost");
    administra("CREATE USER qvx_sem_vista@localhost");
    administra(QStringLiteral("GRANT SELECT, INSERT, LOCK TABLES, CREATE TEMPORARY TABLES ON %1.* "
                              "TO qvx_sem_vista@localhost")
                   .arg(banco));
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco =
        QString(inst.banco)
            .replace(QStringLiteral("UID=qvx;"), QStringLiteral("UID=qvx_sem_vista;"));
    const QString arquivo = inst.arquivo(linhaValida("1", "1"));
    OperadorGravador op;
    const auto recusada = inst.importa(arquivo, op, opcoes);
    administra(QStringLiteral("GRANT SHOW VIEW ON %1.* TO qvx_sem_vista@localhost").arg(banco));
    OperadorGravador op2;
    const auto feita = inst.importa(arquivo, op2, opcoes);
    administra("DROP USER qvx_sem_vista@localhost");
    EXPECT_EQ(recusada.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.contains("não pode ler a definição da visão Cad_Funcionarios"))
        << op.avisos[0].texto.toStdString();
    EXPECT_TRUE(op.avisos[0].texto.contains("o privilégio SHOW VIEW"))
        << op.avisos[0].texto.toStdString();
    EXPECT_EQ(feita.resumo.Corretos, 1) << op2.avisos.at(0).texto.toStdString();
    EXPECT_EQ(inst.funcionarios(), 1);
}

// A batch's values the column's collation holds equal are grouped by the server, whatever their
// bytes; digits alone, which every collation weighs apart, are grouped by their bytes.
TEST_F(MariaDBTest, ValuesTheCollationHoldsEqualShareAClass) {
    Instalacao inst(Motor::MariaDB);
    const auto banco = AbreBanco(inst.banco);
    auto tabela = banco->abreParaEdicao("Cad_Funcionarios", kColunasFuncionario);
    tabela->iniciaLote();
    // Each value's class as the place of the first value in it.
    auto grupos = [&](const std::vector<std::string_view>& valores) {
        const std::vector<std::uint32_t> classe = tabela->classes("Codigo", valores);
        std::vector<std::size_t> primeiro(classe.size());
        for (std::size_t i = 0; i < classe.size(); ++i)
            primeiro[i] =
                std::size_t(std::find(classe.begin(), classe.end(), classe[i]) - classe.begin());
        return primeiro;
    };
    using P = std::vector<std::size_t>;
    EXPECT_EQ(grupos({"a1", "0123", "A1", "123", "a1 ", "Á1"}), (P{0, 1, 0, 3, 0, 0}));
    EXPECT_EQ(grupos({"0123", "123", "0123", "00123"}), (P{0, 1, 0, 3}));
    tabela->desfazLote();
}

// A connection string that declares another character set, or runs a statement that changes the
// session's once connected, still stores every letter as it is, and the companies' names are read
// as they are.
struct CasoConjunto {
    const char* nome;
    const char* conexao;  // what the connection string adds
};

class ConjuntoDeCaracteresTest : public MariaDBTest,
                                 public ::testing::WithParamInterface<CasoConjunto> {};

TEST_P(ConjuntoDeCaracteresTest, LettersAreStoredAndReadAsTheyAre) {
    Instalacao inst(Motor::MariaDB);
    inst.construtor->empresa("0003", "Açúcar & Álcool São Tomé Ltda");
    OperadorGravador op;
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = inst.banco + QString::fromLatin1(GetParam().conexao);
    const QString nome = QStringLiteral("ÿ€œçã Conceição");
    const auto r = inst.importa(inst.arquivo(linhaValida("1", "1", nome)), op, opcoes);
    EXPECT_EQ(r.resumo.Corretos, 1) << op.avisos.at(0).texto.toStdString();
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios"), nome);
    EXPECT_TRUE(CarregaEmpresas(*AbreBanco(*opcoes.caminhoBanco))
                    .value_or(QStringList{})
                    .contains(QStringLiteral("0003  -  Açúcar & Álcool São Tomé Ltda")));
}

INSTANTIATE_TEST_SUITE_P(
    MariaDB, ConjuntoDeCaracteresTest,
    ::testing::Values(CasoConjunto{"DeclaredCharset", ";CHARSET=latin1"},
                      CasoConjunto{"StatementSetsTheSessions", ";INITSTMT=SET NAMES latin1"},
                      CasoConjunto{"StatementSetsTheResults",
                                   ";INITSTMT=SET character_set_results = latin1"}),
    [](const auto& info) { return std::string(info.param.nome); });

// A server that would change a value to make it fit (a text cut to the column's length, a number
// out of the column's range, a letter the column's character set lacks), as a session without a
// strict mode does, stores nothing changed: the run stops at the first such value with the
// refused-value notice, the rows before it stay, and only they are counted.
struct CasoValorAlterado {
    const char* nome;
    const char* coluna;
    const char* tipo;  // the column's declared type
    Campo campo;
    const char* valor;  // the second line's field, which the column cannot hold as it is
};

class ValorAlteradoTest : public MariaDBTest,
                          public ::testing::WithParamInterface<CasoValorAlterado> {};

TEST_P(ValorAlteradoTest, LaxSessionStopsAtTheFirstChangedValue) {
    const CasoValorAlterado& caso = GetParam();
    Instalacao inst(
        Motor::MariaDB,
        demo::Esquema{
            true, false, {{QString::fromLatin1(caso.coluna), QString::fromLatin1(caso.tipo)}}});
    QByteArray dados;
    for (int i = 1; i <= 3; ++i)
        dados += linhaImportacao(
                     {{Matricula, QString::number(i)},
                      {Nome, QStringLiteral("Fulano")},
                      {PIS, QString(11, QChar(u'0' + i))},
                      {caso.campo, i == 2 ? QString::fromUtf8(caso.valor) : QStringLiteral("1")}}) +
                 "\r\n";
    OperadorGravador op;
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = inst.banco + QStringLiteral(";INITSTMT=SET SESSION sql_mode=''");
    const auto r = inst.importa(inst.arquivo(dados), op, opcoes);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    EXPECT_EQ(r.resumo.Corretos, 1);
    EXPECT_EQ(inst.consulta("SELECT group_concat(Codigo) FROM Cad_Funcionarios"), "00000001");
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.contains("O banco de dados recusou um valor"))
        << op.avisos[0].texto.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    MariaDB, ValorAlteradoTest,
    ::testing::Values(CasoValorAlterado{"NameLongerThanTheColumn", "Nome", "VARCHAR(20)", Nome,
                                        "Maria Aparecida da Conceição Fernandes Albuquerque"},
                      CasoValorAlterado{"SalaryOutOfTheColumnsRange", "Salario", "DECIMAL(5,2)",
                                        Salario, "1000,00"},
                      CasoValorAlterado{"AccentsInAnAsciiColumn", "Cidade",
                                        "VARCHAR(60) CHARACTER SET ascii", Cidade, "Araçatuba"},
                      CasoValorAlterado{"TextIntoANumberColumn", "Telefone", "INTEGER", Telefone,
                                        "12a"}),
    [](const auto& info) { return std::string(info.param.nome); });

// Where the session is not strict after all (its mode set back inside the batch), a value the
// server stored changed, with no more than a warning, is refused all the same: the rows before it
// stay in the batch, and nothing changed is stored.
TEST_F(MariaDBTest, ValueChangedWithAWarningIsRefusedWhateverTheSessionsMode) {
    Instalacao inst(Motor::MariaDB, demo::Esquema{true, false, {{"Nome", "VARCHAR(5)"}}});
    const auto banco = AbreBanco(inst.banco);
    const std::array<QString, 2> colunas{"Codigo", "Nome"};
    auto tabela = banco->abreParaEdicao("Cad_Funcionarios", colunas);
    tabela->iniciaLote();
    banco->consulta("SET SESSION sql_mode = ''", {});
    const std::array<Valor, 6> linhas{Valor("1"),         Valor("Ana"), Valor("2"),
                                      Valor("Conceição"), Valor("3"),   Valor("Bia")};
    try {
        tabela->insere(linhas, QDeadlineTimer::Forever);
        ADD_FAILURE() << "a name cut to the column's length was stored";
    } catch (const ErroBanco& e) {
        EXPECT_EQ(e.tipo(), TipoErro::ValorRecusado) << e.mensagem().toStdString();
    }
    tabela->confirmaLote();
    EXPECT_EQ(inst.consulta("SELECT group_concat(Nome) FROM Cad_Funcionarios"), "Ana");
}

// A user who may read and insert but not take the batch's lock is told which privilege is missing
// and what the administrator grants.
TEST_F(MariaDBTest, UserWithoutTheLockPrivilegeIsToldWhatToGrant) {
    Instalacao inst(Motor::MariaDB);
    const QString banco = inst.banco.section(QStringLiteral("DATABASE="), 1);
    administra("DROP USER IF EXISTS qvx_sem_lock@localhost");
    administra("CREATE USER qvx_sem_lock@localhost");
    administra(QStringLiteral("GRANT SELECT, INSERT, CREATE TEMPORARY TABLES ON %1.* TO "
                              "qvx_sem_lock@localhost")
                   .arg(banco));
    OperadorGravador op;
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco =
        QString(inst.banco)
            .replace(QStringLiteral("UID=qvx;"), QStringLiteral("UID=qvx_sem_lock;"));
    const auto r = inst.importa(inst.arquivo(linhaValida("1", "1")), op, opcoes);
    administra("DROP USER qvx_sem_lock@localhost");
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    const QString aviso = op.avisos[0].texto;
    EXPECT_TRUE(aviso.contains("o privilégio LOCK TABLES")) << aviso.toStdString();
    EXPECT_TRUE(aviso.contains(
        QStringLiteral("GRANT SELECT, INSERT, LOCK TABLES ON %1.* TO 'qvx_sem_lock'@'localhost'")
            .arg(banco)))
        << aviso.toStdString();
    EXPECT_EQ(inst.funcionarios(), 0);
}

}  // namespace
}  // namespace qvx
