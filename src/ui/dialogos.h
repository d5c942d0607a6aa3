#pragma once

#include <QString>

class QWidget;

namespace qvx {

// Every modal box of the window goes through here, so tests can answer them without blocking.
class Dialogos {
  public:
    virtual ~Dialogos() = default;
    // A notice: information icon, one OK button. Each CR in `texto` is a line break.
    virtual void aviso(QWidget* pai, const QString& texto, const QString& titulo) = 0;
    // The file-open dialog; the chosen file's full path, or an empty text when cancelled.
    virtual QString abreArquivo(QWidget* pai, const QString& titulo, const QString& pasta,
                                const QString& filtro) = 0;
};

class DialogosQt final : public Dialogos {
  public:
    void aviso(QWidget* pai, const QString& texto, const QString& titulo) override;
    QString abreArquivo(QWidget* pai, const QString& titulo, const QString& pasta,
                        const QString& filtro) override;
};

}  // namespace qvx
