// The main window with the databases tree: connecting, the tree's levels,
// texts and hints, the actions per selected node and the popups,
// disconnecting and unregistering (only the debugged database's debugging
// is stopped), errors of a handler in one box, and closing.

#include "GuiTestSupport.h"

#include "gui/WaitDialog.h"
#include "schema/DBW_DBObjects.h"
#include "session/DebugSession.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <QTreeView>
#include <set>

namespace {

using MainWindowTest = GuiTest;

// The whole quit question asked when nothing is debugged. It is compared exactly against the
// recorded answers, so any change to the wording fails the quitting test.
const QString Quit = QStringLiteral("Are you sure you want to quit the application?");

// Reads the enabled state of the window's action for id. The tables below use it to check many
// actions in one expression, with the action's object name streamed on failure.
bool Enabled(TfrmMain& window, TActionId id)
{
    return window.Action(id)->isEnabled();
}

} // namespace

// Follows one registration from disconnected through connected and back. It checks each tree level
// (database, object folders, routines, parameter folders, parameters), then disconnects with a
// second double-click.
TEST_F(MainWindowTest, ConnectingShowsTheProceduresAndTriggersWithSignaturesTypesAndParameters)
{
    RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();
    const QModelIndex demo = TreeIndex({QStringLiteral("Demo")});
    ASSERT_TRUE(demo.isValid());
    // A database that is not connected has no static text, the disconnected image and no children.
    // The folders exist only once a connection is open.
    EXPECT_EQ(StaticText(demo), QString());
    EXPECT_EQ(demo.data(TDatabasesTreeModel::ImageRole).toInt(),
              static_cast<int>(TImageIndex::DatabaseDisconnected));
    EXPECT_EQ(window.DatabasesModel().rowCount(demo), 0);
    // The program's own icon, from a title bar's size to a launcher's.
    for (const int size : {16, 48, 256})
        EXPECT_EQ(window.windowIcon().pixmap(size, size).width(), size) << size;
    Shot(window, QStringLiteral("main-window-first-start"));

    // Double-clicking a database node toggles its connection. Here it connects, because the
    // registration starts disconnected.
    DoubleClick(demo);

    EXPECT_EQ(StaticText(demo), QStringLiteral("(connected)"));
    EXPECT_EQ(demo.data(TDatabasesTreeModel::ImageRole).toInt(),
              static_cast<int>(TImageIndex::DatabaseConnected));
    EXPECT_EQ(ChildTexts(demo), QStringList({"Procedures", "Triggers"}));
    const QModelIndex procedures = TreeIndex({"Demo", "Procedures"});
    // The expected procedure names are in alphabetical order, so a change in the ordering also
    // fails here.
    EXPECT_EQ(ChildTexts(procedures),
              QStringList({"ADD_LINE", "CATEGORY_DEPTH", "LINE_PRICE", "ORDER_LINES"}));
    EXPECT_EQ(procedures.data(TDatabasesTreeModel::ImageRole).toInt(),
              static_cast<int>(TImageIndex::ProceduresFolder));

    const QModelIndex linePrice = TreeIndex({"Demo", "Procedures", "LINE_PRICE"});
    // Format of a procedure's static text: the inputs in parentheses as "NAME TYPE" joined by ",
    // ", then "returns" and the outputs in the same form.
    EXPECT_EQ(StaticText(linePrice),
              QStringLiteral("(PRODUCT_ID INTEGER, QTY INTEGER) returns (AMOUNT NUMERIC(18, 2))"));
    // Tooltip layout: the name, a blank line, "Input:" with one "  NAME: TYPE" line per parameter,
    // another blank line, then "Output:" in the same form.
    EXPECT_EQ(linePrice.data(Qt::ToolTipRole).toString(),
              QStringLiteral("LINE_PRICE\n\nInput:\n  PRODUCT_ID: INTEGER\n  QTY: INTEGER\n\n"
                             "Output:\n  AMOUNT: NUMERIC(18, 2)"));
    EXPECT_EQ(ChildTexts(linePrice), QStringList({"Input", "Output"}));
    EXPECT_EQ(ChildTexts(TreeIndex({"Demo", "Procedures", "LINE_PRICE", "Input"})),
              QStringList({"PRODUCT_ID", "QTY"}));
    const QModelIndex amount = TreeIndex({"Demo", "Procedures", "LINE_PRICE", "Output", "AMOUNT"});
    EXPECT_EQ(StaticText(amount), QStringLiteral("NUMERIC(18, 2)"));
    EXPECT_EQ(amount.data(TDatabasesTreeModel::ImageRole).toInt(),
              static_cast<int>(TImageIndex::Output));
    // A procedure without output parameters has an empty "Output" folder.
    EXPECT_EQ(ChildTexts(TreeIndex({"Demo", "Procedures", "CATEGORY_DEPTH", "Output"})),
              QStringList({"DEPTH"}));

    // The trigger's node text is qualified by its table. The object name itself is
    // ORDER_LINE_STOCK alone, which is what the debug request in a later test reports.
    const QModelIndex trigger = TreeIndex({"Demo", "Triggers", "ORDER_LINE.ORDER_LINE_STOCK"});
    ASSERT_TRUE(trigger.isValid());
    // A trigger's static text is its firing time and event.
    EXPECT_EQ(StaticText(trigger), QStringLiteral("Before Insert"));
    EXPECT_EQ(trigger.data(TDatabasesTreeModel::ImageRole).toInt(),
              static_cast<int>(TImageIndex::Trigger));

    // Opening a procedure opens its parameter folders too.
    Named<QTreeView>(window, "treeDatabases")->expand(procedures);
    Named<QTreeView>(window, "treeDatabases")->expand(linePrice);
    EXPECT_TRUE(Named<QTreeView>(window, "treeDatabases")
                    ->isExpanded(TreeIndex({"Demo", "Procedures", "LINE_PRICE", "Input"})));
    EXPECT_TRUE(Named<QTreeView>(window, "treeDatabases")
                    ->isExpanded(TreeIndex({"Demo", "Procedures", "LINE_PRICE", "Output"})));
    // Opens the triggers and selects LINE_PRICE so the window is in a fuller state before the
    // connected shot is taken.
    Named<QTreeView>(window, "treeDatabases")->expand(TreeIndex({"Demo", "Triggers"}));
    Named<QTreeView>(window, "treeDatabases")->setCurrentIndex(linePrice);
    Shot(window, QStringLiteral("main-window-connected"));
    // Connecting and browsing asked no question. On failure every recorded text is printed, one
    // per line.
    EXPECT_EQ(FAnswers->Count(), 0) << FAnswers->Texts().join(u'\n').toStdString();

    // A second double-click disconnects: no children any more.
    DoubleClick(demo);
    EXPECT_EQ(StaticText(demo), QString());
    EXPECT_EQ(window.DatabasesModel().rowCount(demo), 0);
    // The registration itself is disconnected, not just its tree node; Demo is the only
    // registration, at index 0.
    EXPECT_FALSE(FRegistrations->Items(0)->IsConnected());
}

