/*
 * Builds the window that lists the lines an import refused and saves a chosen part of them as CSV.
 * A Filtro drives it all: the reason list offers one Filtro per entry, the chosen one goes to the
 * model, and the model hands the same one back when the lines are saved. Counts and lines come
 * from a LinhasRecusadas store that model and dialog hold by reference, so it must outlive both.
 * The filter list has to be filled before its signal is connected and the first entry applied.
 */
#include "ui/dialogo_recusadas.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include "comum/plataforma.h"
#include "importacao/importacao.h"
#include "ui/dialogos.h"

namespace qvx {

namespace {

// Groups digits the Brazilian way whatever the default locale is: 1234 becomes "1.234".
QString quantidade(qint64 n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n); }

// The order here is the order of the reasons within each group of the list. A Motivo left out
// would get no entry of its own, although the store could still count its lines under a group.
constexpr Motivo kMotivos[] = {
    Motivo::MatriculaJaCadastrada, Motivo::PISJaCadastrado,       Motivo::MatriculaNaoNumerica,
    Motivo::NomeEmBranco,          Motivo::PISNaoNumerico,        Motivo::CaractereNulo,
    Motivo::ForaDoWindows1252,     Motivo::NemUtf8NemWindows1252, Motivo::CodificacaoIncerta,
    Motivo::BancoNaoGravou,
};

}  // namespace

// The count comes from the caller, so the text does no lookup in the store. `filtro.motivo` is
// read only for Tipo::DoMotivo; the other kinds may leave it unset.
QString textoDoFiltro(Filtro filtro, int quantas) {
    QString texto;
    switch (filtro.tipo) {
        case Filtro::Tipo::Todas:
            texto = QStringLiteral("Todas as linhas recusadas");
            break;
        case Filtro::Tipo::JaCadastradas:
            texto = QStringLiteral("Já cadastradas: Matrícula ou PIS");
            break;
        case Filtro::Tipo::Invalidas:
            texto = QStringLiteral("Inválidas: a corrigir no arquivo");
            break;
        case Filtro::Tipo::DoMotivo:
            texto = textoDoMotivo(filtro.motivo);
            break;
    }
    return texto + QStringLiteral(" (") + quantidade(quantas) + u')';
}

ModeloRecusadas::ModeloRecusadas(const LinhasRecusadas& linhas, QObject* pai)
    : QAbstractTableModel(pai), m_linhas(linhas) {}

// Changes the filter inside a model reset, because the number of rows changes with it. The cached
// row is dropped too: row 3 under the new filter is usually another line than row 3 under the old
// one, and linha() compares row numbers alone.
void ModeloRecusadas::mostra(Filtro filtro) {
    beginResetModel();
    m_filtro = filtro;
    m_lida = -1;
    endResetModel();
}

// A table's cells have no children, so a valid parent has no rows; the count for the root is that
// of the current filter.
int ModeloRecusadas::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : m_linhas.quantas(m_filtro);
}

int ModeloRecusadas::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : kColunas;
}

// Keeps one line in memory and reads the store only when another row is asked for. The reference
// returned is to that single slot, so the next call with a different row overwrites what it refers
// to.
const LinhaRecusada& ModeloRecusadas::linha(int i) const {
    if (i != m_lida) {
        m_linha = m_linhas.linha(m_filtro, i);
        m_lida = i;
    }
    return m_linha;
}

