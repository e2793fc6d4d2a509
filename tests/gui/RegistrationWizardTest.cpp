// The registration wizard driven as a user drives it: a new registration
// starts with the usual values, is finished only after a successful
// connection test (which says that it runs while it runs), a wrong path
// shows the server's message, the password goes to the keyring and never
// into "databases.xml", and the new database is connected on Yes. The
// embedded engine takes no host; Browse fills the path. Without a keyring
// the page says so and the password is asked at connect. Changing a
// registration rewrites the file; an unreadable file is reported by name
// and left as it was.

#include "GuiTestSupport.h"

#include "gui/LoginDialog.h"
#include "gui/RegisterDatabase.h"
#include "gui/StartUp.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

using RegistrationWizardTest = GuiTest;

// Returns the wizard's own standard button, so the checks read the Back, Next and Finish buttons
// that the user actually sees.
QAbstractButton* Button(TfrmRegisterDatabase& wizard, QWizard::WizardButton which)
{
    return wizard.button(which);
}

void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Clicks "Test Connection" and waits for the test to end, as the user
// waits for its answer.
void TestConnection(TfrmRegisterDatabase& wizard)
{
    wizard.btnTestConnection->click();
    // Waits up to 30000 ms for the test to end; a timeout is reported with EXPECT rather than
    // ASSERT, so the checks after it still run and show what state the wizard was left in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard.IsTesting(); }, 30000))
        << "the connection test does not end";
}

} // namespace