namespace {

// One row of the right-click table: the node clicked and what the window's actions and popup must
// look like afterwards.
struct TStateCase
{
    // Shown by SCOPED_TRACE, and also picks the one row whose popup gets a shot.
    const char* Name;
    QStringList Path;     // empty: right-click on empty space
    bool DatabaseActions; // Unregister, Properties, Connect
    // Expected enabled state of the routine Debug action.
    bool RoutineDebug;
    const char* Popup; // the popup's object name; null: none
    // Expected caption of the Connect action, which reads Connect or Disconnect according to the
    // selected database. Null skips the check.
    const char* ConnectText;
};

} // namespace

// Two registrations with only Demo connected, so both captions of the Connect action appear in the
// table.
TEST_F(MainWindowTest, ActionsFollowTheSelectedNodeAndThePopupsShowTheirCaptions)
{
    RegisterDemo(QStringLiteral("Demo"));
    RegisterDemo(QStringLiteral("Other"), CopyDemoDatabase(QStringLiteral("other.fdb")));
    TfrmMain& window = OpenMainWindow();
    DoubleClick(TreeIndex({"Demo"}));
    // Opens every level so the deep rows the table right-clicks, down to single parameters, are
    // shown in the view.
    Named<QTreeView>(window, "treeDatabases")->expandAll();

    // The empty-space row must stay last. Its turn collapses the whole tree, which would hide the
    // nested nodes of any later row.
    const TStateCase cases[] = {
        {"connected database", {"Demo"}, true, false, "pmDatabases", "Disconnect from Database"},
        {"disconnected database", {"Other"}, true, false, "pmDatabases", "Connect to Database"},
        {"object folder", {"Demo", "Procedures"}, false, false, nullptr, nullptr},
        {"procedure", {"Demo", "Procedures", "LINE_PRICE"}, false, true, "pmRoutines", nullptr},
        {"parameter folder",
         {"Demo", "Procedures", "LINE_PRICE", "Input"},
         false,
         false,
         nullptr,
         nullptr},
        // A parameter is no routine: nothing to debug.
        {"parameter",
         {"Demo", "Procedures", "LINE_PRICE", "Input", "QTY"},
         false,
         false,
         "pmRoutines",
         nullptr},
        {"trigger",
         {"Demo", "Triggers", "ORDER_LINE.ORDER_LINE_STOCK"},
         false,
         true,
         "pmRoutines",
         nullptr},
        // Below the last node, after the tree was folded.
        {"empty space", {}, false, false, "pmDatabases", "Connect to Database"},
    };
    for (const TStateCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // An empty path stands for empty space. The assert makes a node path that no longer
        // resolves stop the row, instead of silently turning into a click on empty space.
        const QModelIndex index = c.Path.isEmpty() ? QModelIndex() : TreeIndex(c.Path);
        ASSERT_EQ(index.isValid(), !c.Path.isEmpty());
        // Collapsing the tree leaves space below the last row for the click on no node.
        if (!index.isValid())
            Named<QTreeView>(window, "treeDatabases")->collapseAll();
        QMenu* popup = RightClick(index);
        // A right-click also moves the current index: to the clicked node, or to the invalid index
        // for empty space.
        EXPECT_EQ(Named<QTreeView>(window, "treeDatabases")->currentIndex(), index);
        EXPECT_EQ(Enabled(window, TActionId::aDBUnregister), c.DatabaseActions);
        EXPECT_EQ(Enabled(window, TActionId::aDBRegProperties), c.DatabaseActions);
        EXPECT_EQ(Enabled(window, TActionId::aDBConnect), c.DatabaseActions);
        EXPECT_EQ(Enabled(window, TActionId::aRoutineDebug), c.RoutineDebug);
        // Nothing is debugged: no routine can be opened as an additional one.
        EXPECT_FALSE(Enabled(window, TActionId::aRoutineOpen));
        // RightClick returns the menu that opened. It must be the window's menu of that object
        // name, and folders get no menu at all.
        EXPECT_EQ(popup, c.Popup ? Named<QMenu>(window, c.Popup) : nullptr);
        if (c.ConnectText) {
            EXPECT_EQ(window.Action(TActionId::aDBConnect)->text(),
                      QString::fromLatin1(c.ConnectText));
        }
        if (popup && QString::fromLatin1(c.Name) == QLatin1String("connected database"))
            Shot(*popup, QStringLiteral("popup-connected-database"));
        // Closes the popup before the next row, so each row starts with no menu open.
        if (popup)
            popup->hide();
    }

    // Nothing is debugged, no source editor has the focus.
    for (const TActionId id :
         {TActionId::aDebugRun, TActionId::aDebugStepOver, TActionId::aDebugTraceInto,
          TActionId::aDebugStepOut, TActionId::aDebugRunToCursor, TActionId::aDebugPause,
          TActionId::aDebugReset, TActionId::aDebugStop, TActionId::aDebugEvaluate,
          TActionId::aDebugAddWatch, TActionId::aDebugToggleBreakpoint,
          TActionId::aDebugShowExecutionPoint, TActionId::aOpen, TActionId::aSQLEditor,
          TActionId::aCommit, TActionId::aRollback, TActionId::aSearchFind,
          TActionId::aSearchFindNext})
        EXPECT_FALSE(Enabled(window, id)) << window.Action(id)->objectName().toStdString();
    // These actions stay enabled whatever is selected and with no debug session.
    for (const TActionId id : {TActionId::aDBRegister, TActionId::aMenuHelp, TActionId::aMenuAbout,
                               TActionId::aMenuExit, TActionId::aSearchOpenSearchBar})
        EXPECT_TRUE(Enabled(window, id)) << window.Action(id)->objectName().toStdString();
    // Find in Database is hidden, not merely disabled.
    EXPECT_FALSE(window.Action(TActionId::aSearchFindInDatabase)->isVisible());
    EXPECT_EQ(window.Action(TActionId::aDebugStepOut)->shortcut(),
              QKeySequence(Qt::SHIFT | Qt::Key_F8));
    // The Run tooltip carries its shortcut in parentheses after the caption.
    EXPECT_EQ(window.Action(TActionId::aDebugRun)->toolTip(),
              QStringLiteral("Run (to Breakpoint) (F9)"));
}

