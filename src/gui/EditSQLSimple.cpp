/*
 * A SQL editor window that runs statements either through a debug session's transaction or, for
 * picking a row, at once on a read-only transaction of its own, and shows their results, the
 * server's plan or error, statement parameters and a history of statements. Text goes from the
 * editor (all of it, the selection, or the block at the caret) through Run or Prepare to Send, and
 * each result comes back to ResultArrived. ResultArrived fills the result grid, records a prepared
 * statement with its parameters, or marks the error in the text. FRunning ties these together:
 * SetRunning raises it with a busy cursor and ResultArrived lowers it, and while it is up the run
 * actions, page switching and closing are refused. Several pages share the one editor widget, so
 * the shown page's text and state are saved into FPages before another page is shown.
 */
#include "gui/EditSQLSimple.h"

#include "app/DataFolder.h"
#include "db/DB.h"
#include "gui/BrowseRowValues.h"
#include "gui/EditProcedureParamValues.h"
#include "gui/FileDialogs.h"
#include "gui/MessageDialog.h"
#include "gui/MessageWindow.h"
#include "gui/SQLKeywords.h"
#include "gui/SyntaxEditor.h"
#include "schema/DBW_DBObjects.h"
#include "session/DebugSession.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The filters both file dialogs of this window offer, one group per ";;", used by OpenFile and
// SaveFile alike.
const QString SqlFilter = QStringLiteral(
    "All SQL & Script Files (*.sql *.ddl *.dml);;SQL Files (*.sql);;DDL Files (*.ddl);;DML "
    "Files (*.dml);;Text Files (*.txt);;All Files (*)");
// Shown by done() for every attempt to close while FRunning is set, whatever the way of closing.
const QString RunningText = QStringLiteral("A statement is running. Cannot close this SQL Editor.");
// Used for both the squiggle indicator under an error position and the message text of a failed
// statement.
const QColor ErrorColour(Qt::red);

// One entry of cbEncoding: Name is the text the box shows, and Encoding travels as the item's
// data, cast to int, which ChosenEncoding casts back.
struct TEncodingChoice
{
    const char* Name;
    QStringConverter::Encoding Encoding;
};
// Added to the box in this order; a combo box selects its first item when filled, so UTF-8 is the
// encoding used until the user picks another.
const TEncodingChoice Encodings[] = {
    {"UTF-8", QStringConverter::Utf8},        {"UTF-16 LE", QStringConverter::Utf16LE},
    {"UTF-16 BE", QStringConverter::Utf16BE}, {"ISO-8859-1", QStringConverter::Latin1},
    {"System", QStringConverter::System},
};

// The part of the window, in percent, the SQL text takes at first; the
// user's split is kept from then on, for each mode apart. In the debug
// transaction the user writes statements and reads their results; a row
// pick starts with its query written and is about choosing a row.
constexpr int EditorShare = 60;
// Applied only on the first show: with the splitter's two parts totalling 500 pixels, a row pick
// gives 150 to the text and 350 to the results, and the debug transaction gives 300 and 200.
constexpr int RowPickEditorShare = 30;

// text without its leading and trailing blanks, and where its first
// character stands in the editor.
TfrmEditSQLSimple::TSqlText Trimmed(const QString& text, int line, int index)
{
    qsizetype at = 0;
    for (; at < text.size() && text[at].isSpace(); ++at) {
        if (text[at] == u'\n') {
            ++line;
            index = 0;
        } else if (text[at] != u'\r') {
            ++index;
        }
    }
    // Trailing blanks do not move the start, so trimmed() can drop both ends while line and index
    // describe only the leading part.
    return {text.trimmed(), line, index};
}

// The caret line's colour: a tint of the selection colour, under which the
// text reads as well as anywhere.
QColor CaretLineColour(const QPalette& palette)
{
    // The colour is 90% of the base colour and 10% of the highlight colour, channel by channel; a
    // white base with a pure blue highlight gives (0.9, 0.9, 1.0).
    const QColor base = palette.color(QPalette::Base);
    const QColor tint = palette.color(QPalette::Highlight);
    constexpr double Share = 0.1;
    return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - Share) + tint.redF() * Share),
                            static_cast<float>(base.greenF() * (1 - Share) + tint.greenF() * Share),
                            static_cast<float>(base.blueF() * (1 - Share) + tint.blueF() * Share));
}

QString OneLine(const QString& sql)
{
    QString text = sql;
    // CRLF is replaced first so that a Windows line ending becomes one space and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

// The stored history text of a parameter value.
QString StoredText(const TSqlParamValue& value)
{
    // Null is tested before the text, so a NULL value is stored as the null marker whatever text
    // its cell held.
    if (value.Null)
        return ParamValueTexts::Null;
    // An empty text gets its own marker so that the history can tell an empty value from NULL;
    // FillParamHistory and ParamHistoryChosen turn that marker back into an empty cell.
    return value.Text.isEmpty() ? ParamValueTexts::Empty : value.Text;
}

// The values given to statements' parameters, for the program's run; apart
// from the values routines start with, which are SQL literals.
TParamValuesCache& SqlParamHistory()
{
    // A function-local static: created on first use and shared by every editor window this
    // constructor makes, so values given in one window appear in the parameter history of the
    // next.
    static TParamValuesCache history;
    return history;
}

} // namespace

QString TSQLPage::Caption() const
{
    // A name with "%d" gets the page number put in its place, e.g. Name "Query %d" with Number 3
    // shows "Query 3".
    if (Name.contains(QStringLiteral("%d")))
        return QString(Name).replace(QStringLiteral("%d"), QString::number(Number));
    // Otherwise the number leads with "&", which the tab bar takes as a mnemonic: Number 2 and
    // Name "Query" show "2 Query" with Alt+2 as its key.
    return QStringLiteral("&%1 %2").arg(Number).arg(Name);
}

// --- creation -------------------------------------------------------------------

TfrmEditSQLSimple* TfrmEditSQLSimple::CreateForDebugTransaction(QWidget* parent,
                                                                TDebugSession& session,
                                                                const QString& description)
{
    // Made on the heap and non-modal: the caller gets it back to show, and the finished connection
    // below deletes it once it closes.
    auto* editor = new TfrmEditSQLSimple(TMode::DebugTransaction, description, parent);
    connect(editor, &QDialog::finished, editor, &QObject::deleteLater);
    editor->FSession = &session;
    // The editor is the context object of every connection to the session, so they end when the
    // editor is deleted; results reach ResultArrived, which ignores them unless this window is
    // running a statement.
    connect(&session, &TDebugSession::sqlExecuted, editor,
            [editor](const TSqlResult& result) { editor->ResultArrived(result); });
    connect(&session, &TDebugSession::stateChanged, editor, [editor] { editor->UpdateActions(); });
    connect(&session, &TDebugSession::transactionEnded, editor,
            [editor] { editor->UpdateActions(); });
    // Called once now so the commit and rollback actions start in the state the session is already
    // in, before any of its signals arrive.
    editor->UpdateActions();
    return editor;
}

