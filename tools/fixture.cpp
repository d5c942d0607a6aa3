/*
 * Builds a SQLite database with four tables for companies, parameter sets, schedules and
 * employees, fills it with sample rows and writes the settings text that names its folder.
 * Construtor owns the one connection: its constructor replaces the file and creates the tables,
 * and the row methods then pass through insere, which binds values by position. Failing SQLite
 * calls in Construtor go through confere and become std::runtime_error. criaBancoDemo drives the
 * sequence and writes the settings after the rows are committed. consultaTexto stands apart,
 * opening its own read-only connection for a single value.
 */
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "banco/empresas.h"
#include "comum/text.h"

namespace qvx::demo {

namespace {

// Id is SQLite's rowid alias, so an insert that omits it gets the next number: the three demo
// employees become 1, 2 and 3. Nothing else is constrained, so duplicate codes, Nulls and
// references to absent companies are all accepted.
const char* const kEsquema = R"sql(
CREATE TABLE Cad_Empresas (
    CodEmpresa TEXT, DV TEXT, Cnpj TEXT, Endereco TEXT);
CREATE TABLE Cad_Parametros (
    CodEmpresa TEXT, Codigo TEXT, Descricao TEXT, ToleranciaMinutos INTEGER);
CREATE TABLE Cad_Escalas (
    CodEmpresa TEXT, Codigo TEXT, Descricao TEXT, TipoEscala TEXT);
CREATE TABLE Cad_Funcionarios (
    Id INTEGER PRIMARY KEY,
    Codigo TEXT, Nome TEXT, PIS_Func TEXT, Setor TEXT, Cargo TEXT, Admissao TEXT,
    Telefone TEXT, RG TEXT, CPF TEXT, Endereco TEXT, Cidade TEXT, Bairro TEXT, CEP TEXT,
    Salario TEXT, CTPS_Num TEXT, CTPS_Serie TEXT, CodEmpresa TEXT, Parametro TEXT, Escala TEXT,
    Auto_Intervalo TEXT, Intervalo_Flex TEXT, Folga_Feriados TEXT, Saldo TEXT, TotCreditos TEXT,
    TotDebitos TEXT, RecebeVisitas TEXT, AtivaAntiPassBack TEXT, FuncionarioAtivo TEXT,
    BloqAfast TEXT, NivelAcesso TEXT, StatusEnvioREP TEXT,
    Email TEXT, Foto BLOB, Demissao TEXT);
)sql";

// Neither index is UNIQUE, so employees may still share a code or PIS.
const char* const kIndices = R"sql(
CREATE INDEX IX_Funcionarios_Codigo ON Cad_Funcionarios (Codigo);
CREATE INDEX IX_Funcionarios_PIS ON Cad_Funcionarios (PIS_Func);
)sql";

// SQLITE_DONE counts as success because that is how a stepped INSERT ends; SQLITE_ROW would throw.
// The message is the connection's latest, so check a result before making another call on it.
void confere(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

}  // namespace

