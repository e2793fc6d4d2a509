/*
 * A one-page wizard that registers a new database or edits an existing registration. The
 * constructor probes the password store, builds the page and fills the fields either from the
 * registration or with defaults, and UpdateFields then enables the fields by protocol and by
 * whether a test is running. Test Connection opens and closes a connection built from the fields
 * on a worker thread and posts the outcome back to the GUI thread, where a success marks the page
 * complete so that Finish can be pressed. accept runs Finish, which stores the fields into the
 * registration (a new one is added to the manager) and reports the manager's save notes.
 */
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

#include <initializer_list>
#include <utility>

namespace {

// The protocols a connection can use here. The network protocols of other
// systems (NetBEUI 1, SPX 3) reach a server over TCP/IP as well.
constexpr int LocalProtocol = 0;
// These numbers are the combo items' data and are what StoreInto saves as a registration's
// protocol.
constexpr int TcpProtocol = 2;

const QString DatabaseFilter =
    QStringLiteral("Firebird Databases (*.fdb *.gdb *.ib);;All Files (*)");
const QString ClientLibraryFilter = QStringLiteral("Firebird Client Library (libfbclient.so*)");
// The key under which the keyring is asked whether it answers.
const QString KeyringProbeKey = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

} // namespace

TRegisterDatabasePage::TRegisterDatabasePage(QWidget* parent) : QWizardPage(parent) {}

// Emits completeChanged only when the value really changes, so repeated successful tests signal
// once.
void TRegisterDatabasePage::SetComplete(bool complete)
{
    if (complete == FComplete)
        return;
    FComplete = complete;
    emit completeChanged();
}

// The read serves only to learn whether the store reports an error; the password it returns is
// discarded. An empty LastError counts as available.
bool PasswordStoreAvailable(TDBRegistrationManager& manager)
{
    manager.PasswordStore().ReadPassword(KeyringProbeKey);
    return manager.PasswordStore().LastError().isEmpty();
}

// Each pair is a name and the text of the "Since" column, empty when there is no note; the list's
// order is the order shown.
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
    : TfrmTamrinFormOf<QWizard>(parent), edAlias(new QLineEdit), edHostname(new QLineEdit),
      cbProtocol(new QComboBox), edDatabase(new QLineEdit),
      btnDatabase(new QPushButton(QStringLiteral("Bro&wse..."))), edUsername(new QLineEdit),
      edPassword(new QLineEdit),
      chkPromptForPassword(new QCheckBox(QStringLiteral("Always pro&mpt for password"))),
      lblKeyring(new QLabel), edRole(new QLineEdit), lvCharacterSet(new QTreeWidget),
      chkUseUnicodeClient(new QCheckBox(QStringLiteral("Use Unicod&e client"))),
      edClientLibrary(new QLineEdit), btnClientLibrary(new QPushButton(QStringLiteral("..."))),
      btnTestConnection(new QPushButton(QStringLiteral("&Test Connection"))),
      lblTestStatus(new QLabel), FManager(manager), FRegistration(registration)
{
    setWindowTitle(QStringLiteral("Register Database"));
    setWizardStyle(QWizard::ModernStyle);
    setOptions(QWizard::HaveHelpButton);
    setButtonText(QWizard::BackButton, QStringLiteral("< &Back"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Next >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Finish"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancel"));
    setButtonText(QWizard::HelpButton, QStringLiteral("&Help"));
    setPixmap(QWizard::LogoPixmap, ImageListPixmap(TImageIndex::RegisterDatabase, 48));
    SetHelpTopic(this, HelpTopic);
    // Guarded keeps a failure of the help viewer inside an error box.
    connect(this, &QWizard::helpRequested, this,
            Guarded([] { TpvHelp::Instance().ShowHelp(QString(), HelpTopic); }));

    // Probed before the page is built, because MakeDatabasePage shows the keyring warning and
    // wires the password handler from this flag.
    FKeyringAvailable = PasswordStoreAvailable(manager);
    setPage(DatabasePage, MakeDatabasePage());
    // The last folders the file choosers used are read and written through the form's property
    // store under these names.
    PropertyStore().Add(
        QStringLiteral("ClientLibraryFolder"), [this] { return FLastLibraryFolder; },
        [this](const QVariant& value) { FLastLibraryFolder = value.toString(); });
    PropertyStore().Add(
        QStringLiteral("DatabaseFolder"), [this] { return FLastDatabaseFolder; },
        [this](const QVariant& value) { FLastDatabaseFolder = value.toString(); });

    // An existing registration counts as complete without a new test; a new one stays incomplete
    // until a test succeeds in TestEnded.
    if (FRegistration) {
        FillFromRegistration();
        FDatabasePage->SetComplete(true);
    } else {
        FillDefaults();
    }
    // Needed after either fill: FillFromRegistration sets the protocol with its signal blocked, so
    // ProtocolChanged did not run.
    UpdateFields();
    resize(560, 660);
}