// Collects every debugObjectRequested signal. Of the five requests made, four come out: the
// parameter double-click emits nothing, while the Debug action and Enter behave like a
// double-click on a routine.
TEST_F(MainWindowTest, DebugRoutineADoubleClickAndEnterAskToDebugRoutinesOnly)
{
    RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();
    DoubleClick(TreeIndex({"Demo"}));
    Named<QTreeView>(window, "treeDatabases")->expandAll();
    QStringList asked;
    // FContext is the connection's context object, so Qt drops the connection when that object is
    // destroyed.
    QObject::connect(&window, &TfrmMain::debugObjectRequested, FContext.get(),
                     [&asked](const DatabaseNodeData& node) {
                         // Records each request as "OBJECT@ALIAS", for example "ORDER_LINES@Demo".
                         asked << node.Object->GetName() + u'@' + node.Registration->Alias();
                     });

    DoubleClick(TreeIndex({"Demo", "Procedures", "ORDER_LINES"}));
    DoubleClick(TreeIndex({"Demo", "Procedures", "ORDER_LINES", "Input", "ORDER_ID"}));
    DoubleClick(TreeIndex({"Demo", "Triggers", "ORDER_LINE.ORDER_LINE_STOCK"}));
    Named<QTreeView>(window, "treeDatabases")
        ->setCurrentIndex(TreeIndex({"Demo", "Procedures", "LINE_PRICE"}));
    window.Action(TActionId::aRoutineDebug)->trigger();
    // Enter on a routine node, from the keyboard alone.
    Named<QTreeView>(window, "treeDatabases")
        ->setCurrentIndex(TreeIndex({"Demo", "Procedures", "ORDER_LINES"}));
    // The key is sent to the tree, and it needs the focus for Enter to reach its key handling.
    Named<QTreeView>(window, "treeDatabases")->setFocus();
    QTest::keyClick(Named<QTreeView>(window, "treeDatabases"), Qt::Key_Return);

    EXPECT_EQ(asked, QStringList({"ORDER_LINES@Demo", "ORDER_LINE_STOCK@Demo", "LINE_PRICE@Demo",
                                  "ORDER_LINES@Demo"}));
}