Construtor::Construtor(const QString& caminho, bool indices) {
    // The old file has to go first, since CREATE TABLE fails on tables that already exist.
    QFile::remove(caminho);
    confere(m_db, sqlite3_open_v2(caminho.toUtf8().constData(), &m_db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    executa(QString::fromUtf8(kEsquema));
    if (indices) executa(QString::fromUtf8(kIndices));
}

// Closing with a transaction still open rolls it back, so rows after an unmatched BEGIN are lost.
Construtor::~Construtor() { sqlite3_close(m_db); }

// Statements run in order up to the first failure; outside a transaction, those before it stay
// applied.
void Construtor::executa(const QString& sql) {
    confere(m_db, sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr));
}

// The values must follow the order of the question marks in the SQL. Only the first statement in
// the text is compiled.
void Construtor::insere(const char* sql, const QStringList& valores) {
    sqlite3_stmt* st = nullptr;
    confere(m_db, sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr));
    for (int i = 0; i < valores.size(); ++i) {
        // A null QString becomes SQL Null, while an empty one is stored as empty text. Parameters
        // count from 1, hence i + 1.
        if (valores[i].isNull()) {
            sqlite3_bind_null(st, i + 1);
        } else {
            const QByteArray utf8 = valores[i].toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is destroyed at the end
            // of this block, before the step reads them.
            sqlite3_bind_text(st, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
    }
    const int rc = sqlite3_step(st);
    // The statement is released before the check so that a throw cannot leak it; the step's error
    // message is still available on the connection afterwards.
    sqlite3_finalize(st);
    confere(m_db, rc);
}

void Construtor::empresa(const QString& codigo, const QString& nome) {
    empresaDV(codigo, embaralhaNomeEmpresa(nome, 40, QStringLiteral("1904287")));
}

// Each company gets the same placeholder Cnpj, and Endereco stays Null.
void Construtor::empresaDV(const QString& codigo, const QString& dv) {
    insere("INSERT INTO Cad_Empresas (CodEmpresa, DV, Cnpj) VALUES (?, ?, '00.000.000/0001-00')",
           {codigo, dv});
}

void Construtor::parametro(const QString& empresa, const QString& codigo,
                           const QString& descricao) {
    insere(
        "INSERT INTO Cad_Parametros (CodEmpresa, Codigo, Descricao, ToleranciaMinutos) "
        "VALUES (?, ?, ?, 10)",
        {empresa, codigo, descricao});
}

void Construtor::escala(const QString& empresa, const QString& codigo, const QString& descricao) {
    insere(
        "INSERT INTO Cad_Escalas (CodEmpresa, Codigo, Descricao, TipoEscala) VALUES (?, ?, ?, 'S')",
        {empresa, codigo, descricao});
}

// Parametro and Escala are fixed at '0001', to be looked up within the employee's own company. An
// employee of 0002 thus points to "Balcão" and "Madrugada 04:00 às 12:00". No foreign key checks
// that those rows exist.
void Construtor::funcionario(const QString& codigo, const QString& pis, const QString& nome,
                             const QString& empresa) {
    insere(
        "INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome, CodEmpresa, Parametro, Escala, "
        "FuncionarioAtivo) VALUES (?, ?, ?, ?, '0001', '0001', 'S')",
        {codigo, pis, nome, empresa});
}

void escreveConfiguracao(const QString& pastaExecutavel, const QString& pastaBanco) {
    QFile f(pastaExecutavel + QStringLiteral("/QVX.ini"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write QVX.ini");
    // The program reads the settings file as Windows-1252, as the installations' own editors save
    // it; a folder name that code page cannot hold is written in UTF-8, which it also tries.
    f.write(codificaWindows1252(pastaBanco).value_or(pastaBanco.toUtf8()) + "\r\n");
}

bool criaBancoDemo(const QString& pasta, bool sobrescreve, QString* motivo) {
    const QString caminho = QDir(pasta).absoluteFilePath(QStringLiteral("QVX.mdb"));
    // This test must come before the Construtor, which deletes whatever is at the path.
    if (QFileInfo::exists(caminho) && !sobrescreve) {
        if (motivo)
            *motivo = QStringLiteral("Já existe um banco de dados em %1 (use --sobrescrever).")
                          .arg(caminho);
        return false;
    }
    // SQLite creates the file but not its folder, so missing folders are made here.
    QDir().mkpath(pasta);
    Construtor c(caminho);
    // One transaction spares a disk commit for each insert. The tables already exist by now,
    // created outside it.
    c.executa(QStringLiteral("BEGIN"));
    c.empresa(QStringLiteral("0001"), QStringLiteral("Metalúrgica São João Ltda"));
    c.empresa(QStringLiteral("0002"), QStringLiteral("Padaria Pão Dourado ME"));
    c.empresa(QStringLiteral("0003"), QStringLiteral("Transportes Araçá S.A."));
    c.empresa(QStringLiteral("0004"), QStringLiteral("Clínica Bem-Estar"));
    // Code 0002 goes in before 0001, so insertion order differs from code order and a list that
    // forgets to sort shows it.
    c.parametro(QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("Administrativo"));
    c.parametro(QStringLiteral("0001"), QStringLiteral("0001"), QStringLiteral("Produção"));
    c.parametro(QStringLiteral("0001"), QStringLiteral("0003"), QStringLiteral("Ênfase noturna"));
    c.escala(QStringLiteral("0001"), QStringLiteral("0001"),
             QStringLiteral("Comercial 08:00 às 17:00"));
    c.escala(QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("Turno 12x36"));
    c.parametro(QStringLiteral("0002"), QStringLiteral("0001"), QStringLiteral("Balcão"));
    c.escala(QStringLiteral("0002"), QStringLiteral("0001"),
             QStringLiteral("Madrugada 04:00 às 12:00"));
    // Company 0003 has a parameter set but no schedule.
    c.parametro(QStringLiteral("0003"), QStringLiteral("0001"), QStringLiteral("Motoristas"));
    // Company 0004 has neither parameter sets nor schedules.
    c.funcionario(QStringLiteral("00000001"), QStringLiteral("12345678900"),
                  QStringLiteral("José Antônio Pereira"));
    c.funcionario(QStringLiteral("00000002"), QStringLiteral("10987654321"),
                  QStringLiteral("Ana Lúcia Conceição"));
    c.funcionario(QStringLiteral("00000003"), QStringLiteral("11122233344"),
                  QStringLiteral("Márcio Gonçalves"), QStringLiteral("0002"));
    c.executa(QStringLiteral("COMMIT"));
    // The settings name the folder, not QVX.mdb itself, as an absolute path that holds whatever
    // the working directory.
    escreveConfiguracao(pasta, QDir(pasta).absolutePath());
    return true;
}

// Errors come back as text starting with "<erro: " instead of being thrown. A query that finds no
// row takes that path too, so it differs from one that finds a Null.
QString consultaTexto(const QString& caminho, const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(caminho.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QString r;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // A Null column yields a null pointer, leaving r empty.
        if (p) r = QString::fromUtf8(p);
    } else {
        r = QStringLiteral("<erro: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // The error text was read above, before these calls release the connection. Finalizing a null
    // statement does nothing, which covers SQL that failed to compile.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return r;
}

}  // namespace qvx::demo
