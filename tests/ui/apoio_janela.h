#pragma once

// What the window's tests share: a recorder that answers every box at once, and the real window
// of a fresh installation.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <deque>
#include <vector>

#include "instalacao.h"
#include "ui/dialogos.h"
#include "ui/janela.h"

namespace qvx::teste {

// Answers every box at once and remembers what it was asked.
class DialogosGravador final : public Dialogos {
  public:
    struct Aviso {
        QString texto, titulo;
        bool cursorDeEspera = false;  // the pointer still said "busy" while the box was up
        QString opcao;                // the second button offered, if any
    };
    void aviso(QWidget*, const QString& texto, const QString& titulo) override {
        avisos.push_back({texto, titulo, QGuiApplication::overrideCursor() != nullptr, {}});
    }
    bool avisoComOpcao(QWidget*, const QString& texto, const QString& titulo,
                       const QString& opcao) override {
        avisos.push_back({texto, titulo, QGuiApplication::overrideCursor() != nullptr, opcao});
        return aceitaOpcao;
    }
    QString abreArquivo(QWidget*, const QString& titulo, const QString& pasta,
                        const QString& filtro) override {
        pedidos.push_back({titulo, pasta, filtro});
        return proxima(respostas);
    }
    QString salvaArquivo(QWidget*, const QString& titulo, const QString& sugerido,
                         const QString& filtro) override {
        pedidosSalvar.push_back({titulo, sugerido, filtro});
        return proxima(respostasSalvar);
    }

    std::vector<Aviso> avisos;
    bool aceitaOpcao = false;  // the answer to every notice with a second button
    std::vector<QStringList> pedidos, pedidosSalvar;
    std::deque<QString> respostas, respostasSalvar;  // an empty queue cancels the dialog

  private:
    static QString proxima(std::deque<QString>& fila) {
        if (fila.empty()) return {};
        QString r = fila.front();
        fila.pop_front();
        return r;
    }
};

class JanelaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        inicio = iniciaPrograma(inst.pasta, dialogos);
        ASSERT_TRUE(inicio.janela);
        janela = inicio.janela.get();
        janela->show();
        QApplication::setActiveWindow(janela);
        ASSERT_TRUE(QTest::qWaitForWindowActive(janela));
    }
    template <typename T>
    T* achar(const char* nome) {
        T* w = janela->findChild<T*>(QLatin1String(nome));
        EXPECT_NE(w, nullptr) << nome;
        return w;
    }
    QString focado() const {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    // Chooses an entry of a drop-down list as the operator does, with the keyboard.
    void escolhe(const char* lista, int quantasParaBaixo) {
        auto* cb = achar<QComboBox>(lista);
        cb->setFocus();
        for (int i = 0; i < quantasParaBaixo; ++i) QTest::keyClick(cb, Qt::Key_Down);
    }
    // The path and the three lists filled for `arquivo`, as the operator fills them.
    void preenche(const QString& arquivo) {
        achar<QLineEdit>("txtCaminho")->setText(arquivo);
        escolhe("cbEmpresa", 1);
        escolhe("cbParametro", 1);
        escolhe("cbEscala", 1);
    }

    // The notice of a run the operator stopped before its end (the first and only one), counting
    // exactly what the table holds; gives that count.
    int paradaPeloOperador(int linhasDoArquivo) {
        if (dialogos.avisos.empty()) return -1;
        const int guardadas = inst.funcionarios();
        EXPECT_LT(guardadas, linhasDoArquivo) << "the run ended before it was stopped";
        EXPECT_EQ(dialogos.avisos[0].texto,
                  QStringLiteral("A importação foi parada antes do fim:\rParada pelo operador.\r"
                                 "Erros: 0\rCorretos: %1")
                      .arg(guardadas));
        return guardadas;
    }

    Instalacao inst;
    DialogosGravador dialogos;
    Inicio inicio;
    Form1* janela = nullptr;
};

}  // namespace qvx::teste
