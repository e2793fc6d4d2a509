#include "gui/RegisterDatabase.h"

#include "app/DBRegistration.h"
#include "gui/FileDialogs.h"
#include "gui/Help.h"
#include "gui/ImageList.h"
#include "gui/MessageDialog.h"
#include "gui/WaitDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The protocols a connection can use here. The network protocols of other
// systems (NetBEUI 1, SPX 3) reach a server over TCP/IP as well.
constexpr int LocalProtocol = 0;
constexpr int TcpProtocol = 2;

const QString ClientLibraryFilter = QStringLiteral("Firebird Client Library (libfbclient.so*)");
// The key under which the keyring is asked whether it answers.
const QString KeyringProbeKey = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

} // namespace

TRegisterDatabasePage::TRegisterDatabasePage(QWidget* parent) : QWizardPage(parent) {}

void TRegisterDatabasePage::SetComplete(bool complete)
{
    if (complete == FComplete)
        return;
    FComplete = complete;
    emit completeChanged();
}

bool PasswordStoreAvailable(TDBRegistrationManager& manager)
{
    manager.PasswordStore().ReadPassword(KeyringProbeKey);
    return manager.PasswordStore().LastError().isEmpty();
}

const std::vector<std::pair<QString, QString>>& TfrmRegisterDatabase::CharacterSets()
{
    static const std::vector<std::pair<QString, QString>> sets = {
        {"ASCII", ""},
        {"BIG_5", ""},
        {"CYRL", ""},
        {"DOS437", ""},
        {"DOS850", ""},
        {"DOS852", ""},
        {"DOS857", ""},
        {"DOS860", ""},
        {"DOS861", ""},
        {"DOS863", ""},
        {"DOS865", ""},
        {"EUCJ_0208", ""},
        {"GB_2312", ""},
        {"ISO8859_1", ""},
        {"ISO8859_2", "IB 7.1"},
        {"ISO8859_15", "IB 7.1"},
        {"KOI8-R", "IB 7.1"},
        {"KSC_5601", ""},
        {"NEXT", ""},
        {"NONE", ""},
        {"OCTETS", ""},
        {"SJIS_0208", ""},
        {"UNICODE", "IB 8.0"},
        {"UNICODE_FSS", ""},
        {"UTF8", "IB 8.0"},
        {"WIN1250", ""},
        {"WIN1251", ""},
        {"WIN1252", ""},
        {"WIN1253", ""},
        {"WIN1254", ""},
    };
    return sets;
}

TfrmRegisterDatabase::TfrmRegisterDatabase(TDBRegistrationManager& manager,
                                           TDBRegistration* registration, QWidget* parent)
    : TfrmTamrinFormOf<QWizard>(parent), cbConnectivityType(new QComboBox), edAlias(new QLineEdit),
      edHostname(new QLineEdit), cbProtocol(new QComboBox), edDatabase(new QLineEdit),
      edUsername(new QLineEdit), edPassword(new QLineEdit),
      chkPromptForPassword(new QCheckBox(QStringLiteral("Always prompt for password"))),
      lblKeyring(new QLabel), edRole(new QLineEdit), lvCharacterSet(new QTreeWidget),
      chkUseUnicodeClient(new QCheckBox(QStringLiteral("Use Unicode client"))),
      edClientLibrary(new QLineEdit), btnClientLibrary(new QPushButton(QStringLiteral("..."))),
      btnTestConnection(new QPushButton(QStringLiteral("Test Connection"))), FManager(manager),
      FRegistration(registration)
{
    setWindowTitle(QStringLiteral("Register Database"));
    setWizardStyle(QWizard::ModernStyle);
    setOptions(QWizard::HaveFinishButtonOnEarlyPages | QWizard::HaveHelpButton);
    setButtonText(QWizard::BackButton, QStringLiteral("< &Back"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Next >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Finish"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancel"));
    setPixmap(QWizard::LogoPixmap, ImageListPixmap(TImageIndex::RegisterDatabase, 48));
    SetHelpTopic(this, HelpTopic);
    connect(this, &QWizard::helpRequested, this,
            Guarded([] { TpvHelp::Instance().ShowHelp(QString(), HelpTopic); }));

    FKeyringAvailable = PasswordStoreAvailable(manager);
    setPage(WelcomePage, MakeWelcomePage());
    setPage(DatabasePage, MakeDatabasePage());
    PropertyStore().Add(
        QStringLiteral("ClientLibraryFolder"), [this] { return FLastLibraryFolder; },
        [this](const QVariant& value) { FLastLibraryFolder = value.toString(); });

    if (FRegistration) {
        setStartId(DatabasePage);
        FillFromRegistration();
        FDatabasePage->SetComplete(true);
    }
    resize(560, 640);
}

