#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qvx {

// A time limit on the calls that wait for a server, kept by a thread of its own, for a library
// whose own limits cannot be relied on: when a watched call is still running at its limit,
// `aoExpirar` runs on that thread while the call still waits, so that it can make the wait end.
// One call is watched at a time.
class Vigia final {
  public:
    explicit Vigia(std::function<void()> aoExpirar);
    ~Vigia();
    Vigia(const Vigia&) = delete;
    Vigia& operator=(const Vigia&) = delete;

    // The watch over one call, from its making to its end. Its end waits for an aoExpirar under
    // way, so that what aoExpirar touches is not changed under it by the caller.
    class Turno final {
      public:
        ~Turno();
        Turno(const Turno&) = delete;
        Turno& operator=(const Turno&) = delete;

      private:
        friend class Vigia;
        explicit Turno(Vigia& vigia) : m_vigia(vigia) {}
        Vigia& m_vigia;
    };
    [[nodiscard]] Turno vigia(std::chrono::milliseconds limite);

  private:
    using Relogio = std::chrono::steady_clock;
    void roda();

    std::function<void()> m_aoExpirar;
    std::mutex m_trava;
    std::condition_variable m_sinal;
    bool m_armada = false;
    bool m_fim = false;
    Relogio::time_point m_prazo;
    // Until when the thread sleeps: a call whose limit is later does not wake it.
    Relogio::time_point m_dormeAte = Relogio::time_point::max();
    std::thread m_fio;
};

}  // namespace qvx
