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

// A SQLite file that is not there is told as such, and the ODBC driver does not create it.
TEST(Odbc, MissingSQLiteFileIsToldAndNotCreated) {
    Instalacao inst;
    const std::optional<QString> odbc = inst.porOdbc();
    if (!odbc) GTEST_SKIP() << "no SQLite ODBC driver";
    const QString falta = inst.pasta + QStringLiteral("/Falta.mdb");
    OperadorGravador op;
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = QString(*odbc).replace(inst.banco, falta);
    const auto r = inst.importa(inst.arquivo(linhaValida("1", "1")), op, opcoes);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.contains("Banco de dados não encontrado"))
        << op.avisos[0].texto.toStdString();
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

// A table whose storage engine cannot roll back would keep half of a batch that failed: it is
// refused before anything is stored, naming its engine.
TEST_F(MariaDBTest, TableWithoutTransactionsIsRefusedNamingItsEngine) {
    Instalacao inst(Motor::MariaDB);
    inst.construtor->executa("ALTER TABLE Cad_Funcionarios ENGINE=MyISAM");
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(linhaValida("1", "1")), op);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.contains("MyISAM")) << op.avisos[0].texto.toStdString();
    EXPECT_EQ(inst.funcionarios(), 0);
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

// A connection string that declares another character set still stores every letter as it is.
TEST_F(MariaDBTest, DeclaredCharacterSetStoresTheLettersAsTheyAre) {
    Instalacao inst(Motor::MariaDB);
    OperadorGravador op;
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = inst.banco + QStringLiteral(";CHARSET=latin1");
    const QString nome = QStringLiteral("ÿ€œçã Conceição");
    const auto r = inst.importa(inst.arquivo(linhaValida("1", "1", nome)), op, opcoes);
    EXPECT_EQ(r.resumo.Corretos, 1) << op.avisos.at(0).texto.toStdString();
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios"), nome);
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
