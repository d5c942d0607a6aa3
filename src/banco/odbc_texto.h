#pragma once

// Text across the ODBC API. Windows' driver manager carries every character only through the wide
// (UTF-16) functions and types: its narrow ones speak the machine's ANSI code page. unixODBC's
// drivers take and give UTF-8 through the narrow ones. Everything else of the ODBC driver is the
// same on both: it goes through these few names.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace qvx::odbctexto {

#ifdef _WIN32
// With UNICODE defined (Qt defines it on Windows), the headers name the wide functions.
using Unidade = wchar_t;
using Sql = SQLWCHAR;
inline constexpr SQLSMALLINT kTipoC = SQL_C_WCHAR;
inline constexpr SQLSMALLINT kTipoSql = SQL_WVARCHAR;
inline constexpr const char* kBiblioteca = "odbc32.dll";
inline constexpr const char* kAvisoBiblioteca =
    "O gerenciador de drivers ODBC do Windows (odbc32.dll) não pôde ser carregado (%1).";
#else
using Unidade = char;
using Sql = SQLCHAR;
inline constexpr SQLSMALLINT kTipoC = SQL_C_CHAR;
inline constexpr SQLSMALLINT kTipoSql = SQL_VARCHAR;
inline constexpr const char* kBiblioteca = "libodbc.so.2";
inline constexpr const char* kAvisoBiblioteca =
    "O gerenciador de drivers ODBC (libodbc2) não pôde ser carregado (%1). Instale o pacote "
    "libodbc2.";
#endif

using Texto = std::basic_string<Unidade>;
using Vista = std::basic_string_view<Unidade>;

inline Texto de(const QString& s) {
#ifdef _WIN32
    return s.toStdWString();
#else
    return s.toStdString();
#endif
}

// A cell's UTF-8 bytes as the driver takes them: the bytes themselves where it takes UTF-8,
// otherwise converted into `guarda`.
inline Vista de(std::string_view utf8, Texto& guarda) {
#ifdef _WIN32
    guarda = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdWString();
    return guarda;
#else
    (void)guarda;
    return utf8;
#endif
}

inline Sql* sql(Texto& t) { return reinterpret_cast<Sql*>(t.data()); }
inline Sql* sql(Unidade* t) { return reinterpret_cast<Sql*>(t); }

inline QString paraQString(const Unidade* p, qsizetype n) {
#ifdef _WIN32
    return QString::fromWCharArray(p, n);
#else
    return QString::fromUtf8(p, n);
#endif
}

inline QByteArray paraUtf8(const Unidade* p, qsizetype n) {
#ifdef _WIN32
    return QString::fromWCharArray(p, n).toUtf8();
#else
    return QByteArray(p, n);
#endif
}

}  // namespace qvx::odbctexto
