#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qvx::teste {

// A TCP proxy on the loopback in front of the test server's Unix socket, that can be made to go
// silent: it then carries nothing either way while both connections stay open, as a network that
// drops what it carries or a machine suspended mid-conversation, which TCP alone never notices.
class ProxySilencioso final {
  public:
    // `servidor`: the test server's URI (its socket folder in "host", its number in "port").
    explicit ProxySilencioso(const QString& servidor) {
        const QUrlQuery q{QUrl(servidor)};
        m_socket =
            (q.queryItemValue("host") + "/.s.PGSQL." + q.queryItemValue("port")).toStdString();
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

    // An installation's URI (a database of the test server) through the proxy.
    QString endereco(const QString& uri) const {
        const QUrl url(uri);
        return QStringLiteral("postgresql://postgres@127.0.0.1:%1%2").arg(m_porta).arg(url.path());
    }

    std::atomic<bool> silencio{false};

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
        for (ssize_t feito = 0; feito < n;) {
            const ssize_t k = ::write(para, buffer + feito, std::size_t(n - feito));
            if (k <= 0) return;
            feito += k;
        }
    }

    std::string m_socket;
    int m_escuta = -1;
    int m_porta = 0;
    std::vector<int> m_abertos;
    std::vector<char> m_lidoAteOFim;
    std::atomic<bool> m_fim{false};
    std::thread m_fio;
};

}  // namespace qvx::teste