TEST_F(RegistrationWizardTest, ANewDatabaseIsFinishedAfterASuccessfulTestAndConnectedOnYes)
{
    TfrmMain& window = OpenMainWindow();
    // The first-run question: not now.
    ASSERT_EQ(FAnswers->Count(), 1);
    // Clearing the recorded answers makes the indexes checked after the wizard start at zero: 0 is
    // the failed test's error, 1 the success notice, 2 the connect question.
    FAnswers->Clear();
    const QString demo = CopyDemoDatabase(QStringLiteral("shop.fdb"));
    const QString wrongPath = DataFolder() + QStringLiteral("no-such.fdb");

    QStringList states;
    auto finished = WhenModal<TfrmRegisterDatabase>(*FContext, [&](TfrmRegisterDatabase& wizard) {
        const auto state = [&](const char* page) {
            states << QStringLiteral("%1: back %2 next %3 finish %4")
                          .arg(QString::fromLatin1(page))
                          .arg(Button(wizard, QWizard::BackButton)->isEnabled())
                          .arg(Button(wizard, QWizard::NextButton)->isEnabled())
                          .arg(Button(wizard, QWizard::FinishButton)->isEnabled());
        };
        // One connectivity type: no page asks for it. The page starts with
        // the usual values: the embedded engine (no host), SYSDBA, UTF8.
        EXPECT_EQ(wizard.currentId(), TfrmRegisterDatabase::DatabasePage);
        EXPECT_EQ(Button(wizard, QWizard::BackButton)->text(), QStringLiteral("< &Back"));
        EXPECT_EQ(Button(wizard, QWizard::FinishButton)->text(), QStringLiteral("&Finish"));
        EXPECT_EQ(wizard.cbProtocol->currentText(), QStringLiteral("(local)"));
        EXPECT_FALSE(wizard.edHostname->isEnabled());
        EXPECT_EQ(wizard.edUsername->text(), QStringLiteral("SYSDBA"));
        ASSERT_EQ(wizard.lvCharacterSet->selectedItems().size(), 1);
        EXPECT_EQ(wizard.lvCharacterSet->selectedItems().first()->text(0), QStringLiteral("UTF8"));
        EXPECT_TRUE(wizard.chkUseUnicodeClient->isChecked());
        EXPECT_FALSE(wizard.lblKeyring->isVisible());
        state("database");
        Shot(wizard, QStringLiteral("register-wizard-new"));

        // A wrong path is typed before the first test, so that test fails; the second recorded
        // state shows that a failed test leaves Finish disabled.
        Type(wizard.edAlias, QStringLiteral("Shop"));
        Type(wizard.edDatabase, wrongPath);
        Type(wizard.edPassword, QStringLiteral("s3cret"));
        TestConnection(wizard);
        state("after a failed test");

        // While the test runs the window says so and keeps the fields as
        // they are tested.
        Type(wizard.edDatabase, demo);
        // Clicks directly instead of calling TestConnection, because that helper waits for the end
        // and the checks below must see the wizard while the test is still running.
        wizard.btnTestConnection->click();
        EXPECT_TRUE(wizard.IsTesting());
        EXPECT_EQ(wizard.lblTestStatus->text(), QStringLiteral("Testing connection..."));
        EXPECT_FALSE(wizard.btnTestConnection->isEnabled());
        EXPECT_FALSE(wizard.edDatabase->isEnabled());
        EXPECT_EQ(wizard.cursor().shape(), Qt::BusyCursor);
        Shot(wizard, QStringLiteral("register-wizard-testing"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard.IsTesting(); }, 30000));
        // When the test ends, the status label is empty again, the button and path field are
        // re-enabled and the busy cursor is gone.
        EXPECT_EQ(wizard.lblTestStatus->text(), QString());
        EXPECT_TRUE(wizard.btnTestConnection->isEnabled());
        EXPECT_TRUE(wizard.edDatabase->isEnabled());
        EXPECT_NE(wizard.cursor().shape(), Qt::BusyCursor);
        state("after a successful test");
        Shot(wizard, QStringLiteral("register-wizard-database-tested"));
        // The Yes is queued before Finish is clicked because the question it answers, whether to
        // connect to the new database, is asked only after Finish.
        FAnswers->Answer(TModalResult::Yes);
        Button(wizard, QWizard::FinishButton)->click();
    });
    window.Action(TActionId::aDBRegister)->trigger();

    ASSERT_TRUE(*finished);
    // Back and Next never enable, so the database page is also the last page; Finish turns on only
    // after the successful test, not after the failed one.
    EXPECT_EQ(states, QStringList({"database: back 0 next 0 finish 0",
                                   "after a failed test: back 0 next 0 finish 0",
                                   "after a successful test: back 0 next 0 finish 1"}));
    ASSERT_EQ(FAnswers->Count(), 3);
    EXPECT_EQ(FAnswers->Asked()[0].Type, TDialogType::Error);
    // The error must name the path that was tried, so the user can see which file the server could
    // not open.
    EXPECT_TRUE(FAnswers->Asked()[0].Text.contains(wrongPath))
        << FAnswers->Texts()[0].toStdString();
    EXPECT_EQ(FAnswers->Texts()[1], QStringLiteral("Connection test succeeded!"));
    EXPECT_EQ(FAnswers->Texts()[2],
              QStringLiteral("Do you want to connect to the newly registered database?"));

    ASSERT_EQ(FRegistrations->Count(), 1);
    TDBRegistration* shop = FRegistrations->Items(0);
    EXPECT_EQ(shop->Alias(), QStringLiteral("Shop"));
    EXPECT_EQ(shop->Properties().Database(), demo);
    EXPECT_EQ(shop->Properties().Charset(), QStringLiteral("UTF8"));
    // The embedded engine, shown as "(local)", is stored as protocol 0; the TCP/IP test below
    // expects 2.
    EXPECT_EQ(shop->Properties().Protocol(), 0);
    EXPECT_TRUE(shop->IsConnected());
    // Connecting on Yes also fills the tree: the new registration shows its Procedures and
    // Triggers folders and its node is expanded.
    EXPECT_EQ(ChildTexts(TreeIndex({"Shop"})), QStringList({"Procedures", "Triggers"}));
    EXPECT_TRUE(Named<QTreeView>(window, "treeDatabases")->isExpanded(TreeIndex({"Shop"})));
    // The password is in the keyring under the registration's id, and in
    // no file.
    EXPECT_EQ(FPasswords->Entries().at(shop->PasswordKey()), QStringLiteral("s3cret"));
    const QString file = ReadFile(RegistrationFile());
    EXPECT_TRUE(file.contains(QStringLiteral("ALIAS=\"Shop\""))) << file.toStdString();
    EXPECT_FALSE(file.contains(QStringLiteral("s3cret")));
    // The leading space matters: "PROMPT_FOR_PASSWORD=" contains "_PASSWORD=", which this check
    // would not match, so only a separate PASSWORD attribute makes it fail.
    EXPECT_FALSE(file.contains(QStringLiteral(" PASSWORD="))) << file.toStdString();
}