QString TfrmEditSQLSimple::PickRowSQL(IDBW_Relation& relation)
{
    // The query lists every column of the relation and, when KeyColumnsSQL returns key columns,
    // orders by them joined with ", ", so the rows come back in key order.
    QString sql = QStringLiteral("select * \nfrom ") + SQLIdentifier(relation.GetName());
    const QStringList key = KeyColumnsSQL(relation);
    if (!key.isEmpty())
        sql += QStringLiteral("\norder by ") + key.join(QStringLiteral(", "));
    return sql;
}

bool TfrmEditSQLSimple::PickRow(QWidget* parent, TDBW_Connection& connection,
                                IDBW_Relation& relation, const QString& description,
                                TBrowsedRow& row)
{
    // A modal editor on the stack, living only for this call; FSession stays null, so every
    // statement goes through FConnection and FOwnTransaction in Send.
    TfrmEditSQLSimple editor(TMode::RowPick, description, parent);
    editor.FConnection = &connection;
    // Reading only: nothing the user types here can change data, and the
    // debug transaction is not touched.
    editor.FOwnTransaction = connection.CreateTransaction();
    // Set before any statement runs, so nothing typed in the window can write through this
    // transaction.
    editor.FOwnTransaction->SetReadOnly(true);
    editor.memSingle->setText(PickRowSQL(relation));
    // The written query does not count as a change, so closing without editing asks no question
    // about saving the page in SaveChangedPages.
    editor.memSingle->setModified(false);
    // Keeps a few lines of the text in view even though this mode gives the results the larger
    // share of the split.
    editor.memSingle->setMinimumHeight(52);
    editor.UpdateActions();
    // Accepted comes back only when done() turned a close into Accepted after the user agreed to
    // use the selected row.
    if (editor.exec() != QDialog::Accepted)
        return false;
    // Also false when the result grid has no current row, even though the dialog was accepted.
    return editor.CurrentRow(row);
}

TfrmEditSQLSimple::TfrmEditSQLSimple(TMode mode, const QString& description, QWidget* parent)
    : TfrmTamrinForm(parent), FMode(mode), FParamHistory(&SqlParamHistory())
{
    // The object names of the window, its widgets and actions are kept as they are; they appear to
    // serve as lookup keys alongside the PropertyStore entries below.
    setObjectName(QStringLiteral("frmEditSQLSimple"));
    setWindowTitle(QStringLiteral("SQL Editor: ") +
                   (description.isEmpty() ? QStringLiteral("<no connection> ") : description));
    CreateActions();

    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    // Only these actions go on the tool bar; aRunCtrlE, aRunLikeAFrog, aPrepareLikeAFrog and
    // aGotoLine are reached by their shortcuts or the editor menu, having been added to the window
    // in CreateActions.
    for (QAction* action : {aRun, aPrepare, aCommit, aRollback, aStartTransaction})
        tbMain->addAction(action);
    tbMain->addSeparator();
    for (QAction* action : {aNew, aOpen, aSave, aSaveAs})
        tbMain->addAction(action);
    cbEncoding = new QComboBox(this);
    cbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    cbEncoding->setToolTip(QStringLiteral("Text encoding of the files opened and saved"));
    for (const TEncodingChoice& choice : Encodings)
        cbEncoding->addItem(QString::fromLatin1(choice.Name), static_cast<int>(choice.Encoding));
    tbMain->addWidget(cbEncoding);
    tbMain->addSeparator();
    for (QAction* action : {aPageAdd, aPageDelete, aPageRename})
        tbMain->addAction(action);

    tcPages = new QTabBar(this);
    tcPages->setObjectName(QStringLiteral("tcPages"));
    tcPages->setExpanding(false);
    // The window always holds at least one page; DeletePage refuses to remove the last one.
    FPages.push_back(TSQLPage());
    tcPages->addTab(FPages.front().Caption());
    // Connected after the first tab exists, so adding that first tab does not run SaveCurrentPage
    // before the editor itself is created.
    connect(tcPages, &QTabBar::currentChanged, this, [this](int index) {
        // FShowingPage is raised around every tab change the code makes itself, so only a click by
        // the user saves the current page and shows the chosen one.
        if (FShowingPage || index < 0)
            return;
        SaveCurrentPage();
        ShowPage(index);
    });

    memSingle = new QsciScintilla(this);
    memSingle->setObjectName(QStringLiteral("memSingle"));
    SetupEditor(InterBaseServerKind, *memSingle, false, true);
    memSingle->setCaretLineBackgroundColor(CaretLineColour(palette()));
    // The indicator number is kept so that MarkErrorPosition and ClearErrorMark fill and clear
    // only this indicator.
    FErrorIndicator = memSingle->indicatorDefine(QsciScintilla::SquiggleIndicator);
    memSingle->setIndicatorForegroundColor(ErrorColour, FErrorIndicator);
    memSingle->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memSingle, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = CreateEditorMenu();
        // Each right click builds a fresh menu that deletes itself when closed, so the menus do
        // not pile up.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(memSingle->mapToGlobal(at));
    });
    connect(memSingle, &QsciScintilla::cursorPositionChanged, this, [this] { UpdateStatus(); });
    connect(memSingle, &QsciScintilla::modificationChanged, this, [this] { UpdateStatus(); });

    pcResult = new QTabWidget(this);
    pcResult->setObjectName(QStringLiteral("pcResult"));
    pcResult->addTab(CreateResultTab(), QStringLiteral("R&esult"));
    pcResult->addTab(CreateParametersTab(), QStringLiteral("P&arameters"));
    pcResult->addTab(CreateHistoryTab(), QStringLiteral("&History"));

    memMessages = new QTextEdit(this);
    memMessages->setObjectName(QStringLiteral("memMessages"));
    memMessages->setReadOnly(true);
    memMessages->setMaximumHeight(90);

    auto* status = new QStatusBar(this);
    lblCaret = new QLabel(status);
    lblModified = new QLabel(status);
    lblRows = new QLabel(status);
    // Sized for a five-digit count so the status bar does not jump as row counts change.
    lblRows->setMinimumWidth(
        lblRows->fontMetrics().horizontalAdvance(QStringLiteral("Fetched: 00000")));
    pbRunning = new QProgressBar(status);
    pbRunning->setObjectName(QStringLiteral("pbRunning"));
    // A range of 0 to 1 shows an idle bar; SetRunning switches it to 0 to 0, which makes the bar a
    // busy indicator.
    pbRunning->setRange(0, 1);
    pbRunning->setMaximumWidth(100);
    pbRunning->setTextVisible(false);
    lblMessage = new QLabel(status);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    status->addWidget(lblCaret);
    status->addWidget(lblModified);
    status->addWidget(lblRows);
    status->addWidget(pbRunning);
    status->addWidget(lblMessage, 1);

    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(tcPages);
    topLayout->addWidget(memSingle);
    spEditor = new QSplitter(Qt::Vertical, this);
    spEditor->setObjectName(QStringLiteral("spEditor"));
    spEditor->addWidget(top);
    spEditor->addWidget(pcResult);
    // Neither part can be dragged to nothing, so the editor and the results stay reachable.
    spEditor->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(tbMain);
    layout->addWidget(spEditor, 1);
    layout->addWidget(memMessages);
    layout->addWidget(status);
    // The duplicate filter of the history tab is kept between sessions by its ticked state.
    PropertyStore().Add(
        QStringLiteral("NoDuplicateHistoryItems"), [this] { return cbNoDuplicates->isChecked(); },
        [this](const QVariant& value) { cbNoDuplicates->setChecked(value.toBool()); });
    // Row picks and debug transactions store their split under different names, so each mode keeps
    // its own split.
    PropertyStore().Add(
        FMode == TMode::RowPick ? QStringLiteral("RowPickSplitter") : QStringLiteral("Splitter"),
        [this] { return spEditor->saveState(); },
        [this](const QVariant& value) { spEditor->restoreState(value.toByteArray()); });
    // Wide enough for the whole tool bar: nothing hides behind its "more"
    // button.
    const QMargins margins = layout->contentsMargins();
    constexpr int DefaultWidth = 760;
    constexpr int DefaultHeight = 600;
    // Width is the larger of 760 and the tool bar's wanted width plus the layout's side margins.
    resize(std::max(DefaultWidth, tbMain->sizeHint().width() + margins.left() + margins.right()),
           DefaultHeight);
    UpdateStatus();
}

