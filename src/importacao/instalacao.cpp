/*
 * Turns a program folder, or an explicitly named database, into an open connection with its
 * company list. Locating comes first and yields either a path or a notice; opening and loading the
 * companies run only when there is a path. Conditions the operator can be told about travel back
 * as notice text in the result, while other errors leave as exceptions. The remaining functions
 * work on what that start-up returned: the open database and its list entries.
 */
#include "importacao/instalacao.h"

#include <QFileInfo>

#include "banco/empresas.h"
#include "banco/listas.h"
#include "banco/locator.h"

namespace qvx {

// The special members are defined here because the header only forward-declares Banco, and
// unique_ptr needs the complete class to delete one.
BancoAberto::BancoAberto() = default;
BancoAberto::BancoAberto(std::unique_ptr<Banco> banco) : m_banco(std::move(banco)) {}
BancoAberto::~BancoAberto() = default;
BancoAberto::BancoAberto(BancoAberto&&) noexcept = default;
BancoAberto& BancoAberto::operator=(BancoAberto&&) noexcept = default;

Banco& BancoAberto::banco() const {
    if (!m_banco) throw ErroBanco(QStringLiteral("Nenhum banco de dados aberto."));
    return *m_banco;
}

BancoLocalizado localizaInstalacao(const QString& pastaExecutavel,
                                   const std::optional<QString>& caminhoBanco) {
    if (caminhoBanco) {
        // A server's address is no file: the server answers for it when it is opened.
        if (ehServidor(*caminhoBanco)) return {caminhoBanco, {}};
        // The same test as for QVX.mdb: a folder or a missing file is no database.
        if (const auto existente = arquivoExistente(*caminhoBanco)) return {existente, {}};
        return {std::nullopt, avisoDeLocalizacao({Localizacao::Desfecho::SemBanco, {}}),
                QFileInfo(*caminhoBanco).absoluteFilePath()};
    }
    const Localizacao l = LocalizaBanco(pastaExecutavel);
    if (l.desfecho == Localizacao::Desfecho::SemConfiguracao)
        return {std::nullopt, avisoDeLocalizacao(l),
                QFileInfo(pastaExecutavel + u'/' + QLatin1String(kNomeConfiguracao))
                    .absoluteFilePath()};
    if (l.desfecho != Localizacao::Desfecho::Encontrado)
        return {
            std::nullopt, avisoDeLocalizacao(l),
            l.caminhoBanco.isEmpty() ? QString() : QFileInfo(l.caminhoBanco).absoluteFilePath()};
    return {l.caminhoBanco, {}};
}

bool conexaoComSenha(const QString& caminhoBanco) { return temSenha(caminhoBanco); }

InstalacaoAberta abreInstalacao(const QString& pastaExecutavel,
                                const std::optional<QString>& caminhoBanco, bool somenteLeitura) {
    InstalacaoAberta r;
    const BancoLocalizado local = localizaInstalacao(pastaExecutavel, caminhoBanco);
    if (!local.caminho) {
        r.aviso = local.aviso;
        r.procurado = local.procurado;
        return r;
    }
    r.caminhoBanco = *local.caminho;
    // The path is stored before this attempt, so a not-found result still carries it in
    // caminhoBanco, with procurado left empty.
    try {
        r.banco = BancoAberto(AbreBanco(*local.caminho, somenteLeitura));
    } catch (const ErroBanco& e) {
        // A file the connection names and its driver does not find: as a QVX.mdb not there.
        if (e.tipo() != TipoErro::Inexistente) throw;
        r.aviso = avisoDeLocalizacao({Localizacao::Desfecho::SemBanco, {}});
        return r;
    }
    auto empresas = CarregaEmpresas(r.banco.banco());
    if (!empresas) {
        r.aviso = QString::fromUtf8(kAvisoSemEmpresa);
        // Assigning an empty holder destroys the connection, so a caller given this notice gets no
        // open database.
        r.banco = BancoAberto();
        return r;
    }
    r.empresas = std::move(*empresas);
    return r;
}

ParametrosEscalas listasDaEmpresa(const BancoAberto& banco, const QString& entradaEmpresa) {
    return CarregaParametrosEscalas(banco.banco(), entradaEmpresa);
}

QString avisoEmpresaNaoCadastrada(const QString& codigo) {
    return QStringLiteral("Empresa %1 não cadastrada.").arg(codigo);
}

std::optional<QString> entradaComCodigo(const QStringList& entradas, const QString& codigo,
                                        const QString& separador) {
    // The separator is part of the comparison: with " - " as separator, code "12" matches "12 - X"
    // but not "123 - Y". The whole list is tried this way before the looser test below, so an
    // exact match further down wins over an earlier cut one.
    for (const QString& e : entradas)
        if (e.startsWith(codigo + separador)) return e;
    for (const QString& e : entradas)
        if (!entradaVazia(e) && codigoDoItem(e) == codigo) return e;
    return std::nullopt;
}

}  // namespace qvx
