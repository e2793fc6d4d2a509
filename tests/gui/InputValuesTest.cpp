// The values a routine starts with, as the user gives them in the window:
// the value history of "Edit Procedure Parameters" with its ".pvh" files,
// which tamrin-cli reads and writes too.

#include "GuiTestSupport.h"

#include "../db/firebird/FbTestSupport.h"

#include "app/DataFolder.h"
#include "app/ParamValuesCache.h"
#include "gui/BrowseRowValues.h"
#include "gui/DebugStartTrigger.h"
#include "gui/EditProcedureParamValues.h"
#include "schema/DBW_DBObjects.h"
#include "session/DebugSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QValidator>

namespace {

using TDialog = TfrmEditProcedureParamValues;

// A procedure with a text, a date, and an integer with a declared default.
const QString Greet =
    QStringLiteral("create procedure GREET (WHO varchar(20), ON_DAY date, TIMES integer = 2)\n"
                   "returns (R varchar(100)) as\n"
                   "begin\n"
                   "  R = WHO || ' x' || TIMES;\n"
                   "end");

// An update and delete trigger, and a table without a primary key whose
// name needs quotes, with a trigger.
const QStringList MoreObjects = {
    QStringLiteral("create trigger PRODUCT_REPRICE for PRODUCT active before update or delete\n"
                   "as\n"
                   "begin\n"
                   "  if (updating and new.PRICE < old.PRICE) then\n"
                   "    new.NAME = old.NAME || ' (reduced)';\n"
                   "end"),
    QStringLiteral("create table \"Notes\" (TXT varchar(20), N integer)"),
    QStringLiteral("create trigger NOTES_BI for \"Notes\" active before insert as\n"
                   "begin\n"
                   "  new.TXT = upper(new.TXT);\n"
                   "end"),
};
// Rows whose stored order is not the key's.
const QStringList MoreRows = {
    QStringLiteral("insert into ORDER_LINE values (0, 3, 7)"),
    QStringLiteral("insert into \"Notes\" values ('b', 2)"),
    QStringLiteral("insert into \"Notes\" values (null, 3)"),
};

class InputValuesTest : public GuiTest
{
protected:
    TfrmMain& ConnectDemo()
    {
        if (FDatabase.isEmpty()) {
            FDatabase = RegisterDemo(QStringLiteral("Demo"))->Properties().Database();
            TFbConnectParams params;
            params.Database = FDatabase;
            params.UserName = QStringLiteral("SYSDBA");
            params.Password = FbTest::Password();
            TFbAttachment attachment;
            attachment.Attach(params);
            FbTest::Execute(attachment, QStringList{Greet} + MoreObjects);
            FbTest::Execute(attachment, MoreRows);
        }
        TfrmMain& window = OpenMainWindow();
        DoubleClick(TreeIndex({"Demo"}));
        Named<QTreeView>(window, "treeDatabases")->expand(TreeIndex({"Demo", "Procedures"}));
        return window;
    }

    // Double-clicks GREET, says Yes to the questions before the dialog, lets
    // act work the dialog; with accept the dialog's OK is pressed after it
    // and the start is awaited, else it is cancelled.
    void DebugGreet(std::function<void(TDialog&)> act, bool accept = true)
    {
        // While debugging, a double-click opens a routine in a tab of its own.
        if (FWindow->Session().IsDebugging())
            FWindow->StopDebugging();
        FAnswers->Answer(TModalResult::Yes);
        const auto shown = WhenModal<TDialog>(*FContext, [act, accept](TDialog& dialog) {
            act(dialog);
            if (!dialog.isVisible())
                return;
            dialog.pnlButtons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        });
        DoubleClick(TreeIndex({"Demo", "Procedures", "GREET"}));
        EXPECT_TRUE(*shown) << "no input dialog";
        FWindow->Session().WaitForStop();
    }