TfrmEditSQLSimple::~TfrmEditSQLSimple()
{
    // The window's own transaction only reads; the debug transaction is the
    // session's and stays as it is.
    if (FOwnTransaction)
        FOwnTransaction->RollbackQuietly();
    // SetRunning(true) pushed an override cursor; a window destroyed mid-run pops it here so the
    // application does not keep the busy cursor.
    if (FRunning)
        QApplication::restoreOverrideCursor();
}

void TfrmEditSQLSimple::CreateActions()
{
    // Builds an action, adds it to the window so its shortcut works even off the tool bar, and
    // connects it through Guarded; an empty hint falls back to the text as tool tip.
    auto make = [this](const char* name, const QString& text, const QString& hint,
                       const QKeySequence& shortcut, auto handler) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint.isEmpty() ? text : hint);
        action->setShortcut(shortcut);
        // The shortcut works anywhere inside this window but not in other windows of the program.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, Guarded(handler));
        return action;
    };
    aRun =
        make("aRun", QStringLiteral("Run"), QStringLiteral("Run Query or Continue Prepared Query"),
             Qt::Key_F9, [this] { Run(SQLToRun()); });
    // A second key for the same run, reached only by its shortcut.
    aRunCtrlE = make("aRunCtrlE", QStringLiteral("Run"), QString(), Qt::CTRL | Qt::Key_E,
                     [this] { Run(SQLToRun()); });
    // Runs the block of non-blank lines around the caret instead of the selection or whole text.
    aRunLikeAFrog = make("aRunLikeAFrog", QStringLiteral("Run At Cursor"), QString(),
                         Qt::SHIFT | Qt::Key_F9, [this] { Run(SQLAtCaret()); });
    aPrepare = make("aPrepare", QStringLiteral("Prepare"), QStringLiteral("Prepare Query"),
                    Qt::CTRL | Qt::Key_F9, [this] { TogglePrepare(); });
    // Checkable so its state shows whether a statement is prepared; TogglePrepare, Prepare,
    // Unprepare and ResultArrived set the check to match FPrepared.
    aPrepare->setCheckable(true);
    aPrepareLikeAFrog =
        make("aPrepareLikeAFrog", QStringLiteral("Prepare Query At Cursor"), QString(),
             Qt::SHIFT | Qt::CTRL | Qt::Key_F9, [this] { Prepare(SQLAtCaret()); });
    aCommit = make("aCommit", QStringLiteral("Commit Transaction"),
                   QStringLiteral("Commit Active Transaction"), Qt::CTRL | Qt::ALT | Qt::Key_C,
                   [this] { EndTransaction(true); });
    aRollback = make("aRollback", QStringLiteral("Rollback Transaction"),
                     QStringLiteral("Rollback Active Transaction"), Qt::CTRL | Qt::ALT | Qt::Key_R,
                     [this] { EndTransaction(false); });
    // The session starts the debug transaction itself, when the routine
    // starts and when a statement of this window runs; it offers no start of
    // its own, and this window starting the transaction behind its back
    // would leave the debugger's prepared statements and the worker thread
    // unaware of it. The window's own row-pick transaction only reads, and
    // its statements start it too. So the action stays, disabled.
    aStartTransaction = make("aStartTransaction", QStringLiteral("Start Transaction"),
                             QStringLiteral("Start Transaction"), QKeySequence(), [] {});
    aGotoLine = make("aGotoLine", QStringLiteral("&Goto Line Number..."), QString(), QKeySequence(),
                     [this] { GotoLine(); });
    aOpen = make("aOpen", QStringLiteral("Open"), QString(), Qt::CTRL | Qt::Key_O,
                 [this] { OpenFile(); });
    aSave = make("aSave", QStringLiteral("Save"), QString(), Qt::CTRL | Qt::Key_S,
                 [this] { SaveFile(false); });
    aSaveAs = make("aSaveAs", QStringLiteral("Save As..."), QString(),
                   Qt::CTRL | Qt::ALT | Qt::Key_S, [this] { SaveFile(true); });
    aNew = make("aNew", QStringLiteral("New"), QString(), QKeySequence(), [this] { NewText(); });
    aPageAdd = make("aPageAdd", QStringLiteral("Add Page"), QString(), Qt::CTRL | Qt::Key_N,
                    [this] { AddPage(); });
    aPageDelete = make("aPageDelete", QStringLiteral("Delete Page"), QString(),
                       Qt::CTRL | Qt::Key_D, [this] { DeletePage(); });
    aPageRename = make("aPageRename", QStringLiteral("Rename Page"), QString(), QKeySequence(),
                       [this] { RenamePage(); });
    // Moves the current row in the result grid, clamped to its rows: with 5 rows and the last one
    // current, Next asks for row 5 and lands on row 4; with no current row (-1), Prior asks for -2
    // and lands on row 0; an empty grid does nothing.
    auto move = [this](int to) {
        if (grdData->rowCount() == 0)
            return;
        const int row = std::clamp(to, 0, grdData->rowCount() - 1);
        // Keeps the current column, or the first column when none is current.
        grdData->setCurrentCell(row, std::max(grdData->currentColumn(), 0));
    };
    aDatasetFirst = make("aDatasetFirst", QStringLiteral("First"), QString(), QKeySequence(),
                         [move] { move(0); });
    aDatasetPrevious = make("aDatasetPrevious", QStringLiteral("Prior"), QString(), QKeySequence(),
                            [this, move] { move(grdData->currentRow() - 1); });
    aDatasetNext = make("aDatasetNext", QStringLiteral("Next"), QString(), QKeySequence(),
                        [this, move] { move(grdData->currentRow() + 1); });
    aDatasetLast = make("aDatasetLast", QStringLiteral("Last"), QString(), QKeySequence(),
                        [this, move] { move(grdData->rowCount() - 1); });
    // The tool bar's buttons say it short; their tips say it whole.
    aCommit->setIconText(QStringLiteral("Commit"));
    aRollback->setIconText(QStringLiteral("Rollback"));
    aStartTransaction->setIconText(QStringLiteral("Start"));
}