TEST_F(MainWindowTest, KeysTypedWhileConnectingGoToTheWindowAndOnlyEscapeAsksToCancel)
{
    RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();
    // With no window manager (offscreen), activation is set by hand so the focus widget below is
    // the tree.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QTreeView& tree = *Named<QTreeView>(window, "treeDatabases");
    tree.setCurrentIndex(TreeIndex({"Demo"}));
    tree.setFocus();
    // The press helper sends keys to the focus widget, so the tree must hold the focus before
    // connecting starts.
    ASSERT_EQ(QApplication::focusWidget(), &tree);
    // A key goes where the keyboard's would: to the control with the
    // focus, else to the active window, else nowhere.
    const auto press = [](int key) {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr)
            target = QApplication::activeWindow();
        if (target)
            QTest::keyClick(target, static_cast<Qt::Key>(key));
    };
    QString waitText;
    // Typed while the wait window is up: Enter again (dropped, it would
    // disconnect), Space and Right for the tree, F1 for the window's Help,
    // Escape for the wait window.
    const auto waited =
        WhenModal<TfrmWaitAMoment>(*FContext, [&waitText, &press](TfrmWaitAMoment& wait) {
            // The text is read while the wait window is still up; it is gone once the connect
            // finishes.
            waitText = wait.Text();
            // The window manager gives the new window the keys; offscreen,
            // the test does.
            QApplication::setActiveWindow(&wait);
            for (const int key :
                 {Qt::Key_Return, Qt::Key_Space, Qt::Key_Right, Qt::Key_F1, Qt::Key_Escape})
                press(key);
        });

    // Enter on the selected, disconnected Demo node starts connecting. That shows the wait window,
    // where the scripted keys are typed.
    press(Qt::Key_Return);
    // Lets the events still queued after the modal window closes be handled before the checks.
    ProcessEvents();
    // The hook ran only if a wait window was actually shown while connecting.
    ASSERT_TRUE(*waited) << "no wait window while connecting";
    EXPECT_EQ(waitText, QStringLiteral("Connecting..."));
    // Connecting finished: Escape's question was answered with Cancel, so the connect was not
    // stopped.
    ASSERT_EQ(StaticText(TreeIndex({"Demo"})), QStringLiteral("(connected)"));
    // Enter and Space did not press Cancel; Escape asked, and Cancel (the
    // unscripted answer) let the connecting go on.
    EXPECT_EQ(
        FAnswers->Texts(),
        QStringList({QStringLiteral("Are you sure you want to cancel the current process?")}));
    // The wait window is gone, and activation and focus went back to the main window and its tree.
    EXPECT_EQ(WaitDialog(), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_EQ(QApplication::focusWidget(), &tree);
    // Right, typed ahead, opened the database; Down now goes to its first
    // folder.
    EXPECT_TRUE(tree.isExpanded(TreeIndex({"Demo"})));
    // F1 typed during the wait reached the main window afterwards and opened exactly one help
    // page, the index page under the data folder.
    ASSERT_EQ(FHelpPages.size(), 1u) << "F1 typed ahead opened no help";
    EXPECT_EQ(FHelpPages[0].toLocalFile(), DataFolder() + QStringLiteral("Help/index.htm"));
    // Down from the expanded Demo node moves to its first child. This proves that Right expanded
    // Demo rather than doing nothing.
    press(Qt::Key_Down);
    EXPECT_EQ(tree.currentIndex(), TreeIndex({"Demo", "Procedures"}));
}