    // Double-clicks a trigger of the tree, says Yes, lets act work "Debug
    // Trigger Details" and waits for the start.
    void DebugTrigger(const QString& node, std::function<void(TfrmDebugStartTrigger&)> act)
    {
        Named<QTreeView>(*FWindow, "treeDatabases")->expand(TreeIndex({"Demo", "Triggers"}));
        if (FWindow->Session().IsDebugging())
            FWindow->StopDebugging();
        FAnswers->Answer(TModalResult::Yes);
        const auto shown =
            WhenModal<TfrmDebugStartTrigger>(*FContext, [this, act](TfrmDebugStartTrigger& dialog) {
                act(dialog);
                // Values refused keep it open: say why and go on.
                if (dialog.isVisible()) {
                    ADD_FAILURE() << "the dialog stayed open: "
                                  << FAnswers->Texts().join(u'\n').toStdString();
                    dialog.reject();
                }
            });
        DoubleClick(TreeIndex({"Demo", "Triggers", node}));
        EXPECT_TRUE(*shown) << "no trigger dialog";
        FWindow->Session().WaitForStop();
    }

    // The grid as "COLUMN=value" or "COLUMN=NULL" lines.
    static QStringList GridValues(const QTableWidget& grid)
    {
        QStringList values;
        for (int row = 0; row < grid.rowCount(); ++row)
            values << grid.item(row, TfrmDebugStartTrigger::NameColumn)->text() + u'=' +
                          (grid.item(row, TfrmDebugStartTrigger::NullColumn)->checkState() ==
                                   Qt::Checked
                               ? QStringLiteral("NULL")
                               : grid.item(row, TfrmDebugStartTrigger::ValueColumn)->text());
        return values;
    }

    // Types text into the value cell of a grid row, as the user does.
    static void TypeCell(QTableWidget& grid, int row, const QString& text)
    {
        grid.setCurrentCell(row, TfrmDebugStartTrigger::ValueColumn);
        grid.editItem(grid.item(row, TfrmDebugStartTrigger::ValueColumn));
        // The editor of this cell; one closed before may still wait to be
        // deleted, hidden.
        QLineEdit* editor = nullptr;
        for (QLineEdit* line : grid.viewport()->findChildren<QLineEdit*>())
            if (line->isVisible())
                editor = line;
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Leaving the cell ends the editing.
        grid.setCurrentCell(row, TfrmDebugStartTrigger::NameColumn);
    }

    // Clicks a row of the browse window and picks it with Enter.
    static void PickRow(TfrmBrowseRowValues& browser, int row)
    {
        QTableWidget& grid = *browser.grdRows;
        const QRect cell = grid.visualItemRect(grid.item(row, 0));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::keyClick(grid.viewport(), Qt::Key_Return);
        if (browser.isVisible()) {
            ADD_FAILURE() << "Enter did not pick the row";
            browser.reject();
        }
    }

    // The row values of the trigger's start, "NEW.QTY=7".
    QStringList RowValues() const
    {
        QStringList values;
        for (const TSessionValue& input : FWindow->Session().StartValues().Inputs)
            values << input.Name + u'=' + input.Text;
        return values;
    }

    static void Type(TDialog& dialog, int row, const QString& text)
    {
        auto* editor = qobject_cast<QLineEdit*>(dialog.ValueEditor(row));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
    }

    static QString EditorText(TDialog& dialog, int row)
    {
        auto* editor = qobject_cast<QLineEdit*>(dialog.ValueEditor(row));
        return editor ? editor->text() : QStringLiteral("<not a line editor>");
    }

    // The history list as the user reads it: the header, then one line per
    // row, cells joined by "|".
    static QStringList HistoryRows(TDialog& dialog)
    {
        QStringList rows;
        QStringList header;
        QTreeWidget& list = *dialog.lvParamCache;
        for (int column = 0; column < list.columnCount(); ++column)
            header << list.headerItem()->text(column);
        rows << header.join(u'|');
        for (int row = 0; row < list.topLevelItemCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < list.columnCount(); ++column)
                cells << list.topLevelItem(row)->text(column);
            rows << cells.join(u'|');
        }
        return rows;
    }

