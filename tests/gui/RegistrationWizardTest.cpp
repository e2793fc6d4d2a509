// The registration wizard driven as a user drives it: a new registration
// is finished only after a successful connection test, a wrong path shows
// the server's message, the password goes to the keyring and never into
// "databases.xml", and the new database is connected on Yes. Without a
// keyring the page says so and the password is asked at connect. Changing a
// registration opens on its page and rewrites the file; an unreadable file
// is reported by name and left as it was.

#include "GuiTestSupport.h"

#include "gui/LoginDialog.h"
#include "gui/RegisterDatabase.h"
#include "gui/StartUp.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using RegistrationWizardTest = GuiTest;

QAbstractButton* Button(TfrmRegisterDatabase& wizard, QWizard::WizardButton which)
{
    return wizard.button(which);
}

void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

TEST_F(RegistrationWizardTest, ANewDatabaseIsFinishedAfterASuccessfulTestAndConnectedOnYes)
{
    TfrmMain& window = OpenMainWindow();
    // The first-run question: not now.
    ASSERT_EQ(FAnswers->Count(), 1);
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
        EXPECT_EQ(wizard.currentId(), TfrmRegisterDatabase::WelcomePage);
        EXPECT_EQ(wizard.cbConnectivityType->currentText(), QStringLiteral("InterBase"));
        EXPECT_EQ(Button(wizard, QWizard::BackButton)->text(), QStringLiteral("< &Back"));
        EXPECT_EQ(Button(wizard, QWizard::NextButton)->text(), QStringLiteral("&Next >"));
        EXPECT_EQ(Button(wizard, QWizard::FinishButton)->text(), QStringLiteral("&Finish"));
        state("welcome");
        Shot(wizard, QStringLiteral("register-wizard-welcome"));
        Button(wizard, QWizard::NextButton)->click();
        EXPECT_EQ(wizard.currentId(), TfrmRegisterDatabase::DatabasePage);
        EXPECT_EQ(wizard.cbProtocol->currentText(), QStringLiteral("TCP/IP"));
        EXPECT_FALSE(wizard.lblKeyring->isVisible());
        state("database");

        Type(wizard.edAlias, QStringLiteral("Shop"));
        wizard.cbProtocol->setCurrentIndex(wizard.cbProtocol->findText(QStringLiteral("(local)")));
        Type(wizard.edDatabase, wrongPath);
        Type(wizard.edUsername, QStringLiteral("SYSDBA"));
        Type(wizard.edPassword, QStringLiteral("s3cret"));
        wizard.lvCharacterSet->findItems(QStringLiteral("UTF8"), Qt::MatchExactly)
            .first()
            ->setSelected(true);
        wizard.btnTestConnection->click();
        state("after a failed test");

        Type(wizard.edDatabase, demo);
        wizard.btnTestConnection->click();
        state("after a successful test");
        Shot(wizard, QStringLiteral("register-wizard-database-tested"));
        FAnswers->Answer(TModalResult::Yes);
        Button(wizard, QWizard::FinishButton)->click();
    });
    window.Action(TActionId::aDBRegister)->trigger();

    ASSERT_TRUE(*finished);
    EXPECT_EQ(states,
              QStringList({"welcome: back 0 next 1 finish 0", "database: back 1 next 0 finish 0",
                           "after a failed test: back 1 next 0 finish 0",
                           "after a successful test: back 1 next 0 finish 1"}));
    ASSERT_EQ(FAnswers->Count(), 3);
    EXPECT_EQ(FAnswers->Asked()[0].Type, TDialogType::Error);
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
    EXPECT_EQ(shop->Properties().Protocol(), 0);
    EXPECT_TRUE(shop->IsConnected());
    EXPECT_EQ(ChildTexts(TreeIndex({"Shop"})), QStringList({"Procedures", "Triggers"}));
    EXPECT_TRUE(window.treeDatabases->isExpanded(TreeIndex({"Shop"})));
    // The password is in the keyring under the registration's id, and in
    // no file.
    EXPECT_EQ(FPasswords->Entries().at(shop->PasswordKey()), QStringLiteral("s3cret"));
    const QString file = ReadFile(RegistrationFile());
    EXPECT_TRUE(file.contains(QStringLiteral("ALIAS=\"Shop\""))) << file.toStdString();
    EXPECT_FALSE(file.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(file.contains(QStringLiteral(" PASSWORD="))) << file.toStdString();
}

