#include "ui/linhas_recusadas.h"

#include <QDir>
#include <QIODevice>
#include <QTemporaryFile>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <new>

#include "comum/csv.h"
#include "comum/text.h"

namespace qvx {

namespace {

// A record: the line's number (8 bytes), its reason (1), the lengths of the three fields (1 each),
// then the fields, each in the room of its width in the layout.
constexpr int kLargurasCampos[] = {8, 60, 11};  // Matrícula, Nome, PIS
constexpr int kCabecaRegistro = 8 + 1 + 3;
constexpr int kTamanhoRegistro = kCabecaRegistro + 8 + 60 + 11;
constexpr int kTamanhoIndice = 4;  // a record's number
// What one read of the file brings: a screenful of a list and more.
constexpr int kRegistrosPorBloco = 96;
constexpr int kBlocosGuardados = 4;

static_assert(kLargurasCampos[0] == kLayout[Matricula].largura &&
              kLargurasCampos[1] == kLayout[Nome].largura &&
              kLargurasCampos[2] == kLayout[PIS].largura);

// A field into its room: each character its Windows-1252 byte (the run gives every refused line's
// fields in Windows-1252, one byte a character, so nothing is lost); a character without one, which
// no run gives, becomes '?'.
int poeCampo(const QString& texto, int largura, char* destino) {
    const int n = std::min<int>(int(texto.size()), largura);
    for (int i = 0; i < n; ++i) destino[i] = char(codigoWindows1252(texto[i]).value_or('?'));
    return n;
}

}  // namespace

bool ehJaCadastrada(Motivo m) {
    return m == Motivo::MatriculaJaCadastrada || m == Motivo::PISJaCadastrado;
}

bool ehInvalida(Motivo m) {
    switch (m) {
        case Motivo::MatriculaNaoNumerica:
        case Motivo::NomeEmBranco:
        case Motivo::PISNaoNumerico:
        case Motivo::CaractereNulo:
        case Motivo::ForaDoWindows1252:
        case Motivo::NemUtf8NemWindows1252:
        case Motivo::CodificacaoIncerta:
            return true;
        case Motivo::Aceito:
        case Motivo::MatriculaJaCadastrada:
        case Motivo::PISJaCadastrado:
        case Motivo::BancoNaoGravou:
            return false;
    }
    return false;
}

// One temporary file of fixed-size records, written at its end and read by record, with the last
// few blocks read kept.
struct LinhasRecusadas::Arquivo {
    Arquivo(const QString& pasta, int tamanhoRegistro)
        : tamanho(tamanhoRegistro), arquivo(pasta + QStringLiteral("/qvx-XXXXXX")) {}

    // Never asks the file's name: on Linux the file is then made without one (O_TMPFILE).
    bool abre() { return arquivo.open(); }

    bool grava(const char* dados) {
        if (lendo && !arquivo.seek(fim)) return false;
        lendo = false;
        if (arquivo.write(dados, tamanho) != tamanho) return false;
        fim += tamanho;
        return true;
    }

    // Record `i`'s bytes, valid until the next call; nothing when the file cannot be read.
    const char* le(qint64 i) {
        const qint64 primeiro = i - i % kRegistrosPorBloco;
        const qint64 posicao = (i - primeiro) * tamanho;
        for (const Bloco& b : blocos)
            if (b.primeiro == primeiro && b.dados.size() >= posicao + tamanho)
                return b.dados.constData() + posicao;
        Bloco& b = blocos[std::size_t(proximo)];
        proximo = (proximo + 1) % kBlocosGuardados;
        b.primeiro = -1;
        lendo = true;
        if (!arquivo.seek(primeiro * tamanho)) return nullptr;
        b.dados = arquivo.read(qint64(kRegistrosPorBloco) * tamanho);
        if (b.dados.size() < posicao + tamanho) return nullptr;
        b.primeiro = primeiro;
        return b.dados.constData() + posicao;
    }