    // Clicks a row of the history list.
    static void ChooseHistoryRow(TDialog& dialog, int row)
    {
        QTreeWidget& list = *dialog.lvParamCache;
        const QRect cell = list.visualItemRect(list.topLevelItem(row));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    }

    // The start values as the session took them, "NAME=text".
    QStringList StartValues() const
    {
        QStringList values;
        for (const TSessionValue& input : FWindow->Session().StartValues().Inputs)
            values << input.Name + u'=' + input.Text;
        return values;
    }

    // Runs tamrin-cli debug on the demo copy with the commands of script;
    // its JSON lines.
    std::vector<QJsonObject> RunCliScript(const QStringList& commands)
    {
        const QString script = FFolder->filePath(QStringLiteral("commands.txt"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(commands.join(u'\n').toUtf8() + '\n');
        file.close();
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), FFolder->filePath(QStringLiteral("cli-home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           FFolder->filePath(QStringLiteral("cli-home/data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           FFolder->filePath(QStringLiteral("cli-home/config")));
        environment.insert(QStringLiteral("TAMRIN_USER"), QStringLiteral("SYSDBA"));
        environment.insert(QStringLiteral("TAMRIN_PASSWORD"), FbTest::Password());
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(TAMRIN_CLI),
                  {QStringLiteral("debug"), QStringLiteral("--database"), FDatabase,
                   QStringLiteral("--script"), script, QStringLiteral("--json")});
        EXPECT_TRUE(cli.waitForFinished(120000)) << "tamrin-cli did not end";
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        EXPECT_EQ(cli.exitCode(), 0)
            << out.toStdString() << cli.readAllStandardError().toStdString();
        std::vector<QJsonObject> objects;
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
            objects.push_back(QJsonDocument::fromJson(line.toUtf8()).object());
        return objects;
    }

    static QJsonObject FindKind(const std::vector<QJsonObject>& objects, const QString& kind)
    {
        for (const QJsonObject& object : objects)
            if (object[u"kind"].toString() == kind)
                return object;
        return {};
    }

    QString FDatabase;
};

} // namespace