QWizardPage* TfrmRegisterDatabase::MakeWelcomePage()
{
    auto* page = new QWizardPage;
    page->setTitle(QStringLiteral("Welcome"));
    page->setSubTitle(QStringLiteral("Via this wizard, you will register a database for use with "
                                     "Tamrin"));
    cbConnectivityType->setObjectName(QStringLiteral("cbConnectivityType"));
    cbConnectivityType->addItem(QStringLiteral("InterBase"));
    auto* layout = new QFormLayout(page);
    layout->addRow(QStringLiteral("Connectivity type"), cbConnectivityType);
    auto* note = new QLabel(QStringLiteral("Firebird databases are reached through the "
                                           "InterBase connectivity, with the Firebird client "
                                           "library."));
    note->setWordWrap(true);
    note->setEnabled(false);
    layout->addRow(QString(), note);
    return page;
}

QWizardPage* TfrmRegisterDatabase::MakeDatabasePage()
{
    FDatabasePage = new TRegisterDatabasePage;
    FDatabasePage->setTitle(QStringLiteral("Database"));
    FDatabasePage->setSubTitle(
        QStringLiteral("Enter the database connection & authentication details."));

    edAlias->setObjectName(QStringLiteral("edAlias"));
    edHostname->setObjectName(QStringLiteral("edHostname"));
    edHostname->setToolTip(QStringLiteral(
        "Server hostname followed by optional port number (eg: myserver or myserver/3052)"));
    cbProtocol->setObjectName(QStringLiteral("cbProtocol"));
    cbProtocol->addItem(QStringLiteral("(local)"), LocalProtocol);
    cbProtocol->addItem(QStringLiteral("TCP/IP"), TcpProtocol);
    cbProtocol->setCurrentIndex(cbProtocol->findData(TcpProtocol));
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    edDatabase->setToolTip(
        QStringLiteral("Full path to the database (eg: /var/lib/firebird/data/mydatabase.fdb)"));
    edUsername->setObjectName(QStringLiteral("edUsername"));
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    chkPromptForPassword->setObjectName(QStringLiteral("chkPromptForPassword"));
    lblKeyring->setObjectName(QStringLiteral("lblKeyring"));
    lblKeyring->setWordWrap(true);
    QPalette warning = lblKeyring->palette();
    warning.setColor(QPalette::WindowText, QColor(0xa0, 0x52, 0x00));
    lblKeyring->setPalette(warning);
    lblKeyring->setText(QStringLiteral(
        "No desktop keyring is available: the password is not saved, and it is asked for "
        "whenever you connect."));
    lblKeyring->setVisible(!FKeyringAvailable);
    if (!FKeyringAvailable)
        connect(edPassword, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (!text.isEmpty())
                chkPromptForPassword->setChecked(true);
        });
    edRole->setObjectName(QStringLiteral("edRole"));

    lvCharacterSet->setObjectName(QStringLiteral("lvCharacterSet"));
    lvCharacterSet->setColumnCount(2);
    lvCharacterSet->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Since")});
    lvCharacterSet->setRootIsDecorated(false);
    lvCharacterSet->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const auto& [name, version] : CharacterSets())
        new QTreeWidgetItem(lvCharacterSet, {name, version});
    lvCharacterSet->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvCharacterSet->setMinimumHeight(110);

    chkUseUnicodeClient->setObjectName(QStringLiteral("chkUseUnicodeClient"));
    chkUseUnicodeClient->setChecked(true);
    chkUseUnicodeClient->setToolTip(
        QStringLiteral("Uncheck this if meta data names are fetched incorrectly"));
    edClientLibrary->setObjectName(QStringLiteral("edClientLibrary"));
    edClientLibrary->setPlaceholderText(QStringLiteral("(the default client library)"));
    btnClientLibrary->setObjectName(QStringLiteral("btnClientLibrary"));
    btnClientLibrary->setToolTip(QStringLiteral("Choose the client library"));
    btnClientLibrary->setFixedWidth(
        btnClientLibrary->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    connect(btnClientLibrary, &QPushButton::clicked, this,
            Guarded([this] { ChooseClientLibrary(); }));
    btnTestConnection->setObjectName(QStringLiteral("btnTestConnection"));
    connect(btnTestConnection, &QPushButton::clicked, this, Guarded([this] { TestConnection(); }));

    auto* library = new QHBoxLayout;
    library->addWidget(edClientLibrary, 1);
    library->addWidget(btnClientLibrary);
    auto* fields = new QFormLayout(FDatabasePage);
    fields->addRow(QStringLiteral("Alias"), edAlias);
    fields->addRow(QStringLiteral("Hostname"), edHostname);
    fields->addRow(QStringLiteral("Protocol"), cbProtocol);
    fields->addRow(QStringLiteral("Database"), edDatabase);
    fields->addRow(QStringLiteral("Username"), edUsername);
    fields->addRow(QStringLiteral("Password"), edPassword);
    fields->addRow(QString(), chkPromptForPassword);
    fields->addRow(QString(), lblKeyring);
    fields->addRow(QStringLiteral("Role"), edRole);
    fields->addRow(QStringLiteral("Characterset"), lvCharacterSet);
    fields->addRow(QString(), chkUseUnicodeClient);
    fields->addRow(QStringLiteral("Client library"), library);
    fields->addRow(QString(), btnTestConnection);
    return FDatabasePage;
}

