// The same installation on either engine: the same rows, the same lists, the same notices; and
// what only a database server can do to a run (stop in the middle of it).

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "banco/empresas.h"
#include "banco/listas.h"
#include "banco/locator.h"
#include "importacao/lote_incerto.h"
#include "instalacao.h"

namespace qvx {
namespace {

using teste::arquivoGrande;
using teste::Instalacao;
using teste::linhaImportacao;
using teste::linhaValida;
using teste::Motor;
using teste::OperadorGravador;
using teste::servidorDeTeste;
using D = ResultadoImportacao::Desfecho;

// Every employee row, column by column as text, in the order stored.
std::vector<QStringList> linhasDe(const QString& banco) {
    const auto aberto = AbreBanco(banco);
    auto cursor = aberto->consulta("SELECT * FROM Cad_Funcionarios ORDER BY Id", {});
    std::vector<QStringList> linhas;
    while (cursor->proxima()) {
        QStringList l{textoOuVazio(cursor->valor("Id"))};
        for (const QString& coluna : kColunasFuncionario)
            l << (ehNulo(cursor->valor(coluna)) ? QStringLiteral("<Null>")
                                                : textoDoValor(cursor->valor(coluna)));
        linhas.push_back(l);
    }
    return linhas;
}

// New lines, a registered code, a PIS repeated within the file, a short PIS, an invalid line,
// accented texts, in batches of two so that lines meet each other across batches too.
QByteArray arquivoMisto() {
    QByteArray dados;
    auto poe = [&](const QByteArray& linha) { dados += linha + "\r\n"; };
    poe(linhaImportacao({{Matricula, "1"},
                         {Nome, "José da Conceição"},
                         {PIS, "12345678901"},
                         {Admissao, "05032021"},
                         {RG, "123456789"},
                         {CPF, "12345678901"},
                         {Endereco, "Rua São João, 10"},
                         {Cidade, "Araçatuba"}}));
    poe(linhaValida("7", "22222222222", "Registrado de novo"));
    poe(linhaValida("2", "12345678901", "Mesmo PIS"));
    poe(linhaValida("3", "123", "PIS curto"));
    poe(linhaImportacao({{Matricula, "4"}, {PIS, "44444444444"}}));  // nothing but the keys
    poe(linhaValida("5", "00000000123", "PIS curto por extenso"));
    poe(linhaImportacao({{Matricula, "6"},
                         {Nome, "Ênio Müller"},
                         {PIS, "66666666666"},
                         {Salario, "1234,56"},
                         {CTPSNumero, "0012345"},
                         {CTPSSerie, "0001"}}));
    poe(linhaValida("1", "77777777777", "Código repetido"));
    return dados;
}

// SQLite, and each server test.sh started.
std::vector<Motor> motoresPresentes() {
    std::vector<Motor> motores{Motor::SQLite};
    if (servidorDeTeste()) motores.push_back(Motor::PostgreSQL);
    if (teste::mariadbDeTeste()) motores.push_back(Motor::MariaDB);
    return motores;
}

TEST(Motores, SameFileGivesTheSameRowsAndTalliesOnEveryEngine) {
    const std::vector<Motor> motores = motoresPresentes();
    if (motores.size() < 2) GTEST_SKIP() << "no test server (QVX_TESTE_PG, QVX_TESTE_MARIADB)";
    std::vector<std::vector<QStringList>> linhas;
    std::vector<ResumoImportacao> resumos;
    for (const Motor m : motores) {
        SCOPED_TRACE(teste::nomeDoMotor(m));
        Instalacao inst(m);
        inst.construtor->funcionario("00000007", "99999999999", "Registrado");
        OperadorGravador op;
        OpcoesImportacao opcoes;
        opcoes.linhasPorLote = 2;
        const auto r = inst.importa(inst.arquivo(arquivoMisto()), op, opcoes);
        EXPECT_EQ(r.desfecho, D::Concluida);
        resumos.push_back(r.resumo);
        linhas.push_back(linhasDe(inst.banco));
    }
    EXPECT_EQ(resumos[0].Corretos, 4);
    EXPECT_EQ(resumos[0].Erros, 4);
    ASSERT_EQ(linhas[0].size(), 5u);
    for (std::size_t k = 1; k < motores.size(); ++k) {
        SCOPED_TRACE(teste::nomeDoMotor(motores[k]));
        EXPECT_EQ(resumos[k].Corretos, resumos[0].Corretos);
        EXPECT_EQ(resumos[k].Erros, resumos[0].Erros);
        EXPECT_EQ(linhas[k], linhas[0]);
    }
}

TEST(Motores, CompanyNamesAndListsAreTheSameOnEveryEngine) {
    const std::vector<Motor> motores = motoresPresentes();
    if (motores.size() < 2) GTEST_SKIP() << "no test server (QVX_TESTE_PG, QVX_TESTE_MARIADB)";
    std::vector<QStringList> vistas;
    for (const Motor m : motores) {
        Instalacao inst(m);
        inst.construtor->empresa("0003", "Açúcar & Álcool São Tomé Ltda");
        inst.construtor->parametro("0003", "0001", "Produção – Ênfase");
        inst.construtor->escala("0003", "0009", "Revezamento às 06:00");
        auto banco = AbreBanco(inst.banco);
        QStringList vista = CarregaEmpresas(*banco).value_or(QStringList{});
        for (const QString& empresa : QStringList(vista)) {
            const ParametrosEscalas listas = CarregaParametrosEscalas(*banco, empresa);
            vista << listas.parametros.entradas << listas.escalas.entradas;
        }
        vistas.push_back(vista);
    }
    EXPECT_TRUE(vistas[0].contains("0003  -  Açúcar & Álcool São Tomé Ltda"))
        << vistas[0].join('|').toStdString();
    EXPECT_TRUE(vistas[0].contains("0001 - Produção – Ênfase"));
    for (std::size_t k = 1; k < motores.size(); ++k)
        EXPECT_EQ(vistas[k], vistas[0]) << teste::nomeDoMotor(motores[k]);
}

// A test of the server alone, skipped only where test.sh started no server.
class ServidorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!servidorDeTeste()) GTEST_SKIP() << "no test server (QVX_TESTE_PG)";
    }
};