// Two debuggings with different values give two entries, the same values
// again one; the list shows the newest first, choosing a row fills the grid
// and deleting one asks first.
TEST_F(InputValuesTest, HistoryKeepsOneEntryPerSetOfValuesChoosingFillsTheGridDeletingAsks)
{
    ConnectDemo();
    DebugGreet([](TDialog& dialog) {
        EXPECT_TRUE(dialog.pnlHistory->isVisible());
        EXPECT_EQ(HistoryRows(dialog), QStringList({""}));
        // The declared default is offered and ticked.
        ASSERT_NE(dialog.DefaultBox(2), nullptr);
        EXPECT_TRUE(dialog.DefaultBox(2)->isChecked());
        Type(dialog, 0, QStringLiteral("O'Brien"));
    });
    EXPECT_EQ(StartValues(), QStringList({"WHO='O'Brien'", "ON_DAY=<null>", "TIMES=2"}));

    DebugGreet([](TDialog& dialog) {
        EXPECT_EQ(HistoryRows(dialog),
                  QStringList({"ON_DAY|TIMES|WHO", "<nullstr>|<default>|'O''Brien'"}));
        Type(dialog, 0, QStringLiteral("Smith"));
        Type(dialog, 2, QStringLiteral("3"));
        EXPECT_FALSE(dialog.DefaultBox(2)->isChecked());
    });
    EXPECT_EQ(StartValues(), QStringList({"WHO='Smith'", "ON_DAY=<null>", "TIMES=3"}));

    // The older values chosen again become the newest, still two entries.
    DebugGreet([](TDialog& dialog) {
        EXPECT_EQ(HistoryRows(dialog), QStringList({"ON_DAY|TIMES|WHO", "<nullstr>|3|'Smith'",
                                                    "<nullstr>|<default>|'O''Brien'"}));
        ChooseHistoryRow(dialog, 1);
        EXPECT_EQ(EditorText(dialog, 0), QStringLiteral("O'Brien"));
        EXPECT_EQ(EditorText(dialog, 2), QString());
        EXPECT_TRUE(dialog.DefaultBox(2)->isChecked());
        EXPECT_TRUE(dialog.NullBox(1)->isChecked());
        EXPECT_FALSE(dialog.NullBox(0)->isChecked());
        EXPECT_TRUE(dialog.btnDeleteHistory->isEnabled());
        Shot(dialog, QStringLiteral("input-history-chosen"));
    });
    EXPECT_EQ(StartValues(), QStringList({"WHO='O'Brien'", "ON_DAY=<null>", "TIMES=2"}));
    EXPECT_EQ(FWindow->Session().ValueHistory().Count(), 2);

    // Deleting: No keeps the entry, Yes removes it; a cancelled dialog
    // stores nothing.
    FAnswers->Clear();
    DebugGreet(
        [this](TDialog& dialog) {
            EXPECT_EQ(HistoryRows(dialog),
                      QStringList({"ON_DAY|TIMES|WHO", "<nullstr>|<default>|'O''Brien'",
                                   "<nullstr>|3|'Smith'"}));
            // The newest row comes chosen, its values in the grid.
            EXPECT_TRUE(dialog.btnDeleteHistory->isEnabled());
            EXPECT_EQ(EditorText(dialog, 0), QStringLiteral("O'Brien"));
            ChooseHistoryRow(dialog, 1);
            EXPECT_EQ(EditorText(dialog, 0), QStringLiteral("Smith"));
            EXPECT_EQ(EditorText(dialog, 2), QStringLiteral("3"));
            FAnswers->Answer(TModalResult::No);
            dialog.btnDeleteHistory->click();
            EXPECT_EQ(dialog.lvParamCache->topLevelItemCount(), 2);
            FAnswers->Answer(TModalResult::Yes);
            dialog.btnDeleteHistory->click();
            EXPECT_EQ(HistoryRows(dialog),
                      QStringList({"ON_DAY|TIMES|WHO", "<nullstr>|<default>|'O''Brien'"}));
        },
        false);
    EXPECT_EQ(FAnswers->Texts().mid(FAnswers->Count() - 2),
              QStringList({"Are you sure you want to delete these values from the history?",
                           "Are you sure you want to delete these values from the history?"}));
    EXPECT_EQ(FWindow->Session().ValueHistory().Count(), 1);
}