    struct Bloco {
        qint64 primeiro = -1;
        QByteArray dados;
    };
    const int tamanho;
    QTemporaryFile arquivo;
    qint64 fim = 0;
    bool lendo = false;  // the file's position is where the last read left it
    std::array<Bloco, kBlocosGuardados> blocos;
    int proximo = 0;
};

LinhasRecusadas::LinhasRecusadas(const QString& pasta)
    : m_pasta(pasta.isEmpty() ? QDir::tempPath() : pasta) {}

LinhasRecusadas::~LinhasRecusadas() = default;

int LinhasRecusadas::indiceDoFiltro(Filtro f) {
    switch (f.tipo) {
        case Filtro::Tipo::Todas:
            return 0;
        case Filtro::Tipo::JaCadastradas:
            return 1;
        case Filtro::Tipo::Invalidas:
            return 2;
        case Filtro::Tipo::DoMotivo:
            break;
    }
    const int m = int(f.motivo);
    return m >= 0 && m < kMotivos ? 3 + m : -1;
}

bool LinhasRecusadas::anota(std::unique_ptr<Arquivo>& a, int tamanhoRegistro, const char* dados) {
    if (!a) {
        a = std::make_unique<Arquivo>(m_pasta, tamanhoRegistro);
        if (!a->abre()) {
            m_erro = a->arquivo.errorString();
            return false;
        }
    }
    if (a->grava(dados)) return true;
    m_erro = a->arquivo.errorString();
    return false;
}

void LinhasRecusadas::acrescenta(qint64 numero, Motivo motivo, const RegistroImportacao& r) {
    if (m_naoGuardadas > 0 || m_quantas[0] == std::numeric_limits<int>::max()) {
        ++m_naoGuardadas;
        return;
    }
    try {
        char registro[kTamanhoRegistro] = {};
        qToLittleEndian<qint64>(numero, registro);
        registro[8] = char(motivo);
        char* campo = registro + kCabecaRegistro;
        const Campo campos[] = {Matricula, Nome, PIS};
        for (int k = 0; k < 3; ++k) {
            registro[9 + k] = char(poeCampo(r[campos[k]], kLargurasCampos[k], campo));
            campo += kLargurasCampos[k];
        }
        const quint32 indice = quint32(m_quantas[0]);
        char numeroDoRegistro[kTamanhoIndice];
        qToLittleEndian<quint32>(indice, numeroDoRegistro);
        bool guardou = anota(m_registros, kTamanhoRegistro, registro);
        const int filtros[] = {ehJaCadastrada(motivo) ? 1
                               : ehInvalida(motivo)   ? 2
                                                      : -1,
                               indiceDoFiltro({Filtro::Tipo::DoMotivo, motivo})};
        for (int f : filtros)
            if (guardou && f > 0)
                guardou = anota(m_indices[std::size_t(f)], kTamanhoIndice, numeroDoRegistro);
        if (!guardou) {
            // A record whose filters were not all written would show in some lists and not in
            // others: the lists end before it.
            ++m_naoGuardadas;
            return;
        }
        ++m_quantas[0];
        for (int f : filtros)
            if (f > 0) ++m_quantas[std::size_t(f)];
    } catch (const std::bad_alloc&) {
        m_erro = QStringLiteral("memória insuficiente");
        ++m_naoGuardadas;
    }
    if (m_quantas[0] == std::numeric_limits<int>::max() && m_erro.isEmpty())
        m_erro = QStringLiteral("a lista mostra no máximo %1 linhas")
                     .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(m_quantas[0]));
}

int LinhasRecusadas::quantas(Filtro f) const {
    const int i = indiceDoFiltro(f);
    return i < 0 ? 0 : m_quantas[std::size_t(i)];
}

LinhaRecusada LinhasRecusadas::linha(Filtro f, int i) const {
    LinhaRecusada l;
    const int filtro = indiceDoFiltro(f);
    if (filtro < 0 || i < 0 || i >= m_quantas[std::size_t(filtro)]) return l;
    qint64 numero = i;
    if (filtro > 0) {
        const char* indice = m_indices[std::size_t(filtro)]->le(i);
        if (!indice) return l;
        numero = qFromLittleEndian<quint32>(indice);
    }
    const char* registro = m_registros->le(numero);
    if (!registro) return l;
    l.numero = qFromLittleEndian<qint64>(registro);
    l.motivo = Motivo(static_cast<unsigned char>(registro[8]));
    const char* campo = registro + kCabecaRegistro;
    QString* destinos[] = {&l.matricula, &l.nome, &l.pis};
    for (int k = 0; k < 3; ++k) {
        const int n =
            std::min(int(static_cast<unsigned char>(registro[9 + k])), kLargurasCampos[k]);
        *destinos[k] = decodificaWindows1252(QByteArrayView(campo, n));
        campo += kLargurasCampos[k];
    }
    return l;
}

bool gravaCsv(const LinhasRecusadas& linhas, Filtro filtro, QIODevice& destino) {
    QByteArray bloco("\xEF\xBB\xBF");
    bloco += QStringLiteral("Linha;Motivo;Matrícula;Nome;PIS\r\n").toUtf8();
    const int n = linhas.quantas(filtro);
    for (int i = 0; i < n; ++i) {
        const LinhaRecusada l = linhas.linha(filtro, i);
        bloco += QByteArray::number(l.numero) + ';' + textoDoMotivo(l.motivo).toUtf8() + ';' +
                 campoCsv(l.matricula).toUtf8() + ';' + campoCsv(l.nome).toUtf8() + ';' +
                 campoCsv(l.pis).toUtf8() + "\r\n";
        if (bloco.size() >= (1 << 16) || i + 1 == n) {
            if (destino.write(bloco) != bloco.size()) return false;
            bloco.clear();
        }
    }
    return n > 0 || destino.write(bloco) == bloco.size();
}

}  // namespace qvx
