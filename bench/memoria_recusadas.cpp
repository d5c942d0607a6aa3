// memoria-recusadas: what the window's list of refused lines costs in memory, for a run that
// refused N lines (a million by default: a file of a million lines imported twice). Run by hand,
// never by ctest:
//   build/bench/memoria-recusadas [N]
// It fills the store as a run does, opens the list on the offscreen platform, shows it, scrolls to
// its end, goes through every reason of the list, and saves the whole list as the operator would;
// after each step it prints, as increases over the start, the heap in use (glibc's mallinfo2: the
// blocks in use and those mapped on their own, what the program holds rather than what the
// allocator keeps) and the resident size (VmRSS), and the size of the temporary files on disk.
// Memory is what is measured; the times are printed only to tell a save of a million lines from a
// stuck one.
#include <malloc.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

#include "ui/dialogo_recusadas.h"
#include "ui/dialogos.h"
#include "ui/linhas_recusadas.h"

namespace {

using namespace qvx;

// Held by the program: small blocks in use, and the large ones the allocator maps on their own.
qint64 heap() {
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

qint64 residente() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& linha : f.readAll().split('\n'))
        if (linha.startsWith("VmRSS:"))
            return linha.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// The temporary files this process holds open (on Linux they have no name: found by descriptor).
qint64 emDisco() {
    qint64 total = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(QDir::tempPath()))
            total += QFileInfo(fds.filePath(fd)).size();
    return total;
}

struct Marca {
    qint64 heap, residente;
};

void mostra(const char* etapa, const Marca& inicio, qint64 n, qint64 ms) {
    const double mb = 1024.0 * 1024.0;
    std::printf(
        "%-38s heap %+8.2f MB (%6.1f bytes/linha)  VmRSS %+8.2f MB  disco %8.1f MB  %6lld ms\n",
        etapa, double(heap() - inicio.heap) / mb, double(heap() - inicio.heap) / double(n),
        double(residente() - inicio.residente) / mb, double(emDisco()) / mb,
        static_cast<long long>(ms));
    std::fflush(stdout);
}

// Answers the save dialog with a file of its own folder.
class Respostas final : public Dialogos {
  public:
    explicit Respostas(QString caminho) : m_caminho(std::move(caminho)) {}
    void aviso(QWidget*, const QString& texto, const QString&) override {
        std::fprintf(stderr, "aviso: %s\n", qPrintable(texto));
    }
    bool avisoComOpcao(QWidget*, const QString&, const QString&, const QString&) override {
        return false;
    }
    QString abreArquivo(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString salvaArquivo(QWidget*, const QString&, const QString&, const QString&) override {
        return m_caminho;
    }

  private:
    QString m_caminho;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 n = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const QStringList nomes{
        QStringLiteral("Maria Aparecida da Silva"), QStringLiteral("José Conceição Souza"),
        QStringLiteral("João Antônio Pereira"), QStringLiteral("Sebastião Guimarães")};
    const Motivo motivos[] = {Motivo::MatriculaJaCadastrada, Motivo::PISJaCadastrado,
                              Motivo::MatriculaJaCadastrada, Motivo::PISJaCadastrado,
                              Motivo::MatriculaNaoNumerica,  Motivo::NomeEmBranco,
                              Motivo::PISNaoNumerico};
    QTemporaryDir pasta;
    std::printf("memoria-recusadas: %lld linhas recusadas\n", static_cast<long long>(n));
    malloc_trim(0);
    const Marca inicio{heap(), residente()};
    QElapsedTimer relogio;
    relogio.start();
    {
        LinhasRecusadas linhas;
        RegistroImportacao r;
        for (qint64 i = 0; i < n; ++i) {
            const Motivo m = motivos[i % qint64(std::size(motivos))];
            r[Matricula] = QString::number(100000 + i).rightJustified(8, u'0');
            r[Nome] = m == Motivo::NomeEmBranco ? QString() : nomes[int(i % nomes.size())];
            r[PIS] = QString::number(20000000000 + i);
            linhas.acrescenta(i * 10 / 7 + 1, m, r);
        }
        mostra("guardadas (LinhasRecusadas)", inicio, n, relogio.restart());

        Respostas respostas(pasta.filePath(QStringLiteral("recusadas.csv")));
        {
            DialogoRecusadas lista(nullptr, linhas, respostas, pasta.filePath("imp.txt"), {});
            lista.show();
            QCoreApplication::processEvents();
            mostra("lista aberta e mostrada", inicio, n, relogio.restart());
            auto* tabela = lista.findChild<QTableView*>(QStringLiteral("tbLinhas"));
            tabela->scrollToBottom();
            QCoreApplication::processEvents();
            mostra("rolada até o fim", inicio, n, relogio.restart());
            auto* motivo = lista.findChild<QComboBox*>(QStringLiteral("cbMotivo"));
            for (int i = 0; i < motivo->count(); ++i) {
                motivo->setCurrentIndex(i);
                tabela->scrollToBottom();
                QCoreApplication::processEvents();
            }
            motivo->setCurrentIndex(0);
            QCoreApplication::processEvents();
            mostra("cada motivo escolhido e rolado", inicio, n, relogio.restart());
            QMetaObject::invokeMethod(lista.findChild<QObject*>(QStringLiteral("cmdSalvar")),
                                      "click");
            mostra("salva em CSV", inicio, n, relogio.restart());
            std::printf("arquivo CSV: %.1f MB\n",
                        double(QFileInfo(pasta.filePath("recusadas.csv")).size()) / 1048576.0);
        }
        malloc_trim(0);
        mostra("lista fechada", inicio, n, relogio.restart());
    }
    malloc_trim(0);
    mostra("linhas descartadas", inicio, n, relogio.restart());
    return 0;
}