// A history saved by the window is read by tamrin-cli, which debugs with
// its newest values; what tamrin-cli saves the window loads, and its values
// fill the grid.
TEST_F(InputValuesTest, PvhFilesGoFromTheWindowToTamrinCliAndBack)
{
    ConnectDemo();
    DebugGreet([](TDialog& dialog) { Type(dialog, 0, QStringLiteral("Ann")); });
    const QString fromWindow = FFolder->filePath(QStringLiteral("from-window.pvh"));
    DebugGreet(
        [&](TDialog& dialog) {
            Type(dialog, 0, QStringLiteral("Bea \"B\""));
            Type(dialog, 2, QStringLiteral("5"));
            FFileToChoose = fromWindow;
            dialog.btnSaveValues->click();
        },
        false);
    ASSERT_FALSE(FFileDialogs.empty());
    EXPECT_EQ(FFileDialogs.back().Caption, QStringLiteral("Save Parameter Values to Disk"));
    EXPECT_TRUE(FFileDialogs.back().Save);
    EXPECT_EQ(FFileDialogs.back().Filter, QStringLiteral("Parameter Values History (*.pvh)"));
    EXPECT_EQ(FFileDialogs.back().DefaultSuffix, QStringLiteral("pvh"));
    ASSERT_TRUE(QFile::exists(fromWindow));
    EXPECT_EQ(GetLastUsedFolder(), FFolder->path() + u'/');
    // The embedded engine lets one program at a time open the database.
    FWindow->StopDebugging();
    CloseMainWindow();
    if (TDBRegistration* demo = FRegistrations->Find(QStringLiteral("Demo")); demo->IsConnected())
        demo->Disconnect();

    const QString fromCli = FFolder->filePath(QStringLiteral("from-cli.pvh"));
    const std::vector<QJsonObject> answers =
        RunCliScript({QStringLiteral("values load '%1'").arg(fromWindow),
                      QStringLiteral("debug procedure GREET"), QStringLiteral("stop"),
                      QStringLiteral("debug procedure GREET WHO='Cy' TIMES=7 ON_DAY='2024-03-01'"),
                      QStringLiteral("stop"), QStringLiteral("values save '%1'").arg(fromCli)});
    const QJsonObject started = FindKind(answers, QStringLiteral("started"));
    EXPECT_EQ(started[u"inputs"][u"WHO"].toString(), QStringLiteral("Bea \"B\""))
        << QJsonDocument(started).toJson().toStdString();
    EXPECT_EQ(started[u"inputs"][u"TIMES"].toInt(), 5);
    ASSERT_TRUE(QFile::exists(fromCli));

    ConnectDemo();
    DebugGreet([&](TDialog& dialog) {
        FFileToChoose = fromCli;
        dialog.btnLoadValues->click();
        EXPECT_EQ(FFileDialogs.back().Caption, QStringLiteral("Load Param Values from Disk"));
        EXPECT_FALSE(FFileDialogs.back().Save);
        // The load dialog opens where the last file went.
        EXPECT_EQ(FFileDialogs.back().Folder, FFolder->path() + u'/');
        EXPECT_EQ(HistoryRows(dialog),
                  QStringList({"ON_DAY|TIMES|WHO", "'2024-03-01'|7|'Cy'", "<nullstr>|5|'Bea \"B\"'",
                               "<nullstr>|<default>|'Ann'"}));
        ChooseHistoryRow(dialog, 0);
        EXPECT_EQ(EditorText(dialog, 0), QStringLiteral("Cy"));
        EXPECT_EQ(EditorText(dialog, 2), QStringLiteral("7"));
        EXPECT_FALSE(dialog.NullBox(1)->isChecked());
        Shot(dialog, QStringLiteral("input-history-loaded"));
    });
    EXPECT_EQ(StartValues(), QStringList({"WHO='Cy'", "ON_DAY=2024-03-01", "TIMES=7"}));
}

// A damaged file is refused whole, with its name; the history stays as it
// was and the dialog open.
TEST_F(InputValuesTest, ADamagedHistoryFileIsRefusedWithItsNameAndChangesNothing)
{
    ConnectDemo();
    DebugGreet([](TDialog& dialog) { Type(dialog, 0, QStringLiteral("Ann")); });
    struct TCase
    {
        const char* Name;
        QByteArray Content;
    };
    const std::vector<TCase> cases = {
        {"cut-short.pvh", "<CACHE><CACHE_ENTRY><WHO VALUE=\"'Zed'\"/></CACHE_ENTRY>"},
        {"no-attribute.pvh", "<CACHE><CACHE_ENTRY><WHO VALUE=\"'Zed'\"/></CACHE_ENTRY>"
                             "<CACHE_ENTRY><WHO/></CACHE_ENTRY></CACHE>"},
        {"other-root.pvh", "<HISTORY><CACHE_ENTRY><WHO VALUE=\"'Zed'\"/></CACHE_ENTRY></HISTORY>"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const QString damaged = FFolder->filePath(QString::fromLatin1(test.Name));
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test.Content);
        file.close();
        FAnswers->Clear();
        DebugGreet(
            [&](TDialog& dialog) {
                FFileToChoose = damaged;
                dialog.btnLoadValues->click();
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_EQ(HistoryRows(dialog),
                          QStringList({"ON_DAY|TIMES|WHO", "<nullstr>|<default>|'Ann'"}));
                if (QByteArray(test.Name) == "cut-short.pvh")
                    Shot(dialog, QStringLiteral("input-history-damaged-file"));
            },
            false);
        ASSERT_EQ(FAnswers->Count(), 2) << FAnswers->Texts().join(u'\n').toStdString();
        EXPECT_TRUE(FAnswers->Texts()[1].contains(QStringLiteral("Invalid history file.")))
            << FAnswers->Texts()[1].toStdString();
        EXPECT_TRUE(FAnswers->Texts()[1].contains(damaged)) << FAnswers->Texts()[1].toStdString();
        EXPECT_EQ(FWindow->Session().ValueHistory().Count(), 1);
    }
}