QWidget* TfrmEditSQLSimple::CreateResultTab()
{
    tsResult = new QWidget(this);
    tsResult->setObjectName(QStringLiteral("tsResult"));
    grdData = new QTableWidget(tsResult);
    grdData->setObjectName(QStringLiteral("grdData"));
    // The results are read only; a row pick reads its values from FLast, not from the cells.
    grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdData->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdData->setSelectionMode(QAbstractItemView::SingleSelection);
    tbNavigator = new QToolBar(tsResult);
    tbNavigator->setObjectName(QStringLiteral("tbNavigator"));
    for (QAction* action : {aDatasetFirst, aDatasetPrevious, aDatasetNext, aDatasetLast})
        tbNavigator->addAction(action);
    auto* layout = new QVBoxLayout(tsResult);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tbNavigator);
    layout->addWidget(grdData, 1);
    return tsResult;
}

QWidget* TfrmEditSQLSimple::CreateParametersTab()
{
    tsParameters = new QWidget(this);
    tsParameters->setObjectName(QStringLiteral("tsParameters"));
    grdParams = new QTableWidget(tsParameters);
    grdParams->setObjectName(QStringLiteral("grdParams"));
    grdParams->setColumnCount(4);
    grdParams->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Datatype"),
                                          QStringLiteral("Value"), QStringLiteral("NULL")});
    grdParams->verticalHeader()->hide();
    grdParams->horizontalHeader()->setSectionResizeMode(ParamValueColumn, QHeaderView::Stretch);
    // Runs for every change of a cell, including those ShowParameters and ParamHistoryChosen make,
    // which is why both block the grid's signals while they fill it.
    connect(grdParams, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // A value typed is no longer NULL.
        if (item->column() == ParamValueColumn && !item->text().isEmpty())
            if (QTableWidgetItem* null = grdParams->item(item->row(), ParamNullColumn))
                null->setCheckState(Qt::Unchecked);
    });
    lvParamCache = new QTreeWidget(tsParameters);
    lvParamCache->setObjectName(QStringLiteral("lvParamCache"));
    lvParamCache->setRootIsDecorated(false);
    lvParamCache->setAllColumnsShowFocus(true);
    connect(lvParamCache, &QTreeWidget::currentItemChanged, this,
            Guarded([this] { ParamHistoryChosen(); }));
    auto* layout = new QHBoxLayout(tsParameters);
    layout->setContentsMargins(0, 0, 0, 0);
    // The parameter values take three fifths of the width and the history of earlier values two
    // fifths.
    layout->addWidget(grdParams, 3);
    layout->addWidget(lvParamCache, 2);
    return tsParameters;
}

QWidget* TfrmEditSQLSimple::CreateHistoryTab()
{
    tsHistory = new QWidget(this);
    tsHistory->setObjectName(QStringLiteral("tsHistory"));
    cbNoDuplicates = new QCheckBox(QStringLiteral("No &duplicate history items"), tsHistory);
    cbNoDuplicates->setObjectName(QStringLiteral("cbNoDuplicates"));
    // Refills the list at once, so the filter takes effect without running another statement.
    connect(cbNoDuplicates, &QCheckBox::toggled, this, [this] { FillHistory(); });
    lvHistory = new QTreeWidget(tsHistory);
    lvHistory->setObjectName(QStringLiteral("lvHistory"));
    lvHistory->setRootIsDecorated(false);
    lvHistory->setHeaderLabels({QStringLiteral("#"), QStringLiteral("SQL")});
    memHistory = new QsciScintilla(tsHistory);
    memHistory->setObjectName(QStringLiteral("memHistory"));
    SetupEditor(InterBaseServerKind, *memHistory, true);
    connect(lvHistory, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The item's UserRole data is its index into FHistory; value() gives an empty text for an
        // index out of range, and no item clears the preview.
        memHistory->setText(item ? FHistory.value(item->data(0, Qt::UserRole).toInt()) : QString());
    });
    // A double click puts the chosen statement into the editor in place of the current page's
    // text.
    connect(lvHistory, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        memSingle->setText(FHistory.value(item->data(0, Qt::UserRole).toInt()));
        memSingle->setFocus();
    });
    auto* splitter = new QSplitter(Qt::Horizontal, tsHistory);
    splitter->addWidget(lvHistory);
    splitter->addWidget(memHistory);
    auto* layout = new QVBoxLayout(tsHistory);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cbNoDuplicates);
    layout->addWidget(splitter, 1);
    return tsHistory;
}

QMenu* TfrmEditSQLSimple::CreateEditorMenu()
{
    // The editor's standard menu followed by the search actions and Goto Line; FSearchActions is
    // filled outside this file.
    QMenu* menu = memSingle->createStandardContextMenu();
    menu->setObjectName(QStringLiteral("pmEditor"));
    menu->addSeparator();
    menu->addActions(FSearchActions);
    menu->addAction(aGotoLine);
    return menu;
}

// --- state ----------------------------------------------------------------------

void TfrmEditSQLSimple::UpdateActions()
{
    // Run and prepare are all refused while a statement runs, and the page actions below follow
    // the same flag.
    const bool idle = !FRunning;
    for (QAction* action : {aRun, aRunCtrlE, aRunLikeAFrog, aPrepare, aPrepareLikeAFrog})
        action->setEnabled(idle);
    // The debug transaction ends here only when the routine is not inside a
    // call: its blocks' savepoints would be gone under it.
    const bool canEnd =
        FMode == TMode::DebugTransaction && FSession && idle && FSession->CanEndTransaction();
    aCommit->setEnabled(canEnd);
    aRollback->setEnabled(canEnd);
    // Never enabled; the reason is given where the action is made.
    aStartTransaction->setEnabled(false);
    for (QAction* action : {aCommit, aRollback, aStartTransaction})
        action->setVisible(FMode == TMode::DebugTransaction);
    // The navigation buttons need both an idle window and a result set with at least one row.
    const bool rows = idle && FLast.HasResultSet && grdData->rowCount() > 0;
    for (QAction* action : {aDatasetFirst, aDatasetPrevious, aDatasetNext, aDatasetLast})
        action->setEnabled(rows);
    for (QAction* action : {aOpen, aNew, aPageAdd, aPageRename})
        action->setEnabled(idle);
    // The last remaining page cannot be deleted.
    aPageDelete->setEnabled(idle && FPages.size() > 1);
    // Switching pages while running would swap the editor text under the statement whose error
    // position is later marked in it.
    tcPages->setEnabled(idle);
}

void TfrmEditSQLSimple::UpdateStatus()
{
    int line = 0;
    int index = 0;
    memSingle->getCursorPosition(&line, &index);
    lblCaret->setText(QString::asprintf("%3d: %3d", index + 1, line + 1));
    lblModified->setText(memSingle->isReadOnly()   ? QStringLiteral("Read Only")
                         : memSingle->isModified() ? QStringLiteral("Modified")
                                                   : QString());
}

QString TfrmEditSQLSimple::MessagesText() const
{
    return memMessages->toPlainText();
}

