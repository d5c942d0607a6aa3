#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "apoio.h"
#include "banco/conexao.h"
#include "banco/engine.h"
#include "fixture.h"
#include "importacao/importacao.h"

namespace qvx::teste {

// The engines a behaviour is tested on.
enum class Motor { SQLite, PostgreSQL, MariaDB };

inline const char* nomeDoMotor(Motor m) {
    switch (m) {
        case Motor::SQLite:
            return "SQLite";
        case Motor::PostgreSQL:
            return "PostgreSQL";
        case Motor::MariaDB:
            return "MariaDB";
    }
    return "";
}

// A test's parameter by its engine's name, in gtest's and ctest's listings.
inline void PrintTo(Motor m, std::ostream* os) { *os << nomeDoMotor(m); }

// The throwaway server test.sh starts for the tests: the URI of its administration database, or
// nothing when none was started (a test of the server is then skipped, never failed).
inline std::optional<QString> servidorDeTeste() {
    const QByteArray uri = qgetenv("QVX_TESTE_PG");
    if (uri.isEmpty()) return std::nullopt;
    return QString::fromUtf8(uri);
}

// The throwaway MariaDB server test.sh starts: an ODBC connection string naming its driver, socket
// and user, without DATABASE; nothing when none was started (its tests are then skipped).
inline std::optional<QString> mariadbDeTeste() {
    const QByteArray conexao = qgetenv("QVX_TESTE_MARIADB");
    if (conexao.isEmpty()) return std::nullopt;
    return QString::fromUtf8(conexao);
}

// The same URI naming another database of the server.
inline QString comBanco(const QString& uri, const QString& banco) {
    QUrl url(uri);
    url.setPath(u'/' + banco);
    return url.toString();
}

// The same URI connecting as another user.
inline QString comUsuario(const QString& uri, const QString& usuario) {
    QUrl url(uri);
    QUrlQuery q(url);
    q.removeAllQueryItems(QStringLiteral("user"));
    q.addQueryItem(QStringLiteral("user"), usuario);
    url.setQuery(q);
    return url.toString();
}

// A new empty database of the test server, dropped at the end (its sessions with it).
class BancoServidor final {
  public:
    explicit BancoServidor(const QString& servidor) : m_servidor(servidor) {
        static std::atomic<int> contador{0};
        m_nome =
            QStringLiteral("qvx_%1_%2").arg(QCoreApplication::applicationPid()).arg(++contador);
        const auto admin = abrePostgres(m_servidor);
        admin->consulta(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_nome), {});
        admin->consulta(QStringLiteral("CREATE DATABASE %1").arg(m_nome), {});
        uri = comBanco(m_servidor, m_nome);
    }
    ~BancoServidor() {
        try {
            abrePostgres(m_servidor)
                ->consulta(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_nome),
                           {});
        } catch (const Erro&) {
            // A server stopped by the test itself takes its databases with it.
        }
    }
    BancoServidor(const BancoServidor&) = delete;
    BancoServidor& operator=(const BancoServidor&) = delete;

    QString uri;

  private:
    QString m_servidor, m_nome;
};

// A new empty database of the test MariaDB server, through the ODBC engine, dropped at the end.
class BancoMariaDB final {
  public:
    explicit BancoMariaDB(const QString& servidor) : m_servidor(servidor) {
        static std::atomic<int> contador{0};
        m_nome =
            QStringLiteral("qvx_%1_%2").arg(QCoreApplication::applicationPid()).arg(++contador);
        const auto admin = abreOdbc(m_servidor);
        admin->consulta(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_nome), {});
        admin->consulta(QStringLiteral("CREATE DATABASE %1").arg(m_nome), {});
        conexao = m_servidor + QStringLiteral(";DATABASE=") + m_nome;
    }
    ~BancoMariaDB() {
        try {
            abreOdbc(m_servidor)
                ->consulta(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_nome), {});
        } catch (const Erro&) {
            // A server stopped by the test itself takes its databases with it.
        }
    }
    BancoMariaDB(const BancoMariaDB&) = delete;
    BancoMariaDB& operator=(const BancoMariaDB&) = delete;

    QString conexao;

  private:
    QString m_servidor, m_nome;
};

// Keeps what the core tells the operator, as it was said.
class OperadorGravador final : public Operador {
  public:
    struct Aviso {
        QString texto, titulo;
    };
    void aviso(const QString& texto, const QString& titulo) override {
        avisos.push_back({texto, titulo});
    }
    void foco(Foco campo) override { focos.push_back(campo); }
    std::vector<Aviso> avisos;
    std::vector<Foco> focos;
};