TEST_F(RegistrationWizardTest, WithoutAKeyringThePageSaysSoAndThePasswordIsAskedAtConnect)
{
    FPasswords->SetAvailable(false);
    TfrmMain& window = OpenMainWindow();
    FAnswers->Clear();
    const QString demo = CopyDemoDatabase(QStringLiteral("shop.fdb"));

    auto finished = WhenModal<TfrmRegisterDatabase>(*FContext, [&](TfrmRegisterDatabase& wizard) {
        Button(wizard, QWizard::NextButton)->click();
        EXPECT_TRUE(wizard.lblKeyring->isVisible());
        EXPECT_FALSE(wizard.chkPromptForPassword->isChecked());
        Type(wizard.edAlias, QStringLiteral("Shop"));
        Type(wizard.edDatabase, demo);
        Type(wizard.edUsername, QStringLiteral("SYSDBA"));
        Type(wizard.edPassword, QStringLiteral("s3cret"));
        EXPECT_TRUE(wizard.chkPromptForPassword->isChecked());
        wizard.btnTestConnection->click();
        Shot(wizard, QStringLiteral("register-wizard-no-keyring"));
        FAnswers->Answer(TModalResult::No);
        Button(wizard, QWizard::FinishButton)->click();
    });
    window.Action(TActionId::aDBRegister)->trigger();
    ASSERT_TRUE(*finished);
    ASSERT_EQ(FAnswers->Count(), 3);
    EXPECT_EQ(FAnswers->Asked()[1].Type, TDialogType::Warning);
    EXPECT_TRUE(FAnswers->Texts()[1].contains(QStringLiteral("is not stored")))
        << FAnswers->Texts()[1].toStdString();
    const QString file = ReadFile(RegistrationFile());
    EXPECT_FALSE(file.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(file.contains(QStringLiteral("PROMPT_FOR_PASSWORD=\"True\"")))
        << file.toStdString();

    // After a restart nothing remembers the password: the login asks.
    FWindow.reset();
    FRegistrations = std::make_unique<TDBRegistrationManager>(RegistrationFile(), FPasswords);
    ASSERT_EQ(LoadRegistrations(*FRegistrations), QString());
    OpenMainWindow();
    QString shownPassword = QStringLiteral("(not asked)");
    auto asked = WhenModal<TfrmLogin>(*FContext, [&](TfrmLogin& login) {
        shownPassword = login.edPassword->text();
        QTest::keyClicks(login.edPassword, QStringLiteral("s3cret"));
        login.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
    });
    DoubleClick(TreeIndex({"Shop"}));
    EXPECT_TRUE(*asked);
    EXPECT_EQ(shownPassword, QString());
    EXPECT_TRUE(FRegistrations->Items(0)->IsConnected());
}

TEST_F(RegistrationWizardTest, PropertiesOpenOnTheDatabasePageAndRewriteTheRegistration)
{
    TDBRegistration* demo = RegisterDemo(QStringLiteral("Demo"));
    TfrmMain& window = OpenMainWindow();
    window.treeDatabases->setCurrentIndex(TreeIndex({"Demo"}));
    const QString library = QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");
    FFileToChoose = library;

    auto finished = WhenModal<TfrmRegisterDatabase>(*FContext, [&](TfrmRegisterDatabase& wizard) {
        EXPECT_EQ(wizard.currentId(), TfrmRegisterDatabase::DatabasePage);
        EXPECT_FALSE(Button(wizard, QWizard::BackButton)->isEnabled());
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
    EXPECT_EQ(FFileDialogs[0].Filter, QStringLiteral("Firebird Client Library (libfbclient.so*)"));
    EXPECT_EQ(demo->Alias(), QStringLiteral("Demo <renamed>"));
    EXPECT_EQ(TreeIndex({"Demo <renamed>"}).row(), 0);
    const QString file = ReadFile(RegistrationFile());
    EXPECT_TRUE(file.contains(QStringLiteral("Demo &lt;renamed&gt;"))) << file.toStdString();
    EXPECT_TRUE(file.contains(library));
    EXPECT_EQ(FAnswers->Count(), 0);

    // The wizard remembers where the last client library was chosen.
    FFileToChoose.clear();
    auto cancelled = WhenModal<TfrmRegisterDatabase>(*FContext, [](TfrmRegisterDatabase& wizard) {
        Button(wizard, QWizard::NextButton)->click();
        wizard.btnClientLibrary->click();
        wizard.reject();
    });
    window.Action(TActionId::aDBRegister)->trigger();
    ASSERT_TRUE(*cancelled);
    ASSERT_EQ(FFileDialogs.size(), 2u);
    EXPECT_EQ(FFileDialogs[1].Folder, QStringLiteral("/usr/lib/x86_64-linux-gnu"));
    EXPECT_EQ(FRegistrations->Count(), 1);
}

TEST_F(RegistrationWizardTest, AnUnreadableRegistrationFileIsReportedByNameAndLeftAsItWas)
{
    const QByteArray damaged =
        "<?xml version=\"1.0\"?>\n<REGISTERED_DATABASES>\n"
        "  <DATABASE GID=\"{6f1c1f5e-0000-4000-8000-000000000001}\" CONNECTIONTYPE=\"2\">\n"
        "    <PROPERTIES DATABASE=\"/data/shop.fdb\"/>\n  </DATABASE>\n</REGISTERED_DATABASES>\n";
    {
        QFile file(RegistrationFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const QString message = LoadRegistrations(*FRegistrations);
    EXPECT_TRUE(message.contains(RegistrationFile())) << message.toStdString();
    TfrmMain& window = OpenMainWindow();
    // Registrations exist, in the file: no first-run question.
    EXPECT_EQ(FAnswers->Count(), 0) << FAnswers->Texts().join(u'\n').toStdString();
    EXPECT_EQ(window.DatabasesModel().rowCount(), 0);

    // A registration made now lives for this run only; the file stays.
    const QString demo = CopyDemoDatabase();
    auto finished = WhenModal<TfrmRegisterDatabase>(*FContext, [&](TfrmRegisterDatabase& wizard) {
        Button(wizard, QWizard::NextButton)->click();
        Type(wizard.edAlias, QStringLiteral("Shop"));
        Type(wizard.edDatabase, demo);
        wizard.btnTestConnection->click();
        FAnswers->Answer(TModalResult::No);
        Button(wizard, QWizard::FinishButton)->click();
    });
    window.Action(TActionId::aDBRegister)->trigger();
    ASSERT_TRUE(*finished);
    EXPECT_TRUE(FAnswers->Texts().join(u'\n').contains(QStringLiteral("are not saved")))
        << FAnswers->Texts().join(u'\n').toStdString();
    EXPECT_EQ(ChildTexts(QModelIndex()), QStringList({"Shop"}));
    CloseMainWindow();
    QFile file(RegistrationFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}
