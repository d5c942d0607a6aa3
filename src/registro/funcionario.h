#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comum/celula.h"
#include "comum/valor.h"
#include "registro/layout.h"

namespace qvx {

// The sixteen trimmed text fields of one line of the import file.
struct RegistroImportacao {
    std::array<QString, kNumeroCampos> campos;

    const QString& operator[](Campo c) const { return campos[c]; }
    QString& operator[](Campo c) { return campos[c]; }
};

// Cuts one line (its bytes, without the line end) by byte position, then decodes each field from
// Windows-1252 and removes the spaces (U+0020 only) at both ends. Bytes after 362 are ignored.
RegistroImportacao cortaLinha(QByteArrayView linha);

// Only the fields that decide whether a line is acceptable and new (Matricula, Nome, PIS); the
// others are left empty. Cheaper than cortaLinha for a line that may never be stored.
RegistroImportacao cortaChaves(QByteArrayView linha);

// The defaults every row of one run receives: the three chosen list entries and the check boxes.
struct DadosPadrao {
    QString empresa;
    QString parametro;
    QString escala;
    bool intervaloPre = false;
    bool intervaloFlex = false;
    bool folgaFeriados = true;
};

// Why a line was not imported; the first three come from EhAceitavel, the rest from the run.
enum class Motivo {
    Aceito,
    MatriculaNaoNumerica,
    NomeEmBranco,
    PISNaoNumerico,
    MatriculaJaCadastrada,
    PISJaCadastrado,
    BancoNaoGravou,  // the database dropped the row without an error (a trigger that ignores it)
    CaractereNulo,   // a value of the row holds a NUL character, which the database cannot store
    // a UTF-8 or UTF-16 line holds a character that Windows-1252, the installation's text, has no
    // code for (or bytes that are no character)
    ForaDoWindows1252,
    // a line of a UTF-8 file that is not valid UTF-8, nor a record's 362 bytes in Windows-1252:
    // read either way, its fields would be shifted
    NemUtf8NemWindows1252,
    // a line that is valid UTF-8 and Windows-1252 alike, its fields in other places in each, with
    // nothing in the file to tell which it was written in
    CodificacaoIncerta,
};

QString textoDoMotivo(Motivo m);

// The first failing test of Matricula numeric, Nome filled, PIS numeric; Aceito when all pass.
Motivo motivoDeRecusa(const RegistroImportacao& r);
inline bool EhAceitavel(const RegistroImportacao& r) { return motivoDeRecusa(r) == Motivo::Aceito; }

// A search criterion: column = value, compared as exact texts. The engine always binds the value;
// texto() is the readable form, for display and tests only.
struct Criterio {
    QString coluna;
    QString valor;

    QString texto() const { return coluna + QStringLiteral(" = '") + valor + u'\''; }
    bool operator==(const Criterio&) const = default;
};

// The columns the two search criteria look in: the code's, then the PIS's.
extern const std::array<QString, 2> kColunasChave;

Criterio ChaveCodigo(const RegistroImportacao& r);
Criterio ChavePIS(const RegistroImportacao& r);
// The PIS as ChavePIS searches it: written with eleven digits.
QString pisComOnzeDigitos(const QString& pis);
// Both forms a line's PIS is searched in: ChavePIS's eleven digits, and the PIS as read, which is
// what a stored row keeps (two lines with the same short PIS would otherwise both be imported).
std::array<QString, 2> formasDoPIS(const QString& pisLido);

// The columns of Cad_Funcionarios that a new row receives, in the order they are filled. The one
// list gives both the names (kColunasFuncionario) and the indexes a row is filled and read by, so
// the two can never drift apart.
// clang-format off
#define QVX_COLUNAS_FUNCIONARIO(X)                                                                  \
    X(Codigo) X(Nome) X(PIS_Func) X(Setor) X(Cargo) X(Admissao) X(Telefone) X(RG) X(CPF) X(Endereco) \
    X(Cidade) X(Bairro) X(CEP) X(Salario) X(CTPS_Num) X(CTPS_Serie) X(CodEmpresa) X(Parametro)      \
    X(Escala) X(Auto_Intervalo) X(Intervalo_Flex) X(Folga_Feriados) X(Saldo) X(TotCreditos)         \
    X(TotDebitos) X(RecebeVisitas) X(AtivaAntiPassBack) X(FuncionarioAtivo) X(BloqAfast)           \
    X(NivelAcesso) X(StatusEnvioREP)
// clang-format on

enum class Coluna : std::size_t {
#define QVX_ENUMERA(nome) nome,
    QVX_COLUNAS_FUNCIONARIO(QVX_ENUMERA)
#undef QVX_ENUMERA
};

#define QVX_CONTA(nome) +1
inline constexpr std::size_t kNumeroColunas = 0 QVX_COLUNAS_FUNCIONARIO(QVX_CONTA);
#undef QVX_CONTA

// The names of the columns, in the order of Coluna.
extern const std::array<QString, kNumeroColunas> kColunasFuncionario;

// The values of a new row, read and filled by column.
struct LinhaFuncionario {
    std::array<Valor, kNumeroColunas> valores;

