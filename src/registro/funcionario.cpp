#include "registro/funcionario.h"

#include <cmath>

#include "comum/entradas.h"
#include "comum/text.h"
#include "registro/regional.h"

namespace qvx {

namespace {

Valor nuloOuTexto(const QString& s) { return s.isEmpty() ? Valor(Nulo{}) : Valor(s); }

// Setor and Cargo keep what the file says only when it names a real one.
QString codigoOuPadrao(const QString& s, const QString& padrao) {
    return (!s.isEmpty() && ehNumerico(s) && valorDoTexto(s) >= 1) ? s : padrao;
}

Valor numero(double v) {
    if (std::trunc(v) == v && std::fabs(v) < 9.0e15) return Valor(static_cast<std::int64_t>(v));
    return Valor(v);
}

QString cpfFormatado(const QString& s) {
    return s.mid(0, 3) + u'.' + s.mid(3, 3) + u'.' + s.mid(6, 3) + u'-' + s.right(2);
}

QString simNao(bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); }

}  // namespace

namespace {

void cortaCampo(QByteArrayView linha, Campo i, RegistroImportacao& r) {
    const auto& c = kLayout[i];
    const qsizetype inicio = c.inicio - 1;
    if (inicio >= linha.size()) return;
    // Trimming before decoding is the same as after: a space is the byte 0x20 either way.
    QByteArrayView campo = linha.sliced(inicio, std::min<qsizetype>(c.largura, linha.size() - inicio));
    while (!campo.isEmpty() && campo.front() == ' ') campo = campo.sliced(1);
    while (!campo.isEmpty() && campo.back() == ' ') campo.chop(1);
    if (!campo.isEmpty()) r.campos[i] = decodificaWindows1252(campo);
}

}  // namespace

RegistroImportacao CortaLinha(QByteArrayView linha) {
    RegistroImportacao r;
    linha = linha.first(std::min<qsizetype>(linha.size(), kTamanhoLinha));
    for (std::size_t i = 0; i < kNumeroCampos; ++i) cortaCampo(linha, Campo(i), r);
    return r;
}

RegistroImportacao CortaChaves(QByteArrayView linha) {
    RegistroImportacao r;
    linha = linha.first(std::min<qsizetype>(linha.size(), kTamanhoLinha));
    for (Campo i : {Matricula, Nome, PIS}) cortaCampo(linha, i, r);
    return r;
}

QString TextoDoMotivo(Motivo m) {
    switch (m) {
        case Motivo::Aceito: return QStringLiteral("Importado");
        case Motivo::MatriculaNaoNumerica: return QStringLiteral("Matrícula não numérica");
        case Motivo::NomeEmBranco: return QStringLiteral("Nome em branco");
        case Motivo::PISNaoNumerico: return QStringLiteral("PIS não numérico");
        case Motivo::MatriculaJaCadastrada: return QStringLiteral("Matrícula já cadastrada");
        case Motivo::PISJaCadastrado: return QStringLiteral("PIS já cadastrado");
        case Motivo::BancoNaoGravou: return QStringLiteral("O banco de dados não gravou a linha");
    }
    return {};
}

Motivo MotivoDeRecusa(const RegistroImportacao& r) {
    if (!ehNumerico(r[Matricula])) return Motivo::MatriculaNaoNumerica;
    if (r[Nome].isEmpty()) return Motivo::NomeEmBranco;
    if (!ehNumerico(r[PIS])) return Motivo::PISNaoNumerico;
    return Motivo::Aceito;
}

const std::array<QString, 2> kColunasChave{QStringLiteral("Codigo"), QStringLiteral("PIS_Func")};

Criterio ChaveCodigo(const RegistroImportacao& r) {
    return {kColunasChave[0], escritoComDigitos(r[Matricula], 8)};
}

QString PISComOnzeDigitos(const QString& pis) { return escritoComDigitos(pis, 11); }

Criterio ChavePIS(const RegistroImportacao& r) { return {kColunasChave[1], PISComOnzeDigitos(r[PIS])}; }

const std::array<QString, kNumeroColunas> kColunasFuncionario{
    QStringLiteral("Codigo"),        QStringLiteral("Nome"),
    QStringLiteral("PIS_Func"),      QStringLiteral("Setor"),
    QStringLiteral("Cargo"),         QStringLiteral("Admissao"),
    QStringLiteral("Telefone"),      QStringLiteral("RG"),
    QStringLiteral("CPF"),           QStringLiteral("Endereco"),
    QStringLiteral("Cidade"),        QStringLiteral("Bairro"),
    QStringLiteral("CEP"),           QStringLiteral("Salario"),
    QStringLiteral("CTPS_Num"),      QStringLiteral("CTPS_Serie"),
    QStringLiteral("CodEmpresa"),    QStringLiteral("Parametro"),
    QStringLiteral("Escala"),        QStringLiteral("Auto_Intervalo"),
    QStringLiteral("Intervalo_Flex"), QStringLiteral("Folga_Feriados"),
    QStringLiteral("Saldo"),         QStringLiteral("TotCreditos"),
    QStringLiteral("TotDebitos"),    QStringLiteral("RecebeVisitas"),
    QStringLiteral("AtivaAntiPassBack"), QStringLiteral("FuncionarioAtivo"),
    QStringLiteral("BloqAfast"),     QStringLiteral("NivelAcesso"),
    QStringLiteral("StatusEnvioREP"),
};

LinhaFuncionario MontaFuncionario(const RegistroImportacao& r, const DadosPadrao& padrao,
                                  const QDate& hoje) {
    return {
        Valor(escritoComDigitos(r[Matricula], 8)),
        Valor(r[Nome]),
        Valor(r[PIS]),
        Valor(codigoOuPadrao(r[Setor], QStringLiteral("0000000001"))),
        Valor(codigoOuPadrao(r[Cargo], QStringLiteral("0001"))),
        Valor(dataAdmissao(r[Admissao], hoje)),
        nuloOuTexto(r[Telefone]),
        r[RG].isEmpty() ? Valor(Nulo{}) : numero(valorDoTexto(r[RG])),
        r[CPF].isEmpty() ? Valor(Nulo{}) : Valor(cpfFormatado(r[CPF])),
        nuloOuTexto(r[Endereco]),
        nuloOuTexto(r[Cidade]),
        nuloOuTexto(r[Bairro]),
        nuloOuTexto(r[CEP]),
        nuloOuTexto(r[Salario]),
        nuloOuTexto(r[CTPSNumero]),
        nuloOuTexto(r[CTPSSerie]),
        Valor(codigoDoItem(padrao.empresa)),
        Valor(codigoDoItem(padrao.parametro)),
        Valor(codigoDoItem(padrao.escala)),
        Valor(simNao(padrao.intervaloPre)),
        Valor(simNao(padrao.intervaloFlex)),
        Valor(simNao(padrao.folgaFeriados)),
        Valor(QStringLiteral("000:00")),
        Valor(QStringLiteral("000:00")),
        Valor(QStringLiteral("00:00")),
        Valor(QStringLiteral("N")),
        Valor(QStringLiteral("0")),
        Valor(QStringLiteral("S")),
        Valor(QStringLiteral("0")),
        Valor(QStringLiteral("Usuario")),
        Valor(QStringLiteral("I")),
    };
}

}  // namespace qvx
