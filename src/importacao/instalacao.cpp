#include "importacao/instalacao.h"

#include "banco/empresas.h"
#include "banco/locator.h"

namespace qvx {

BancoLocalizado localizaInstalacao(const QString& pastaExecutavel,
                                   const std::optional<QString>& caminhoBanco) {
    if (caminhoBanco) {
        // A server's address is no file: the server answers for it when it is opened.
        if (ehEnderecoPostgres(*caminhoBanco)) return {caminhoBanco, {}};
        // The same test as for QVX.mdb: a folder or a missing file is no database.
        if (const auto existente = arquivoExistente(*caminhoBanco)) return {existente, {}};
        return {std::nullopt, avisoDeLocalizacao({Localizacao::Desfecho::SemBanco, {}})};
    }
    const Localizacao l = LocalizaBanco(pastaExecutavel);
    if (l.desfecho != Localizacao::Desfecho::Encontrado)
        return {std::nullopt, avisoDeLocalizacao(l)};
    return {l.caminhoBanco, {}};
}

InstalacaoAberta abreInstalacao(const QString& pastaExecutavel,
                                const std::optional<QString>& caminhoBanco) {
    InstalacaoAberta r;
    const BancoLocalizado local = localizaInstalacao(pastaExecutavel, caminhoBanco);
    if (!local.caminho) {
        r.aviso = local.aviso;
        return r;
    }
    r.caminhoBanco = *local.caminho;
    r.banco = AbreBanco(*local.caminho);
    auto empresas = CarregaEmpresas(*r.banco);
    if (!empresas) {
        r.aviso = QString::fromUtf8(kAvisoSemEmpresa);
        r.banco.reset();
        return r;
    }
    r.empresas = std::move(*empresas);
    return r;
}

}  // namespace qvx