    Valor& operator[](Coluna c) { return valores[std::size_t(c)]; }
    const Valor& operator[](Coluna c) const { return valores[std::size_t(c)]; }
};

// The values of a new row.
LinhaFuncionario MontaFuncionario(const RegistroImportacao& r, const DadosPadrao& padrao,
                                  const QDate& hoje);

// Bytes that stay where they were written until the whole store is emptied: the cells and keys cut
// from a batch's lines point into it.
class Bytes final {
  public:
    // Room for `tamanho` bytes in a row; use() then keeps what was written there.
    char* reserva(std::size_t tamanho);
    std::string_view usa(const char* inicio, const char* fim);
    std::string_view copia(std::string_view texto);
    void esvazia() { m_bloco = m_usados = 0; }

  private:
    struct Bloco {
        std::unique_ptr<char[]> dados;
        std::size_t tamanho;
    };
    std::vector<Bloco> m_blocos;
    std::size_t m_bloco = 0, m_usados = 0;
    const char* m_fimReservado = nullptr;
};

// A line's part in deciding it, as the run searches it (UTF-8).
struct ChavesUtf8 {
    Motivo motivo = Motivo::Aceito;
    std::string_view codigo;   // ChaveCodigo's value
    std::string_view pisOnze;  // the first of formasDoPIS
    std::string_view pisLido;  // the second
};

// The keys and the row of a line cut straight from its bytes into UTF-8, with no text per field:
// the same values as motivoDeRecusa, ChaveCodigo, formasDoPIS and MontaFuncionario give, byte for
// byte. A field in the plain case (digits where a number is read, any bytes where text is kept) is
// cut and converted here; any other goes through those functions, which stay the reference.
class CorteUtf8 final {
  public:
    CorteUtf8(const DadosPadrao& padrao, const QDate& hoje);

    // Valid until esqueceChaves(), and while the line's bytes are.
    ChavesUtf8 chaves(QByteArrayView linha);
    void esqueceChaves() { m_bytesChaves.esvazia(); }

    // Appends the row's kNumeroColunas cells, in the order of Coluna; valid until esqueceLinhas(),
    // and while the line's bytes are.
    void linha(QByteArrayView linha, std::vector<Celula>& celulas);
    void esqueceLinhas() { m_bytesLinhas.esvazia(); }

  private:
    static Celula celulaDoCodigo(QByteArrayView campo, const char* padrao, Bytes& bytes);
    Celula celulaDaAdmissao(QByteArrayView campo, Bytes& bytes) const;
    static Celula celulaDoRG(QByteArrayView campo);
    static Celula celulaDoCPF(QByteArrayView campo, Bytes& bytes);

    QDate m_hoje;
    std::string m_empresa, m_parametro, m_escala, m_textoHoje;
    const char* m_intervaloPre;
    const char* m_intervaloFlex;
    const char* m_folgaFeriados;
    Bytes m_bytesChaves, m_bytesLinhas;
};

}  // namespace qvx
