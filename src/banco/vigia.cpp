#include "banco/vigia.h"

#include <utility>

namespace qvx {

Vigia::Vigia(std::function<void()> aoExpirar)
    : m_aoExpirar(std::move(aoExpirar)), m_fio([this] { roda(); }) {}

Vigia::~Vigia() {
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        m_fim = true;
    }
    m_sinal.notify_one();
    m_fio.join();
}

Vigia::Turno Vigia::vigia(std::chrono::milliseconds limite) {
    bool acorda = false;
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        m_prazo = Relogio::now() + limite;
        m_armada = true;
        // Most calls end long before their limit: the thread, asleep until an earlier call's
        // limit, then finds this one's and sleeps on, and the call costs no wake-up.
        acorda = m_prazo < m_dormeAte;
    }
    if (acorda) m_sinal.notify_one();
    return Turno(*this);
}

Vigia::Turno::~Turno() {
    const std::lock_guard<std::mutex> trava(m_vigia.m_trava);
    m_vigia.m_armada = false;
}

void Vigia::roda() {
    std::unique_lock<std::mutex> trava(m_trava);
    while (!m_fim) {
        if (!m_armada) {
            m_dormeAte = Relogio::time_point::max();
            m_sinal.wait(trava);
        } else if (Relogio::now() >= m_prazo) {
            m_armada = false;
            // Under the lock: the call's end waits for it.
            m_aoExpirar();
        } else {
            m_dormeAte = m_prazo;
            m_sinal.wait_until(trava, m_prazo);
        }
    }
}

}  // namespace qvx