TEST_F(RegistrationWizardTest, WithoutAKeyringThePageSaysSoAndThePasswordIsAskedAtConnect)
{
    // Set before the main window opens, so the wizard starts out knowing there is no keyring and
    // shows lblKeyring.
    FPasswords->SetAvailable(false);
    TfrmMain& window = OpenMainWindow();
    FAnswers->Clear();
    const QString demo = CopyDemoDatabase(QStringLiteral("shop.fdb"));

    auto finished = WhenModal<TfrmRegisterDatabase>(*FContext, [&](TfrmRegisterDatabase& wizard) {
        EXPECT_TRUE(wizard.lblKeyring->isVisible());
        EXPECT_FALSE(wizard.chkPromptForPassword->isChecked());
        Type(wizard.edAlias, QStringLiteral("Shop"));
        Type(wizard.edDatabase, demo);
        Type(wizard.edUsername, QStringLiteral("SYSDBA"));
        Type(wizard.edPassword, QStringLiteral("s3cret"));
        // The prompt box starts unchecked and is ticked as soon as a password is typed, because
        // without a keyring that password cannot be kept.
        EXPECT_TRUE(wizard.chkPromptForPassword->isChecked());
        TestConnection(wizard);
        Shot(wizard, QStringLiteral("register-wizard-no-keyring"));
        // No declines connecting now, so the first connection happens only after the restart
        // below, where nothing holds the password.
        FAnswers->Answer(TModalResult::No);
        Button(wizard, QWizard::FinishButton)->click();
    });
    window.Action(TActionId::aDBRegister)->trigger();
    ASSERT_TRUE(*finished);
    ASSERT_EQ(FAnswers->Count(), 3);
    // Of the three recorded messages, the second must be the warning that the password is not
    // stored.
    EXPECT_EQ(FAnswers->Asked()[1].Type, TDialogType::Warning);
    EXPECT_TRUE(FAnswers->Texts()[1].contains(QStringLiteral("is not stored")))
        << FAnswers->Texts()[1].toStdString();
    const QString file = ReadFile(RegistrationFile());
    EXPECT_FALSE(file.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(file.contains(QStringLiteral("PROMPT_FOR_PASSWORD=\"True\"")))
        << file.toStdString();

    // After a restart nothing remembers the password: the login asks.
    FWindow.reset();
    // A new manager reads the registration file again and shares the same password store, so only
    // what the file and the store hold survives the restart.
    FRegistrations = std::make_unique<TDBRegistrationManager>(RegistrationFile(), FPasswords);
    ASSERT_EQ(LoadRegistrations(*FRegistrations), QString());
    OpenMainWindow();
    QString shownPassword = QStringLiteral("(not asked)");
    auto asked = WhenModal<TfrmLogin>(*FContext, [&](TfrmLogin& login) {
        shownPassword = login.edPassword->text();
        QTest::keyClicks(login.edPassword, QStringLiteral("s3cret"));
        login.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
    });
    // Double-clicking the node connects it; the login handler registered just above answers with
    // the password.
    DoubleClick(TreeIndex({"Shop"}));
    EXPECT_TRUE(*asked);
    EXPECT_EQ(shownPassword, QString());
    EXPECT_TRUE(FRegistrations->Items(0)->IsConnected());
}

TEST_F(RegistrationWizardTest, PropertiesOpenOnTheDatabasePageAndRewriteTheRegistration)
{
    // Registered before the window opens, so the tree shows "Demo" at row 0 when the window
    // appears.
    TDBRegistration* demo = RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();
    // The properties action works on the current tree item, so the registration is selected first.
    Named<QTreeView>(window, "treeDatabases")->setCurrentIndex(TreeIndex({"Demo"}));
    const QString library = QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");
    // The path the test's file dialog hands back when the client library button is clicked.
    FFileToChoose = library;

    auto finished = WhenModal<TfrmRegisterDatabase>(*FContext, [&](TfrmRegisterDatabase& wizard) {
        EXPECT_EQ(wizard.currentId(), TfrmRegisterDatabase::DatabasePage);
        EXPECT_FALSE(Button(wizard, QWizard::BackButton)->isEnabled());
        // Unlike a new registration, editing opens with Finish already enabled and needs no
        // connection test first.
        EXPECT_TRUE(Button(wizard, QWizard::FinishButton)->isEnabled());
        EXPECT_EQ(wizard.edAlias->text(), QStringLiteral("Demo"));
        EXPECT_EQ(wizard.cbProtocol->currentText(), QStringLiteral("(local)"));
        EXPECT_EQ(wizard.lvCharacterSet->selectedItems().first()->text(0), QStringLiteral("UTF8"));
        Shot(wizard, QStringLiteral("register-wizard-properties"));
        Type(wizard.edAlias, QStringLiteral("Demo <renamed>"));
        wizard.btnClientLibrary->click();
        EXPECT_EQ(wizard.edClientLibrary->text(), library);
        Button(wizard, QWizard::FinishButton)->click();
    });
    window.Action(TActionId::aDBRegProperties)->trigger();

    ASSERT_TRUE(*finished);
    ASSERT_EQ(FFileDialogs.size(), 1u);
    // Exactly one file dialog was opened, for the client library, filtered to libfbclient.so
    // files.
    EXPECT_EQ(FFileDialogs[0].Filter, QStringLiteral("Firebird Client Library (libfbclient.so*)"));
    EXPECT_EQ(demo->Alias(), QStringLiteral("Demo <renamed>"));
    EXPECT_EQ(TreeIndex({"Demo <renamed>"}).row(), 0);
    const QString file = ReadFile(RegistrationFile());
    EXPECT_TRUE(file.contains(QStringLiteral("Demo &lt;renamed&gt;"))) << file.toStdString();
    EXPECT_TRUE(file.contains(library));
    // No message is shown; saving the edit asks nothing.
    EXPECT_EQ(FAnswers->Count(), 0);

    // The wizard remembers where the last client library was chosen.
    FFileToChoose.clear();
    // With FFileToChoose cleared the dialog returns nothing, and rejecting the wizard cancels the
    // new registration.
    auto cancelled = WhenModal<TfrmRegisterDatabase>(*FContext, [](TfrmRegisterDatabase& wizard) {
        wizard.btnClientLibrary->click();
        wizard.reject();
    });
    window.Action(TActionId::aDBRegister)->trigger();
    ASSERT_TRUE(*cancelled);
    ASSERT_EQ(FFileDialogs.size(), 2u);
    // The second dialog opens in the folder of the library chosen in the earlier wizard, so the
    // folder outlives that wizard.
    EXPECT_EQ(FFileDialogs[1].Folder, QStringLiteral("/usr/lib/x86_64-linux-gnu"));
    // The cancelled wizard adds no registration.
    EXPECT_EQ(FRegistrations->Count(), 1);
}

TEST_F(RegistrationWizardTest, AnUnreadableRegistrationFileIsReportedByNameAndLeftAsItWas)
{
    // Well-formed XML that the loader still refuses; the test checks only that the file is
    // reported by name and left byte for byte as it was.
    const QByteArray damaged =
        "<?xml version=\"1.0\"?>\n<REGISTERED_DATABASES>\n"
        "  <DATABASE GID=\"{6f1c1f5e-0000-4000-8000-000000000001}\" CONNECTIONTYPE=\"2\">\n"
        "    <PROPERTIES DATABASE=\"/data/shop.fdb\"/>\n  </DATABASE>\n</REGISTERED_DATABASES>\n";
    {
        // The inner scope closes the file, flushing it, before LoadRegistrations reads it.
        QFile file(RegistrationFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const QString message = LoadRegistrations(*FRegistrations);
    EXPECT_TRUE(message.contains(RegistrationFile())) << message.toStdString();
    TfrmMain& window = OpenMainWindow();
    // Registrations exist, in the file: no first-run question.
    EXPECT_EQ(FAnswers->Count(), 0) << FAnswers->Texts().join(u'\n').toStdString();
    // Nothing from the refused file reaches the tree.
    EXPECT_EQ(window.DatabasesModel().rowCount(), 0);

    // A registration made now lives for this run only; the file stays.
    const QString demo = CopyDemoDatabase();
    auto finished = WhenModal<TfrmRegisterDatabase>(*FContext, [&](TfrmRegisterDatabase& wizard) {
        Type(wizard.edAlias, QStringLiteral("Shop"));
        Type(wizard.edDatabase, demo);
        TestConnection(wizard);
        // No declines connecting, so the messages checked below come only from registering.
        FAnswers->Answer(TModalResult::No);
        Button(wizard, QWizard::FinishButton)->click();
    });
    window.Action(TActionId::aDBRegister)->trigger();
    ASSERT_TRUE(*finished);
    // Among the messages, one says registrations are not saved, which warns the user that this one
    // lasts for this run only.
    EXPECT_TRUE(FAnswers->Texts().join(u'\n').contains(QStringLiteral("are not saved")))
        << FAnswers->Texts().join(u'\n').toStdString();
    EXPECT_EQ(ChildTexts(QModelIndex()), QStringList({"Shop"}));
    // Closing the window is where registrations would be written; the file must still hold exactly
    // the bytes written above.
    CloseMainWindow();
    QFile file(RegistrationFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}

// TCP/IP names a host, the embedded engine takes none; Browse chooses the
// database file through the file dialog and names the registration after
// it; the server on this machine is reached as the user registers it.
TEST_F(RegistrationWizardTest, TheHostIsForTcpIpAndBrowseFillsThePath)
{
    TfrmMain& window = OpenMainWindow();
    FAnswers->Clear();
    // A folder and file the server's own user can open.
    QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/tamrin-gui-XXXXXX"));
    // The XXXXXX in the template is replaced by a unique name, and the folder is removed when
    // `shared` goes out of scope.
    ASSERT_TRUE(shared.isValid());
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther;
    // The folder needs execute bits for group and others as well as for the owner, so another user
    // can enter it; the file itself gets read and write only.
    QFile::setPermissions(shared.path(), everyone | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                             QFileDevice::ExeOther);
    const QString shop = shared.filePath(QStringLiteral("shop.fdb"));
    // The demo copy is copied again into the shared folder, since the file in the data folder may
    // not be open to other users.
    ASSERT_TRUE(QFile::copy(CopyDemoDatabase(QStringLiteral("shop.fdb")), shop));
    QFile::setPermissions(shop, everyone);
    FFileToChoose = shop;

    QWidget* parent = nullptr;
    auto finished = WhenModal<TfrmRegisterDatabase>(*FContext, [&](TfrmRegisterDatabase& wizard) {
        parent = wizard.parentWidget();
        EXPECT_FALSE(wizard.edHostname->isEnabled());
        // The keys a user presses: Alt+R to the protocol, Down to TCP/IP.
        QApplication::setActiveWindow(&wizard);
        QTest::keyClick(&wizard, Qt::Key_R, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), wizard.cbProtocol);
        QTest::keyClick(wizard.cbProtocol, Qt::Key_Down);
        EXPECT_EQ(wizard.cbProtocol->currentText(), QStringLiteral("TCP/IP"));
        EXPECT_TRUE(wizard.edHostname->isEnabled());
        EXPECT_EQ(wizard.edHostname->text(), QStringLiteral("localhost"));
        Shot(wizard, QStringLiteral("register-wizard-tcpip"));
        // Down from "(local)" gives TCP/IP, so Up returns to the embedded engine and disables the
        // host again.
        QTest::keyClick(wizard.cbProtocol, Qt::Key_Up);
        EXPECT_FALSE(wizard.edHostname->isEnabled());

        // Alt+W is Browse; the button shows itself pressed a moment first.
        QTest::keyClick(&wizard, Qt::Key_W, Qt::AltModifier);
        // Waits with qWaitFor's default timeout because Browse shows itself pressed before the
        // dialog's path arrives.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard.edDatabase->text().isEmpty(); }));
        EXPECT_EQ(wizard.edDatabase->text(), shop);
        // The alias is the file's name without its extension: shop.fdb gives "shop".
        EXPECT_EQ(wizard.edAlias->text(), QStringLiteral("shop"));
        Shot(wizard, QStringLiteral("register-wizard-browsed"));

        // Through the server: the file as the server sees it, on this
        // machine.
        wizard.cbProtocol->setCurrentIndex(wizard.cbProtocol->findText(QStringLiteral("TCP/IP")));
        Type(wizard.edHostname, qEnvironmentVariable("TAMRIN_TEST_HOST", "127.0.0.1"));
        Type(wizard.edUsername, qEnvironmentVariable("TAMRIN_TEST_USER", "SYSDBA"));
        Type(wizard.edPassword, qEnvironmentVariable("TAMRIN_TEST_PASSWORD"));
        TestConnection(wizard);
        FAnswers->Answer(TModalResult::No);
        Button(wizard, QWizard::FinishButton)->click();
    });
    window.Action(TActionId::aDBRegister)->trigger();
    ASSERT_TRUE(*finished);
    EXPECT_EQ(parent, &window) << "the wizard opens over the window that asked";
    ASSERT_EQ(FFileDialogs.size(), 1u);
    EXPECT_EQ(FFileDialogs[0].Caption, QStringLiteral("Database"));
    EXPECT_FALSE(FFileDialogs[0].Save);
    ASSERT_GE(FAnswers->Count(), 1);
    EXPECT_EQ(FAnswers->Texts()[0], QStringLiteral("Connection test succeeded!"))
        << FAnswers->Texts().join(u'\n').toStdString();
    ASSERT_EQ(FRegistrations->Count(), 1);
    const TDBRegProperties& properties = FRegistrations->Items(0)->Properties();
    EXPECT_EQ(properties.HostName(), qEnvironmentVariable("TAMRIN_TEST_HOST", "127.0.0.1"));
    // TCP/IP is stored as protocol 2.
    EXPECT_EQ(properties.Protocol(), 2);
    EXPECT_EQ(properties.Database(), shop);

    // Back to the embedded engine: the host is no longer stored.
    Named<QTreeView>(window, "treeDatabases")->setCurrentIndex(TreeIndex({"shop"}));
    auto changed = WhenModal<TfrmRegisterDatabase>(*FContext, [&](TfrmRegisterDatabase& wizard) {
        // The saved host comes back and its field is enabled, because the registration still uses
        // TCP/IP.
        EXPECT_TRUE(wizard.edHostname->isEnabled());
        EXPECT_EQ(wizard.edHostname->text(), qEnvironmentVariable("TAMRIN_TEST_HOST", "127.0.0.1"));
        wizard.cbProtocol->setCurrentIndex(wizard.cbProtocol->findText(QStringLiteral("(local)")));
        EXPECT_FALSE(wizard.edHostname->isEnabled());
        Button(wizard, QWizard::FinishButton)->click();
    });
    window.Action(TActionId::aDBRegProperties)->trigger();
    ASSERT_TRUE(*changed);
    // Switching back to "(local)" clears the stored host and sets protocol 0.
    EXPECT_EQ(properties.HostName(), QString());
    EXPECT_EQ(properties.Protocol(), 0);
}
