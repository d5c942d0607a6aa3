/*
 * Turns a fixed-width line into a reason for refusal, the keys to search and the values of a new
 * row, by two paths that must agree. The first works on decoded fields: cortaChaves or cortaLinha
 * cuts, motivoDeRecusa judges, MontaFuncionario fills the row. The second, CorteUtf8, goes from
 * bytes to UTF-8 views and hands fields outside the plain case to the first path's functions. Both
 * cut with campoDe and share the default values, but a rule changed in one path has to be changed
 * in the other. The views point into the line, a Bytes store or the CorteUtf8 object, so these
 * must outlive them.
 */
#include "registro/funcionario.h"

#include <QStringView>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "comum/entradas.h"
#include "comum/text.h"
#include "registro/regional.h"

namespace qvx {

namespace {

Valor nuloOuTexto(const QString& s) { return s.isEmpty() ? Valor(Nulo{}) : Valor(s); }

// Setor and Cargo keep what the file says only when it names a real one.
QString codigoOuPadrao(const QString& s, const QString& padrao) {
    // ehNumerico comes first because valorDoTexto stops at the first foreign character and would
    // read 12 from "12A". A field of zeros gives 0 and takes the default.
    return (!s.isEmpty() && ehNumerico(s) && valorDoTexto(s) >= 1) ? s : padrao;
}

Valor numero(double v) {
    // Below 9.0e15, which is under 2^53, a double holds whole numbers exactly and the cast cannot
    // overflow. Fractions, larger values, infinities and NaN stay real.
    if (std::trunc(v) == v && std::fabs(v) < 9.0e15) return Valor(static_cast<std::int64_t>(v));
    return Valor(v);
}

// The last group is the field's last two characters, not its tenth and eleventh. "12312312312"
// gives "123.123.123-12", while the short "12345" gives "123.45.-45".
QString cpfFormatado(const QString& s) {
    return s.mid(0, 3) + u'.' + s.mid(3, 3) + u'.' + s.mid(6, 3) + u'-' + s.right(2);
}

// The results are string literals, so CorteUtf8 can keep the bare pointers.
const char* simNao(bool b) { return b ? "S" : "N"; }

constexpr char kSetorPadrao[] = "0000000001";
constexpr char kCargoPadrao[] = "0001";

// The columns every new row receives alike, from Saldo to the last.
constexpr std::size_t kPrimeiraFixa = std::size_t(Coluna::Saldo);
// Matched to the columns by position alone: "N" goes to RecebeVisitas, "Usuario" to NivelAcesso
// and "I" to StatusEnvioREP.
constexpr std::array<const char*, 9> kValoresFixos{"000:00", "000:00", "00:00",   "N", "0",
                                                   "S",      "0",      "Usuario", "I"};
// Saldo has index 22, and 22 + 9 = 31 columns. A column added without its value stops the build,
// but two values swapped do not.
static_assert(kPrimeiraFixa + kValoresFixos.size() == kNumeroColunas);

}  // namespace

namespace {

// A field's bytes with the spaces at both ends removed, the one cut of both paths.
QByteArrayView campoDe(QByteArrayView linha, Campo i) {
    const auto& c = kLayout[i];
    const qsizetype inicio = c.inicio - 1;
    // A short line is accepted: a field that starts past its end is empty, and one it ends inside
    // is cut short. With 20 bytes, Nome (offset 8) gets the 12 that remain.
    if (inicio >= linha.size()) return {};
    QByteArrayView campo =
        linha.sliced(inicio, std::min<qsizetype>(c.largura, linha.size() - inicio));
    while (!campo.isEmpty() && campo.front() == ' ') campo = campo.sliced(1);
    while (!campo.isEmpty() && campo.back() == ' ') campo.chop(1);
    // Still a view into the line; nothing was copied.
    return campo;
}

void cortaCampo(QByteArrayView linha, Campo i, RegistroImportacao& r) {
    // Trimming before decoding is the same as after: a space is the byte 0x20 either way.
    if (const QByteArrayView campo = campoDe(linha, i); !campo.isEmpty())
        r.campos[i] = decodificaWindows1252(campo);
}

}  // namespace

RegistroImportacao cortaLinha(QByteArrayView linha) {
    RegistroImportacao r;
    linha = linha.first(std::min<qsizetype>(linha.size(), kTamanhoLinha));
    for (std::size_t i = 0; i < kNumeroCampos; ++i) cortaCampo(linha, Campo(i), r);
    return r;
}

RegistroImportacao cortaChaves(QByteArrayView linha) {
    RegistroImportacao r;
    linha = linha.first(std::min<qsizetype>(linha.size(), kTamanhoLinha));
    // These are the fields motivoDeRecusa and the key functions read. A rule that came to test
    // another field would find it empty after this cut.
    for (Campo i : {Matricula, Nome, PIS}) cortaCampo(linha, i, r);
    return r;
}

// With no default case, a compiler that warns about unhandled enumerators can point out a Motivo
// added without its text.
QString textoDoMotivo(Motivo m) {
    switch (m) {
        case Motivo::Aceito:
            return QStringLiteral("Importado");
        case Motivo::MatriculaNaoNumerica:
            return QStringLiteral("Matrícula não numérica");
        case Motivo::NomeEmBranco:
            return QStringLiteral("Nome em branco");
        case Motivo::PISNaoNumerico:
            return QStringLiteral("PIS não numérico");
        case Motivo::MatriculaJaCadastrada:
            return QStringLiteral("Matrícula já cadastrada");
        case Motivo::PISJaCadastrado:
            return QStringLiteral("PIS já cadastrado");
        case Motivo::CaractereNulo:
            return QStringLiteral("Caractere nulo, que o banco de dados não aceita");
        case Motivo::BancoNaoGravou:
            return QStringLiteral("O banco de dados não gravou a linha");
        case Motivo::ForaDoWindows1252:
            return QStringLiteral("Caractere que não existe no Windows-1252");
        case Motivo::NemUtf8NemWindows1252:
            return QStringLiteral(
                "Linha que não é UTF-8 válido nem tem os 362 caracteres do registro em "
                "Windows-1252");
        case Motivo::CodificacaoIncerta:
            return QStringLiteral(
                "Linha que pode ser UTF-8 ou Windows-1252, com os campos em lugares diferentes "
                "em cada uma");
    }
    return {};
}

// The order decides which reason is told when several apply: a line with no name and letters in
// the PIS is NomeEmBranco. CorteUtf8::chaves repeats this order.
Motivo motivoDeRecusa(const RegistroImportacao& r) {
    if (!ehNumerico(r[Matricula])) return Motivo::MatriculaNaoNumerica;
    if (r[Nome].isEmpty()) return Motivo::NomeEmBranco;
    if (!ehNumerico(r[PIS])) return Motivo::PISNaoNumerico;
    return Motivo::Aceito;
}

const std::array<QString, 2> kColunasChave{QStringLiteral("Codigo"), QStringLiteral("PIS_Func")};

Criterio ChaveCodigo(const RegistroImportacao& r) {
    return {kColunasChave[0], escritoComDigitos(r[Matricula], 8)};
}

QString pisComOnzeDigitos(const QString& pis) { return escritoComDigitos(pis, 11); }

// For "123" the forms are "00000000123" and "123"; a PIS of eleven digits gives the same text
// twice.
std::array<QString, 2> formasDoPIS(const QString& pisLido) {
    return {pisComOnzeDigitos(pisLido), pisLido};
}

Criterio ChavePIS(const RegistroImportacao& r) {
    return {kColunasChave[1], pisComOnzeDigitos(r[PIS])};
}

const std::array<QString, kNumeroColunas> kColunasFuncionario{
#define QVX_NOMEIA(nome) QStringLiteral(#nome),
    QVX_COLUNAS_FUNCIONARIO(QVX_NOMEIA)
#undef QVX_NOMEIA
};

// Needs the full cut of cortaLinha, since after cortaChaves the optional fields would become nulls
// and defaults. It judges nothing itself: an empty Nome would be stored as an empty text, not as
// null.
LinhaFuncionario MontaFuncionario(const RegistroImportacao& r, const DadosPadrao& padrao,
                                  const QDate& hoje) {
    using C = Coluna;
    LinhaFuncionario l;
    // The keys are stored as the searches look for them, so a line is a duplicate of a stored row
    // exactly when the run would find it.
    l[C::Codigo] = ChaveCodigo(r).valor;
    l[C::Nome] = r[Nome];
    l[C::PIS_Func] = r[PIS];  // as read: the second of formasDoPIS
    l[C::Setor] = codigoOuPadrao(r[Setor], QString::fromLatin1(kSetorPadrao));
    l[C::Cargo] = codigoOuPadrao(r[Cargo], QString::fromLatin1(kCargoPadrao));
    l[C::Admissao] = dataAdmissao(r[Admissao], hoje);
    l[C::Telefone] = nuloOuTexto(r[Telefone]);
    // RG is stored as a number, so leading zeros are lost: "0012345678" becomes 12345678. A filled
    // field with no leading number becomes 0, not null.
    l[C::RG] = r[RG].isEmpty() ? Valor(Nulo{}) : numero(valorDoTexto(r[RG]));
    l[C::CPF] = r[CPF].isEmpty() ? Valor(Nulo{}) : Valor(cpfFormatado(r[CPF]));
    l[C::Endereco] = nuloOuTexto(r[Endereco]);
    l[C::Cidade] = nuloOuTexto(r[Cidade]);
    l[C::Bairro] = nuloOuTexto(r[Bairro]);
    l[C::CEP] = nuloOuTexto(r[CEP]);
    l[C::Salario] = nuloOuTexto(r[Salario]);
    l[C::CTPS_Num] = nuloOuTexto(r[CTPSNumero]);
    l[C::CTPS_Serie] = nuloOuTexto(r[CTPSSerie]);
    l[C::CodEmpresa] = codigoDoItem(padrao.empresa);
    l[C::Parametro] = codigoDoItem(padrao.parametro);
    l[C::Escala] = codigoDoItem(padrao.escala);
    l[C::Auto_Intervalo] = QString::fromLatin1(simNao(padrao.intervaloPre));
    l[C::Intervalo_Flex] = QString::fromLatin1(simNao(padrao.intervaloFlex));
    l[C::Folga_Feriados] = QString::fromLatin1(simNao(padrao.folgaFeriados));
    for (std::size_t k = 0; k < kValoresFixos.size(); ++k)
        l.valores[kPrimeiraFixa + k] = QString::fromLatin1(kValoresFixos[k]);
    return l;
}

// Finds room from the current block onwards without marking it used, so a second call before usa
// returns the same place. Each block is its own allocation: when m_blocos grows, the bytes stay
// put and earlier views hold. After esvazia the blocks are filled again instead of being allocated
// anew.
char* Bytes::reserva(std::size_t tamanho) {
    static constexpr std::size_t kBloco = std::size_t{64} * 1024;
    // m_usados counts within block m_bloco alone, so it returns to 0 on moving on. With 65000 of
    // 65536 bytes used, a request for 600 skips the 536 left, which stay unused until esvazia.
    for (; m_bloco < m_blocos.size(); ++m_bloco, m_usados = 0)
        if (m_blocos[m_bloco].tamanho - m_usados >= tamanho) {
            char* p = m_blocos[m_bloco].dados.get() + m_usados;
            m_fimReservado = p + tamanho;
            return p;
        }
    // A request above 64 KiB gets a block of exactly its size.
    const std::size_t n = std::max(tamanho, kBloco);
    m_blocos.push_back({std::make_unique_for_overwrite<char[]>(n), n});
    m_bloco = m_blocos.size() - 1;
    m_usados = 0;
    m_fimReservado = m_blocos.back().dados.get() + tamanho;
    return m_blocos.back().dados.get();
}

std::string_view Bytes::usa(const char* inicio, const char* fim) {
    // Writing past the room asked for would overwrite what the next value keeps there.
    if (Q_UNLIKELY(fim > m_fimReservado)) qFatal("Bytes::usa: past the room reserved");
    // Advances by what was written, not by what was reserved, so the excess goes to the next
    // value. `inicio` must therefore be the pointer the last reserva returned.
    m_usados += std::size_t(fim - inicio);
    return {inicio, std::size_t(fim - inicio)};
}

std::string_view Bytes::copia(std::string_view texto) {
    char* p = reserva(texto.size());
    // An empty view may hold a null pointer, which memcpy does not allow even for zero bytes.
    if (!texto.empty()) std::memcpy(p, texto.data(), texto.size());
    return usa(p, p + texto.size());
}

namespace {

std::string_view vista(QByteArrayView b) { return {b.data(), std::size_t(b.size())}; }

bool soDigitos(QByteArrayView b) {
    // all_of is true for an empty range, so emptiness is refused separately.
    return !b.isEmpty() &&
           std::all_of(b.begin(), b.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ascii(QByteArrayView b) {
    // Where char is signed, a byte such as 0xE7 is negative and would pass the comparison without
    // the cast.
    return std::all_of(b.begin(), b.end(), [](char c) { return uchar(c) < 0x80; });
}

// A field kept as text: its bytes themselves when they are ASCII, else decoded into `bytes`.
std::string_view texto(QByteArrayView campo, Bytes& bytes) {
    if (ascii(campo)) return vista(campo);
    // One Windows-1252 byte takes at most three in UTF-8 (the euro sign, 0x80, becomes E2 82 AC).
    // Less room could make usa abort the program.
    char* inicio = bytes.reserva(std::size_t(campo.size()) * 3);
    return bytes.usa(inicio, windows1252ParaUtf8(campo, inicio));
}

// The std::string is gone when the statement ends, so its bytes have to be copied into the store.
std::string_view utf8(const QString& s, Bytes& bytes) { return bytes.copia(s.toStdString()); }

// escritoComDigitos for plain digits: the leading zeros dropped, then zeros on the left up to
// `digitos`. A field already that long is its own result.
std::string_view comDigitos(QByteArrayView campo, int digitos, Bytes& bytes) {
    if (!soDigitos(campo))
        return utf8(escritoComDigitos(decodificaWindows1252(campo), digitos), bytes);
    if (campo.size() == digitos) return vista(campo);
    QByteArrayView significativos = campo;
    // One digit is always left, so "000" written with 8 digits becomes "0" and then "00000000".
    while (significativos.size() > 1 && significativos.front() == '0')
        significativos = significativos.sliced(1);
    // Extra significant digits are kept, not cut.
    if (significativos.size() >= digitos) return vista(significativos);
    char* p = bytes.reserva(std::size_t(digitos));
    // "123" with 8 digits gets five zeros in front: "00000123".
    const std::size_t zeros = std::size_t(digitos - significativos.size());
    std::memset(p, '0', zeros);
    std::memcpy(p + zeros, significativos.data(), std::size_t(significativos.size()));
    return bytes.usa(p, p + digitos);
}

bool numerico(QByteArrayView campo) {
    return soDigitos(campo) || ehNumerico(decodificaWindows1252(campo));
}

}  // namespace

// What is the same in each row is converted once here. The cells that linha appends point at these
// members, so the object must outlive them.
CorteUtf8::CorteUtf8(const DadosPadrao& padrao, const QDate& hoje)
    : m_hoje(hoje),
      m_empresa(codigoDoItem(padrao.empresa).toStdString()),
      m_parametro(codigoDoItem(padrao.parametro).toStdString()),
      m_escala(codigoDoItem(padrao.escala).toStdString()),
      m_intervaloPre(simNao(padrao.intervaloPre)),
      m_intervaloFlex(simNao(padrao.intervaloFlex)),
      m_folgaFeriados(simNao(padrao.folgaFeriados)) {
    const std::array<char, 10> d = dataEmTexto(hoje);
    // The ten characters have no terminating zero, hence the explicit length.
    m_textoHoje.assign(d.data(), d.size());
}

ChavesUtf8 CorteUtf8::chaves(QByteArrayView linha) {
    linha = linha.first(std::min<qsizetype>(linha.size(), kTamanhoLinha));
    ChavesUtf8 c;
    const QByteArrayView matricula = campoDe(linha, Matricula), pis = campoDe(linha, PIS);
    if (!numerico(matricula))
        c.motivo = Motivo::MatriculaNaoNumerica;
    else if (campoDe(linha, Nome).isEmpty())
        c.motivo = Motivo::NomeEmBranco;
    else if (!numerico(pis))
        c.motivo = Motivo::PISNaoNumerico;
    // A refused line leaves the three keys empty and writes nothing to the store.
    if (c.motivo != Motivo::Aceito) return c;
    // Keys and rows have separate stores, so either can be emptied while views into the other are
    // in use.
    c.codigo = comDigitos(matricula, 8, m_bytesChaves);
    c.pisOnze = comDigitos(pis, 11, m_bytesChaves);
    c.pisLido = texto(pis, m_bytesChaves);
    return c;
}

// Cells are matched to columns by position alone, so the order of the pushes must follow Coluna:
// 16 from the line, 6 defaults of the run and 9 fixed values make 31. Nothing is judged here, so
// the line should first have been accepted by chaves.
void CorteUtf8::linha(QByteArrayView linha, std::vector<Celula>& celulas) {
    linha = linha.first(std::min<qsizetype>(linha.size(), kTamanhoLinha));
    Bytes& bytes = m_bytesLinhas;
    auto textoOuNulo = [&](Campo i) {
        const QByteArrayView campo = campoDe(linha, i);
        celulas.push_back(campo.isEmpty() ? Celula{} : Celula::deTexto(texto(campo, bytes)));
    };
    // Built again in the rows' store, so that the cell survives esqueceChaves.
    celulas.push_back(Celula::deTexto(comDigitos(campoDe(linha, Matricula), 8, bytes)));
    celulas.push_back(Celula::deTexto(texto(campoDe(linha, Nome), bytes)));
    celulas.push_back(Celula::deTexto(texto(campoDe(linha, PIS), bytes)));
    celulas.push_back(celulaDoCodigo(campoDe(linha, Setor), kSetorPadrao, bytes));
    celulas.push_back(celulaDoCodigo(campoDe(linha, Cargo), kCargoPadrao, bytes));
    celulas.push_back(celulaDaAdmissao(campoDe(linha, Admissao), bytes));
    textoOuNulo(Telefone);
    celulas.push_back(celulaDoRG(campoDe(linha, RG)));
    celulas.push_back(celulaDoCPF(campoDe(linha, CPF), bytes));
    for (Campo i : {Endereco, Cidade, Bairro, CEP, Salario, CTPSNumero, CTPSSerie}) textoOuNulo(i);
    celulas.push_back(Celula::deTexto(m_empresa));
    celulas.push_back(Celula::deTexto(m_parametro));
    celulas.push_back(Celula::deTexto(m_escala));
    celulas.push_back(Celula::deTexto(m_intervaloPre));
    celulas.push_back(Celula::deTexto(m_intervaloFlex));
    celulas.push_back(Celula::deTexto(m_folgaFeriados));
    for (const char* fixo : kValoresFixos) celulas.push_back(Celula::deTexto(fixo));
}

// Setor and Cargo: the field when it names a real one (some digit other than zero), else the
// default.
Celula CorteUtf8::celulaDoCodigo(QByteArrayView campo, const char* padrao, Bytes& bytes) {
    if (campo.isEmpty()) return Celula::deTexto(padrao);
    if (soDigitos(campo)) {
        // For plain digits, one that is not zero means the same as valorDoTexto giving at least 1.
        // "0000000012" is kept with its zeros.
        const bool real = std::any_of(campo.begin(), campo.end(), [](char c) { return c != '0'; });
        return Celula::deTexto(real ? vista(campo) : std::string_view(padrao));
    }
    return Celula::deTexto(
        utf8(codigoOuPadrao(decodificaWindows1252(campo), QString::fromLatin1(padrao)), bytes));
}

// The admission date as dataAdmissao writes it; eight digits are read here without the text.
Celula CorteUtf8::celulaDaAdmissao(QByteArrayView campo, Bytes& bytes) const {
    if (campo.isEmpty()) return Celula::deTexto(m_textoHoje);
    // With eight characters, dataAdmissao's cuts (first two, third and fourth, last four) fall
    // exactly at offsets 0, 2 and 4.
    if (campo.size() != 8 || !soDigitos(campo))
        return Celula::deTexto(utf8(dataAdmissao(decodificaWindows1252(campo), m_hoje), bytes));
    auto parte = [&](qsizetype de, qsizetype n) {
        int v = 0;
        for (char c : campo.sliced(de, n)) v = v * 10 + (c - '0');
        return v;
    };
    // "12312013" has no month 31, so it is read month first and gives 31/12/2013; "99999999" is no
    // date either way and gives today.
    const QDate data = dataDasPartes(parte(0, 2), parte(2, 2), parte(4, 4)).value_or(m_hoje);
    const std::array<char, 10> d = dataEmTexto(data);
    // `d` is local, so the text must move to the store.
    return Celula::deTexto(bytes.copia({d.data(), d.size()}));
}

// The RG as the number valorDoTexto reads; up to 15 digits are read here without the text.
Celula CorteUtf8::celulaDoRG(QByteArrayView campo) {
    if (campo.isEmpty()) return {};
    // Fifteen digits stay below the 9.0e15 of numero, so both ways give the same integer and the
    // sum cannot overflow.
    if (soDigitos(campo) && campo.size() <= 15) {
        std::int64_t n = 0;
        for (char c : campo) n = n * 10 + (c - '0');
        return Celula::deInteiro(n);
    }
    const Valor v = numero(valorDoTexto(decodificaWindows1252(campo)));
    if (const auto* i = std::get_if<std::int64_t>(&v)) return Celula::deInteiro(*i);
    // numero returns either an integer or a double, so this get cannot throw.
    return Celula::deReal(std::get<double>(v));
}

Celula CorteUtf8::celulaDoCPF(QByteArrayView campo, Bytes& bytes) {
    if (campo.isEmpty()) return {};
    // The bytes below are copied unchanged, which is valid UTF-8 only for ASCII.
    if (!ascii(campo))
        return Celula::deTexto(utf8(cpfFormatado(decodificaWindows1252(campo)), bytes));
    // cpfFormatado on bytes: the same cuts, each as short as the field makes it.
    auto parte = [&](qsizetype de, qsizetype n) {
        // sliced requires a range inside the field, where QString::mid shortens it by itself.
        return de >= campo.size() ? QByteArrayView()
                                  : campo.sliced(de, std::min(n, campo.size() - de));
    };
    // The field at most once over, its last two bytes again, and three marks.
    char* p = bytes.reserva(std::size_t(campo.size()) + 5);
    char* fim = p;
    auto poe = [&](QByteArrayView b) {
        if (b.isEmpty()) return;
        std::memcpy(fim, b.data(), std::size_t(b.size()));
        fim += b.size();
    };
    poe(parte(0, 3));
    *fim++ = '.';
    poe(parte(3, 3));
    *fim++ = '.';
    poe(parte(6, 3));
    *fim++ = '-';
    // last may not ask for more than there is: "7" gives "7..-7".
    poe(campo.last(std::min<qsizetype>(2, campo.size())));
    return Celula::deTexto(bytes.usa(p, fim));
}

}  // namespace qvx
