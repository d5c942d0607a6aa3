#pragma once

#include <QString>

namespace qvx {

// The entries of the three lists of the window (companies, parameter sets, schedules) are a
// four-character code, a separator and a description; the run and the list queries take the code
// back from the entry's text.

// The entry that heads a list and must be replaced by a real choice.
inline constexpr char16_t kEntradaEmBranco[] = u" ";

// Whether a list's chosen entry is no choice at all: empty, or the blank entry.
inline bool entradaVazia(const QString& entrada) {
    return entrada.isEmpty() || entrada == kEntradaEmBranco;
}

// The first four characters of a list entry: the code the lists put in front of every entry.
inline QString codigoDoItem(const QString& entrada) { return entrada.left(4); }

}  // namespace qvx
