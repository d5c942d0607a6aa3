#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace qvx::teste {

// A TCP proxy on the loopback in front of the test server's Unix socket, that can be made to go
// silent: it then carries nothing either way while both connections stay open, as a network that
// drops what it carries or a machine suspended mid-conversation, which TCP alone never notices.
class ProxySilencioso final {
  public:
    // `servidor`: the test PostgreSQL server's URI (its socket folder in "host", its number in
    // "port"), or the test MariaDB server's ODBC connection string (its socket in SOCKET).
    // A psqlODBC connection string naming the server's socket folder (Servername) and number
    // (Port) does as well.
    explicit ProxySilencioso(const QString& servidor) {
        if (servidor.startsWith(QStringLiteral("DRIVER="), Qt::CaseInsensitive)) {
            QString pasta, porta;
            for (const QString& parte : servidor.split(u';')) {
                const QString chave = parte.section(u'=', 0, 0).trimmed().toLower();
                const QString valor = parte.section(u'=', 1);
                if (chave == u"socket") m_socket = valor.toStdString();
                if (chave == u"servername") pasta = valor;
                if (chave == u"port") porta = valor;
            }
            if (m_socket.empty()) m_socket = (pasta + "/.s.PGSQL." + porta).toStdString();
        } else {
            const QUrlQuery q{QUrl(servidor)};
            m_socket =
                (q.queryItemValue("host") + "/.s.PGSQL." + q.queryItemValue("port")).toStdString();
        }
        m_escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof a;
        if (m_escuta < 0 || ::bind(m_escuta, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_escuta, 8) != 0 ||
            ::getsockname(m_escuta, reinterpret_cast<sockaddr*>(&a), &tamanho) != 0)
            throw std::runtime_error(std::strerror(errno));
        m_porta = ntohs(a.sin_port);
        m_fio = std::thread([this] { roda(); });
    }
    ~ProxySilencioso() {
        m_fim = true;
        m_fio.join();
        ::close(m_escuta);
        for (int fd : m_abertos) ::close(fd);
    }
    ProxySilencioso(const ProxySilencioso&) = delete;
    ProxySilencioso& operator=(const ProxySilencioso&) = delete;

    // An installation's address (a database of the test server) through the proxy, over TCP.
    QString endereco(const QString& banco) const {
        if (banco.startsWith(QStringLiteral("DRIVER="), Qt::CaseInsensitive)) {
            QStringList partes;
            for (const QString& parte : banco.split(u';')) {
                const QString chave = parte.section(u'=', 0, 0).trimmed().toLower();
                if (chave != u"socket" && chave != u"servername" && chave != u"server" &&
                    chave != u"port")
                    partes << parte;
            }
            return partes.join(u';') + QStringLiteral(";SERVER=127.0.0.1;PORT=%1").arg(m_porta);
        }
        const QUrl url(banco);
        return QStringLiteral("postgresql://postgres@127.0.0.1:%1%2").arg(m_porta).arg(url.path());
    }

    // Carries nothing either way.
    std::atomic<bool> silencio{false};
    // Goes silent at the `vez`-th statement clients send that holds `texto` (any letter case, at
    // the start of a word), which the server then never gets; with `depois`, at the statement
    // after that one, so that the server ran it and its answer came back.
    void silenciaEm(const std::string& texto, int vez = 1, bool depois = false) {
        const std::lock_guard<std::mutex> trava(m_trava);
        m_gatilho = maiusculas(texto);
        m_vezes = vez;
        m_depoisDoGatilho = depois;
    }
    // Since it went silent (-1 while it carries).
    qint64 emSilencioMs() const {
        const qint64 desde = m_silencioDesde;
        return desde < 0 ? -1 : agoraMs() - desde;
    }
    // Once: after a client sends a COMMIT, the server's answer is dropped and the connection
    // closed at both ends, as a network that breaks while the server commits.
    std::atomic<bool> cortaAposCommit{false};