QWizardPage* TfrmRegisterDatabase::MakeDatabasePage()
{
    FDatabasePage = new TRegisterDatabasePage;
    FDatabasePage->setTitle(QStringLiteral("Database"));
    FDatabasePage->setSubTitle(
        QStringLiteral("Via this wizard, you will register a database for use with Tamrin. "
                       "Enter the database connection & authentication details."));

    edAlias->setObjectName(QStringLiteral("edAlias"));
    edHostname->setObjectName(QStringLiteral("edHostname"));
    edHostname->setToolTip(QStringLiteral(
        "Server hostname followed by optional port number (eg: myserver or myserver/3052)"));
    cbProtocol->setObjectName(QStringLiteral("cbProtocol"));
    cbProtocol->addItem(QStringLiteral("(local)"), LocalProtocol);
    cbProtocol->addItem(QStringLiteral("TCP/IP"), TcpProtocol);
    cbProtocol->setToolTip(QStringLiteral(
        "(local) opens the database file in this program, through the embedded engine; "
        "TCP/IP goes through the server on the host"));
    // Fires for the user's choice and for FillDefaults' setCurrentIndex alike, so both end in
    // ProtocolChanged.
    connect(cbProtocol, &QComboBox::currentIndexChanged, this, [this] { ProtocolChanged(); });
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    edDatabase->setToolTip(
        QStringLiteral("Full path to the database (eg: /var/lib/firebird/data/mydatabase.fdb)"));
    btnDatabase->setObjectName(QStringLiteral("btnDatabase"));
    btnDatabase->setToolTip(QStringLiteral("Choose the database file"));
    connect(btnDatabase, &QPushButton::clicked, this, Guarded([this] { ChooseDatabase(); }));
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
    // Without a keyring, typing any password ticks "Always prompt for password"; clearing the text
    // leaves the box ticked.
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
    // One row for each character set: the name in column 0, which SelectCharacterSet searches, the
    // version note in column 1.
    for (const auto& [name, version] : CharacterSets())
        new QTreeWidgetItem(lvCharacterSet, {name, version});
    lvCharacterSet->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvCharacterSet->setMinimumHeight(110);

    chkUseUnicodeClient->setObjectName(QStringLiteral("chkUseUnicodeClient"));
    chkUseUnicodeClient->setToolTip(
        QStringLiteral("Uncheck this if meta data names are fetched incorrectly"));
    edClientLibrary->setObjectName(QStringLiteral("edClientLibrary"));
    edClientLibrary->setPlaceholderText(QStringLiteral("(the default client library)"));
    btnClientLibrary->setObjectName(QStringLiteral("btnClientLibrary"));
    btnClientLibrary->setToolTip(QStringLiteral("Choose the client library"));
    // Just wide enough for "..." plus 24 pixels of margin.
    btnClientLibrary->setFixedWidth(
        btnClientLibrary->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    connect(btnClientLibrary, &QPushButton::clicked, this, Guarded([this] {
                ChooseFile(*edClientLibrary, QStringLiteral("Client library"), ClientLibraryFilter,
                           FLastLibraryFolder);
            }));
    btnTestConnection->setObjectName(QStringLiteral("btnTestConnection"));
    connect(btnTestConnection, &QPushButton::clicked, this, Guarded([this] { TestConnection(); }));
    lblTestStatus->setObjectName(QStringLiteral("lblTestStatus"));

    auto* database = new QHBoxLayout;
    database->addWidget(edDatabase, 1);
    database->addWidget(btnDatabase);
    auto* library = new QHBoxLayout;
    library->addWidget(edClientLibrary, 1);
    library->addWidget(btnClientLibrary);
    auto* test = new QHBoxLayout;
    test->addWidget(btnTestConnection);
    test->addWidget(lblTestStatus, 1);
    auto* fields = new QFormLayout(FDatabasePage);
    fields->addRow(QStringLiteral("&Alias"), edAlias);
    fields->addRow(QStringLiteral("P&rotocol"), cbProtocol);
    fields->addRow(QStringLiteral("H&ostname"), edHostname);
    fields->addRow(QStringLiteral("&Database"), database);
    fields->addRow(QStringLiteral("&Username"), edUsername);
    fields->addRow(QStringLiteral("Pa&ssword"), edPassword);
    fields->addRow(QString(), chkPromptForPassword);
    fields->addRow(QString(), lblKeyring);
    fields->addRow(QStringLiteral("Ro&le"), edRole);
    fields->addRow(QStringLiteral("&Characterset"), lvCharacterSet);
    fields->addRow(QString(), chkUseUnicodeClient);
    fields->addRow(QStringLiteral("Client librar&y"), library);
    fields->addRow(QString(), test);
    // The mnemonic of a row with a button goes to the row's text box.
    for (const auto& [row, buddy] : {std::pair<QLayout*, QWidget*>{database, edDatabase},
                                     std::pair<QLayout*, QWidget*>{library, edClientLibrary}})
        if (auto* label = qobject_cast<QLabel*>(fields->labelForField(row)))
            label->setBuddy(buddy);
    // The order of the rows, the buttons after their field.
    QWidget* previous = edAlias;
    for (QWidget* next : std::initializer_list<QWidget*>{
             cbProtocol, edHostname, edDatabase, btnDatabase, edUsername, edPassword,
             chkPromptForPassword, edRole, lvCharacterSet, chkUseUnicodeClient, edClientLibrary,
             btnClientLibrary, btnTestConnection}) {
        // Chains each widget after the one before, starting from the alias box, so Tab follows the
        // rows downward.
        setTabOrder(previous, next);
        previous = next;
    }
    return FDatabasePage;
}

void TfrmRegisterDatabase::FillDefaults()
{
    // What most registrations use: the embedded engine on a file of this
    // machine, the administrator, Unicode text.
    cbProtocol->setCurrentIndex(cbProtocol->findData(LocalProtocol));
    edUsername->setText(QStringLiteral("SYSDBA"));
    SelectCharacterSet(QStringLiteral("UTF8"));
    chkUseUnicodeClient->setChecked(true);
}

bool TfrmRegisterDatabase::IsLocal() const
{
    // currentData is the protocol number given to addItem.
    return cbProtocol->currentData().toInt() == LocalProtocol;
}

void TfrmRegisterDatabase::ProtocolChanged()
{
    // A server is named for TCP/IP; the one on this machine is the likely one.
    if (!IsLocal() && edHostname->text().trimmed().isEmpty())
        edHostname->setText(QStringLiteral("localhost"));
    UpdateFields();
}

void TfrmRegisterDatabase::UpdateFields()
{
    // While a test runs its connection's fields stay as they were tested.
    for (QWidget* field : std::initializer_list<QWidget*>{
             cbProtocol, edDatabase, btnDatabase, edUsername, edPassword, edRole, lvCharacterSet,
             chkUseUnicodeClient, edClientLibrary, btnClientLibrary, btnTestConnection})
        field->setEnabled(!FTesting);
    // The embedded engine has no host.
    edHostname->setEnabled(!FTesting && !IsLocal());
}

void TfrmRegisterDatabase::FillFromRegistration()
{
    const TDBRegProperties& properties = FRegistration->Properties();
    edAlias->setText(FRegistration->Alias());
    edHostname->setText(properties.HostName());
    {
        // As it was registered, without a host put in.
        const QSignalBlocker block(cbProtocol);
        // Every protocol other than local shows as TCP/IP, so a registration saved with another
        // network protocol is stored as TcpProtocol once the wizard finishes.
        cbProtocol->setCurrentIndex(cbProtocol->findData(
            properties.Protocol() == LocalProtocol ? LocalProtocol : TcpProtocol));
    }
    edDatabase->setText(properties.Database());
    edUsername->setText(properties.UserName());
    // StoreInto later compares the box with this stored password, so an untouched password is not
    // set again.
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
    // MatchFixedString compares the whole text without regard to case, so "utf8" selects "UTF8";
    // an empty or unknown name leaves nothing selected, and SelectedCharacterSet then returns an
    // empty string.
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
    // A local connection carries no server, whatever the host box still holds.
    spec.Server = IsLocal() ? QString() : edHostname->text().trimmed();
    spec.Protocol = cbProtocol->currentData().toInt();
    spec.Database = edDatabase->text().trimmed();
    spec.UserName = edUsername->text().trimmed();
    // The password is not trimmed: leading or trailing spaces may belong to it.
    spec.Password = edPassword->text();
    spec.Role = edRole->text().trimmed();
    spec.CharacterSet = SelectedCharacterSet();
    spec.ClientLibrary = edClientLibrary->text().trimmed();
    spec.UseUnicodeClient = chkUseUnicodeClient->isChecked();
    return spec;
}

void TfrmRegisterDatabase::TestConnection()
{
    // A second request while a test runs does nothing; the button is disabled then as well.
    if (FTesting)
        return;
    // The connectivity is registered here, not on the test's thread.
    EnsureInterBaseConnectivity();
    // The fields are read here on the GUI thread, and the spec is captured by value, so the worker
    // thread never touches a widget.
    const TDBConnectionSpec spec = FieldsConnectionSpec();
    // The earlier test's thread has already posted its result once FTesting is false; joining it
    // lets the new thread take its place.
    if (FTestThread.joinable())
        FTestThread.join();
    FTesting = true;
    UpdateFields();
    lblTestStatus->setText(QStringLiteral("Testing connection..."));
    setCursor(Qt::BusyCursor);
    FTestThread = std::jthread([this, spec] {
        std::exception_ptr failure;
        try {
            // The opened connection is closed at once; a failure of either Open or Close is caught
            // alike.
            TDBConnectedDatabase::Open(spec)->Close();
        } catch (...) {
            failure = std::current_exception();
        }
        // Dropped when the window went meanwhile.
        QMetaObject::invokeMethod(
            this, [this, failure] { TestEnded(failure); }, Qt::QueuedConnection);
    });
}

// Runs on the GUI thread through the queued call the test thread posted.
void TfrmRegisterDatabase::TestEnded(const std::exception_ptr& failure)
{
    FTesting = false;
    unsetCursor();
    lblTestStatus->clear();
    UpdateFields();
    btnTestConnection->setFocus();
    // The failure is rethrown so that ShowCurrentException shows it as it shows any other error;
    // completeness is unchanged, so a new registration still cannot finish while an edited one
    // still can.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            ShowCurrentException();
        }
        return;
    }
    ShowMessage(QStringLiteral("Connection test succeeded!"), TDialogType::Information);
    FDatabasePage->SetComplete(true);
}

