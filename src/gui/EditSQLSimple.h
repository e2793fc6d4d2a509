#pragma once

// The SQL editor: statements typed on pages, run, their rows shown in a
// read-only grid, the plan and the server's errors in the messages pane,
// the statements run so far in the "History" tab, the input parameters of a
// prepared statement in the "Parameters" tab.
//
// Two modes. In the debug transaction (non-modal, from the main window) the
// statements run through the debugging session, on its worker thread and in
// its debug transaction, so that the user sees what the debugged routine
// did; the window stays responsive while one runs, and the debugger refuses
// its moves meanwhile. Closing the window leaves the transaction alone: the
// routine's work stays for Commit or Rollback. In row-pick mode (modal, from
// "Debug Trigger Details") the statements run on the tree's connection in a
// read-only transaction of the window's own, and closing with a row chosen
// hands that row to the trigger dialog.
//
// The grid does not edit rows: the editor shows data, it is no data entry
// form, and rows of the debug transaction are changed with statements.
//
// A statement the server refuses at a position has that position marked in
// the text, the caret on it. When the user closes the window, each page
// whose text changed since it was opened or saved is offered for saving.

#include "app/ParamValuesCache.h"
#include "gui/DebugStartTrigger.h"
#include "gui/SyntaxEditor.h"
#include "gui/TamrinForm.h"
#include "session/SqlExecution.h"

#include <QColor>
#include <QStringConverter>

#include <memory>
#include <vector>

class IDBW_Relation;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QToolBar;
class QTreeWidget;
class QsciScintilla;
class TDBW_Connection;
class TDBW_Transaction;
class TDebugSession;

// One page of SQL text.
struct TSQLPage
{
    QString Text;
    QString Name = QStringLiteral("-Unnamed-");
    int Number = 1;
    QString FileName;
    // Where the editor stood when another page was shown.
    TEditorState State;
    // Changed since it was opened or saved.
    bool Modified = false;

    // "&N Name", or the name with %d replaced by the number.
    QString Caption() const;
};

class TfrmEditSQLSimple : public TfrmTamrinForm
{
    Q_OBJECT

public:
    enum class TMode
    {
        RowPick = 1,
        DebugTransaction = 2,
    };
    // A text to run and where in the editor it starts, so that a position
    // the server names in it is found in the editor.
    struct TSqlText
    {
        QString Text;
        int Line = 0;
        int Index = 0;
    };
    enum TParamColumn
    {
        ParamNameColumn = 0,
        ParamTypeColumn = 1,
        ParamValueColumn = 2,
        ParamNullColumn = 3,
    };

    // The window on the debugging's transaction, owned by parent; caption
    // "SQL Editor: " + description.
    static TfrmEditSQLSimple* CreateForDebugTransaction(QWidget* parent, TDebugSession& session,
                                                        const QString& description);
    // The modal row-pick window on relation, read on connection in a
    // read-only transaction of its own; true when a row was handed back.
    static bool PickRow(QWidget* parent, TDBW_Connection& connection, IDBW_Relation& relation,
                        const QString& description, TBrowsedRow& row);
    // The query a row pick starts with: "select *", "from TABLE" and, for a
    // table with a primary key, "order by" its columns, one clause a line.
    static QString PickRowSQL(IDBW_Relation& relation);

    ~TfrmEditSQLSimple() override;

    TMode Mode() const { return FMode; }
    bool IsRunning() const { return FRunning; }
    bool IsPrepared() const { return FPrepared; }
    const QStringList& History() const { return FHistory; }
    const TSqlResult& LastResult() const { return FLast; }
    // The text the messages pane shows.
    QString MessagesText() const;
    // The row chosen in the grid as the trigger dialog takes it; false when
    // there is none.
    bool CurrentRow(TBrowsedRow& row) const;
    int PageCount() const { return static_cast<int>(FPages.size()); }
    const TSQLPage& Page(int index) const { return FPages.at(static_cast<std::size_t>(index)); }
    // The main window's Find and Find Next, offered in the editor's popup.
    void SetSearchActions(const QList<QAction*>& actions) { FSearchActions = actions; }
    // The popup of the SQL text: the editing commands, Find, Find Next and
    // Goto Line Number; the caller owns it.
    QMenu* CreateEditorMenu();

