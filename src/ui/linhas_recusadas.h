#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

#include "registro/funcionario.h"

class QIODevice;

namespace qvx {

// A line that was not imported, as the operator's list shows it.
struct LinhaRecusada {
    qint64 numero = 0;  // in the file, from 1
    Motivo motivo = Motivo::Aceito;
    QString matricula, nome, pis;
};

// Which of a run's refused lines a list shows: all of them, those whose Matrícula or PIS is
// already registered (nothing to do about them), those the file itself holds wrong, or those of
// one reason.
struct Filtro {
    enum class Tipo { Todas, JaCadastradas, Invalidas, DoMotivo };
    Tipo tipo = Tipo::Todas;
    Motivo motivo = Motivo::Aceito;  // for DoMotivo

    bool operator==(const Filtro&) const = default;
};

// Matrícula já cadastrada, PIS já cadastrado.
bool ehJaCadastrada(Motivo m);
// What the line itself holds wrong (a field, a character, its encoding). A line the database
// dropped without an error is neither this nor already registered.
bool ehInvalida(Motivo m);

// The lines of one run that were not imported, in file order, kept in temporary files rather than
// in memory: whatever their number (a million, from a file imported twice), the memory this takes
// stays the same, about 0.15 MB of buffers and blocks read (bench/memoria_recusadas.cpp). Each
// line is a record of fixed size (its number, its reason, and Matrícula, Nome and PIS in
// Windows-1252, which every refused line's fields are in, at most 8, 60 and 11 characters); each
// filter but Todas has a file of the record numbers it shows. The files are the user's alone (mode
// 0600 on Linux; on Windows in the user's own temporary folder) and are removed when this is
// destroyed; on Linux they have no name at all, so nothing else can open them and they are gone
// even when the program is killed.
class LinhasRecusadas final {
  public:
    // `pasta`: where the temporary files go; the system's temporary folder when empty.
    explicit LinhasRecusadas(const QString& pasta = {});
    ~LinhasRecusadas();
    LinhasRecusadas(const LinhasRecusadas&) = delete;
    LinhasRecusadas& operator=(const LinhasRecusadas&) = delete;

    // A refused line, in file order, as the run gives it (OpcoesImportacao::aoRecusar). Never
    // throws: when a line cannot be kept (the temporary folder is full, say), it and those after
    // it are counted in naoGuardadas() and the run goes on.
    void acrescenta(qint64 numero, Motivo motivo, const RegistroImportacao& r);

    // How many lines a filter shows; at most what a list can hold (Qt counts rows in int).
    int quantas(Filtro f) const;
    // The `i`-th line a filter shows, 0 <= i < quantas(f); read from the files, whose last blocks
    // read are kept (a list's screenful reads them once). An empty line when they cannot be read.
    LinhaRecusada linha(Filtro f, int i) const;

    // Lines given but not kept, and why; 0 and empty when every one was.
    qint64 naoGuardadas() const { return m_naoGuardadas; }
    const QString& erro() const { return m_erro; }

  private:
    struct Arquivo;
    static constexpr int kMotivos = int(Motivo::CodificacaoIncerta) + 1;
    static constexpr int kFiltros = 3 + kMotivos;  // Todas, JaCadastradas, Invalidas, each Motivo

    static int indiceDoFiltro(Filtro f);
    bool anota(std::unique_ptr<Arquivo>& a, int tamanhoRegistro, const char* dados);

    QString m_pasta;
    std::unique_ptr<Arquivo> m_registros;
    // The record numbers of each filter but Todas (slot 0), made when its first line comes.
    std::array<std::unique_ptr<Arquivo>, kFiltros> m_indices;
    std::array<int, kFiltros> m_quantas{};
    qint64 m_naoGuardadas = 0;
    QString m_erro;
};

// Writes the lines a filter shows as the operator's spreadsheet opens them right: UTF-8 with a
// byte order mark (without it a spreadsheet set to Portuguese takes the file for Windows-1252 and
// garbles every accent), fields separated by ';' (the list separator under Brazilian regional
// settings, where ',' is the decimal comma), lines ended by CR LF; a header line "Linha;Motivo;
// Matrícula;Nome;PIS". A field that holds ';', a quote or a line break is quoted; one starting with
// a character a spreadsheet takes for a formula gets a ' in front, so it stays text. False when the
// device could not be written.
bool gravaCsv(const LinhasRecusadas& linhas, Filtro filtro, QIODevice& destino);

}  // namespace qvx
