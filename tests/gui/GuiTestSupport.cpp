/*
 * Implements the GUI test fixture. A suite-wide temporary folder holds one demo database made
 * once. Each test gets its own data folder, registration manager, password store and dialog
 * answerer, plus help and file-dialog hooks, all installed in SetUp and undone in TearDown. The
 * helpers copy and register the demo, open and close the main window, and drive the databases tree
 * and text browsers with synthetic mouse events. Each helper ends with ProcessEvents, so queued
 * work and deferred deletes finish before the test checks anything.
 */
#include "GuiTestSupport.h"

#include "gui/StartUp.h"
#include "gui/WaitDialog.h"
#include "schema/interbase/IBVersion.h"
#include "session/DemoDatabase.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeView>

QTemporaryDir* GuiTest::FDemoFolder = nullptr;

// --- answers --------------------------------------------------------------------

TDialogAnswers::TDialogAnswers()
{
    // The responder captures this, so it must not outlive the object; the destructor puts
    // FPrevious back for that reason.
    FPrevious = SetMessageDialogResponder([this](const TMessageDialogRequest& request) {
        // Every request is recorded before it is answered, so Texts and Count include OK-only
        // boxes too.
        FAsked.push_back(request);
        // An OK-only box takes no scripted answer from the queue, so answers queued by a test stay
        // lined up with the real questions.
        if (request.Buttons == TDialogButtons::OK)
            return TModalResult::OK;
        if (FAnswers.empty())
            return TModalResult::Cancel;
        const TModalResult answer = FAnswers.front();
        FAnswers.pop_front();
        return answer;
    });
}

TDialogAnswers::~TDialogAnswers()
{
    SetMessageDialogResponder(std::move(FPrevious));
}

QStringList TDialogAnswers::Texts() const
{
    QStringList texts;
    for (const TMessageDialogRequest& request : FAsked)
        texts << request.Text;
    return texts;
}

// --- fixture --------------------------------------------------------------------

void GuiTest::SetUpTestSuite()
{
    // The demo database is made once; every test works on a copy of it.
    FDemoFolder = new QTemporaryDir;
    // CopyDemoDatabase later reads demo.fdb from this same folder.
    SetApplicationDataFolder(FDemoFolder->path() + QStringLiteral("/"));
    TDBRegistrationManager registrations(FDemoFolder->filePath(QStringLiteral("databases.xml")),
                                         std::make_shared<TMemoryPasswordStore>());
    EnsureDemoDatabase(registrations);
}

void GuiTest::TearDownTestSuite()
{
    delete FDemoFolder;
    FDemoFolder = nullptr;
}

void GuiTest::SetUp()
{
    FFolder = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(FFolder->isValid());
    SetApplicationDataFolder(DataFolder());
    // Any entry in the returned list fails the test here, before the registrations are built.
    ASSERT_EQ(PrepareDataFolders(), QStringList());
    FPasswords = std::make_shared<TMemoryPasswordStore>();
    FRegistrations = std::make_unique<TDBRegistrationManager>(RegistrationFile(), FPasswords);
    FAnswers = std::make_unique<TDialogAnswers>();
    FContext = std::make_unique<QObject>();
    // Help pages are recorded instead of opened; the previous opener is kept so TearDown can
    // restore it.
    FPreviousOpener = TpvHelp::Instance().SetOpener([this](const QUrl& page) {
        FHelpPages.push_back(page);
        return true;
    });
    // Every file dialog returns FFileToChoose, which stays empty until a test sets it.
    FPreviousFileResponder = SetFileDialogResponder([this](const TFileDialogRequest& request) {
        FFileDialogs.push_back(request);
        return FFileToChoose;
    });
}

void GuiTest::TearDown()
{
    // The window goes first, while the answerer and hooks are still installed, so questions raised
    // on close are still answered. Deferred deletes then run before the context, with its modal
    // pollers, and the registrations are destroyed. The data folder setting is cleared before its
    // directory is removed.
    FWindow.reset();
    HideWaitDialog();
    ProcessEvents();
    FContext.reset();
    FRegistrations.reset();
    SetFileDialogResponder(std::move(FPreviousFileResponder));
    TpvHelp::Instance().SetOpener(std::move(FPreviousOpener));
    FAnswers.reset();
    SetApplicationDataFolder(QString());
    FFolder.reset();
}

QString GuiTest::DataFolder() const
{
    return FFolder->path() + QStringLiteral("/Tamrin for InterBase/");
}

QString GuiTest::RegistrationFile() const
{
    return DataFolder() + TDBRegistrationManager::FileNameOnly;
}

