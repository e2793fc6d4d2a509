// Connecting a registration that asks for the login, on the server: the
// dialog comes prefilled; Cancel and a wrong password leave the database
// disconnected, the second with the server's message; the typed password
// is kept nowhere.

#include "../db/firebird/FbTestSupport.h"
#include "GuiTestSupport.h"

#include "gui/LoginDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class LoginTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        FServerDatabase = std::make_unique<FbTest::TScratchDatabase>(FbTest::TAccess::Tcp);
        std::unique_ptr<TDBRegistration> registration = FRegistrations->NewRegistration();
        registration->SetAlias(QStringLiteral("Server"));
        registration->Properties().SetHostName(
            QStringLiteral("%1/%2").arg(FbTest::Host()).arg(FbTest::Port()));
        registration->Properties().SetProtocol(2);
        registration->Properties().SetDatabase(FServerDatabase->Path());
        registration->Properties().SetUserName(FbTest::User());
        registration->Properties().SetPromptForPassword(true);
        FServer = FRegistrations->Add(std::move(registration));
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        FServerDatabase.reset();
    }

    // Answers the next login with password (OK) or cancels it (null).
    std::shared_ptr<bool> AnswerLogin(const QString* password, QString* shownUser = nullptr)
    {
        const QString typed = password ? *password : QString();
        return WhenModal<TfrmLogin>(*FContext, [=](TfrmLogin& login) {
            if (shownUser)
                *shownUser = login.edUserName->text();
            Shot(login, QStringLiteral("login"));
            if (!password) {
                login.btnsOkCancel->button(QDialogButtonBox::Cancel)->click();
                return;
            }
            login.edPassword->clear();
            QTest::keyClicks(login.edPassword, typed);
            login.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
        });
    }

    std::unique_ptr<FbTest::TScratchDatabase> FServerDatabase;
    TDBRegistration* FServer = nullptr;
};

} // namespace

TEST_F(LoginTest, CancelAndAWrongPasswordLeaveTheDatabaseDisconnected)
{
    TfrmMain& window = OpenMainWindow();
    const QModelIndex server = TreeIndex({"Server"});

    QString shownUser;
    auto asked = AnswerLogin(nullptr, &shownUser);
    DoubleClick(server);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(shownUser, FbTest::User());
    EXPECT_FALSE(FServer->IsConnected());
    EXPECT_EQ(FAnswers->Count(), 0);

    // The server's own words for a failed login.
    QString serverMessage;
    try {
        TDBConnectionSpec spec = FServer->ConnectionSpec(QString(), QStringLiteral("wrong"));
        TDBConnectedDatabase::Open(spec);
    } catch (const Exception& error) {
        serverMessage = error.Message();
    }
    ASSERT_FALSE(serverMessage.isEmpty());
    const QString wrong = QStringLiteral("wrong");
    asked = AnswerLogin(&wrong);
    DoubleClick(server);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(FAnswers->Texts(), QStringList({serverMessage}));
    EXPECT_FALSE(FServer->IsConnected());
    EXPECT_EQ(window.DatabasesModel().rowCount(server), 0);

    const QString right = FbTest::Password();
    asked = AnswerLogin(&right);
    DoubleClick(server);
    EXPECT_TRUE(*asked);
    EXPECT_TRUE(FServer->IsConnected());
    EXPECT_EQ(ChildTexts(server), QStringList({"Procedures", "Triggers"}));
    // What was typed at the login is kept nowhere.
    EXPECT_TRUE(FPasswords->Entries().empty());
    EXPECT_FALSE(ReadFile(RegistrationFile()).contains(right));
    DoubleClick(server);
}

TEST_F(LoginTest, TheStoredPasswordIsOfferedAndAClearedFieldMeansEmpty)
{
    FServer->SetPassword(FbTest::Password());
    FRegistrations->Save();
    TfrmMain& window = OpenMainWindow();
    const QModelIndex server = TreeIndex({"Server"});

    // Cleared: the empty password is used, not the stored one.
    QString offered;
    auto asked = WhenModal<TfrmLogin>(*FContext, [&offered](TfrmLogin& login) {
        offered = login.edPassword->text();
        EXPECT_EQ(login.edPassword->echoMode(), QLineEdit::Password);
        login.edPassword->clear();
        login.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
    });
    DoubleClick(server);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(offered, FbTest::Password());
    EXPECT_FALSE(FServer->IsConnected());
    EXPECT_EQ(FAnswers->Count(), 1);

    asked = WhenModal<TfrmLogin>(*FContext, [](TfrmLogin& login) {
        login.btnsOkCancel->button(QDialogButtonBox::Ok)->click();
    });
    DoubleClick(server);
    EXPECT_TRUE(*asked);
    EXPECT_TRUE(FServer->IsConnected());
    EXPECT_EQ(window.DatabasesModel().rowCount(server), 2);
    DoubleClick(server);
}

// A registration that does not ask for the login but whose password was not
// kept (no keyring): the server's refusal brings the login dialog instead
// of an error, and the password typed there connects.
TEST_F(LoginTest, ARefusedLoginWithoutAKeptPasswordAsksForIt)
{
    FServer->Properties().SetPromptForPassword(false);
    FRegistrations->Save();
    TfrmMain& window = OpenMainWindow();
    const QModelIndex server = TreeIndex({"Server"});

    auto asked = AnswerLogin(nullptr);
    DoubleClick(server);
    EXPECT_TRUE(*asked);
    EXPECT_FALSE(FServer->IsConnected());
    EXPECT_EQ(FAnswers->Count(), 0);

    const QString right = FbTest::Password();
    QString shownUser;
    asked = AnswerLogin(&right, &shownUser);
    DoubleClick(server);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(shownUser, FbTest::User());
    EXPECT_TRUE(FServer->IsConnected());
    EXPECT_EQ(window.DatabasesModel().rowCount(server), 2);
    EXPECT_EQ(FAnswers->Count(), 0);
    EXPECT_TRUE(FPasswords->Entries().empty());
    DoubleClick(server);
}