// A case of a table of cases, on one engine.
template <typename Caso>
struct NoMotor {
    Motor motor;
    Caso caso;
};

template <typename Caso>
void PrintTo(const NoMotor<Caso>& p, std::ostream* os) {
    *os << p.caso.nome << '_' << nomeDoMotor(p.motor);
}

// Each case on each engine `aplica(motor, caso)` accepts, for ::testing::ValuesIn.
template <typename Caso, typename F>
std::vector<NoMotor<Caso>> nosMotores(const std::vector<Caso>& casos, F aplica) {
    std::vector<NoMotor<Caso>> r;
    for (const Motor m : {Motor::SQLite, Motor::PostgreSQL, Motor::MariaDB})
        for (const Caso& c : casos)
            if (aplica(m, c)) r.push_back({m, c});
    return r;
}

inline std::string nomeNoMotor(const auto& info) {
    return std::string(info.param.caso.nome) + '_' + nomeDoMotor(info.param.motor);
}

// A test run on each engine. The server's runs are skipped only where test.sh started no server.
template <typename Param>
class TesteNosMotores : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override {
        if (motor() == Motor::PostgreSQL && !servidorDeTeste())
            GTEST_SKIP() << "no test server (QVX_TESTE_PG)";
        if (motor() == Motor::MariaDB && !mariadbDeTeste())
            GTEST_SKIP() << "no test MariaDB server (QVX_TESTE_MARIADB)";
    }
    Motor motor() const {
        if constexpr (std::is_same_v<Param, Motor>)
            return this->GetParam();
        else
            return this->GetParam().motor;
    }
};

inline std::string nomeDoMotorNoTeste(const ::testing::TestParamInfo<Motor>& info) {
    return nomeDoMotor(info.param);
}

// A fresh installation in a temporary folder: the program's folder with QVX.ini, and a database
// with companies 0001 (two parameter sets, two schedules) and 0002 (neither): a SQLite file beside
// QVX.ini, or a new database of the test server that QVX.ini names.
class Instalacao {
  public:
    explicit Instalacao(bool indices = true)
        : Instalacao(Motor::SQLite, demo::Esquema{indices, false, {}}) {}

    // Throws std::runtime_error for a server when test.sh started none (see servidorDeTeste).
    // `servidor`: the server's administration URI (MariaDB: its connection string), when not
    // test.sh's.
    explicit Instalacao(Motor motor, const demo::Esquema& esquema = {},
                        std::optional<QString> servidor = std::nullopt) {
        pasta = m_dir.path();
        if (motor == Motor::PostgreSQL) {
            if (!servidor) servidor = servidorDeTeste();
            if (!servidor) throw std::runtime_error("QVX_TESTE_PG not set");
            m_servidor = std::make_unique<BancoServidor>(*servidor);
            banco = m_servidor->uri;
        } else if (motor == Motor::MariaDB) {
            const std::optional<QString> mariadb = servidor ? servidor : mariadbDeTeste();
            if (!mariadb) throw std::runtime_error("QVX_TESTE_MARIADB not set");
            m_mariadb = std::make_unique<BancoMariaDB>(*mariadb);
            banco = m_mariadb->conexao;
        } else {
            banco = pasta + QStringLiteral("/QVX.mdb");
        }
        construtor = std::make_unique<demo::Construtor>(banco, esquema);
        construtor->empresa("0001", "Empresa Um");
        construtor->empresa("0002", "Empresa Dois");
        construtor->parametro("0001", "0001", "Geral");
        construtor->parametro("0001", "0002", "Noturno");
        construtor->escala("0001", "0001", "Comercial");
        construtor->escala("0001", "0002", "Turno");
        demo::escreveConfiguracao(pasta, motor == Motor::SQLite ? pasta : banco);
    }

    QString arquivo(const QByteArray& conteudo, const QString& nome = QStringLiteral("imp.txt")) {
        const QString caminho = pasta + u'/' + nome;
        gravaArquivo(caminho, conteudo);
        return caminho;
    }

    QString consulta(const QString& sql) const { return demo::consultaTexto(banco, sql); }
    int funcionarios() const { return consulta("SELECT count(*) FROM Cad_Funcionarios").toInt(); }

    PedidoImportacao pedido(const QString& caminho) const {
        return {caminho, DadosPadrao{"0001  -  Empresa Um", "0001 - Geral", "0002 - Turno", false,
                                     false, true}};
    }

