#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>
#include <vector>

#include "ui/linhas_recusadas.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace qvx {

class Dialogos;

// The lines a filter shows, read from the store as the view paints them: a million lines cost the
// model nothing but the row it read last.
class ModeloRecusadas final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModeloRecusadas)

  public:
    enum Coluna { ColunaLinha, ColunaMotivo, ColunaMatricula, ColunaNome, ColunaPIS, kColunas };

    explicit ModeloRecusadas(const LinhasRecusadas& linhas, QObject* pai = nullptr);

    void mostra(Filtro filtro);
    Filtro filtro() const { return m_filtro; }

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

  private:
    const LinhaRecusada& linha(int i) const;

    const LinhasRecusadas& m_linhas;
    Filtro m_filtro;
    // The view asks for every column and role of a row in turn.
    mutable int m_lida = -1;
    mutable LinhaRecusada m_linha;
};

// The refused lines of the last run, opened from its final notice: a list by line number, the
// reason in words, Matrícula, Nome and PIS; a choice of reason with the count of each, the already
// registered apart from the lines the file holds wrong; and "Salvar…", which writes the lines shown
// to a file the operator chooses (gravaCsv). A window of its own, not modal, so the operator can
// keep it open beside the window while correcting the file.
class DialogoRecusadas final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogoRecusadas)

  public:
    // `arquivo`: the import file, beside which the saved file is offered. `protegidos`: files a
    // save must never replace (the import file, the database).
    DialogoRecusadas(QWidget* janela, const LinhasRecusadas& linhas, Dialogos& dialogos,
                     const QString& arquivo, const QStringList& protegidos);
    ~DialogoRecusadas() override;

  private:
    void montaFiltros();
    void escolheFiltro(int indice);
    void salva();

    const LinhasRecusadas& m_linhas;
    Dialogos& m_dialogos;
    QString m_arquivo;
    QStringList m_protegidos;
    ModeloRecusadas* m_modelo;
    std::vector<Filtro> m_filtros;  // by the entries of the reason list
    QComboBox* m_motivo = nullptr;
    QTableView* m_tabela = nullptr;
    QLabel* m_situacao = nullptr;
    QPushButton* m_salvar = nullptr;
};

// "Todas as linhas recusadas (1.234)", "Já cadastradas (20)", a reason's words and count.
QString textoDoFiltro(Filtro filtro, int quantas);

}  // namespace qvx
