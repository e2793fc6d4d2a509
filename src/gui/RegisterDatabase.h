#pragma once

// The registration wizard ("Register Database"): the connectivity type on
// its first page, the connection and login of the database on its second,
// with a test of the connection. A new registration can only be finished
// after a successful test; an existing one opens on the second page and can
// be finished at once. Passwords go to the desktop keyring, never into
// "databases.xml"; without a keyring the page says so and the registration
// asks for the password at every connect.

#include "gui/TamrinForm.h"

#include <QWizard>
#include <QWizardPage>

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
        WelcomePage,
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
    // "Test Connection": opens and closes a connection with the fields;
    // success enables Finish, a failure shows the server's message.
    void TestConnection();

    // The character set names with the first server version that has
    // them (empty for all).
    static const std::vector<std::pair<QString, QString>>& CharacterSets();

    QComboBox* cbConnectivityType;
    QLineEdit* edAlias;
    QLineEdit* edHostname;
    QComboBox* cbProtocol;
    QLineEdit* edDatabase;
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

protected:
    // Finish.
    void accept() override;

private:
    QWizardPage* MakeWelcomePage();
    QWizardPage* MakeDatabasePage();
    void FillFromRegistration();
    void StoreInto(TDBRegistration& registration) const;
    void ChooseClientLibrary();
    QString SelectedCharacterSet() const;
    void SelectCharacterSet(const QString& name);
    void Finish();

    TDBRegistrationManager& FManager;
    TDBRegistration* FRegistration;
    TRegisterDatabasePage* FDatabasePage = nullptr;
    bool FKeyringAvailable = true;
    QString FLastLibraryFolder;
};

// Opens the wizard on registration (null: a new one). True when it was
// finished; registration then names the registration finished.
bool ShowRegistrationDialog(TDBRegistrationManager& manager, TDBRegistration*& registration);

// Whether the manager's password store can keep passwords: it answers a
// lookup without an error.
bool PasswordStoreAvailable(TDBRegistrationManager& manager);