TEST_F(MainWindowTest, AFailedConnectShowsTheServersMessageInOneBoxAndTheWindowGoesOn)
{
    // This file is never created, so connecting fails, and the server's message is expected to
    // name the path.
    const QString missing = DataFolder() + QStringLiteral("missing.fdb");
    RegisterDemo(QStringLiteral("Missing"), missing);
    RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();

    DoubleClick(TreeIndex({"Missing"}));

    // Exactly one box is shown for the failure, and it is of the error type.
    ASSERT_EQ(FAnswers->Count(), 1);
    EXPECT_EQ(FAnswers->Asked()[0].Type, TDialogType::Error);
    EXPECT_TRUE(FAnswers->Asked()[0].Text.contains(missing))
        << FAnswers->Asked()[0].Text.toStdString();
    // Items(0) is Missing because it was registered first.
    EXPECT_FALSE(FRegistrations->Items(0)->IsConnected());
    EXPECT_EQ(window.DatabasesModel().rowCount(TreeIndex({"Missing"})), 0);
    EXPECT_EQ(StaticText(TreeIndex({"Missing"})), QString());
    // No override cursor is left behind after the failed connect.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The window takes the next command.
    Named<QTreeView>(window, "treeDatabases")->setCurrentIndex(TreeIndex({"Demo"}));
    // Connect on Demo works after the failure. The count stays at one, so no new box appeared.
    window.Action(TActionId::aDBConnect)->trigger();
    EXPECT_TRUE(FRegistrations->Items(1)->IsConnected());
    EXPECT_EQ(FAnswers->Count(), 1);
}