  private:
    static qint64 agoraMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void roda() {
        std::vector<pollfd> fds;
        while (!m_fim) {
            if (silencio && m_silencioDesde < 0) m_silencioDesde = agoraMs();
            fds.assign(1, pollfd{m_escuta, POLLIN, 0});
            if (!silencio)
                for (std::size_t i = 0; i < m_abertos.size(); ++i)
                    fds.push_back(pollfd{m_lidoAteOFim[i] ? -1 : m_abertos[i], POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) aceita();
            for (std::size_t i = 1; i < fds.size() && !silencio; ++i)
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) passa(i - 1);
        }
    }

    void aceita() {
        const int cliente = ::accept4(m_escuta, nullptr, nullptr, SOCK_CLOEXEC);
        if (cliente < 0) return;
        const int servidor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un u{};
        u.sun_family = AF_UNIX;
        std::strncpy(u.sun_path, m_socket.c_str(), sizeof u.sun_path - 1);
        if (::connect(servidor, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
            ::close(cliente);
            ::close(servidor);
            return;
        }
        m_abertos.push_back(cliente);
        m_abertos.push_back(servidor);
        m_lidoAteOFim.resize(m_abertos.size(), 0);
    }

    // From the i-th open socket to its pair (clients at even places, their servers after them).
    void passa(std::size_t i) {
        const int de = m_abertos[i], para = m_abertos[i ^ 1U];
        char buffer[65536];
        const ssize_t n = ::read(de, buffer, sizeof buffer);
        if (n <= 0) {
            m_lidoAteOFim[i] = 1;
            ::shutdown(para, SHUT_WR);
            return;
        }
        if (i % 2 == 1 && m_cortar == i - 1) {
            // The server's answer to the COMMIT: nobody hears it.
            m_cortar = SIZE_MAX;
            ::shutdown(de, SHUT_RDWR);
            ::shutdown(para, SHUT_RDWR);
            m_lidoAteOFim[i] = m_lidoAteOFim[i - 1] = 1;
            return;
        }
        if (i % 2 == 0 && gatilho(std::string_view(buffer, std::size_t(n)))) {
            // What the client sent now never reaches the server.
            m_silencioDesde = agoraMs();
            silencio = true;
            return;
        }
        if (i % 2 == 0 && cortaAposCommit &&
            std::string_view(buffer, std::size_t(n)).find("COMMIT") != std::string_view::npos) {
            cortaAposCommit = false;
            m_cortar = i;
        }
        for (ssize_t feito = 0; feito < n;) {
            const ssize_t k = ::write(para, buffer + feito, std::size_t(n - feito));
            if (k <= 0) return;
            feito += k;
        }
    }

    static std::string maiusculas(std::string_view texto) {
        std::string r(texto);
        for (char& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
        return r;
    }

    // Whether this message of a client is the one the proxy goes silent at.
    bool gatilho(std::string_view dados) {
        const std::lock_guard<std::mutex> trava(m_trava);
        if (m_gatilho.empty()) return false;
        if (m_gatilhoVisto) return true;
        const std::string texto = maiusculas(dados);
        for (std::size_t p = texto.find(m_gatilho); p != std::string::npos;
             p = texto.find(m_gatilho, p + 1)) {
            // "COMMIT" is not "SET autocommit".
            if (p > 0 &&
                (std::isalnum(static_cast<unsigned char>(texto[p - 1])) || texto[p - 1] == '_'))
                continue;
            if (--m_vezes > 0) continue;
            if (!m_depoisDoGatilho) return true;
            m_gatilhoVisto = true;
            return false;
        }
        return false;
    }

    std::string m_socket;
    std::mutex m_trava;
    std::string m_gatilho;  // upper case; empty: none
    int m_vezes = 0;
    bool m_depoisDoGatilho = false;
    bool m_gatilhoVisto = false;
    std::atomic<qint64> m_silencioDesde{-1};
    std::size_t m_cortar = SIZE_MAX;  // the client whose next answer is dropped
    int m_escuta = -1;
    int m_porta = 0;
    std::vector<int> m_abertos;
    std::vector<char> m_lidoAteOFim;
    std::atomic<bool> m_fim{false};
    std::thread m_fio;
};

}  // namespace qvx::teste
