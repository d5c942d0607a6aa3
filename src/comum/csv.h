#pragma once

#include <QString>

namespace qvx {

// One field of a `;`-separated file for spreadsheets: a field that starts with = + - @, a tab or a
// CR gets a ' in front, so a spreadsheet shows it as text instead of running it as a formula; one
// that holds a `;`, a quote or a line end is quoted, its quotes doubled.
inline QString campoCsv(const QString& s) {
    QString q = s;
    if (!q.isEmpty() && (q[0] == u'=' || q[0] == u'+' || q[0] == u'-' || q[0] == u'@' ||
                         q[0] == u'\t' || q[0] == u'\r'))
        q.prepend(u'\'');
    if (!q.contains(u';') && !q.contains(u'"') && !q.contains(u'\n') && !q.contains(u'\r'))
        return q;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

}  // namespace qvx
