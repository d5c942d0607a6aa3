#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <array>

#include "comum/valor.h"
#include "registro/layout.h"

namespace qvx {

// The sixteen trimmed text fields of one line of the import file.
struct RegistroImportacao {
    std::array<QString, kNumeroCampos> campos;

    const QString& operator[](Campo c) const { return campos[c]; }
    QString& operator[](Campo c) { return campos[c]; }
};

// Cuts one line (its bytes, without the line end) by byte position, then decodes each field from
// Windows-1252 and removes the spaces (U+0020 only) at both ends. Bytes after 362 are ignored.
RegistroImportacao CortaLinha(QByteArrayView linha);

// Only the fields that decide whether a line is acceptable and new (Matricula, Nome, PIS); the
// others are left empty. Cheaper than CortaLinha for a line that may never be stored.
RegistroImportacao CortaChaves(QByteArrayView linha);

// The defaults every row of one run receives: the three chosen list entries and the check boxes.
struct DadosPadrao {
    QString empresa;
    QString parametro;
    QString escala;
    bool intervaloPre = false;
    bool intervaloFlex = false;
    bool folgaFeriados = true;
};

// Why a line was not imported; the first three come from EhAceitavel, the rest from the run.
enum class Motivo {
    Aceito,
    MatriculaNaoNumerica,
    NomeEmBranco,
    PISNaoNumerico,
    MatriculaJaCadastrada,
    PISJaCadastrado,
    BancoNaoGravou,  // the database dropped the row without an error (a trigger that ignores it)
};

QString TextoDoMotivo(Motivo m);

// The first failing test of Matricula numeric, Nome filled, PIS numeric; Aceito when all pass.
Motivo MotivoDeRecusa(const RegistroImportacao& r);
inline bool EhAceitavel(const RegistroImportacao& r) {
    return MotivoDeRecusa(r) == Motivo::Aceito;
}

// A search criterion: column = value, compared as exact texts. The engine always binds the value;
// texto() is the readable form, for display and tests only.
struct Criterio {
    QString coluna;
    QString valor;

    QString texto() const { return coluna + QStringLiteral(" = '") + valor + u'\''; }
    bool operator==(const Criterio&) const = default;
};

// The columns the two search criteria look in: the code's, then the PIS's.
extern const std::array<QString, 2> kColunasChave;

Criterio ChaveCodigo(const RegistroImportacao& r);
Criterio ChavePIS(const RegistroImportacao& r);
// The PIS as ChavePIS searches it: written with eleven digits.
QString PISComOnzeDigitos(const QString& pis);

inline constexpr std::size_t kNumeroColunas = 31;

// The columns of Cad_Funcionarios that a new row receives, in the order they are filled.
extern const std::array<QString, kNumeroColunas> kColunasFuncionario;

using LinhaFuncionario = std::array<Valor, kNumeroColunas>;

// The values of a new row, column by column in the order of kColunasFuncionario.
LinhaFuncionario MontaFuncionario(const RegistroImportacao& r, const DadosPadrao& padrao,
                                  const QDate& hoje);

}  // namespace qvx