QVariant ModeloRecusadas::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid()) return {};
    // Alignment depends on the column alone, so it is answered before the store is touched.
    if (papel == Qt::TextAlignmentRole)
        return indice.column() == ColunaLinha ? int(Qt::AlignRight | Qt::AlignVCenter)
                                              : int(Qt::AlignLeft | Qt::AlignVCenter);
    // A reason is often longer than its column.
    if (papel != Qt::DisplayRole && !(papel == Qt::ToolTipRole && indice.column() == ColunaMotivo))
        return {};
    // Only display text and the reason's tooltip get this far. Painting the five cells of a row in
    // turn costs one read of the store, the other four being served from the cached line.
    const LinhaRecusada& l = linha(indice.row());
    switch (indice.column()) {
        case ColunaLinha:
            // The line's number as an editor's "go to line" takes it: no thousands separator.
            return QString::number(l.numero);
        case ColunaMotivo:
            return textoDoMotivo(l.motivo);
        case ColunaMatricula:
            return l.matricula;
        case ColunaNome:
            return l.nome;
        case ColunaPIS:
            return l.pis;
    }
    return {};
}

QVariant ModeloRecusadas::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole) return {};
    switch (secao) {
        case ColunaLinha:
            return QStringLiteral("Linha");
        case ColunaMotivo:
            return QStringLiteral("Motivo");
        case ColunaMatricula:
            return QStringLiteral("Matrícula");
        case ColunaNome:
            return QStringLiteral("Nome");
        case ColunaPIS:
            return QStringLiteral("PIS");
    }
    return {};
}