void TfrmEditSQLSimple::SetRunning(bool running)
{
    FRunning = running;
    // An equal minimum and maximum turns the bar into a moving busy indicator.
    pbRunning->setRange(0, running ? 0 : 1);
    // Every push of the override cursor here is paired with the pop when running ends;
    // ResultArrived returns early when not running, so one run never pops twice.
    if (running)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    UpdateActions();
}

// --- running --------------------------------------------------------------------

TfrmEditSQLSimple::TSqlText TfrmEditSQLSimple::SQLToRun() const
{
    // With a selection, only the selected text runs, and its start position is kept so errors can
    // be marked in the editor.
    const QString selected = memSingle->selectedText();
    if (selected.isEmpty())
        return {memSingle->text(), 0, 0};
    int line = 0;
    int index = 0;
    int toLine = 0;
    int toIndex = 0;
    memSingle->getSelection(&line, &index, &toLine, &toIndex);
    return {selected, line, index};
}

void TfrmEditSQLSimple::StartNewStatement(const TSqlText& text)
{
    const QString& sql = text.Text;
    // Kept so that MarkErrorPosition can map the server's line and column back into the editor.
    FSent = text;
    ClearErrorMark();
    // A new statement drops any prepared one, so Run no longer sends values to the old statement.
    Unprepare();
    grdData->clear();
    grdData->setRowCount(0);
    grdData->setColumnCount(0);
    lblRows->clear();
    memMessages->clear();
    pcResult->setCurrentWidget(tsResult);
    // Only a change of text is recorded.
    if (FHistory.isEmpty() || FHistory.last() != sql)
        AddHistory(sql);
}

TfrmEditSQLSimple::TSqlText TfrmEditSQLSimple::SQLAtCaret() const
{
    int line = 0;
    int index = 0;
    memSingle->getCursorPosition(&line, &index);
    // A line counts as blank when it holds only whitespace.
    auto blank = [this](int at) { return memSingle->text(at).trimmed().isEmpty(); };
    // With the caret on a blank line there is no statement; the empty text makes Run and Prepare
    // stop after clearing the results.
    if (blank(line))
        return {};
    int first = line;
    while (first > 0 && !blank(first - 1))
        --first;
    int last = line;
    while (last + 1 < memSingle->lines() && !blank(last + 1))
        ++last;
    QStringList block;
    for (int at = first; at <= last; ++at)
        block << memSingle->text(at).remove(u'\r').remove(u'\n');
    // Line endings are stripped and rejoined with "\n", so the block sent uses the same line count
    // as the editor even for CRLF text.
    return {block.join(u'\n'), first, 0};
}

void TfrmEditSQLSimple::Run(const TSqlText& text)
{
    // A second run while one is under way is ignored; the actions are disabled then as well.
    if (FRunning)
        return;
    // The statement runs: what completion offered is no longer asked for.
    memSingle->cancelList();
    // The sent text is trimmed, and its start position moves past the leading blanks so that error
    // positions land on the right character.
    const TSqlText trimmed = Trimmed(text.Text, text.Line, text.Index);
    const QString& sql = trimmed.Text;
    // Running a text other than the prepared one drops the prepared state, so it is run afresh
    // below.
    if (FPrepared && sql != FPreparedSQL)
        Unprepare();
    TSqlRequest request;
    request.SQL = sql;
    // The same text as the prepared statement runs it with the values from the Parameters tab,
    // without clearing results or adding history.
    if (FPrepared) {
        request.Params = ParameterValues();
        request.ParamsGiven = true;
        // The values go to the history, as the values a routine starts with.
        if (!FPreparedParams.empty()) {
            TParamValuesEntry* entry = FParamHistory->AddEntry();
            // Grid rows and FPreparedParams are in the same order, as ShowParameters built one row
            // per prepared parameter, so index i names the value of row i.
            for (std::size_t i = 0; i < FPreparedParams.size(); ++i)
                entry->SetValue(FPreparedParams[i].Name, StoredText(request.Params[i]));
            FParamHistory->RemoveDuplicates();
        }
    } else {
        // Only a fresh statement clears the previous results and messages and may add to the
        // history.
        StartNewStatement(trimmed);
        if (sql.isEmpty())
            return;
    }
    // Send sets FRunning; the result comes back through ResultArrived, at once for a row pick or
    // later from the session.
    Send(request);
}

void TfrmEditSQLSimple::TogglePrepare()
{
    // Clicking a checkable action has already flipped its check, so it is set back to the real
    // state when nothing may change.
    if (FRunning) {
        aPrepare->setChecked(FPrepared);
        return;
    }
    if (FPrepared) {
        Unprepare();
        lblMessage->setText(QStringLiteral("Statement unprepared!"));
        return;
    }
    Prepare(SQLToRun());
}

void TfrmEditSQLSimple::Prepare(const TSqlText& text)
{
    if (FRunning)
        return;
    memSingle->cancelList();
    // Unchecked until the server confirms the preparation; ResultArrived checks it again then.
    aPrepare->setChecked(false);
    const TSqlText trimmed = Trimmed(text.Text, text.Line, text.Index);
    const QString& sql = trimmed.Text;
    StartNewStatement(trimmed);
    if (sql.isEmpty())
        return;
    TSqlRequest request;
    request.SQL = sql;
    request.PrepareOnly = true;
    Send(request);
}

void TfrmEditSQLSimple::GotoLine()
{
    int line = 0;
    int index = 0;
    memSingle->getCursorPosition(&line, &index);
    bool ok = false;
    // The dialog starts on the caret's line and allows 1 up to the number of lines, but at least 1
    // for an empty text.
    const int chosen = QInputDialog::getInt(this, QStringLiteral("Goto Line Number"),
                                            QStringLiteral("Line number:"), line + 1, 1,
                                            std::max(memSingle->lines(), 1), 1, &ok);
    if (!ok)
        return;
    memSingle->setCursorPosition(chosen - 1, 0);
    memSingle->ensureLineVisible(chosen - 1);
    memSingle->setFocus();
}

void TfrmEditSQLSimple::Send(const TSqlRequest& request)
{
    // In the debug transaction the statement goes to the session and this call returns before any
    // result; ResultArrived then gets it through the sqlExecuted signal.
    if (FMode == TMode::DebugTransaction) {
        // The session refuses while the debugger moves; the refusal is shown.
        FSession->ExecuteSql(request);
        SetRunning(true);
        return;
    }
    // A row pick runs the statement here and now on the window's own transaction.
    SetRunning(true);
    TSqlResult result;
    try {
        result = ExecuteSqlRequest(*FConnection, *FOwnTransaction, request);
    } catch (...) {
        SetRunning(false);
        throw;
    }
    ResultArrived(result);
}

void TfrmEditSQLSimple::ResultArrived(const TSqlResult& result)
{
    // Results are used only while this window waits for one; any other result from the session is
    // ignored.
    if (!FRunning)
        return;
    SetRunning(false);
    // Kept whole: CurrentRow and the navigation actions read the rows from FLast, and done()
    // checks its result set.
    FLast = result;
    if (result.Failed) {
        ShowError(result.Error);
    } else if (result.PreparedOnly) {
        // Only the server's answer makes a statement count as prepared; the text recorded is the
        // one the result reports.
        FPrepared = true;
        FPreparedSQL = result.SQL;
        FPreparedParams = result.Params;
        aPrepare->setChecked(true);
        ShowMessages(result.Plan, palette().color(QPalette::Text));
        ShowParameters(result.Params);
        // The Parameters tab comes to the front only when there are values to give.
        if (!result.Params.empty())
            pcResult->setCurrentWidget(tsParameters);
        lblMessage->setText(SqlResultStatus(result));
    } else {
        ShowResult(result);
    }
    UpdateActions();
    memSingle->setFocus();
}

