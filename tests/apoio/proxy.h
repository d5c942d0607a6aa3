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
#include <cstdint>
#include <cstring>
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
    explicit ProxySilencioso(const QString& servidor) {
        if (servidor.startsWith(QStringLiteral("DRIVER="), Qt::CaseInsensitive)) {
            for (const QString& parte : servidor.split(u';'))
                if (parte.startsWith(QStringLiteral("SOCKET="), Qt::CaseInsensitive))
                    m_socket = parte.mid(7).toStdString();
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
            for (const QString& parte : banco.split(u';'))
                if (!parte.startsWith(QStringLiteral("SOCKET="), Qt::CaseInsensitive))
                    partes << parte;
            return partes.join(u';') + QStringLiteral(";SERVER=127.0.0.1;PORT=%1").arg(m_porta);
        }
        const QUrl url(banco);
        return QStringLiteral("postgresql://postgres@127.0.0.1:%1%2").arg(m_porta).arg(url.path());
    }

    // Carries nothing either way.
    std::atomic<bool> silencio{false};
    // Once: after a client sends a COMMIT, the server's answer is dropped and the connection
    // closed at both ends, as a network that breaks while the server commits.
    std::atomic<bool> cortaAposCommit{false};

  private:
    void roda() {
        std::vector<pollfd> fds;
        while (!m_fim) {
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

    std::string m_socket;
    std::size_t m_cortar = SIZE_MAX;  // the client whose next answer is dropped
    int m_escuta = -1;
    int m_porta = 0;
    std::vector<int> m_abertos;
    std::vector<char> m_lidoAteOFim;
    std::atomic<bool> m_fim{false};
    std::thread m_fio;
};

}  // namespace qvx::teste