void TfrmRegisterDatabase::FillFromRegistration()
{
    const TDBRegProperties& properties = FRegistration->Properties();
    edAlias->setText(FRegistration->Alias());
    edHostname->setText(properties.HostName());
    cbProtocol->setCurrentIndex(
        cbProtocol->findData(properties.Protocol() == LocalProtocol ? LocalProtocol : TcpProtocol));
    edDatabase->setText(properties.Database());
    edUsername->setText(properties.UserName());
    edPassword->setText(FRegistration->StoredPassword());
    chkPromptForPassword->setChecked(properties.PromptForPassword());
    edRole->setText(properties.Role());
    SelectCharacterSet(properties.Charset());
    chkUseUnicodeClient->setChecked(properties.UseUnicodeClient());
    edClientLibrary->setText(properties.ClientLibrary());
}

QString TfrmRegisterDatabase::SelectedCharacterSet() const
{
    const QList<QTreeWidgetItem*> selected = lvCharacterSet->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

void TfrmRegisterDatabase::SelectCharacterSet(const QString& name)
{
    lvCharacterSet->clearSelection();
    const QList<QTreeWidgetItem*> found = lvCharacterSet->findItems(name, Qt::MatchFixedString);
    if (name.isEmpty() || found.isEmpty())
        return;
    found.first()->setSelected(true);
    lvCharacterSet->setCurrentItem(found.first());
    lvCharacterSet->scrollToItem(found.first());
}

TDBConnectionSpec TfrmRegisterDatabase::FieldsConnectionSpec() const
{
    TDBConnectionSpec spec;
    spec.Server = edHostname->text().trimmed();
    spec.Protocol = cbProtocol->currentData().toInt();
    spec.Database = edDatabase->text().trimmed();
    spec.UserName = edUsername->text().trimmed();
    spec.Password = edPassword->text();
    spec.Role = edRole->text().trimmed();
    spec.CharacterSet = SelectedCharacterSet();
    spec.ClientLibrary = edClientLibrary->text().trimmed();
    spec.UseUnicodeClient = chkUseUnicodeClient->isChecked();
    return spec;
}

void TfrmRegisterDatabase::TestConnection()
{
    {
        TWaitCursor wait;
        std::unique_ptr<TDBConnectedDatabase> database =
            TDBConnectedDatabase::Open(FieldsConnectionSpec());
        database->Close();
    }
    ShowMessage(QStringLiteral("Connection test succeeded!"), TDialogType::Information);
    FDatabasePage->SetComplete(true);
}

void TfrmRegisterDatabase::ChooseClientLibrary()
{
    const QString current = edClientLibrary->text().trimmed();
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Client library");
    request.Filter = ClientLibraryFilter;
    request.Folder = !current.isEmpty() ? QFileInfo(current).absolutePath() : FLastLibraryFolder;
    const QString chosen = ChooseFileToOpen(this, request);
    if (chosen.isEmpty())
        return;
    edClientLibrary->setText(QDir::toNativeSeparators(chosen));
    FLastLibraryFolder = QFileInfo(chosen).absolutePath();
}

void TfrmRegisterDatabase::StoreInto(TDBRegistration& registration) const
{
    TDBRegProperties& properties = registration.Properties();
    registration.SetAlias(edAlias->text().trimmed());
    properties.SetHostName(edHostname->text().trimmed());
    properties.SetProtocol(cbProtocol->currentData().toInt());
    properties.SetDatabase(edDatabase->text().trimmed());
    properties.SetUserName(edUsername->text().trimmed());
    properties.SetPromptForPassword(chkPromptForPassword->isChecked());
    properties.SetRole(edRole->text().trimmed());
    properties.SetCharset(SelectedCharacterSet());
    properties.SetUseUnicodeClient(chkUseUnicodeClient->isChecked());
    properties.SetClientLibrary(edClientLibrary->text().trimmed());
    if (registration.StoredPassword() != edPassword->text())
        registration.SetPassword(edPassword->text());
}

void TfrmRegisterDatabase::Finish()
{
    {
        TWaitCursor wait;
        if (FRegistration) {
            StoreInto(*FRegistration);
            FManager.Changed(FRegistration);
        } else {
            std::unique_ptr<TDBRegistration> registration = FManager.NewRegistration();
            StoreInto(*registration);
            TDBRegistration* added = registration.get();
            try {
                FManager.Add(std::move(registration));
            } catch (...) {
                // It is registered for this run: the list holds it, only the
                // file could not be written.
                FRegistration = added;
                throw;
            }
            FRegistration = added;
        }
    }
    if (!FManager.SaveNotes().isEmpty())
        ShowMessage(FManager.SaveNotes().join(u'\n'), TDialogType::Warning);
}

void TfrmRegisterDatabase::accept()
{
    const bool wasNew = FRegistration == nullptr;
    RunGuarded([this] { Finish(); });
    // A failed save still leaves a new registration in the list; the
    // wizard closes on it so that the window shows what the list holds.
    if (FRegistration != nullptr || !wasNew)
        QWizard::accept();
}

bool ShowRegistrationDialog(TDBRegistrationManager& manager, TDBRegistration*& registration)
{
    TfrmRegisterDatabase wizard(manager, registration, QApplication::activeWindow());
    if (wizard.exec() != QDialog::Accepted)
        return false;
    registration = wizard.Registration();
    return true;
}
