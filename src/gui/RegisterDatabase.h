#pragma once

// The registration wizard ("Register Database"): the connection and login
// of the database, with a test of the connection. There is one connectivity
// type, InterBase (Firebird servers and the embedded engine are reached
// through it), so no page asks for it. A new registration starts with the
// usual values (SYSDBA, UTF8, the embedded engine) and can only be finished
// after a successful test; an existing one can be finished at once. The
// test runs off the window's thread, so that the window keeps painting and
// says what it does. Passwords go to the desktop keyring, never into
// "databases.xml"; without a keyring the page says so and the registration
// asks for the password at every connect.

#include "gui/TamrinForm.h"

#include <QWizard>
#include <QWizardPage>

#include <exception>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TDBRegistration;
class TDBRegistrationManager;
struct TDBConnectionSpec;

class TRegisterDatabasePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit TRegisterDatabasePage(QWidget* parent = nullptr);

    void SetComplete(bool complete);
    bool isComplete() const override { return FComplete; }

private:
    bool FComplete = false;
};

class TfrmRegisterDatabase : public TfrmTamrinFormOf<QWizard>
{
    Q_OBJECT

public:
    enum TPage
    {
        DatabasePage,
    };

    static constexpr int HelpTopic = 200;

    // registration null: a new one.
    TfrmRegisterDatabase(TDBRegistrationManager& manager, TDBRegistration* registration,
                         QWidget* parent = nullptr);

    // The registration finished: the one edited, or the new one once added.
    TDBRegistration* Registration() const { return FRegistration; }

    // The connection the fields describe, with the password as typed.
    TDBConnectionSpec FieldsConnectionSpec() const;
    // "Test Connection": opens and closes a connection with the fields, on
    // a thread of its own; meanwhile the connection's fields are disabled
    // and the window says so. Success enables Finish, a failure shows the
    // server's message.
    void TestConnection();
    bool IsTesting() const { return FTesting; }

    // The character set names with the first server version that has
    // them (empty for all).
    static const std::vector<std::pair<QString, QString>>& CharacterSets();

    QLineEdit* edAlias;
    QLineEdit* edHostname;
    QComboBox* cbProtocol;
    QLineEdit* edDatabase;
    QPushButton* btnDatabase;
    QLineEdit* edUsername;
    QLineEdit* edPassword;
    QCheckBox* chkPromptForPassword;
    QLabel* lblKeyring;
    QLineEdit* edRole;
    QTreeWidget* lvCharacterSet;
    QCheckBox* chkUseUnicodeClient;
    QLineEdit* edClientLibrary;
    QPushButton* btnClientLibrary;
    QPushButton* btnTestConnection;
    QLabel* lblTestStatus;

protected:
    // Finish.
    void accept() override;

private:
    QWizardPage* MakeDatabasePage();
    void FillDefaults();
    void FillFromRegistration();
    void StoreInto(TDBRegistration& registration) const;
    bool IsLocal() const;
    void ProtocolChanged();
    void UpdateFields();
    void TestEnded(const std::exception_ptr& failure);
    // A file for edit from the file dialog, which opens in the folder of
    // edit's file or else in lastFolder; the chosen file's folder is
    // lastFolder from then on. Empty when the user cancelled.
    QString ChooseFile(QLineEdit& edit, const QString& caption, const QString& filter,
                       QString& lastFolder);
    void ChooseDatabase();
    QString SelectedCharacterSet() const;
    void SelectCharacterSet(const QString& name);
    void Finish();

    TDBRegistrationManager& FManager;
    TDBRegistration* FRegistration;
    TRegisterDatabasePage* FDatabasePage = nullptr;
    bool FKeyringAvailable = true;
    bool FTesting = false;
    QString FLastLibraryFolder;
    QString FLastDatabaseFolder;
    // Last: a test still running when the window goes is waited for first.
    std::jthread FTestThread;
};

// Opens the wizard on registration (null: a new one). True when it was
// finished; registration then names the registration finished.
bool ShowRegistrationDialog(TDBRegistrationManager& manager, TDBRegistration*& registration);

// Whether the manager's password store can keep passwords: it answers a
// lookup without an error.
bool PasswordStoreAvailable(TDBRegistrationManager& manager);