QString GuiTest::ReadFile(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString GuiTest::CopyDemoDatabase(const QString& name)
{
    const QString target = DataFolder() + name;
    EXPECT_TRUE(QFile::copy(FDemoFolder->filePath(QStringLiteral("demo.fdb")), target));
    // QFile::copy keeps the source's permissions, so owner read and write are set to let the test
    // write its copy.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

TDBRegistration* GuiTest::RegisterDemo(const QString& alias, const QString& file)
{
    std::unique_ptr<TDBRegistration> registration = FRegistrations->NewRegistration();
    registration->SetAlias(alias);
    registration->Properties().SetDatabase(file.isEmpty() ? CopyDemoDatabase() : file);
    registration->Properties().SetProtocol(0);
    registration->Properties().SetUserName(QStringLiteral("SYSDBA"));
    registration->Properties().SetCharset(QStringLiteral("UTF8"));
    return FRegistrations->Add(std::move(registration));
}

TfrmMain& GuiTest::OpenMainWindow()
{
    FWindow = std::make_unique<TfrmMain>(*FRegistrations);
    FWindow->show();
    ProcessEvents();
    return *FWindow;
}

void GuiTest::CloseMainWindow()
{
    if (!FWindow)
        return;
    // The quit question asked on close is queued a Yes.
    FAnswers->Answer(TModalResult::Yes);
    FWindow->close();
    FWindow.reset();
    ProcessEvents();
}

void GuiTest::Shot(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(TAMRIN_SHOTS_DIR);
    QDir().mkpath(folder);
    widget.grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

void GuiTest::ProcessEvents()
{
    // processEvents alone does not run deleteLater here, so DeferredDelete events are sent
    // explicitly. Three rounds let work posted by one round run in the next.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QModelIndex GuiTest::TreeIndex(const QStringList& path) const
{
    const QAbstractItemModel& model = FWindow->DatabasesModel();
    QModelIndex index;
    // Each text is searched among the children of the previous match, starting from the invisible
    // root. When two siblings share a text, the last one wins.
    for (const QString& text : path) {
        QModelIndex found;
        for (int row = 0; row < model.rowCount(index); ++row)
            if (model.index(row, 0, index).data().toString() == text)
                found = model.index(row, 0, index);
        if (!found.isValid())
            return QModelIndex();
        index = found;
    }
    return index;
}

QStringList GuiTest::ChildTexts(const QModelIndex& parent) const
{
    const QAbstractItemModel& model = FWindow->DatabasesModel();
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row)
        texts << model.index(row, 0, parent).data().toString();
    return texts;
}

QString GuiTest::StaticText(const QModelIndex& index) const
{
    return index.data(TDatabasesTreeModel::StaticTextRole).toString();
}

// On the node's text, where a user clicks; the column may be wider than the
// view.
static QPoint NodePoint(QTreeView& tree, const QModelIndex& index)
{
    tree.scrollTo(index);
    const QRect rect = tree.visualRect(index);
    return QPoint(rect.left() + 30, rect.center().y());
}

void GuiTest::DoubleClick(const QModelIndex& index)
{
    QTreeView& tree = *Named<QTreeView>(*FWindow, "treeDatabases");
    const QPoint point = NodePoint(tree, index);
    // As the window system delivers it: a click, then the second press as a
    // double-click, then its release.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, point);
    ProcessEvents();
}

QMenu* GuiTest::RightClick(const QModelIndex& index)
{
    QTreeView& tree = *Named<QTreeView>(*FWindow, "treeDatabases");
    QPoint point;
    if (index.isValid()) {
        point = NodePoint(tree, index);
    } else {
        // With no node, the point is the viewport's middle, 5 pixels above its bottom edge.
        point = QPoint(tree.viewport()->width() / 2, tree.viewport()->height() - 5);
    }
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, point);
    // A right mouse click from QTest does not raise a context menu, so the event is sent by hand
    // with both local and global positions.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, tree.viewport()->mapToGlobal(point));
    QApplication::sendEvent(tree.viewport(), &event);
    ProcessEvents();
    // Only these two popups are checked; the first visible one is returned.
    for (QMenu* menu :
         {Named<QMenu>(*FWindow, "pmDatabases"), Named<QMenu>(*FWindow, "pmRoutines")})
        if (menu->isVisible())
            return menu;
    return nullptr;
}

void GuiTest::ClickLink(QTextBrowser& browser, const QString& href)
{
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(browser.document());
            // Position + 1 puts the cursor inside the anchor, so its rectangle lies on the link
            // text and not at the edge of the text before it.
            cursor.setPosition(fragment.fragment().position() + 1);
            browser.ensureCursorVisible();
            const QPoint point = browser.cursorRect(cursor).center();
            QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, point);
            ProcessEvents();
            return;
        }
    // This is reached only when no fragment of any block carries href.
    ADD_FAILURE() << "no link " << href.toStdString() << " on the page";
}