// Keeps `linhas` and `dialogos` by reference: the caller must destroy this window before either of
// them, as Form1::importa does by resetting the window before it replaces the store.
DialogoRecusadas::DialogoRecusadas(QWidget* janela, const LinhasRecusadas& linhas,
                                   Dialogos& dialogos, const QString& arquivo,
                                   const QStringList& protegidos)
    : QDialog(janela, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_linhas(linhas),
      m_dialogos(dialogos),
      m_arquivo(arquivo),
      m_protegidos(protegidos),
      m_modelo(new ModeloRecusadas(linhas, this)) {
    setObjectName(QStringLiteral("LinhasRecusadas"));
    setWindowTitle(QStringLiteral("Linhas recusadas"));

    auto* rotulo = new QLabel(QStringLiteral("&Motivo:"), this);
    m_motivo = new QComboBox(this);
    m_motivo->setObjectName(QStringLiteral("cbMotivo"));
    m_motivo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    rotulo->setBuddy(m_motivo);

    m_tabela = new QTableView(this);
    m_tabela->setObjectName(QStringLiteral("tbLinhas"));
    m_tabela->setModel(m_modelo);
    m_tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tabela->setAlternatingRowColors(true);
    m_tabela->setWordWrap(false);
    m_tabela->setCornerButtonEnabled(false);
    // Every row of the same height and every column of a set width: a view that measured its
    // contents would read all the lines, a million of them after a file imported twice.
    QHeaderView* linhasDaTabela = m_tabela->verticalHeader();
    linhasDaTabela->hide();
    linhasDaTabela->setSectionResizeMode(QHeaderView::Fixed);
    linhasDaTabela->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* colunas = m_tabela->horizontalHeader();
    colunas->setSectionResizeMode(QHeaderView::Interactive);
    // Widths are counted in digits of the current font, so the columns grow with it.
    const int digito = fontMetrics().horizontalAdvance(u'0');
    colunas->resizeSection(ModeloRecusadas::ColunaLinha, 10 * digito);
    colunas->resizeSection(ModeloRecusadas::ColunaMotivo, 36 * digito);
    colunas->resizeSection(ModeloRecusadas::ColunaMatricula, 11 * digito);
    colunas->resizeSection(ModeloRecusadas::ColunaNome, 40 * digito);
    // PIS is given no width above because, as the last column, it takes what the others leave.
    colunas->setStretchLastSection(true);

    auto* nota = new QLabel(
        QStringLiteral("\"Salvar…\" grava as linhas mostradas num arquivo CSV para planilha: UTF-8 "
                       "com BOM (os acentos aparecem certos), campos separados por ponto e "
                       "vírgula (;) e linhas terminadas em CR LF."),
        this);
    nota->setObjectName(QStringLiteral("lbNota"));
    nota->setWordWrap(true);
    // Counted but not kept for the list: the notice's tallies stay right, the list is short.
    auto* faltam = new QLabel(this);
    faltam->setObjectName(QStringLiteral("lbFaltam"));
    faltam->setWordWrap(true);
    // The text below is built in either case, but with no line left out the label stays hidden and
    // takes no room.
    faltam->setVisible(linhas.naoGuardadas() > 0);
    if (linhas.quantas({}) == 0)
        faltam->setText(QStringLiteral("Nenhuma das %1 linhas recusadas pôde ser guardada para "
                                       "esta lista (%2).")
                            .arg(quantidade(linhas.naoGuardadas()), linhas.erro()));
    else
        faltam->setText(QStringLiteral("Só as primeiras %1 linhas recusadas puderam ser guardadas "
                                       "para esta lista; %2 ficaram de fora (%3).")
                            .arg(quantidade(linhas.quantas({})), quantidade(linhas.naoGuardadas()),
                                 linhas.erro()));
    m_situacao = new QLabel(this);
    m_situacao->setObjectName(QStringLiteral("lbSituacao"));
    m_situacao->setWordWrap(true);
    m_situacao->hide();

    m_salvar = new QPushButton(QStringLiteral("&Salvar…"), this);
    m_salvar->setObjectName(QStringLiteral("cmdSalvar"));
    // Stays disabled until escolheFiltro finds rows to save.
    m_salvar->setEnabled(false);
    auto* fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    fechar->setObjectName(QStringLiteral("cmdFechar"));

    auto* topo = new QHBoxLayout;
    topo->addWidget(rotulo);
    topo->addWidget(m_motivo);
    topo->addStretch();
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(nota, 1);
    botoes->addWidget(m_salvar);
    botoes->addWidget(fechar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topo);
    layout->addWidget(m_tabela, 1);
    layout->addWidget(faltam);
    layout->addWidget(m_situacao);
    layout->addLayout(botoes);

    // Filled before the connection: the first item added to an empty combo box becomes current and
    // emits currentIndexChanged, which would run escolheFiltro halfway through the filling. The
    // call with 0 below does that work once, when all is in place.
    montaFiltros();
    connect(m_motivo, &QComboBox::currentIndexChanged, this, &DialogoRecusadas::escolheFiltro);
    connect(m_salvar, &QPushButton::clicked, this, &DialogoRecusadas::salva);
    connect(fechar, &QPushButton::clicked, this, &QDialog::close);
    escolheFiltro(0);

    // As wide as the columns, as tall as twenty rows, within the screen's free area.
    resize(QSize(colunas->length() + 11 * digito + 2 * m_tabela->frameWidth() + 24,
                 sizeHint().height() + 20 * linhasDaTabela->defaultSectionSize())
               .boundedTo(screen()->availableGeometry().size() * 9 / 10));
    // Arrow and page keys then move through the lines at once, instead of changing the reason.
    m_tabela->setFocus();
}

DialogoRecusadas::~DialogoRecusadas() = default;

// Fills the reason list and m_filtros together, leaving out whatever counts zero. With 15 and 5
// lines under two reasons that ehJaCadastrada accepts and 3 under one that ehInvalida accepts, the
// entries are: all (23), already registered (20), its two reasons indented (15 and 5), invalid
// (3), its reason indented (3).
void DialogoRecusadas::montaFiltros() {
    auto poe = [&](Filtro f, bool recuado) {
        const int n = m_linhas.quantas(f);
        if (n == 0) return;
        m_filtros.push_back(f);
        // The item's data is the position in m_filtros of the filter just pushed: 0 for the first
        // entry, 1 for the second.
        m_motivo->addItem((recuado ? QStringLiteral("    ") : QString()) + textoDoFiltro(f, n),
                          int(m_filtros.size() - 1));
    };
    poe({Filtro::Tipo::Todas}, false);
    // The two kinds apart: a line already registered needs nothing; an invalid one needs the file
    // corrected. A line the database dropped without an error is neither.
    for (Filtro::Tipo grupo : {Filtro::Tipo::JaCadastradas, Filtro::Tipo::Invalidas}) {
        if (m_linhas.quantas({grupo}) == 0) continue;
        poe({grupo}, false);
        for (Motivo m : kMotivos)
            if ((grupo == Filtro::Tipo::JaCadastradas ? ehJaCadastrada(m) : ehInvalida(m)))
                poe({Filtro::Tipo::DoMotivo, m}, true);
    }
    // Reasons in neither group come last, without indentation since no group entry stands above
    // them.
    for (Motivo m : kMotivos)
        if (!ehJaCadastrada(m) && !ehInvalida(m)) poe({Filtro::Tipo::DoMotivo, m}, false);
}

// With no entries at all, itemData gives an invalid value that converts to 0; 0 is not below the
// size of the empty m_filtros, so nothing changes and the save button stays disabled.
void DialogoRecusadas::escolheFiltro(int indice) {
    const int i = m_motivo->itemData(indice).toInt();
    if (i < 0 || i >= int(m_filtros.size())) return;
    // The model must have the new filter first, as rowCount counts under the one it holds.
    m_modelo->mostra(m_filtros[std::size_t(i)]);
    m_salvar->setEnabled(m_modelo->rowCount() > 0);
}

void DialogoRecusadas::salva() {
    // Only the last extension is dropped: "/dados/turma.a.txt" suggests
    // "/dados/turma.a-recusadas.csv".
    const QFileInfo importacao(m_arquivo);
    const QString sugerido = importacao.absolutePath() + u'/' + importacao.completeBaseName() +
                             QStringLiteral("-recusadas.csv");
    const QString caminho =
        m_dialogos.salvaArquivo(this, QStringLiteral("Salvar linhas recusadas"), sugerido,
                                QStringLiteral("Planilha CSV, UTF-8 com BOM, separada por ; "
                                               "(*.csv)"));
    if (caminho.isEmpty()) return;
    const QString atencao = QString::fromUtf8(kTituloAtencao);
    // Compares what identidadeDe returns for each file, not the text of the paths. It has to come
    // before the writing, since commit() replaces the file at the chosen path. A path for which no
    // identity is obtained skips the comparison.
    if (const auto alvo = plataforma::identidadeDe(caminho))
        for (const QString& protegido : m_protegidos)
            if (alvo == plataforma::identidadeDe(protegido)) {
                m_dialogos.aviso(this,
                                 QStringLiteral("O arquivo %1 é o arquivo de importação ou o "
                                                "banco de dados: escolha outro nome.")
                                     .arg(caminho),
                                 atencao);
                return;
            }
    // The whole file or none: a file that could not be written whole keeps what it held.
    QSaveFile arquivo(caminho);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Taken once, so that the lines written and the count reported at the end follow the same
    // filter.
    const Filtro filtro = m_modelo->filtro();
    // The order matters: commit() runs only after gravaCsv succeeds, and it alone puts the new
    // content in place. If an earlier step fails, QSaveFile discards its temporary file when it is
    // destroyed.
    const bool gravou = arquivo.open(QIODevice::WriteOnly) && gravaCsv(m_linhas, filtro, arquivo) &&
                        arquivo.commit();
    // Restored before any notice opens, so the operator does not answer it under a busy pointer.
    QApplication::restoreOverrideCursor();
    if (!gravou) {
        // Both values go in one arg() call, so a "%2" inside the path is not taken for a
        // placeholder.
        m_dialogos.aviso(this,
                         QStringLiteral("Não foi possível gravar o arquivo %1 (%2).")
                             .arg(caminho, arquivo.errorString()),
                         atencao);
        return;
    }
    m_situacao->setText(QStringLiteral("%1 linhas gravadas em %2.")
                            .arg(quantidade(m_linhas.quantas(filtro)), caminho));
    m_situacao->show();
}

}  // namespace qvx