void TfrmEditSQLSimple::ShowResult(const TSqlResult& result)
{
    ShowMessages(result.Plan, palette().color(QPalette::Text));
    lblMessage->setText(SqlResultStatus(result));
    if (!result.HasResultSet) {
        lblRows->clear();
        return;
    }
    // Each result column becomes a grid column, titled by its name.
    grdData->setColumnCount(static_cast<int>(result.Columns.size()));
    QStringList headers;
    for (const TSqlColumn& column : result.Columns)
        headers << column.Name;
    grdData->setHorizontalHeaderLabels(headers);
    grdData->setRowCount(static_cast<int>(result.Rows.size()));
    for (int row = 0; row < grdData->rowCount(); ++row) {
        const TSqlRow& values = result.Rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < grdData->columnCount(); ++column) {
            const TSqlCell& cell = values[static_cast<std::size_t>(column)];
            // A NULL shows the null display text in grey; the UserRole data keeps the null flag,
            // so a NULL differs from a value whose text equals that display text.
            auto* item = new QTableWidgetItem(cell.Null ? NullDisplayText : cell.Text);
            item->setData(Qt::UserRole, cell.Null);
            if (cell.Null)
                item->setForeground(Qt::gray);
            if (result.Columns[static_cast<std::size_t>(column)].Numeric)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdData->setItem(row, column, item);
        }
    }
    grdData->resizeColumnsToContents();
    // The first row becomes current, so a row pick has a row to use without the user choosing one.
    if (grdData->rowCount() > 0)
        grdData->setCurrentCell(0, 0);
    lblRows->setText(QStringLiteral("Fetched: %1").arg(result.Rows.size()));
}

void TfrmEditSQLSimple::ShowMessages(const QString& text, const QColor& colour)
{
    memMessages->setPlainText(text);
    // Selecting all of the text lets one setTextColor colour every line; the selection is then
    // removed so nothing looks selected.
    memMessages->selectAll();
    memMessages->setTextColor(colour);
    QTextCursor cursor = memMessages->textCursor();
    cursor.clearSelection();
    memMessages->setTextCursor(cursor);
}

void TfrmEditSQLSimple::ShowError(const QString& message)
{
    ShowMessages(message, ErrorColour);
    // Only the first line of the error goes to the status bar; the whole message is in the
    // messages box.
    lblMessage->setText(message.section(u'\n', 0, 0));
    pcResult->setCurrentWidget(tsResult);
    // An error ends any prepared state, so the next run prepares or runs the text afresh.
    Unprepare();
    MarkErrorPosition(message);
}

void TfrmEditSQLSimple::MarkErrorPosition(const QString& message)
{
    // The server counts lines from 1 in the statement sent, and columns
    // from 1 in the line; the first line's columns start where the
    // statement starts in the editor. A position inside a routine the
    // statement called reads "line: N, col: M" and is not the text's.
    static const QRegularExpression position(QStringLiteral("\\bline (\\d+), column (\\d+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = position.match(message);
    if (!found.hasMatch())
        return;
    const int line = FSent.Line + found.captured(1).toInt() - 1;
    const int column = found.captured(2).toInt() - 1;
    // A position before the statement's start, with a column below 1, or past the editor's last
    // line is not marked.
    if (line < FSent.Line || column < 0 || line >= memSingle->lines())
        return;
    const int lineLength =
        static_cast<int>(memSingle->text(line).remove(u'\n').remove(u'\r').size());
    // The index is cut to the length of the line without its line ending, so a column past its end
    // marks the line's end.
    const int index = std::min((line == FSent.Line ? FSent.Index : 0) + column, lineLength);
    const auto start = memSingle->positionFromLineIndex(line, index);
    // The word there, or the character there when it starts no word.
    auto end = static_cast<int>(
        memSingle->SendScintilla(QsciScintillaBase::SCI_WORDENDPOSITION, start, true));
    // When no word starts at the position, one character is marked instead, so the squiggle is
    // never empty.
    if (end <= start)
        end =
            static_cast<int>(memSingle->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, start));
    memSingle->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, FErrorIndicator);
    // The indicator must be made current before the fill, as Scintilla fills only the current
    // indicator.
    memSingle->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, start, end - start);
    memSingle->setCursorPosition(line, index);
    memSingle->ensureLineVisible(line);
}

void TfrmEditSQLSimple::ClearErrorMark()
{
    // Clears this indicator over the whole document, whatever statement set it.
    memSingle->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, FErrorIndicator);
    memSingle->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0,
                             memSingle->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
}

void TfrmEditSQLSimple::Unprepare()
{
    // Also unchecks the prepare action, so its check always matches FPrepared.
    FPrepared = false;
    FPreparedSQL.clear();
    FPreparedParams.clear();
    aPrepare->setChecked(false);
}

void TfrmEditSQLSimple::EndTransaction(bool commit)
{
    if (FMode != TMode::DebugTransaction || FRunning)
        return;
    // The prepared state is dropped before the session commits or rolls back.
    Unprepare();
    if (commit)
        FSession->Commit();
    else
        FSession->Rollback();
    lblMessage->setText(commit ? QStringLiteral("Transaction committed")
                               : QStringLiteral("Transaction rolled back"));
    UpdateActions();
}

// --- parameters -----------------------------------------------------------------

void TfrmEditSQLSimple::ShowParameters(const std::vector<TSqlParamInfo>& params)
{
    // No itemChanged handler runs while the grid is rebuilt, so the NULL boxes stay ticked as
    // NullItem makes them.
    const QSignalBlocker block(grdParams);
    grdParams->setRowCount(static_cast<int>(params.size()));
    for (int row = 0; row < grdParams->rowCount(); ++row) {
        const TSqlParamInfo& param = params[static_cast<std::size_t>(row)];
        grdParams->setItem(row, ParamNameColumn, FixedItem(param.Name));
        grdParams->setItem(row, ParamTypeColumn, FixedItem(param.TypeName));
        // An unsupported parameter gets a fixed cell that takes no typing; it still has a NULL
        // box.
        QTableWidgetItem* value = param.Kind == TSqlParamKind::Unsupported
                                      ? FixedItem(QStringLiteral("[not supported]"))
                                      : new QTableWidgetItem;
        if (param.Kind == TSqlParamKind::Blob) {
            // For a blob the value column holds a file name; ParameterValues reads the file's
            // bytes when the statement runs.
            value->setToolTip(QStringLiteral("The name of the file whose content is the value"));
        }
        grdParams->setItem(row, ParamValueColumn, value);
        grdParams->setItem(row, ParamNullColumn, NullItem());
    }
    // The history list is rebuilt for the new parameter names.
    FillParamHistory();
}