QString TfrmRegisterDatabase::ChooseFile(QLineEdit& edit, const QString& caption,
                                         const QString& filter, QString& lastFolder)
{
    const QString current = edit.text().trimmed();
    TFileDialogRequest request;
    request.Caption = caption;
    request.Filter = filter;
    // Starts in the folder of the path in the box when it holds one, otherwise in the folder last
    // used.
    request.Folder = !current.isEmpty() ? QFileInfo(current).absolutePath() : lastFolder;
    const QString chosen = ChooseFileToOpen(this, request);
    // A cancelled chooser returns an empty string and leaves both the box and the remembered
    // folder as they were.
    if (chosen.isEmpty())
        return chosen;
    edit.setText(QDir::toNativeSeparators(chosen));
    lastFolder = QFileInfo(chosen).absolutePath();
    return chosen;
}

void TfrmRegisterDatabase::ChooseDatabase()
{
    const QString chosen =
        ChooseFile(*edDatabase, QStringLiteral("Database"), DatabaseFilter, FLastDatabaseFolder);
    // A database is often known by its file's name.
    if (!chosen.isEmpty() && edAlias->text().trimmed().isEmpty())
        edAlias->setText(QFileInfo(chosen).completeBaseName());
}

void TfrmRegisterDatabase::StoreInto(TDBRegistration& registration) const
{
    TDBRegProperties& properties = registration.Properties();
    registration.SetAlias(edAlias->text().trimmed());
    // As in FieldsConnectionSpec, a local registration stores no host.
    properties.SetHostName(IsLocal() ? QString() : edHostname->text().trimmed());
    properties.SetProtocol(cbProtocol->currentData().toInt());
    properties.SetDatabase(edDatabase->text().trimmed());
    properties.SetUserName(edUsername->text().trimmed());
    properties.SetPromptForPassword(chkPromptForPassword->isChecked());
    properties.SetRole(edRole->text().trimmed());
    properties.SetCharset(SelectedCharacterSet());
    properties.SetUseUnicodeClient(chkUseUnicodeClient->isChecked());
    properties.SetClientLibrary(edClientLibrary->text().trimmed());
    // The password is set only when the box differs from the stored one.
    if (registration.StoredPassword() != edPassword->text())
        registration.SetPassword(edPassword->text());
}