    ResultadoImportacao importa(const QString& caminho, OperadorGravador& op,
                                OpcoesImportacao opcoes = {}) {
        return ImportaArquivo(pedido(caminho), pasta, QDate(2026, 12, 13), op, opcoes);
    }

    // The same database through the ODBC engine: SQLite's and PostgreSQL's by their own ODBC
    // drivers (nothing when the driver is not installed), MariaDB's as it is.
    std::optional<QString> porOdbc() const {
        if (ehConexaoOdbc(banco)) return banco;
#ifdef _WIN32
        // The drivers below are this machine's Linux ones, which a program under wine does not
        // load by path.
        return std::nullopt;
#endif
        const QString pasta = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/");
        if (!ehEnderecoPostgres(banco)) {
            const QString driver = pasta + QStringLiteral("libsqlite3odbc.so");
            if (!QFileInfo::exists(driver)) return std::nullopt;
            return QStringLiteral("DRIVER=%1;Database=%2").arg(driver, banco);
        }
        const QString driver = pasta + QStringLiteral("psqlodbcw.so");
        if (!QFileInfo::exists(driver)) return std::nullopt;
        const QUrl url(banco);
        const QUrlQuery q(url);
        return QStringLiteral("DRIVER=%1;Servername=%2;Port=%3;Database=%4;UID=postgres")
            .arg(driver, q.queryItemValue("host"), q.queryItemValue("port"), url.path().mid(1));
    }

    // A run through the ODBC engine (skipped by the caller when porOdbc() has nothing).
    ResultadoImportacao importaPorOdbc(const QString& caminho, OperadorGravador& op,
                                       OpcoesImportacao opcoes = {}) {
        opcoes.caminhoBanco = porOdbc().value_or(QString());
        return importa(caminho, op, opcoes);
    }

  private:
    // Dropped last: the database outlives every connection the fixture holds to it.
    std::unique_ptr<BancoServidor> m_servidor;
    std::unique_ptr<BancoMariaDB> m_mariadb;
    QTemporaryDir m_dir;

  public:
    QString pasta, banco;  // banco: the file's path or the server's URI
    std::unique_ptr<demo::Construtor> construtor;
};

// Replaces the employee table by one of another shape, as another program may have created it:
// `tipos` gives the declared type (and clauses) of some columns, every other column is TEXT;
// `depois` runs next (indexes, triggers).
inline void recriaFuncionarios(demo::Construtor& c,
                               const std::vector<std::pair<QString, QString>>& tipos,
                               const QString& depois = {}) {
    // MariaDB (through ODBC) in its own words: its TEXT takes no index without a length.
    QStringList colunas{
        c.db()     ? QStringLiteral("Id INTEGER PRIMARY KEY")
        : c.odbc() ? QStringLiteral("Id INTEGER AUTO_INCREMENT PRIMARY KEY")
                   : QStringLiteral("Id INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")};
    for (const QString& nome : kColunasFuncionario) {
        QString tipo = c.odbc() ? QStringLiteral("VARCHAR(255)") : QStringLiteral("TEXT");
        for (const auto& [coluna, declarado] : tipos)
            if (coluna == nome) tipo = declarado;
        colunas << nome + u' ' + tipo;
    }
    const QString sql =
        QStringLiteral("DROP TABLE Cad_Funcionarios;\nCREATE TABLE Cad_Funcionarios (%1);\n%2")
            .arg(colunas.join(QStringLiteral(", ")),
                 c.odbc() ? QString(depois).replace(QStringLiteral("; "), QStringLiteral(";\n"))
                          : depois);
    c.executa(sql);
}

inline QByteArray linhaValida(const QString& codigo, const QString& pis,
                              const QString& nome = "Fulano") {
    return linhaImportacao({{Matricula, codigo}, {Nome, nome}, {PIS, pis}});
}

// `linhas` valid lines with codes from `primeiro` and PIS numbers 100000 above them.
inline QByteArray arquivoGrande(int linhas, int primeiro = 1) {
    QByteArray dados;
    dados.reserve(qsizetype(linhas) * 364);
    for (int i = primeiro; i < primeiro + linhas; ++i)
        dados += linhaValida(QString::number(i), QString::number(100000 + i)) + "\r\n";
    return dados;
}

// How many lines each committed batch of a run held, in order: pass gancho() as aoConfirmarLote.
struct TamanhosDosLotes {
    std::vector<qint64> tamanhos;
    qint64 antes = 0;

    std::function<void(const Andamento&)> gancho() {
        return [this](const Andamento& a) {
            tamanhos.push_back(a.linhas - antes);
            antes = a.linhas;
        };
    }
};

}  // namespace qvx::teste