// Tables made by another program, unquoted (the server keeps them in lower case) or quoted (they
// keep their mixed case): the program finds them either way.
class GrafiaTest : public ServidorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GrafiaTest, TablesAndColumnsAreFoundWhateverTheirCase) {
    Instalacao inst(Motor::PostgreSQL, demo::Esquema{true, GetParam(), {}});
    EXPECT_EQ(inst.consulta("SELECT count(*) FROM pg_class WHERE relname = 'Cad_Funcionarios'"),
              GetParam() ? "1" : "0");
    auto banco = AbreBanco(inst.banco);
    EXPECT_EQ(CarregaEmpresas(*banco).value_or(QStringList{}),
              (QStringList{"0001  -  Empresa Um", "0002  -  Empresa Dois"}));
    EXPECT_EQ(CarregaParametrosEscalas(*banco, "0001  -  Empresa Um").escalas.entradas,
              (QStringList{" ", "0001 - Comercial", "0002 - Turno"}));
    OperadorGravador op;
    const QString arquivo = inst.arquivo(linhaValida("1", "1") + "\r\n" + linhaValida("1", "2"));
    EXPECT_EQ(inst.importa(arquivo, op).resumo.Corretos, 1);
    EXPECT_EQ(inst.importa(arquivo, op).resumo.Corretos, 0);
    EXPECT_EQ(inst.funcionarios(), 1);
    auto tabela = banco->abreParaEdicao("cad_funcionarios", kColunasFuncionario);
    EXPECT_TRUE(tabela->buscaPorIndice("PIS_FUNC"));
}

