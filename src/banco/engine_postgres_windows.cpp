// Windows has no native PostgreSQL engine: a server across an office network needs TLS, and the
// client library with it is not part of this build. Its ODBC driver reaches the same server with
// the same promises, so an address is refused with the way there.
#include "banco/engine.h"

namespace qvx {

std::unique_ptr<Banco> abrePostgres(const QString& uri) {
    (void)uri;
    throw ErroBanco(
        QStringLiteral(
            "Esta versão do programa para Windows não se conecta ao PostgreSQL por endereço "
            "(postgresql://). Instale o driver ODBC do PostgreSQL (psqlODBC) e escreva no "
            "QVX.ini uma conexão ODBC, por exemplo: DRIVER={PostgreSQL Unicode(x64)};"
            "SERVER=servidor;PORT=5432;DATABASE=quorvix;UID=usuario;PWD=senha;SSLmode=require"),
        TipoErro::NaoAbre);
}

}  // namespace qvx
