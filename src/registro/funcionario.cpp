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
    QByteArrayView campo =
        linha.sliced(inicio, std::min<qsizetype>(c.largura, linha.size() - inicio));
    while (!campo.isEmpty() && campo.front() == ' ') campo = campo.sliced(1);
    while (!campo.isEmpty() && campo.back() == ' ') campo.chop(1);
    if (!campo.isEmpty()) r.campos[i] = decodificaWindows1252(campo);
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
    for (Campo i : {Matricula, Nome, PIS}) cortaCampo(linha, i, r);
    return r;
}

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
        case Motivo::BancoNaoGravou:
            return QStringLiteral("O banco de dados não gravou a linha");
    }
    return {};
}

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

LinhaFuncionario MontaFuncionario(const RegistroImportacao& r, const DadosPadrao& padrao,
                                  const QDate& hoje) {
    using C = Coluna;
    LinhaFuncionario l;
    // The keys are stored as the searches look for them, so a line is a duplicate of a stored row
    // exactly when the run would find it.
    l[C::Codigo] = ChaveCodigo(r).valor;
    l[C::Nome] = r[Nome];
    l[C::PIS_Func] = r[PIS];  // as read: the second of formasDoPIS
    l[C::Setor] = codigoOuPadrao(r[Setor], QStringLiteral("0000000001"));
    l[C::Cargo] = codigoOuPadrao(r[Cargo], QStringLiteral("0001"));
    l[C::Admissao] = dataAdmissao(r[Admissao], hoje);
    l[C::Telefone] = nuloOuTexto(r[Telefone]);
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
    l[C::Auto_Intervalo] = simNao(padrao.intervaloPre);
    l[C::Intervalo_Flex] = simNao(padrao.intervaloFlex);
    l[C::Folga_Feriados] = simNao(padrao.folgaFeriados);
    l[C::Saldo] = QStringLiteral("000:00");
    l[C::TotCreditos] = QStringLiteral("000:00");
    l[C::TotDebitos] = QStringLiteral("00:00");
    l[C::RecebeVisitas] = QStringLiteral("N");
    l[C::AtivaAntiPassBack] = QStringLiteral("0");
    l[C::FuncionarioAtivo] = QStringLiteral("S");
    l[C::BloqAfast] = QStringLiteral("0");
    l[C::NivelAcesso] = QStringLiteral("Usuario");
    l[C::StatusEnvioREP] = QStringLiteral("I");
    return l;
}

}  // namespace qvx
