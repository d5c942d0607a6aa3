#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "banco/engine.h"

namespace qvx {

// The shift of every character code in the scrambled company names. The component that writes
// them (in this project, the demo-database maker) raises by the same amount.
inline constexpr int kDeslocamentoNome = 3;

QString InverteTexto(const QString& texto);

enum class Direcao { Eleva = 0, Abaixa = -1 };

// Every character replaced by the one whose Windows-1252 code is the old code raised or lowered by
// `quantidade`. Nothing when a character has no Windows-1252 code or would leave 0-255.
std::optional<QString> DeslocaCaracteres(const QString& texto, int quantidade, Direcao direcao);

QString RetiraZerosDireita(const QString& texto);

// The company name stored scrambled in DV: seven unused characters, then the name filled with "0"
// on the right, each code raised by kDeslocamentoNome, back to front. A DV that cannot hold a
// name (Null, shorter than seven characters, a code that would fall outside Windows-1252) gives an
// empty name rather than a wrong one.
QString DecodificaNomeEmpresa(const QString& dv);

// The other way round, for whoever writes DV; throws std::invalid_argument when a character of the
// name cannot be shifted within Windows-1252.
QString embaralhaNomeEmpresa(const QString& nome, int largura,
                             const QString& prefixo = QStringLiteral("0000000"));

// The company list's entries, in the table's order: CodEmpresa, "  -  ", the decoded name.
// Nothing when the table has no company. Throws ErroBanco.
std::optional<QStringList> CarregaEmpresas(Banco& banco);

inline constexpr char kAvisoSemEmpresa[] = "Nenhuma empresa cadastrada no Quorvix";

// A column value as list text: Null counts as an empty text.

}  // namespace qvx
