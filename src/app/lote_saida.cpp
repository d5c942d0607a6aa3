#include "lote_saida.h"

#include <QLocale>

#include "comum/plataforma.h"

namespace qvx::lote {

namespace {
bool g_falhaSaida = false;

// How each reason is said for one line and for several, %1 the count. A line already registered is
// an employee the database has, not a fault of the file: it is told apart from the invalid lines.
struct Dizer {
    Motivo motivo;
    const char* uma;
    const char* varias;
};
constexpr Dizer kDizeres[] = {
    {Motivo::MatriculaJaCadastrada, "%1 já cadastrado (matrícula)",
     "%1 já cadastrados (matrícula)"},
    {Motivo::PISJaCadastrado, "%1 já cadastrado (PIS)", "%1 já cadastrados (PIS)"},
    {Motivo::MatriculaNaoNumerica, "%1 linha inválida: matrícula não numérica",
     "%1 linhas inválidas: matrícula não numérica"},
    {Motivo::NomeEmBranco, "%1 linha inválida: nome em branco",
     "%1 linhas inválidas: nome em branco"},
    {Motivo::PISNaoNumerico, "%1 linha inválida: PIS não numérico",
     "%1 linhas inválidas: PIS não numérico"},
    {Motivo::CaractereNulo, "%1 linha inválida: caractere nulo, que o banco de dados não aceita",
     "%1 linhas inválidas: caractere nulo, que o banco de dados não aceita"},
    {Motivo::ForaDoWindows1252, "%1 linha inválida: caractere que não existe no Windows-1252",
     "%1 linhas inválidas: caractere que não existe no Windows-1252"},
    {Motivo::NemUtf8NemWindows1252,
     "%1 linha inválida: nem UTF-8 válido nem os 362 caracteres do registro em Windows-1252",
     "%1 linhas inválidas: nem UTF-8 válido nem os 362 caracteres do registro em Windows-1252"},
    {Motivo::CodificacaoIncerta,
     "%1 linha inválida: pode ser UTF-8 ou Windows-1252, com os campos em lugares diferentes",
     "%1 linhas inválidas: podem ser UTF-8 ou Windows-1252, com os campos em lugares diferentes"},
    {Motivo::BancoNaoGravou, "%1 não gravado: o banco de dados o descartou sem dar erro",
     "%1 não gravados: o banco de dados os descartou sem dar erro"},
};

}  // namespace

bool saidaFalhou() { return g_falhaSaida; }

void escreve(std::FILE* f, const QString& texto) {
    QString t = texto;
    t.replace(u'\r', u'\n');
    const bool ok = plataforma::escreveTexto(f, t + u'\n');
    if (!ok && f == stdout) g_falhaSaida = true;
}

QString comMilhares(qint64 n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n); }

QStringList contagensPorMotivo(const std::map<Motivo, qint64>& recusadas) {
    QStringList linhas;
    std::map<Motivo, qint64> restantes = recusadas;
    for (const Dizer& d : kDizeres) {
        const auto it = restantes.find(d.motivo);
        if (it == restantes.end()) continue;
        if (it->second > 0)
            linhas << QString::fromUtf8(it->second == 1 ? d.uma : d.varias).arg(it->second);
        restantes.erase(it);
    }
    // A reason this table does not know yet is still counted, in the report's words: the lines
    // always add up to "Erros".
    for (const auto& [motivo, n] : restantes)
        if (n > 0) linhas << QStringLiteral("%1: %2").arg(n).arg(textoDoMotivo(motivo));
    return linhas;
}

}  // namespace qvx::lote