    QAction* aRun;
    QAction* aRunCtrlE;
    QAction* aRunLikeAFrog;
    QAction* aPrepare;
    QAction* aPrepareLikeAFrog;
    QAction* aCommit;
    QAction* aRollback;
    QAction* aStartTransaction;
    QAction* aGotoLine;
    QAction* aOpen;
    QAction* aSave;
    QAction* aSaveAs;
    QAction* aNew;
    QAction* aPageAdd;
    QAction* aPageDelete;
    QAction* aPageRename;
    QAction* aDatasetFirst;
    QAction* aDatasetPrevious;
    QAction* aDatasetNext;
    QAction* aDatasetLast;

    QToolBar* tbMain;
    QComboBox* cbEncoding;
    QTabBar* tcPages;
    QsciScintilla* memSingle;
    QSplitter* spEditor;
    QTabWidget* pcResult;
    QWidget* tsResult;
    QWidget* tsParameters;
    QWidget* tsHistory;
    QTableWidget* grdData;
    QToolBar* tbNavigator;
    QTableWidget* grdParams;
    QTreeWidget* lvParamCache;
    QCheckBox* cbNoDuplicates;
    QTreeWidget* lvHistory;
    QsciScintilla* memHistory;
    QTextEdit* memMessages;
    QLabel* lblCaret;
    QLabel* lblModified;
    QLabel* lblRows;
    QProgressBar* pbRunning;
    QLabel* lblMessage;

    // Refused while a statement runs; in row-pick mode asks whether the
    // selected row is taken.
    void done(int result) override;
    // The user closes (close button, Escape): changed pages are offered
    // for saving first, and Cancel keeps the window open.
    void reject() override;
    // The indicator that marks where the server found an error.
    int ErrorIndicator() const { return FErrorIndicator; }

protected:
    // The first show splits the window between the text and the results.
    void showEvent(QShowEvent* event) override;

private:
    TfrmEditSQLSimple(TMode mode, const QString& description, QWidget* parent);

    void CreateActions();
    QWidget* CreateResultTab();
    QWidget* CreateParametersTab();
    QWidget* CreateHistoryTab();
    void UpdateActions();
    void UpdateStatus();

    // The selected text, else the whole text.
    TSqlText SQLToRun() const;
    // The lines around the caret's up to the nearest blank ones.
    TSqlText SQLAtCaret() const;
    void Run(const TSqlText& text);
    void TogglePrepare();
    void Prepare(const TSqlText& text);
    void GotoLine();
    void Send(const TSqlRequest& request);
    void ResultArrived(const TSqlResult& result);
    void ShowResult(const TSqlResult& result);
    void ShowError(const QString& message);
    // Marks the server's "line N, column M" of the statement in the text
    // and puts the caret there; nothing when the message names none.
    void MarkErrorPosition(const QString& message);
    void ClearErrorMark();
    void ShowMessages(const QString& text, const QColor& colour);
    void StartNewStatement(const TSqlText& sql);
    void SetRunning(bool running);
    void EndTransaction(bool commit);
    void Unprepare();

    void ShowParameters(const std::vector<TSqlParamInfo>& params);
    std::vector<TSqlParamValue> ParameterValues();
    void FillParamHistory();
    void ParamHistoryChosen();

    void AddHistory(const QString& sql);
    void FillHistory();

    void SaveCurrentPage();
    void ShowPage(int index);
    void AddPage();
    void DeletePage();
    void RenamePage();
    void OpenFile();
    bool SaveFile(bool askName);
    // Asks about each changed page; false when the user cancelled.
    bool SaveChangedPages();
    void NewText();
    QStringConverter::Encoding ChosenEncoding() const;

    TMode FMode;
    TDebugSession* FSession = nullptr;
    TDBW_Connection* FConnection = nullptr;
    std::unique_ptr<TDBW_Transaction> FOwnTransaction;
    bool FRunning = false;
    bool FPrepared = false;
    QString FPreparedSQL;
    // Where the statement sent last starts in the editor.
    TSqlText FSent;
    int FErrorIndicator = -1;
    bool FSplitSet = false;
    std::vector<TSqlParamInfo> FPreparedParams;
    TSqlResult FLast;
    QStringList FHistory;
    std::vector<TSQLPage> FPages;
    int FCurrentPage = 0;
    bool FShowingPage = false;
    TParamValuesCache* FParamHistory;
    QList<QAction*> FSearchActions;
};