std::vector<TSqlParamValue> TfrmEditSQLSimple::ParameterValues()
{
    std::vector<TSqlParamValue> values;
    for (int row = 0; row < grdParams->rowCount(); ++row) {
        TSqlParamValue value;
        // Row i of the grid belongs to FPreparedParams[i], the order ShowParameters filled it in.
        value.Null = grdParams->item(row, ParamNullColumn)->checkState() == Qt::Checked;
        value.Text = grdParams->item(row, ParamValueColumn)->text();
        if (!value.Null &&
            FPreparedParams[static_cast<std::size_t>(row)].Kind == TSqlParamKind::Blob) {
            QFile file(value.Text);
            // The whole file is read into the value; the text stays the file name, which is what
            // goes to the history.
            if (file.open(QIODevice::ReadOnly)) {
                value.Blob = file.readAll();
            } else {
                // The parameter is left unset: NULL.
                ShowMessageWindow(
                    QStringLiteral("Cannot read \"%1\": %2").arg(value.Text, file.errorString()),
                    TMessageImage::Error);
                // The run goes on with this parameter as NULL after the message.
                value.Null = true;
            }
        }
        values.push_back(value);
    }
    return values;
}

void TfrmEditSQLSimple::FillParamHistory()
{
    lvParamCache->clear();
    QStringList names;
    // Parameter names repeat in a statement that uses one name more than once; each name becomes
    // one column.
    for (const TSqlParamInfo& param : FPreparedParams)
        if (!names.contains(param.Name))
            names << param.Name;
    lvParamCache->setHeaderLabels(names);
    if (names.isEmpty())
        return;
    // Newest first; only entries of these parameters.
    for (int index = FParamHistory->Count() - 1; index >= 0; --index) {
        const TParamValuesEntry* entry = FParamHistory->Entry(index);
        // An entry is shown only when it holds at least one value and every name in it is a
        // parameter of this statement: with parameters A and B, an entry {A: 1} shows with B
        // blank, and {A: 1, C: 2} is skipped.
        bool matches = entry->Count() > 0;
        for (const auto& line : entry->Lines())
            matches = matches && names.contains(line.first);
        if (!matches)
            continue;
        auto* item = new QTreeWidgetItem(lvParamCache);
        for (int column = 0; column < names.size(); ++column) {
            const QString text = entry->Value(names[column]);
            // The empty marker shows as an empty cell; other stored texts show as kept, the null
            // marker included.
            item->setText(column, text == ParamValueTexts::Empty ? QString() : text);
        }
        // The index into FParamHistory, read back by ParamHistoryChosen; newest entries are listed
        // first.
        item->setData(0, Qt::UserRole, index);
    }
}

void TfrmEditSQLSimple::ParamHistoryChosen()
{
    const QTreeWidgetItem* item = lvParamCache->currentItem();
    if (!item)
        return;
    // The entry chosen is found by the index FillParamHistory stored in the item.
    const TParamValuesEntry* entry = FParamHistory->Entry(item->data(0, Qt::UserRole).toInt());
    // Blocked so the itemChanged handler does not untick NULL while text is put in; the NULL box
    // is set explicitly below.
    const QSignalBlocker block(grdParams);
    for (int row = 0; row < grdParams->rowCount(); ++row) {
        const QString name = grdParams->item(row, ParamNameColumn)->text();
        // Parameters the entry has no value for keep what the grid holds.
        if (!entry->HasName(name))
            continue;
        const QString text = entry->Value(name);
        const bool null = text == ParamValueTexts::Null;
        // A null marker empties the cell and ticks NULL; the empty marker empties the cell and
        // leaves NULL unticked.
        grdParams->item(row, ParamValueColumn)
            ->setText(null || text == ParamValueTexts::Empty ? QString() : text);
        grdParams->item(row, ParamNullColumn)->setCheckState(null ? Qt::Checked : Qt::Unchecked);
    }
}

// --- history --------------------------------------------------------------------

void TfrmEditSQLSimple::AddHistory(const QString& sql)
{
    // The list is rebuilt whole on every addition, so the duplicate filter applies to the new item
    // too.
    FHistory << sql;
    FillHistory();
}

void TfrmEditSQLSimple::FillHistory()
{
    lvHistory->clear();
    QStringList shown;
    for (int index = 0; index < FHistory.size(); ++index) {
        const QString& sql = FHistory[index];
        // With the filter on, only the first run of each text is listed; the numbers shown stay
        // the positions in the full history, so gaps appear.
        if (cbNoDuplicates->isChecked()) {
            if (shown.contains(sql))
                continue;
            shown << sql;
        }
        auto* item = new QTreeWidgetItem(lvHistory, {QString::number(index + 1), OneLine(sql)});
        // The index into FHistory, which the selection and double-click handlers read back.
        item->setData(0, Qt::UserRole, index);
    }
}

// --- pages ----------------------------------------------------------------------

void TfrmEditSQLSimple::SaveCurrentPage()
{
    // The shown page's text, editor state and modified flag are copied out, as the editor widget
    // is shared by all pages.
    TSQLPage& page = FPages[static_cast<std::size_t>(FCurrentPage)];
    page.Text = memSingle->text();
    page.State = SaveEditorState(*memSingle);
    page.Modified = memSingle->isModified();
}

void TfrmEditSQLSimple::ShowPage(int index)
{
    // Set before the tab is changed, so every later save writes to the page now shown.
    FCurrentPage = index;
    const TSQLPage& page = FPages[static_cast<std::size_t>(index)];
    memSingle->setText(page.Text);
    RestoreEditorState(*memSingle, page.State);
    memSingle->setModified(page.Modified);
    // Raised around the tab change so the currentChanged handler neither saves nor shows the page
    // a second time.
    FShowingPage = true;
    tcPages->setCurrentIndex(index);
    FShowingPage = false;
    UpdateActions();
}

void TfrmEditSQLSimple::AddPage()
{
    SaveCurrentPage();
    TSQLPage page;
    int number = 1;
    // The new page gets one more than the highest number in use, and 1 at least: pages 1 and 3
    // give 4, so numbers are not reused while a higher one exists.
    for (const TSQLPage& other : FPages)
        number = std::max(number, other.Number + 1);
    page.Number = number;
    FPages.push_back(page);
    // Adding a tab can make the tab bar report a current change; the flag keeps the handler out of
    // it.
    FShowingPage = true;
    tcPages->addTab(page.Caption());
    FShowingPage = false;
    // The text of the page left was saved above, so the new empty page can take the editor.
    ShowPage(PageCount() - 1);
}

void TfrmEditSQLSimple::DeletePage()
{
    if (FPages.size() < 2)
        return;
    const int index = FCurrentPage;
    // The current page is removed without being saved first, as its text goes with it.
    FPages.erase(FPages.begin() + index);
    FShowingPage = true;
    tcPages->removeTab(index);
    FShowingPage = false;
    // The page now at the same position is shown, or the last one when the removed page was last.
    ShowPage(std::min(index, PageCount() - 1));
}