// The demo trigger fires before an insert: only the NEW grid, one operation.
// A row picked from the table, in the order of its primary key, fills the
// grid; a value typed clears its NULL box; the trigger starts with them.
TEST_F(InputValuesTest, ATriggerStartsWithNewValuesPickedFromABrowsedRow)
{
    ConnectDemo();
    std::vector<QStringList> browsed;
    DebugTrigger(QStringLiteral("ORDER_LINE.ORDER_LINE_STOCK"), [&](TfrmDebugStartTrigger& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Debug Trigger Details"));
        EXPECT_EQ(dialog.cbFireTiming->currentText(), QStringLiteral("Before"));
        EXPECT_FALSE(dialog.cbFireTiming->isEnabled());
        EXPECT_EQ(dialog.cbFireOperation->count(), 1);
        EXPECT_EQ(dialog.cbFireOperation->currentText(), QStringLiteral("Insert"));
        EXPECT_FALSE(dialog.cbFireOperation->isEnabled());
        EXPECT_FALSE(dialog.pnlOldValues->isVisible());
        EXPECT_TRUE(dialog.pnlNewValues->isVisible());
        EXPECT_FALSE(dialog.btnCopyFromOld->isEnabled());
        EXPECT_EQ(GridValues(*dialog.grdNewValues),
                  QStringList({"ORDER_ID=NULL", "PRODUCT_ID=NULL", "QTY=NULL"}));
        WhenModal<TfrmBrowseRowValues>(*FContext, [&](TfrmBrowseRowValues& browser) {
            EXPECT_EQ(browser.windowTitle(), QStringLiteral("Browse For Row Values - ORDER_LINE"));
            for (int row = 0; row < browser.grdRows->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < browser.grdRows->columnCount(); ++column)
                    cells << browser.grdRows->item(row, column)->text();
                browsed.push_back(cells);
            }
            Shot(browser, QStringLiteral("trigger-browse-rows"));
            PickRow(browser, 0);
        });
        dialog.btnBrowseNew->click();
        EXPECT_EQ(GridValues(*dialog.grdNewValues),
                  QStringList({"ORDER_ID=0", "PRODUCT_ID=3", "QTY=7"}));
        TypeCell(*dialog.grdNewValues, 2, QStringLiteral("4"));
        EXPECT_EQ(GridValues(*dialog.grdNewValues),
                  QStringList({"ORDER_ID=0", "PRODUCT_ID=3", "QTY=4"}));
        Shot(dialog, QStringLiteral("trigger-details-insert"));
        dialog.btnOk->click();
    });
    // Ordered by the key (ORDER_ID, PRODUCT_ID): the row added last comes first.
    ASSERT_EQ(browsed.size(), 4u);
    EXPECT_EQ(browsed[0], QStringList({"0", "3", "7"}));
    EXPECT_EQ(browsed[3], QStringList({"1", "3", "1"}));
    EXPECT_EQ(FWindow->Session().StartValues().Operation, TTriggerOperation::Insert);
    EXPECT_TRUE(RowValues().contains(QStringLiteral("NEW.QTY=4")))
        << RowValues().join(u' ').toStdString();
    EXPECT_TRUE(RowValues().contains(QStringLiteral("NEW.PRODUCT_ID=3")));
}