namespace {

// Throws from its event handler, as a faulty handler of the window would.
class TThrowingObject : public QObject
{
public:
    // Throws only for QEvent::User; every other event goes to the base class, so the object still
    // behaves normally otherwise.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw Exception(QStringLiteral("A handler failed."));
        return QObject::event(event);
    }
};

} // namespace

TEST_F(MainWindowTest, AnExceptionEscapingAnEventHandlerIsShownInOneBox)
{
    RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();
    TThrowingObject faulty;
    QEvent event(QEvent::User);

    // sendEvent delivers at once, while postEvent delivers only when ProcessEvents runs the loop.
    // Each path must end in its own error box, hence two identical texts.
    QApplication::sendEvent(&faulty, &event);
    QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
    ProcessEvents();

    EXPECT_EQ(FAnswers->Texts(), QStringList({"A handler failed.", "A handler failed."}));
    EXPECT_EQ(FAnswers->Asked()[0].Type, TDialogType::Error);
    // After both failures the application still connects and the window stays shown.
    DoubleClick(TreeIndex({"Demo"}));
    EXPECT_TRUE(FRegistrations->Items(0)->IsConnected());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, UnregisterAsksAndForgetsTheRegistrationAndItsPassword)
{
    TDBRegistration* demo = RegisterDemo(QStringLiteral("Demo"));
    RegisterDemo(QStringLiteral("Other"), CopyDemoDatabase(QStringLiteral("other.fdb")));
    // Saving with a password puts one entry in the password store under the registration's key.
    // Unregistering must remove it.
    demo->SetPassword(QStringLiteral("s3cret"));
    FRegistrations->Save();
    const QString key = demo->PasswordKey();
    ASSERT_EQ(FPasswords->Entries().count(key), 1u);
    TfrmMain& window = OpenMainWindow();
    DoubleClick(TreeIndex({"Demo"}));
    Named<QTreeView>(window, "treeDatabases")->setCurrentIndex(TreeIndex({"Demo"}));

    // A queued No: the confirmation is asked, but the registration stays, and so does its
    // connection.
    FAnswers->Answer(TModalResult::No);
    window.Action(TActionId::aDBUnregister)->trigger();
    EXPECT_EQ(FAnswers->Texts(),
              QStringList({"Are you sure you want to unregister database \"Demo\"?"}));
    EXPECT_EQ(FRegistrations->Count(), 2);
    EXPECT_TRUE(demo->IsConnected());

    // Yes removes Demo from the tree, the registration list, the password store and the
    // registration file.
    FAnswers->Answer(TModalResult::Yes);
    window.Action(TActionId::aDBUnregister)->trigger();
    EXPECT_EQ(ChildTexts(QModelIndex()), QStringList({"Other"}));
    EXPECT_EQ(FRegistrations->Count(), 1);
    EXPECT_EQ(FPasswords->Entries().count(key), 0u);
    const QString file = ReadFile(RegistrationFile());
    EXPECT_FALSE(file.contains(QStringLiteral("ALIAS=\"Demo\""))) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("ALIAS=\"Other\""))) << file.toStdString();
}