void TfrmEditSQLSimple::RenamePage()
{
    TSQLPage& page = FPages[static_cast<std::size_t>(FCurrentPage)];
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("Rename Page"),
                              QStringLiteral("Enter new pagename (%d = page number): "),
                              QLineEdit::Normal, page.Name, &ok);
    // Cancel or a blank name leaves the page's name as it was.
    if (!ok || name.trimmed().isEmpty())
        return;
    page.Name = name.trimmed();
    tcPages->setTabText(FCurrentPage, page.Caption());
}

// --- files ----------------------------------------------------------------------

QStringConverter::Encoding TfrmEditSQLSimple::ChosenEncoding() const
{
    // The int stored with each combo item, cast back to the encoding it came from.
    return static_cast<QStringConverter::Encoding>(cbEncoding->currentData().toInt());
}

void TfrmEditSQLSimple::OpenFile()
{
    const QString fileName = ChooseFileToOpen(this, {QStringLiteral("Open"), GetLastUsedFolder(),
                                                     SqlFilter, false, QStringLiteral("sql")});
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()));
    // The whole file is decoded with the chosen encoding; bytes that do not fit it raise an error,
    // and the editor is left unchanged.
    QStringDecoder decoder(ChosenEncoding());
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        throw Exception(
            QStringLiteral("\"%1\" is not %2 text.").arg(fileName, cbEncoding->currentText()));
    SetLastUsedFolder(fileName);
    memSingle->setText(text);
    memSingle->setModified(false);
    // The opened file belongs to the current page, which is then named after the file.
    TSQLPage& page = FPages[static_cast<std::size_t>(FCurrentPage)];
    page.FileName = fileName;
    page.Name = QFileInfo(fileName).fileName();
    tcPages->setTabText(FCurrentPage, page.Caption());
}

bool TfrmEditSQLSimple::SaveFile(bool askName)
{
    TSQLPage& page = FPages[static_cast<std::size_t>(FCurrentPage)];
    QString fileName = page.FileName;
    // A page without a file always asks for a name, as does Save As.
    if (askName || fileName.isEmpty()) {
        fileName = ChooseFileToSave(this, {QStringLiteral("Save As"), GetLastUsedFolder(),
                                           SqlFilter, true, QStringLiteral("sql")});
        // False tells SaveChangedPages the save was cancelled, so closing stops.
        if (fileName.isEmpty())
            return false;
    }
    // The text is encoded before the file is opened, so a text that the encoding cannot hold
    // leaves any existing file untouched.
    QStringEncoder encoder(ChosenEncoding());
    const QByteArray data = encoder.encode(memSingle->text());
    if (encoder.hasError())
        throw Exception(
            QStringLiteral("The text cannot be written as %1.").arg(cbEncoding->currentText()));
    QFile file(fileName);
    // A short write counts as a failure as much as a failed open does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw Exception(
            QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
    SetLastUsedFolder(fileName);
    page.FileName = fileName;
    page.Name = QFileInfo(fileName).fileName();
    tcPages->setTabText(FCurrentPage, page.Caption());
    memSingle->setModified(false);
    return true;
}

bool TfrmEditSQLSimple::SaveChangedPages()
{
    // The shown page is saved first so its Modified flag and text in FPages are current.
    SaveCurrentPage();
    for (int index = 0; index < PageCount(); ++index) {
        const TSQLPage& page = Page(index);
        // An emptied page that came from no file holds nothing to keep.
        if (!page.Modified || (page.Text.isEmpty() && page.FileName.isEmpty()))
            continue;
        // The page asked about is the page shown.
        if (index != FCurrentPage)
            ShowPage(index);
        // Yes saves, No goes on to the next page, and Cancel or closing the question stops the
        // close.
        const QString question =
            QStringLiteral("The SQL text of page %1 \"%2\" has changed. Save it?")
                .arg(page.Number)
                .arg(page.Name);
        switch (
            ShowMessageDialog(question, TDialogType::Confirmation, TDialogButtons::YesNoCancel)) {
        case TModalResult::Yes:
            if (!SaveFile(false))
                return false;
            break;
        case TModalResult::No:
            break;
        // Any answer other than Yes or No, Cancel included, keeps the window open.
        default:
            return false;
        }
    }
    return true;
}

void TfrmEditSQLSimple::NewText()
{
    // An empty editor is cleared without asking.
    if (!memSingle->text().isEmpty() && !Confirm(QStringLiteral("Clear current SQL?")))
        return;
    memSingle->clear();
    memSingle->setModified(false);
    // The page no longer belongs to its file, so the next Save asks for a name.
    FPages[static_cast<std::size_t>(FCurrentPage)].FileName.clear();
}

// --- rows and closing -----------------------------------------------------------

bool TfrmEditSQLSimple::CurrentRow(TBrowsedRow& row) const
{
    // The grid's current row indexes FLast.Rows; ShowResult filled the grid in the same order and
    // the grid is not sortable.
    const int current = grdData->currentRow();
    if (!FLast.HasResultSet || current < 0 || current >= static_cast<int>(FLast.Rows.size()))
        return false;
    row = TBrowsedRow();
    // Values and null flags are taken from the result as fetched, not from the cells, so a NULL
    // stays NULL whatever its display text.
    const TSqlRow& values = FLast.Rows[static_cast<std::size_t>(current)];
    for (std::size_t column = 0; column < FLast.Columns.size(); ++column) {
        row.Columns << FLast.Columns[column].Name;
        row.Values << values[column].Text;
        row.Nulls.push_back(values[column].Null);
    }
    return true;
}

void TfrmEditSQLSimple::showEvent(QShowEvent* event)
{
    if (!FSplitSet) {
        // Unless a split left earlier is restored.
        FSplitSet = true;
        // The sizes the layout gave on first show are split by the mode's share.
        const QList<int> sizes = spEditor->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // Integer arithmetic: a total of 501 with a 60% share gives 300 for the text and 201 for
        // the results.
        const int editor =
            total * (FMode == TMode::RowPick ? RowPickEditorShare : EditorShare) / 100;
        spEditor->setSizes({editor, total - editor});
    }
    TfrmTamrinForm::showEvent(event);
}

void TfrmEditSQLSimple::reject()
{
    // A running statement refuses the close in done(), before any question.
    if (!FRunning && !SaveChangedPages())
        return;
    // Reaches done(), which refuses while a statement runs and, for a row pick, asks about the
    // selected row.
    TfrmTamrinForm::reject();
}

void TfrmEditSQLSimple::done(int result)
{
    // Every way of closing comes here: the close button, Escape, a call.
    if (FRunning) {
        ShowMessage(RunningText, TDialogType::Warning);
        return;
    }
    // In a row pick the close result is decided here, whatever the caller passed.
    if (FMode == TMode::RowPick) {
        // No and Cancel both close the dialog as rejected; only Yes with a current row accepts it.
        result = QDialog::Rejected;
        if (FLast.HasResultSet && grdData->rowCount() > 0 && grdData->currentRow() >= 0 &&
            ShowMessageDialog(QStringLiteral("Use currently selected row as data?"),
                              TDialogType::Confirmation,
                              TDialogButtons::YesNoCancel) == TModalResult::Yes)
            result = QDialog::Accepted;
    }
    // Reached only when no statement runs.
    TfrmTamrinForm::done(result);
}