INSTANTIATE_TEST_SUITE_P(Servidor, GrafiaTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Quoted" : "Unquoted"; });

// A table or a column in two spellings that differ only in case: the program cannot tell which is
// meant, so the import and the lists both refuse, rather than write to one and read the other.
struct CasoGrafia {
    const char* nome;
    const char* preparo;
    bool importacao;  // the doubled name is one the import reads
    bool lista;       // one the lists read
};

class GrafiaDuplaTest : public ServidorTest, public ::testing::WithParamInterface<CasoGrafia> {};

TEST_P(GrafiaDuplaTest, TwoSpellingsAreRefusedByTheImportAndTheLists) {
    Instalacao inst(Motor::PostgreSQL, demo::Esquema{true, true, {}});
    inst.construtor->executa(QString::fromUtf8(GetParam().preparo));
    const QString ambiguo = QString::fromUtf8("só diferem nas maiúsculas e minúsculas");
    OperadorGravador op;
    inst.importa(inst.arquivo(linhaValida("1", "1")), op);
    ASSERT_FALSE(op.avisos.empty());
    EXPECT_EQ(op.avisos.back().texto.contains(ambiguo), GetParam().importacao)
        << op.avisos.back().texto.toStdString();
    EXPECT_EQ(inst.consulta("SELECT count(*) FROM \"Cad_Funcionarios\""),
              GetParam().importacao ? "0" : "1");
    auto banco = AbreBanco(inst.banco);
    try {
        CarregaEmpresas(*banco);
        CarregaParametrosEscalas(*banco, "0001  -  Empresa Um");
        EXPECT_FALSE(GetParam().lista) << "the lists read one of two spellings";
    } catch (const ErroBanco& e) {
        EXPECT_TRUE(GetParam().lista);
        EXPECT_TRUE(e.mensagem().contains(ambiguo)) << e.mensagem().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servidor, GrafiaDuplaTest,
    ::testing::Values(
        CasoGrafia{"EmployeeTable",
                   "CREATE TABLE \"cad_funcionarios\" (\"codigo\" text, \"pis_func\" text)", true,
                   false},
        CasoGrafia{"EmployeeColumn", "ALTER TABLE \"Cad_Funcionarios\" ADD COLUMN \"codigo\" text",
                   true, false},
        CasoGrafia{"CompanyTable", "CREATE TABLE \"cad_empresas\" (\"codempresa\" text)", false,
                   true},
        CasoGrafia{"ListColumn", "ALTER TABLE \"Cad_Escalas\" ADD COLUMN \"codempresa\" text",
                   false, true}),
    [](const auto& info) { return std::string(info.param.nome); });

// A date column takes the admission date written day first; a numeric column takes the RG.
TEST_F(ServidorTest, DateAndNumericColumnsTakeTheirValues) {
    Instalacao inst(Motor::PostgreSQL,
                    demo::Esquema{true, false, {{"Admissao", "DATE"}, {"RG", "NUMERIC(12)"}}});
    OperadorGravador op;
    const auto r = inst.importa(
        inst.arquivo(linhaImportacao(
            {{Matricula, "1"}, {Nome, "Ana"}, {PIS, "1"}, {Admissao, "05032021"}, {RG, "00123"}})),
        op);
    EXPECT_EQ(r.resumo.Corretos, 1) << op.avisos.at(0).texto.toStdString();
    EXPECT_EQ(inst.consulta("SELECT to_char(Admissao, 'YYYY-MM-DD') FROM Cad_Funcionarios"),
              "2021-03-05");
    EXPECT_EQ(inst.consulta("SELECT RG + 1 FROM Cad_Funcionarios"), "124");
}

// Numbers go to a number column as the server would have converted them: an RG read as a number
// with decimals into an integer column takes the server's own rounding of a double precision, and a
// text with the regional decimal comma into a number column is read by the regional rules. A text
// column keeps the text; a value no rule makes a number is refused by the server.
struct CasoConversao {
    const char* nome;
    Campo campo;
    const char* tipo;      // the column's type
    const char* valor;     // the field
    const char* esperado;  // the server's text for what the column holds; null: refused
};

class ConversaoTest : public ServidorTest, public ::testing::WithParamInterface<CasoConversao> {};

TEST_P(ConversaoTest, ColumnHoldsTheNumberTheServerWouldHaveMade) {
    const CasoConversao& caso = GetParam();
    const QString coluna = caso.campo == RG ? "RG" : "Salario";
    Instalacao inst(Motor::PostgreSQL,
                    demo::Esquema{true, false, {{coluna, QString::fromUtf8(caso.tipo)}}});
    OperadorGravador op;
    const auto r =
        inst.importa(inst.arquivo(linhaImportacao(
                         {{Matricula, "1"}, {Nome, "Ana"}, {PIS, "1"}, {caso.campo, caso.valor}})),
                     op);
    if (!caso.esperado) {
        EXPECT_EQ(r.resumo.Corretos, 0);
        ASSERT_FALSE(op.avisos.empty());
        EXPECT_TRUE(op.avisos.back().texto.contains("O banco de dados recusou um valor"))
            << op.avisos.back().texto.toStdString();
        return;
    }
    ASSERT_EQ(r.resumo.Corretos, 1) << op.avisos.at(0).texto.toStdString();
    EXPECT_EQ(inst.consulta("SELECT " + coluna + "::text FROM Cad_Funcionarios"),
              inst.consulta(QStringLiteral("SELECT %1").arg(caso.esperado)));
}

INSTANTIATE_TEST_SUITE_P(
    Servidor, ConversaoTest,
    ::testing::Values(
        CasoConversao{"RgWithPointsIntoInteger", RG, "INTEGER", "123.456.78",
                      "123.456::float8::integer::text"},
        CasoConversao{"RgHalfIntoInteger", RG, "BIGINT", "124.500.00",
                      "124.5::float8::bigint::text"},
        CasoConversao{"RgWithPointsIntoNumeric", RG, "NUMERIC(12,3)", "123.456.78",
                      "123.456::numeric(12,3)::text"},
        CasoConversao{"SalaryIntoNumeric", Salario, "NUMERIC(12,2)", "1000,00", "'1000.00'"},
        CasoConversao{"SalaryWithGroupPointIntoNumeric", Salario, "NUMERIC(12,2)", "1.234,56",
                      "'1234.56'"},
        CasoConversao{"SalaryIntoReal", Salario, "REAL", "-1000,5", "(-1000.5)::real::text"},
        CasoConversao{"SalaryIntoInteger", Salario, "INTEGER", "1000,50",
                      "1000.50::numeric::integer::text"},
        CasoConversao{"NegativeSalaryIntoInteger", Salario, "SMALLINT", "-2,5",
                      "(-2.5)::numeric::smallint::text"},
        CasoConversao{"SalaryIntoText", Salario, "TEXT", "1000,00", "'1000,00'"},
        CasoConversao{"NotANumber", Salario, "NUMERIC(12,2)", "12,3,4", nullptr}),
    [](const auto& info) { return std::string(info.param.nome); });

// The employee table may be a view of another table. One that only picks and renames the table's
// columns shows every row of it: the import searches it and stores through it as into the table.
// One that may hide rows (a condition, a join, a limit), itself or in a view it reads, would let
// the search miss a registered employee, stored again: it is refused before anything is stored,
// with a notice naming the view that hides. Here the registered employee 00000005 is inactive.
struct CasoVista {
    const char* nome;
    const char* vista;      // creates Cad_Funcionarios over Func_Base f; %1: the view's columns
    const char* escondeEm;  // the view named by the refusal; null: the view imports
};

class VistaTest : public teste::TesteNosMotores<teste::NoMotor<CasoVista>> {};

TEST_P(VistaTest, ViewThatMayHideRowsIsRefusedAndOneThatShowsThemAllImports) {
    const CasoVista& caso = GetParam().caso;
    Instalacao inst(motor());
    inst.construtor->funcionario("00000005", "55555555555", "Inativo");
    // Func_Base keeps columns the views leave out (Email, Foto, Demissao) and gives Nome another
    // name.
    QStringList colunas{QStringLiteral("f.Id")};
    for (const QString& c : kColunasFuncionario)
        colunas << (c == u"Nome" ? QStringLiteral("f.NomeCompleto AS Nome")
                                 : QStringLiteral("f.") + c);
    inst.construtor->executa(
        QStringLiteral("UPDATE Cad_Funcionarios SET FuncionarioAtivo = 'N';\n"
                       "ALTER TABLE Cad_Funcionarios RENAME TO Func_Base;\n"
                       "ALTER TABLE Func_Base RENAME COLUMN Nome TO NomeCompleto;\n"));
    inst.construtor->executa(QString::fromLatin1(caso.vista).arg(colunas.join(u',')));
    const QString arquivo =
        inst.arquivo(linhaValida("5", "55555555555", "De novo") + "\r\n" +
                     linhaValida("6", "66666666666") + "\r\n" + linhaValida("7", "77777777777"));
    // Natively, then (PostgreSQL) by the ODBC engine through the server's own ODBC driver, which
    // reads the same row of facts: the second run finds the first one's rows.
    for (const bool porOdbc : {false, true}) {
        if (porOdbc && (motor() != Motor::PostgreSQL || !inst.porOdbc())) break;
        SCOPED_TRACE(porOdbc ? "ODBC" : "native");
        OperadorGravador op;
        const auto r = porOdbc ? inst.importaPorOdbc(arquivo, op) : inst.importa(arquivo, op);
        const QString guardados = inst.consulta("SELECT count(*) FROM Func_Base");
        if (!caso.escondeEm) {
            EXPECT_EQ(r.desfecho, D::Concluida) << op.avisos.at(0).texto.toStdString();
            EXPECT_EQ(r.resumo.Corretos, porOdbc ? 0 : 2);
            EXPECT_EQ(r.resumo.Erros, porOdbc ? 3 : 1);
            EXPECT_EQ(guardados, "3");
            EXPECT_EQ(inst.consulta("SELECT count(*) FROM Func_Base WHERE Codigo = '00000005'"),
                      "1");
            continue;
        }
        EXPECT_EQ(r.desfecho, D::Interrompida);
        EXPECT_EQ(r.resumo.Corretos, 0);
        EXPECT_EQ(guardados, "1");
        ASSERT_EQ(op.avisos.size(), 1u);
        const QString aviso = op.avisos[0].texto;
        EXPECT_TRUE(aviso.contains(QStringLiteral("pode esconder linhas"))) << aviso.toStdString();
        EXPECT_TRUE(aviso.contains(QLatin1String(caso.escondeEm), Qt::CaseInsensitive))
            << aviso.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Motores, VistaTest,
    ::testing::ValuesIn(teste::nosMotores<CasoVista>(
        {{"PicksAndRenamesColumns", "CREATE VIEW Cad_Funcionarios AS SELECT %1 FROM Func_Base f",
          nullptr},
         {"ReadsAViewThatPicksColumns",
          "CREATE VIEW Func_Vista AS SELECT %1 FROM Func_Base f;\n"
          "CREATE VIEW Cad_Funcionarios AS SELECT * FROM Func_Vista",
          nullptr},
         {"HidesTheInactive",
          "CREATE VIEW Cad_Funcionarios AS SELECT %1 FROM Func_Base f WHERE f.FuncionarioAtivo IS "
          "NULL OR f.FuncionarioAtivo <> 'N'",
          "Cad_Funcionarios"},
         {"JoinsTheCompanies",
          "CREATE VIEW Cad_Funcionarios AS SELECT %1 FROM Func_Base f JOIN Cad_Empresas e ON "
          "e.CodEmpresa = f.CodEmpresa",
          "Cad_Funcionarios"},
         {"LimitsItsRows",
          "CREATE VIEW Cad_Funcionarios AS SELECT %1 FROM Func_Base f ORDER BY f.Id LIMIT 100000",
          "Cad_Funcionarios"},
         {"ReadsAViewThatHides",
          "CREATE VIEW Func_Ativos AS SELECT %1 FROM Func_Base f WHERE f.FuncionarioAtivo <> 'N';\n"
          "CREATE VIEW Cad_Funcionarios AS SELECT * FROM Func_Ativos",
          "Func_Ativos"}},
        // SQLite's views take no INSERT without a trigger of their own.
        [](Motor m, const CasoVista&) { return m != Motor::SQLite; })),
    [](const auto& info) { return teste::nomeNoMotor(info); });

// A replicated server: an address naming a hot standby first and the primary after it, asking for
// a server that takes writes, imports into the primary; the standby alone serves the lists and
// refuses the import, storing nothing.
TEST_F(ServidorTest, StandbyFirstInTheAddressImportsIntoThePrimary) {
    const QString reserva = QString::fromUtf8(qgetenv("QVX_TESTE_PG_RESERVA"));
    if (reserva.isEmpty()) GTEST_SKIP() << "no standby (QVX_TESTE_PG_RESERVA)";
    Instalacao inst(Motor::PostgreSQL);
    const QUrl primario(inst.banco);
    const QString naReserva = teste::comBanco(reserva, primario.path().mid(1));
    // The standby has the installation once it has replayed it: replay waits up to the server's
    // 30 s (max_standby_streaming_delay) for a query of another test that it would cancel.
    QElapsedTimer espera;
    espera.start();
    std::optional<QStringList> empresas;
    while (!empresas && !espera.hasExpired(90000)) {
        try {
            empresas = CarregaEmpresas(*AbreBanco(naReserva));
        } catch (const ErroBanco&) {
            QThread::msleep(100);
        }
    }
    ASSERT_TRUE(empresas);
    EXPECT_EQ(*empresas, (QStringList{"0001  -  Empresa Um", "0002  -  Empresa Dois"}));

    const QUrlQuery p(primario), r{QUrl(reserva)};
    const QString ambos =
        QStringLiteral(
            "postgresql://%1?host=%2,%3&port=%4,%5&user=postgres&"
            "target_session_attrs=read-write")
            .arg(primario.path(), r.queryItemValue("host"), p.queryItemValue("host"),
                 r.queryItemValue("port"), p.queryItemValue("port"));
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = ambos;
    OperadorGravador op;
    const auto feita = inst.importa(inst.arquivo(arquivoGrande(3)), op, opcoes);
    EXPECT_EQ(feita.resumo.Corretos, 3) << op.avisos.at(0).texto.toStdString();
    EXPECT_EQ(inst.funcionarios(), 3);

    opcoes.caminhoBanco = naReserva;
    OperadorGravador op2;
    const auto recusada = inst.importa(inst.arquivo(arquivoGrande(2, 4)), op2, opcoes);
    EXPECT_EQ(recusada.resumo.Corretos, 0);
    ASSERT_FALSE(op2.avisos.empty());
    EXPECT_TRUE(op2.avisos.back().texto.contains("somente leitura"))
        << op2.avisos.back().texto.toStdString();
    EXPECT_EQ(inst.funcionarios(), 3);
}

// The ODBC engine reaches SQLite and PostgreSQL too, through their own ODBC drivers: the same file
// gives the same tallies and the same rows as their native engines; on MariaDB, as on SQLite.
class OdbcTest : public teste::TesteNosMotores<Motor> {
  protected:
    // All of a table's employees, a line each, in code order.
    static QStringList linhas(const QString& banco) {
        auto c = AbreBanco(banco)->consulta(
            "SELECT Codigo, PIS_Func, Nome, Admissao, RG, CPF, CodEmpresa, Escala FROM "
            "Cad_Funcionarios ORDER BY Codigo",
            {});
        QStringList todas;
        while (c->proxima()) {
            QStringList campos;
            for (const char* coluna :
                 {"Codigo", "PIS_Func", "Nome", "Admissao", "RG", "CPF", "CodEmpresa", "Escala"})
                campos << textoOuVazio(c->valor(QString::fromLatin1(coluna)));
            todas << campos.join(u'|');
        }
        return todas;
    }
};

TEST_P(OdbcTest, SameTalliesAndRowsAsTheNativeEngine) {
    // MariaDB has no native engine: its rows are held to SQLite's.
    Instalacao nativa(motor() == Motor::MariaDB ? Motor::SQLite : motor()), porOdbc(motor());
    const std::optional<QString> odbc = porOdbc.porOdbc();
    if (!odbc) GTEST_SKIP() << "no ODBC driver for " << teste::nomeDoMotor(motor());
    const QString conexao = *odbc;
    for (Instalacao* inst : {&nativa, &porOdbc})
        inst->construtor->funcionario("00000007", "00000000555", "Registrado");
    const QByteArray dados = linhaValida("1", "123") + "\r\n" +
                             linhaValida("2", "456", "Conceição Araújo") + "\r\n" +
                             linhaValida("7", "999") + "\r\n" + linhaValida("8", "555") + "\r\n" +
                             linhaValida("1", "777") + "\r\n" +
                             linhaImportacao({{Matricula, "3"}, {Nome, "Sem PIS"}}) + "\r\n" +
                             linhaImportacao({{Matricula, "4"},
                                              {Nome, "Ana"},
                                              {PIS, "4"},
                                              {Admissao, "05032021"},
                                              {RG, "123.456.789"},
                                              {CPF, "12345678901"}}) +
                             "\r\n";
    OperadorGravador op1, op2;
    const auto r1 = nativa.importa(nativa.arquivo(dados), op1);
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = conexao;
    const auto r2 = porOdbc.importa(porOdbc.arquivo(dados), op2, opcoes);
    ASSERT_EQ(r2.desfecho, D::Concluida) << op2.avisos.at(0).texto.toStdString();
    EXPECT_EQ(r2.resumo.Corretos, r1.resumo.Corretos);
    EXPECT_EQ(r2.resumo.Erros, r1.resumo.Erros);
    EXPECT_EQ(r1.resumo.Corretos, 3);  // lines 1, 2 and 4
    EXPECT_EQ(linhas(conexao), linhas(nativa.banco));
    // Run again, nothing is new.
    OperadorGravador op3;
    EXPECT_EQ(porOdbc.importa(porOdbc.arquivo(dados), op3, opcoes).resumo.Corretos, 0);
}

INSTANTIATE_TEST_SUITE_P(Motores, OdbcTest,
                         ::testing::Values(Motor::SQLite, Motor::PostgreSQL, Motor::MariaDB),
                         teste::nomeDoMotorNoTeste);

// A wrong password in an ODBC connection string is told, and shown nowhere, under either keyword
// the driver takes.
TEST(Odbc, PasswordIsNeverShown) {
    const std::optional<QString> mariadb = teste::mariadbDeTeste();
    if (!mariadb) GTEST_SKIP() << "no test MariaDB server (QVX_TESTE_MARIADB)";
    for (const char* senha : {"PWD={s3g;r3do}", "Password=s3gr3do"}) {
        SCOPED_TRACE(senha);
        QString conexao = *mariadb;
        conexao.replace(QStringLiteral("UID=qvx;PWD="),
                        QStringLiteral("UID=ninguem;") + QLatin1String(senha));
        try {
            AbreBanco(conexao);
            ADD_FAILURE() << "connected with a wrong user";
        } catch (const ErroBanco& e) {
            EXPECT_FALSE(e.mensagem().contains("s3g")) << e.mensagem().toStdString();
            EXPECT_FALSE(e.mensagem().contains("r3do")) << e.mensagem().toStdString();
            EXPECT_TRUE(e.mensagem().startsWith("O banco de dados recusou o usuário ou a senha."))
                << e.mensagem().toStdString();
        }
        EXPECT_FALSE(nomeParaMostrar(conexao).contains("r3do"));
    }
}

// A connection string naming a DSN that does not exist is told as such, before anything is read.
TEST(Odbc, DsnThatDoesNotExistIsTold) {
    try {
        AbreBanco(QStringLiteral("DSN=qvx_nao_existe"));
        ADD_FAILURE() << "opened a DSN that does not exist";
    } catch (const ErroBanco& e) {
        EXPECT_TRUE(
            e.mensagem().startsWith("A conexão ODBC não nomeia um driver ou DSN instalado."))
            << e.mensagem().toStdString();
    }
}

// A batch whose rows the server stores slowly (a trigger that takes its time) is cut at its
// deadline, as on every engine, so that other writers never wait long for the table.
TEST_F(ServidorTest, SlowBatchIsCutAtItsDeadline) {
    Instalacao inst(Motor::PostgreSQL);
    inst.construtor->executa(
        "CREATE FUNCTION devagar() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "PERFORM pg_sleep(0.002); RETURN NEW; END $$; "
        "CREATE TRIGGER devagar BEFORE INSERT ON Cad_Funcionarios "
        "FOR EACH ROW EXECUTE FUNCTION devagar()");
    OpcoesImportacao opcoes;
    opcoes.duracaoLoteMs = 50;
    teste::TamanhosDosLotes lotes;
    opcoes.aoConfirmarLote = lotes.gancho();
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(arquivoGrande(300)), op, opcoes);
    const std::vector<qint64>& linhasPorLote = lotes.tamanhos;
    EXPECT_EQ(r.resumo.Corretos, 300);
    EXPECT_EQ(inst.funcionarios(), 300);
    // At 2 ms a row, 50 ms hold a few dozen rows, never the whole file.
    ASSERT_GE(linhasPorLote.size(), 3u);
    EXPECT_LT(linhasPorLote.front(), 100);
}

// A statement that runs past the server's time limit is told as such, not as a lost connection nor
// as someone's cancel.
TEST_F(ServidorTest, StatementTimeoutIsToldInItsOwnWords) {
    const auto banco = AbreBanco(*servidorDeTeste());
    try {
        banco->consulta("SET statement_timeout = 50; SELECT pg_sleep(2)", {});
        ADD_FAILURE() << "no timeout";
    } catch (const ErroBanco& e) {
        EXPECT_EQ(e.tipo(), TipoErro::TempoEsgotado);
        EXPECT_TRUE(e.mensagem().startsWith(
            "O servidor do banco de dados interrompeu a operação, que passou do tempo máximo "
            "permitido."))
            << e.mensagem().toStdString();
    }
}

// The password of an address never reaches a message, whatever failed.
TEST_F(ServidorTest, PasswordIsNeverShown) {
    const QString base = *servidorDeTeste();
    QUrl semBanco(teste::comBanco(base, "qvx_nao_existe"));
    semBanco.setUserInfo("postgres:segredo-123");
    QUrl semServidor(semBanco);
    QUrlQuery q(semServidor);
    q.removeAllQueryItems("host");
    q.addQueryItem("host", "/nao/existe");
    semServidor.setQuery(q);
    QUrl senhaNaConsulta(teste::comBanco(base, "qvx_nao_existe"));
    QUrlQuery q2(senhaNaConsulta);
    q2.addQueryItem("password", "segredo-123");
    senhaNaConsulta.setQuery(q2);
    for (const QUrl& url : {semBanco, semServidor, senhaNaConsulta}) {
        SCOPED_TRACE(url.toString().toStdString());
        try {
            AbreBanco(url.toString());
            ADD_FAILURE() << "opened";
        } catch (const ErroBanco& e) {
            EXPECT_FALSE(e.mensagem().contains("segredo")) << e.mensagem().toStdString();
            EXPECT_TRUE(e.mensagem().contains("não existe no servidor PostgreSQL") ||
                        e.mensagem().contains("Não foi possível conectar"))
                << e.mensagem().toStdString();
        }
        EXPECT_FALSE(nomeParaMostrar(url.toString()).contains("segredo"));
        // The run's notice too.
        Instalacao inst;
        OperadorGravador op;
        OpcoesImportacao opcoes;
        opcoes.caminhoBanco = url.toString();
        EXPECT_EQ(inst.importa(inst.arquivo(linhaValida("1", "1")), op, opcoes).desfecho,
                  D::Interrompida);
        ASSERT_EQ(op.avisos.size(), 1u);
        EXPECT_FALSE(op.avisos[0].texto.contains("segredo")) << op.avisos[0].texto.toStdString();
    }
}

// A server of the test's own, to be stopped and started again.
class ServidorProprio final {
  public:
    explicit ServidorProprio(Motor motor)
        : m_script(motor == Motor::MariaDB ? QStringLiteral(QVX_MARIADB_SERVIDOR)
                                           : QStringLiteral(QVX_PG_SERVIDOR)) {
        // The server runs as its own user, who must reach the folder.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
        endereco = executa("inicia").trimmed();
    }
    ~ServidorProprio() { executa("remove"); }
    QString executa(const char* acao) {
        QProcess p;
        p.start(m_script, {QString::fromLatin1(acao), m_dir.path() + "/servidor"});
        p.waitForFinished(120000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QString endereco;  // the PostgreSQL URI or the ODBC connection string

  private:
    QString m_script;
    QTemporaryDir m_dir;
};

class ServidorParadoTest : public teste::TesteNosMotores<Motor> {};

// The server stops as a crash would in the middle of a run: the notice counts what the table
// holds, and a run of the same file once the server is back adds exactly the rest.
TEST_P(ServidorParadoTest, ServerStoppedInTheMiddleOfARunThenARerunAddsTheRest) {
    ServidorProprio servidor(GetParam());
    ASSERT_FALSE(servidor.endereco.isEmpty());
    Instalacao inst(GetParam(), {}, servidor.endereco);
    constexpr int kLinhas = 5000;
    const QString arquivo = inst.arquivo(arquivoGrande(kLinhas));
    OperadorGravador op;
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = 500;
    int lotes = 0;
    opcoes.aoConfirmarLote = [&](const Andamento&) {
        if (++lotes == 3) servidor.executa("para");
    };
    const auto r = inst.importa(arquivo, op, opcoes);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    const QString aviso = op.avisos[0].texto;
    EXPECT_TRUE(aviso.startsWith("A importação foi interrompida por um erro:\r"))
        << aviso.toStdString();
    EXPECT_TRUE(aviso.contains("A conexão com o servidor do banco de dados foi perdida."))
        << aviso.toStdString();
    servidor.executa("volta");
    // Three batches committed before the stop; how many lines they held depends on the machine's
    // speed, which cuts batches by time.
    const int guardadas = inst.funcionarios();
    EXPECT_GE(guardadas, 3);
    EXPECT_LT(guardadas, kLinhas);
    EXPECT_TRUE(aviso.endsWith(QStringLiteral("\rCorretos: %1").arg(guardadas)))
        << aviso.toStdString();
    OperadorGravador op2;
    opcoes.aoConfirmarLote = nullptr;
    const auto r2 = inst.importa(arquivo, op2, opcoes);
    EXPECT_EQ(r2.desfecho, D::Concluida);
    EXPECT_EQ(r2.resumo.Corretos, kLinhas - guardadas);
    EXPECT_EQ(inst.funcionarios(), kLinhas);
}

INSTANTIATE_TEST_SUITE_P(Servidor, ServidorParadoTest,
                         ::testing::Values(Motor::PostgreSQL, Motor::MariaDB),
                         teste::nomeDoMotorNoTeste);

// Each run connects anew: a connection the server dropped between two runs costs nothing.
TEST_F(ServidorTest, ConnectionDroppedBetweenRunsIsMadeAgain) {
    Instalacao inst(Motor::PostgreSQL);
    OperadorGravador op;
    const QString arquivo = inst.arquivo(linhaValida("1", "1") + "\r\n" + linhaValida("2", "2"));
    // The window keeps the database the run opened.
    const auto primeira = ImportaArquivo(inst.pedido(arquivo), inst.pasta, QDate(2026, 12, 13), op);
    ASSERT_TRUE(primeira.banco);
    // Every other session of the test's own database ended by the server, the run's own among
    // them (the server's maintenance database is shared with the tests running beside this one).
    auto admin = AbreBanco(inst.banco);
    admin->consulta(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
        "WHERE datname = current_database() AND pid <> pg_backend_pid()",
        {});
    const QString outro = inst.arquivo(linhaValida("3", "3"), "outro.txt");
    const auto r = ImportaArquivo(inst.pedido(outro), inst.pasta, QDate(2026, 12, 13), op);
    EXPECT_EQ(r.desfecho, D::Concluida);
    EXPECT_EQ(r.resumo.Corretos, 1);
    EXPECT_EQ(inst.funcionarios(), 3);
}

// A batch whose commit lost its answer, rolled back by the server: once the connection is gone its
// lock is gone too, and another program may store some of the batch's codes before the run looks.
// A row counts as the batch's only when it holds the line's name and PIS as well.
struct CasoIncerto {
    const char* nome;
    std::vector<std::array<const char*, 3>> outros;  // rows already there: code, PIS, name
    qsizetype doLote;
};
class LoteIncertoTest : public teste::TesteNosMotores<teste::NoMotor<CasoIncerto>> {};

TEST_P(LoteIncertoTest, RowWithALinesCodeCountsOnlyWhenItIsThatLinesRow) {
    Instalacao inst(motor());
    for (const auto& [codigo, pis, nome] : GetParam().caso.outros)
        inst.construtor->funcionario(codigo, pis, nome);
    auto linha = [](const char* codigo, const char* nome, const char* pis) {
        return LinhaIncerta{QString::fromUtf8(codigo), QString::fromUtf8(nome),
                            QString::fromUtf8(pis)};
    };
    const std::vector<LinhaIncerta> lote{linha("00000001", "Ana", "101"),
                                         linha("00000002", "Bia", "102"),
                                         linha("00000003", "Caio", "103")};
    EXPECT_EQ(guardadasDoLote(inst.banco, lote), GetParam().caso.doLote);
}

INSTANTIATE_TEST_SUITE_P(
    Motores, LoteIncertoTest,
    ::testing::ValuesIn(teste::nosMotores<CasoIncerto>(
        {{"NothingThere", {}, 0},
         {"TheBatchsRows",
          {{"00000001", "101", "Ana"}, {"00000002", "102", "Bia"}, {"00000003", "103", "Caio"}},
          3},
         {"CodesStoredByAnotherWithOtherNames",
          {{"00000001", "901", "Outro"}, {"00000002", "902", "Outra"}},
          0},
         {"SameNameAnotherPIS", {{"00000001", "999", "Ana"}}, 0},
         {"SameCodeAndPISAnotherName", {{"00000003", "103", "Outro"}}, 0},
         {"OneOfTheLinesAndAnothersRow",
          {{"00000001", "101", "Ana"}, {"00000002", "902", "Outra"}},
          1}},
        [](Motor, const CasoIncerto&) { return true; })),
    [](const auto& info) { return teste::nomeNoMotor(info); });

// A database the look cannot reach leaves the batch's outcome unknown, never counted as stored.
TEST(Motores, BatchWhoseDatabaseCannotBeAskedIsUnknown) {
    QTemporaryDir dir;
    const std::vector<LinhaIncerta> lote{
        LinhaIncerta{QStringLiteral("00000001"), QStringLiteral("Ana"), QStringLiteral("101")}};
    EXPECT_EQ(guardadasDoLote(dir.path() + QStringLiteral("/nada/QVX.mdb"), lote), std::nullopt);
}

}  // namespace
}  // namespace qvx