void TfrmRegisterDatabase::Finish()
{
    {
        // The wait cursor lasts only for this block, so it is gone before the warning box appears.
        TWaitCursor wait;
        if (FRegistration) {
            StoreInto(*FRegistration);
            // The manager is told that an existing registration changed.
            FManager.Changed(FRegistration);
        } else {
            std::unique_ptr<TDBRegistration> registration = FManager.NewRegistration();
            StoreInto(*registration);
            // The raw pointer is taken before the move, because Add takes the unique_ptr.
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
    // The manager's save notes show in one warning box, one note per line.
    if (!FManager.SaveNotes().isEmpty())
        ShowMessage(FManager.SaveNotes().join(u'\n'), TDialogType::Warning);
}

void TfrmRegisterDatabase::accept()
{
    // Recorded before Finish, which sets FRegistration for a new registration.
    const bool wasNew = FRegistration == nullptr;
    // An exception from Finish is shown in an error box and does not stop accept; if it comes
    // before the new registration reaches Add, FRegistration stays null and the wizard stays open.
    RunGuarded([this] { Finish(); });
    // A failed save still leaves a new registration in the list; the
    // wizard closes on it so that the window shows what the list holds.
    if (FRegistration != nullptr || !wasNew)
        QWizard::accept();
}

// registration is read and written: null asks for a new registration, and on Finish it receives
// the edited or the added one; on cancel it is left unchanged and false is returned.
bool ShowRegistrationDialog(TDBRegistrationManager& manager, TDBRegistration*& registration)
{
    TfrmRegisterDatabase wizard(manager, registration, QApplication::activeWindow());
    if (wizard.exec() != QDialog::Accepted)
        return false;
    registration = wizard.Registration();
    return true;
}