TEST_F(MainWindowTest, DisconnectAndUnregisterStopOnlyTheDebuggingOfTheirOwnDatabase)
{
    TDBRegistration* debugged = RegisterDemo(QStringLiteral("Debugged"));
    TDBRegistration* other =
        RegisterDemo(QStringLiteral("Other"), CopyDemoDatabase(QStringLiteral("other.fdb")));
    TfrmMain& window = OpenMainWindow();
    DoubleClick(TreeIndex({"Debugged"}));
    DoubleClick(TreeIndex({"Other"}));
    // Starts debugging ORDER_LINES on the Debugged registration; used twice because disconnecting
    // ends the first session.
    const auto debug = [&] {
        window.BeginDebugSession(debugged);
        window.Session().Prepare({TRoutineKind::Procedure, QStringLiteral("ORDER_LINES")});
        ASSERT_TRUE(window.IsDebuggingOn(debugged));
    };
    debug();

    // Another database: no question, the debugging goes on.
    DoubleClick(TreeIndex({"Other"}));
    EXPECT_FALSE(other->IsConnected());
    EXPECT_EQ(FAnswers->Count(), 0);
    EXPECT_TRUE(window.Session().IsDebugging());
    // Unregistering the other database asks only the usual confirmation and leaves the debugging
    // running.
    FAnswers->Answer(TModalResult::Yes);
    window.UnregisterDatabase(other);
    EXPECT_EQ(FAnswers->Texts(),
              QStringList({"Are you sure you want to unregister database \"Other\"?"}));
    EXPECT_TRUE(window.Session().IsDebugging());
    // Clear empties the recorded questions, so the next checks see only their own.
    FAnswers->Clear();

    // Its own database: asked first; anything but Yes changes nothing.
    const QString stopDisconnect = QStringLiteral(
        "You are currently debugging a routine on this database, do you want to stop debugging?");
    // Cancel on the stop-debugging question leaves both the connection and the session as they
    // were.
    FAnswers->Answer(TModalResult::Cancel);
    DoubleClick(TreeIndex({"Debugged"}));
    EXPECT_EQ(FAnswers->Texts(), QStringList({stopDisconnect}));
    EXPECT_TRUE(debugged->IsConnected());
    EXPECT_TRUE(window.IsDebuggingOn(debugged));
    // Yes stops the debugging, disconnects the database and disconnects the session too.
    FAnswers->Answer(TModalResult::Yes);
    DoubleClick(TreeIndex({"Debugged"}));
    EXPECT_EQ(FAnswers->Texts(), QStringList({stopDisconnect, stopDisconnect}));
    EXPECT_FALSE(debugged->IsConnected());
    EXPECT_FALSE(window.Session().IsDebugging());
    EXPECT_FALSE(window.Session().IsConnected());
    FAnswers->Clear();

    // Reconnects and debugs again for the unregister part.
    DoubleClick(TreeIndex({"Debugged"}));
    debug();
    const QString stopUnregister = QStringLiteral("You cannot unregister a database you're "
                                                  "currently using to debug, do you want to stop "
                                                  "the debugger?");
    Named<QTreeView>(window, "treeDatabases")->setCurrentIndex(TreeIndex({"Debugged"}));
    // No keeps the registration. The count is one only because Other was unregistered earlier.
    FAnswers->Answer(TModalResult::No);
    window.Action(TActionId::aDBUnregister)->trigger();
    EXPECT_EQ(FAnswers->Texts(), QStringList({stopUnregister}));
    EXPECT_EQ(FRegistrations->Count(), 1);
    EXPECT_TRUE(window.IsDebuggingOn(debugged));
    // Answers are used in order: the first Yes stops the debugger, the second confirms the
    // unregister, so three questions are recorded in all.
    FAnswers->Answer(TModalResult::Yes);
    FAnswers->Answer(TModalResult::Yes);
    window.Action(TActionId::aDBUnregister)->trigger();
    EXPECT_EQ(FAnswers->Texts(),
              QStringList({stopUnregister, stopUnregister,
                           "Are you sure you want to unregister database \"Debugged\"?"}));
    EXPECT_EQ(FRegistrations->Count(), 0);
    EXPECT_FALSE(window.Session().IsDebugging());
    // Unregistering also clears the window's debug registration.
    EXPECT_EQ(window.DebugRegistration(), nullptr);
}