// An update and delete trigger: the operation is chosen, both grids show
// for an update and values go from one to the other by column name; a
// cancelled dialog still sets the operation chosen.
TEST_F(InputValuesTest, AnUpdateTriggerShowsBothGridsCopiesByColumnNameAndCancelKeepsTheOperation)
{
    ConnectDemo();
    DebugTrigger(QStringLiteral("PRODUCT.PRODUCT_REPRICE"), [&](TfrmDebugStartTrigger& dialog) {
        EXPECT_EQ(dialog.cbFireOperation->count(), 2);
        EXPECT_TRUE(dialog.cbFireOperation->isEnabled());
        EXPECT_EQ(dialog.cbFireOperation->currentText(), QStringLiteral("Update"));
        EXPECT_TRUE(dialog.pnlOldValues->isVisible());
        EXPECT_TRUE(dialog.pnlNewValues->isVisible());
        WhenModal<TfrmBrowseRowValues>(*FContext,
                                       [](TfrmBrowseRowValues& browser) { PickRow(browser, 2); });
        dialog.btnBrowseOld->click();
        EXPECT_EQ(GridValues(*dialog.grdOldValues),
                  QStringList({"ID=3", "NAME=Hammer", "CATEGORY_ID=1", "PRICE=14.90", "STOCK=5"}));
        dialog.btnCopyFromOld->click();
        EXPECT_EQ(GridValues(*dialog.grdNewValues), GridValues(*dialog.grdOldValues));
        // A number column takes only what has a number's form: the second
        // point and the letter are not typed.
        TypeCell(*dialog.grdNewValues, 3, QStringLiteral("9..9x9"));
        TypeCell(*dialog.grdNewValues, 4, QStringLiteral("1.5"));
        EXPECT_EQ(GridValues(*dialog.grdNewValues).mid(3), QStringList({"PRICE=9.99", "STOCK=15"}));
        Shot(dialog, QStringLiteral("trigger-details-update"));
        dialog.btnOk->click();
    });
    EXPECT_EQ(FWindow->Session().StartValues().Operation, TTriggerOperation::Update);
    EXPECT_TRUE(RowValues().contains(QStringLiteral("OLD.PRICE=14.90")))
        << RowValues().join(u' ').toStdString();
    EXPECT_TRUE(RowValues().contains(QStringLiteral("NEW.PRICE=9.99")));
    FWindow->Session().Run();
    FWindow->Session().WaitForStop();
    EXPECT_TRUE(FWindow->Session().HasEnded());

    // Delete: only the old grid; copying is for updates. Cancelled, the
    // trigger still starts for a delete, its row NULL.
    DebugTrigger(QStringLiteral("PRODUCT.PRODUCT_REPRICE"), [&](TfrmDebugStartTrigger& dialog) {
        dialog.cbFireOperation->setFocus();
        QTest::keyClick(dialog.cbFireOperation, Qt::Key_Down);
        EXPECT_EQ(dialog.cbFireOperation->currentText(), QStringLiteral("Delete"));
        EXPECT_TRUE(dialog.pnlOldValues->isVisible());
        EXPECT_FALSE(dialog.pnlNewValues->isVisible());
        EXPECT_FALSE(dialog.btnCopyFromNew->isEnabled());
        dialog.reject();
    });
    EXPECT_EQ(FWindow->Session().StartValues().Operation, TTriggerOperation::Delete);
    EXPECT_TRUE(RowValues().contains(QStringLiteral("OLD.ID=<null>")))
        << RowValues().join(u' ').toStdString();
}

// The editors of numbers take what has a number's form, keystroke by
// keystroke; a text takes anything.
TEST_F(InputValuesTest, NumberEditorsRefuseWhatIsNoNumber)
{
    ConnectDemo();
    DebugGreet(
        [](TDialog& dialog) {
            const struct
            {
                int Row;
                const char* Typed;
                const char* Kept;
            } cases[] = {
                {2, "-1..2x3", "-123"},
                {2, "12e5", "125"},
                {0, "1..2x", "1..2x"},
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(c.Typed);
                auto* editor = qobject_cast<QLineEdit*>(dialog.ValueEditor(c.Row));
                ASSERT_NE(editor, nullptr);
                editor->clear();
                QTest::keyClicks(editor, QString::fromLatin1(c.Typed));
                EXPECT_EQ(editor->text(), QString::fromLatin1(c.Kept));
            }
            QValidator* number = NumberValidator(TValueEditorKind::Number, &dialog);
            for (const char* text : {"1.5", "-0.25", ".5", "2e10", "+3"}) {
                QString value = QString::fromLatin1(text);
                int position = 0;
                EXPECT_EQ(number->validate(value, position), QValidator::Acceptable) << text;
            }
            for (const char* text : {"1..2", "1.2.3", "12a", "e5"}) {
                QString value = QString::fromLatin1(text);
                int position = 0;
                EXPECT_EQ(number->validate(value, position), QValidator::Invalid) << text;
            }
        },
        false);
}

// A table without a primary key browses unordered; a name that needs quotes
// is quoted.
TEST_F(InputValuesTest, BrowsingATableWithoutPrimaryKeyRunsWithoutOrderAndQuotesItsName)
{
    ConnectDemo();
    IDBW_SchemaEx* schema = FRegistrations->Find(QStringLiteral("Demo"))->Schema();
    ASSERT_NE(schema, nullptr);
    struct TCase
    {
        const char* Table;
        const char* Sql;
    };
    for (const TCase& test : {TCase{"ORDER_LINE", "select * from ORDER_LINE order by\n  ORDER_ID, "
                                                  "PRODUCT_ID"},
                              TCase{"Notes", "select * from \"Notes\" "},
                              TCase{"ORDERS", "select * from ORDERS order by\n  ID"}}) {
        auto* relation = dynamic_cast<IDBW_Relation*>(
            schema->GetObjectList(ObjectTypes::Table).FindByName(QString::fromLatin1(test.Table)));
        ASSERT_NE(relation, nullptr) << test.Table;
        EXPECT_EQ(BrowseTableSQL(*relation), QString::fromLatin1(test.Sql));
    }
    EXPECT_EQ(SQLIdentifier(QStringLiteral("ORDER")), QStringLiteral("\"ORDER\""));
    EXPECT_EQ(SQLIdentifier(QStringLiteral("A\"B")), QStringLiteral("\"A\"\"B\""));
    EXPECT_EQ(SQLIdentifier(QStringLiteral("RDB$X_1")), QStringLiteral("RDB$X_1"));

    DebugTrigger(QStringLiteral("Notes.NOTES_BI"), [&](TfrmDebugStartTrigger& dialog) {
        WhenModal<TfrmBrowseRowValues>(*FContext, [](TfrmBrowseRowValues& browser) {
            EXPECT_EQ(browser.grdRows->rowCount(), 2);
            // The row with a NULL: its NULL box is ticked, not an empty text.
            for (int row = 0; row < browser.grdRows->rowCount(); ++row)
                if (browser.grdRows->item(row, 1)->text() == QStringLiteral("3"))
                    PickRow(browser, row);
        });
        dialog.btnBrowseNew->click();
        EXPECT_EQ(GridValues(*dialog.grdNewValues), QStringList({"TXT=NULL", "N=3"}));
        // A value typed is no longer NULL.
        TypeCell(*dialog.grdNewValues, 0, QStringLiteral("x"));
        EXPECT_EQ(GridValues(*dialog.grdNewValues), QStringList({"TXT=x", "N=3"}));
        dialog.btnOk->click();
    });
    EXPECT_TRUE(RowValues().contains(QStringLiteral("NEW.TXT='x'")))
        << RowValues().join(u' ').toStdString();
    EXPECT_TRUE(RowValues().contains(QStringLiteral("NEW.N=3")));
}