TEST_F(MainWindowTest, QuittingAsksAndOnlyYesCloses)
{
    TDBRegistration* demo = RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();

    // No on the quit question keeps the window open.
    FAnswers->Answer(TModalResult::No);
    window.Action(TActionId::aMenuExit)->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(FAnswers->Texts(), QStringList({Quit}));

    // While a routine executes the question says so; the debugging is
    // ended on the way out.
    DoubleClick(TreeIndex({"Demo"}));
    // Runs ORDER_LINES with ORDER_ID 1 until the session stops, so the routine is mid-execution
    // and Paused when the window closes.
    window.BeginDebugSession(demo);
    window.Session().Prepare({TRoutineKind::Procedure, QStringLiteral("ORDER_LINES")});
    window.Session().SetInputLiteral(QStringLiteral("ORDER_ID"), QStringLiteral("1"));
    window.Session().Start();
    window.Session().WaitForStop();
    ASSERT_EQ(window.Session().State(), TSessionState::Paused);
    FAnswers->Answer(TModalResult::Yes);
    // close() asks the same kind of question as the Exit action; the queued Yes lets it close.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(FAnswers->Texts().last(),
              QStringLiteral("You are currently debugging a routine, are you sure you want to "
                             "quit the application?\n\nWork not committed will be rolled back."));
    EXPECT_FALSE(window.Session().IsDebugging());
    // Closing writes the docking settings file in the data folder.
    EXPECT_TRUE(QFile::exists(DataFolder() + QStringLiteral("DockingSettings.ini")));
}

TEST_F(MainWindowTest, TheDebugActionsFollowTheSessionAndTheCursorWaitsWhileTheyAreOff)
{
    TDBRegistration* demo = RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();
    const TActionId debugActions[] = {TActionId::aOpen,
                                      TActionId::aDebugRun,
                                      TActionId::aDebugRunToCursor,
                                      TActionId::aDebugStepOver,
                                      TActionId::aDebugTraceInto,
                                      TActionId::aDebugStepOut,
                                      TActionId::aDebugShowExecutionPoint,
                                      TActionId::aDebugToggleBreakpoint,
                                      TActionId::aDebugReset,
                                      TActionId::aDebugStop,
                                      TActionId::aDebugEvaluate,
                                      TActionId::aDebugAddWatch};
    // Breakpoints and watches change while a move runs too.
    const std::set<TActionId> whileRunning = {TActionId::aDebugToggleBreakpoint,
                                              TActionId::aDebugAddWatch};
    // An action is expected enabled when enabled is true, or while running if it is in
    // whileRunning. For example, when running, Add Watch is expected on and Run off.
    const auto expectAll = [&](bool enabled, const char* when, bool running = false) {
        for (const TActionId id : debugActions)
            EXPECT_EQ(Enabled(window, id), enabled || (running && whileRunning.count(id)))
                << when << ": " << window.Action(id)->objectName().toStdString();
    };

    // Nothing debugged: off, and nothing to wait for.
    expectAll(false, "not debugging");
    // Pause belongs to a running move only, so it is off with no session.
    EXPECT_FALSE(Enabled(window, TActionId::aDebugPause));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Prepared, the routine can move.
    DoubleClick(TreeIndex({"Demo"}));
    window.BeginDebugSession(demo);
    window.Session().Prepare({TRoutineKind::Procedure, QStringLiteral("LINE_PRICE")});
    expectAll(true, "prepared");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // While a move runs the others wait, with the cursor; Pause is the
    // run's.
    window.Session().Start();
    // Start returns while the routine still runs, so the running state can be checked before
    // WaitForStop.
    ASSERT_EQ(window.Session().State(), TSessionState::Running);
    expectAll(false, "running", true);
    EXPECT_TRUE(Enabled(window, TActionId::aDebugPause));
    // A running move sets a wait cursor as the override cursor.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Once the move stops, every debug action is enabled again and the override cursor is removed.
    window.Session().WaitForStop();
    expectAll(true, "paused");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Stopping the debugging turns them off without a waiting cursor.
    window.StopDebugging();
    // Stopping turns the actions off, and no waiting cursor is left behind.
    expectAll(false, "stopped");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(window.Session().IsDebugging());
}
