// Database registrations: "databases.xml" written and read in a temporary
// application data folder, passwords kept out of the file, damaged files,
// and connecting a registration or a typed-in database to a real server.

#include "app/DBRegistration.h"

#include "../schema/SchemaTestSupport.h"

#include "schema/DBW_DBObjects.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "../support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace {

using FbTest::TAccess;

// The keyring jobs need an application object with its event loop.
class TApplicationEnvironment : public ::testing::Environment
{
public:
    // Creates the application object only when none exists yet, so a second SetUp in the same
    // process reuses the first one. argc and argv are static because QCoreApplication keeps
    // referring to them for its whole lifetime. The object itself is a function-local static, so
    // it lives until the program exits.
    void SetUp() override
    {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "app_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
    }
};

// The comma expression registers the environment during static initialisation, before any test
// runs; gtest owns the environment pointer from then on. The bool is never read and only gives the
// expression a place to run.
const bool ApplicationEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new TApplicationEnvironment), true);

// A file that cannot be opened yields an empty array, so a missing file and an empty file look the
// same to every check that compares bytes.
QByteArray ReadBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// ASSERT_* inside a void helper returns only from this helper, not from the calling test. A failed
// write is reported, but the test goes on. Truncate makes a shorter content fully replace a longer
// one.
void WriteBytes(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The bytes a file with these element lines has: BOM, header, CR LF ends.
QByteArray FileBytes(const QStringList& lines)
{
    // Each line, the last included, ends in CR LF, so the file ends with CR LF right after the
    // closing root tag.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\r\n";
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

// Gathers the "NAME=value" strings of the property list in order. Comparing two such lists
// therefore checks both the keys and their order; a registration with only the added Unicode key
// gives {"USE_UNICODE_CLIENT=True"}.
QStringList PropertyLines(const TDBRegistration& registration)
{
    QStringList lines;
    for (int i = 0; i < registration.Properties().Count(); ++i)
        lines << registration.Properties().Strings(i);
    return lines;
}

class RegistrationTest : public ::testing::Test
{
protected:
    RegistrationTest()
    {
        // Each test points the application data folder at a subfolder of its own temporary
        // directory. The trailing slash matters because FileName appends "databases.xml" directly.
        // The subfolder is not created here; WriteFile creates it on demand.
        SetApplicationDataFolder(FFolder.path() + QStringLiteral("/Tamrin for InterBase/"));
    }

    // Built by plain concatenation, so it relies on ApplicationDataFolder ending in a separator.
    QString FileName() const { return ApplicationDataFolder() + QStringLiteral("databases.xml"); }
    QString Folder() const { return ApplicationDataFolder(); }

    // Loads at once, so the returned manager already reflects the file. A missing file gives zero
    // registrations. Passing the same store to several managers imitates a keyring that outlives
    // one run of the program.
    std::unique_ptr<TDBRegistrationManager> Manager(std::shared_ptr<IPasswordStore> store)
    {
        auto manager = std::make_unique<TDBRegistrationManager>(FileName(), std::move(store));
        manager->Load();
        return manager;
    }

    void WriteFile(const QByteArray& bytes)
    {
        // mkpath is needed because the fixture only names the folder and does not create it.
        QDir().mkpath(Folder());
        WriteBytes(FileName(), bytes);
    }

    // Removed together with everything in it when the fixture is destroyed, so no test sees
    // another test's files. Being a member, it exists before the constructor body uses its path.
    QTemporaryDir FFolder;
};

// --- the file -------------------------------------------------------------------

TEST_F(RegistrationTest, RegistrationsSurviveTheFileInItsExactFormat)
{
    auto store = std::make_shared<TMemoryPasswordStore>();
    auto manager = Manager(store);
    // The fixture folder is new, so Load found no file.
    ASSERT_EQ(manager->Count(), 0) << "no file yet means no registrations";

    // NewRegistration only creates the object; the manager knows about it after Add, which takes
    // ownership. The expected file below is compared without an explicit Save, so each Add writes
    // the file.
    std::unique_ptr<TDBRegistration> first = manager->NewRegistration();
    first->SetAlias(QStringLiteral("Employee"));
    // Quotes, angle brackets, an ampersand and a newline force every kind of escaping. Below they
    // appear as &quot;, &lt;, &gt;, &amp; and &#010;.
    first->SetDescription(QStringLiteral("The \"example\" <db> & co\nsecond line"));
    first->Properties().SetHostName(QStringLiteral("dbserver/3051"));
    first->Properties().SetProtocol(2);
    first->Properties().SetDatabase(QStringLiteral("/data/employee.fdb"));
    first->Properties().SetUserName(QStringLiteral("SYSDBA"));
    // The password goes to the password store, keyed by the GUID text, and never into the file.
    first->SetPassword(QStringLiteral("masterkey"));
    first->Properties().SetRole(QStringLiteral("RDB$ADMIN"));
    first->Properties().SetPromptForPassword(false);
    first->Properties().SetUseUnicodeClient(true);
    first->Properties().SetCharset(QStringLiteral("UTF8"));
    first->Properties().SetClientLibrary(QStringLiteral("/opt/fb/libfbclient.so"));
    // Taken before Add because the unique_ptr is moved away by it.
    const QString firstId = first->GetGUIDText();
    manager->Add(std::move(first));

    std::unique_ptr<TDBRegistration> second = manager->NewRegistration();
    second->SetAlias(QStringLiteral("Local 'test'"));
    second->Properties().SetDatabase(QStringLiteral("/tmp/test.fdb"));
    second->Properties().SetPromptForPassword(true);
    second->Properties().SetUseUnicodeClient(false);
    const QString secondId = second->GetGUIDText();
    manager->Add(std::move(second));

    std::unique_ptr<TDBRegistration> third = manager->NewRegistration();
    third->SetAlias(QStringLiteral("Empty"));
    const QString thirdId = third->GetGUIDText();
    manager->Add(std::move(third));

    // Each GUID must already be in canonical form: parsing it and printing it again with braces in
    // upper case has to give back the identical text, and it must not be the null GUID.
    for (const QString& id : {firstId, secondId, thirdId})
        ASSERT_TRUE(QUuid::fromString(id).toString(QUuid::WithBraces).toUpper() == id &&
                    !QUuid::fromString(id).isNull())
            << id.toStdString();

    // Attributes come in a fixed order and unset properties are left out entirely, as the second
    // entry with its three keys shows. Booleans are written as True/False, an empty description
    // still appears as DESCRIPTION="", and PROPERTIES always gets its own closing tag, even when
    // empty.
    const QByteArray expected = FileBytes({
        QStringLiteral("<REGISTERED_DATABASES>"),
        QStringLiteral(
            "    <DATABASE GID=\"%1\" ALIAS=\"Employee\" DESCRIPTION=\"The &quot;example&quot; "
            "&lt;db&gt; &amp; co&#010;second line\" CONNECTIONTYPE=\"2\">")
            .arg(firstId),
        QStringLiteral("        <PROPERTIES HOSTNAME=\"dbserver/3051\" PROTOCOL=\"2\" "
                       "DATABASE=\"/data/employee.fdb\" USERNAME=\"SYSDBA\" ROLE=\"RDB$ADMIN\" "
                       "PROMPT_FOR_PASSWORD=\"False\" USE_UNICODE_CLIENT=\"True\" CHARSET=\"UTF8\" "
                       "CLIENTLIBRARY=\"/opt/fb/libfbclient.so\">"),
        QStringLiteral("        </PROPERTIES>"),
        QStringLiteral("    </DATABASE>"),
        QStringLiteral("    <DATABASE GID=\"%1\" ALIAS=\"Local 'test'\" DESCRIPTION=\"\" "
                       "CONNECTIONTYPE=\"2\">")
            .arg(secondId),
        QStringLiteral(
            "        <PROPERTIES DATABASE=\"/tmp/test.fdb\" PROMPT_FOR_PASSWORD=\"True\" "
            "USE_UNICODE_CLIENT=\"False\">"),
        QStringLiteral("        </PROPERTIES>"),
        QStringLiteral("    </DATABASE>"),
        QStringLiteral(
            "    <DATABASE GID=\"%1\" ALIAS=\"Empty\" DESCRIPTION=\"\" CONNECTIONTYPE=\"2\">")
            .arg(thirdId),
        QStringLiteral("        <PROPERTIES>"),
        QStringLiteral("        </PROPERTIES>"),
        QStringLiteral("    </DATABASE>"),
        QStringLiteral("</REGISTERED_DATABASES>"),
    });
    // Compared as QString so that a mismatch prints readable text instead of raw bytes.
    EXPECT_EQ(QString::fromUtf8(ReadBytes(FileName())), QString::fromUtf8(expected));
    EXPECT_FALSE(ReadBytes(FileName()).contains("masterkey"));
    EXPECT_EQ(store->Entries().at(firstId), QStringLiteral("masterkey"));
    // Only the first registration had a password, so the store holds exactly one entry.
    EXPECT_EQ(store->Entries().size(), 1u);

    // Same store, new manager: the password must come back from the store, not from the file.
    auto reread = Manager(store);
    ASSERT_EQ(reread->Count(), 3);
    EXPECT_EQ(reread->Items(0)->GetGUIDText(), firstId);
    EXPECT_EQ(reread->Items(0)->Alias(), QStringLiteral("Employee"));
    EXPECT_EQ(reread->Items(0)->Description(),
              QStringLiteral("The \"example\" <db> & co\nsecond line"));
    EXPECT_EQ(reread->Items(0)->Properties().HostName(), QStringLiteral("dbserver/3051"));
    EXPECT_EQ(reread->Items(0)->Properties().Protocol(), 2);
    EXPECT_EQ(reread->Items(0)->Properties().Role(), QStringLiteral("RDB$ADMIN"));
    EXPECT_EQ(reread->Items(0)->StoredPassword(), QStringLiteral("masterkey"));
    EXPECT_EQ(reread->Items(1)->Alias(), QStringLiteral("Local 'test'"));
    EXPECT_TRUE(reread->Items(1)->Properties().PromptForPassword());
    EXPECT_FALSE(reread->Items(1)->Properties().UseUnicodeClient());
    // The second registration never had a password, so the store has nothing for its GUID.
    EXPECT_EQ(reread->Items(1)->StoredPassword(), QString());
    // A registration without the Unicode key gets it on reading.
    EXPECT_EQ(PropertyLines(*reread->Items(2)),
              QStringList{QStringLiteral("USE_UNICODE_CLIENT=True")});

    // Saving what was read gives the same registrations back, the added key
    // included.
    reread->Save();
    auto again = Manager(store);
    ASSERT_EQ(again->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again->Items(i)->GetGUIDText(), reread->Items(i)->GetGUIDText());
        EXPECT_EQ(again->Items(i)->Description(), reread->Items(i)->Description());
        EXPECT_EQ(PropertyLines(*again->Items(i)), PropertyLines(*reread->Items(i)));
    }
}

TEST_F(RegistrationTest, ChangeAndRemoveRewriteTheFile)
{
    auto store = std::make_shared<TMemoryPasswordStore>();
    auto manager = Manager(store);
    for (const char* alias : {"one", "two", "three"}) {
        auto registration = manager->NewRegistration();
        registration->SetAlias(QString::fromLatin1(alias));
        registration->SetPassword(QStringLiteral("pw-") + QString::fromLatin1(alias));
        manager->Add(std::move(registration));
    }
    // Each Add stored its password, one store entry per GUID.
    ASSERT_EQ(store->Entries().size(), 3u);

    TDBRegistration* two = manager->Get(QStringLiteral("two"));
    const QString twoId = two->GetGUIDText();
    two->SetAlias(QStringLiteral("zwei"));
    two->Properties().SetDatabase(QStringLiteral("/x.fdb"));
    // Changed writes the edited registration to the file; the rename keeps the GUID, which is
    // checked after reloading.
    manager->Changed(two);

    // Lookup by alias ignores case: "ONE" finds the registration named "one".
    TDBRegistration* one = manager->Get(QStringLiteral("ONE"));
    // Taken before Remove, since the registration is no longer in the manager afterwards.
    const QString oneId = one->GetGUIDText();
    manager->Remove(one);

    auto reread = Manager(store);
    ASSERT_EQ(reread->Count(), 2);
    // The remaining entries keep their insertion order: "zwei" (formerly "two") first, then
    // "three".
    EXPECT_EQ(reread->Items(0)->Alias(), QStringLiteral("zwei"));
    EXPECT_EQ(reread->Items(0)->GetGUIDText(), twoId);
    EXPECT_EQ(reread->Items(0)->Properties().Database(), QStringLiteral("/x.fdb"));
    EXPECT_EQ(reread->Items(0)->StoredPassword(), QStringLiteral("pw-two"));
    EXPECT_EQ(reread->Items(1)->Alias(), QStringLiteral("three"));
    // Removing a registration also deletes its store entry. The streamed text is only printed if
    // that expectation fails.
    EXPECT_EQ(store->Entries().count(oneId), 0u)
        << "a removed registration's password stays behind";

    // Clearing a password removes it from the keyring.
    reread->Items(1)->SetPassword(QString());
    reread->Save();
    EXPECT_EQ(store->Entries().size(), 1u);
    EXPECT_EQ(Manager(store)->Items(1)->StoredPassword(), QString());
}

// An entry as an older version wrote it: password in the clear, no Unicode
// key, and one entry of another connection type.
QByteArray OldFile()
{
    // Two entries: the first keeps its password in a clear PASSWORD attribute and has no
    // USE_UNICODE_CLIENT key, the second has CONNECTIONTYPE 4.
    return FileBytes({
        QStringLiteral("<REGISTERED_DATABASES>"),
        QStringLiteral("    <DATABASE GID=\"{11111111-2222-3333-4444-555555555555}\" ALIAS=\"Old\" "
                       "DESCRIPTION=\"kept\" CONNECTIONTYPE=\"2\">"),
        QStringLiteral("        <PROPERTIES DATABASE=\"/old.fdb\" USERNAME=\"SYSDBA\" "
                       "PASSWORD=\"old secret\" ROLE=\"R1\">"),
        QStringLiteral("        </PROPERTIES>"),
        QStringLiteral("    </DATABASE>"),
        QStringLiteral(
            "    <DATABASE GID=\"{99999999-2222-3333-4444-555555555555}\" ALIAS=\"Other\" "
            "DESCRIPTION=\"\" CONNECTIONTYPE=\"4\">"),
        QStringLiteral("        <PROPERTIES DATABASE=\"/other.fdb\">"),
        QStringLiteral("        </PROPERTIES>"),
        QStringLiteral("    </DATABASE>"),
        QStringLiteral("</REGISTERED_DATABASES>"),
    });
}

// The GID of the first entry in OldFile, and the key its password gets in the store.
const QString OldId = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

TEST_F(RegistrationTest, OldPasswordIsReadAndMovedToTheKeyring)
{
    WriteFile(OldFile());
    auto store = std::make_shared<TMemoryPasswordStore>();
    auto manager = Manager(store);
    // Only CONNECTIONTYPE 2 is read, so the type-4 entry does not appear.
    ASSERT_EQ(manager->Count(), 1) << "the entry of another connection type is skipped";
    TDBRegistration* old = manager->Items(0);
    EXPECT_EQ(old->StoredPassword(), QStringLiteral("old secret"));
    // Empty user and password arguments make ConnectionSpec fall back to the stored values, here
    // the password read from the file.
    EXPECT_EQ(old->ConnectionSpec(QString(), QString()).Password, QStringLiteral("old secret"));

    // Saving moves the password into the store and drops the PASSWORD attribute. It adds
    // USE_UNICODE_CLIENT="True", and, as the expected bytes show, leaves out the skipped type-4
    // entry.
    manager->Save();
    // No notes means every password reached the store.
    EXPECT_TRUE(manager->SaveNotes().isEmpty()) << manager->SaveNotes().join(u'\n').toStdString();
    EXPECT_EQ(store->Entries().at(OldId), QStringLiteral("old secret"));
    const QByteArray expected = FileBytes({
        QStringLiteral("<REGISTERED_DATABASES>"),
        QStringLiteral("    <DATABASE GID=\"%1\" ALIAS=\"Old\" DESCRIPTION=\"kept\" "
                       "CONNECTIONTYPE=\"2\">")
            .arg(OldId),
        QStringLiteral("        <PROPERTIES DATABASE=\"/old.fdb\" USERNAME=\"SYSDBA\" ROLE=\"R1\" "
                       "USE_UNICODE_CLIENT=\"True\">"),
        QStringLiteral("        </PROPERTIES>"),
        QStringLiteral("    </DATABASE>"),
        QStringLiteral("</REGISTERED_DATABASES>"),
    });
    EXPECT_EQ(QString::fromUtf8(ReadBytes(FileName())), QString::fromUtf8(expected));

    // A fresh program finds the password in the keyring.
    auto reread = Manager(store);
    // Found in the store, since the file no longer has it.
    EXPECT_EQ(reread->Items(0)->StoredPassword(), QStringLiteral("old secret"));
}

TEST_F(RegistrationTest, WithoutKeyringNoPasswordIsWrittenAndNoneIsLost)
{
    // One scenario against an unreachable store (the false passed below).
    struct Case
    {
        const char* Name;
        bool FromOldFile;
        const char* NewPassword;  // nullptr: not changed
        const char* FilePassword; // what the file holds after the save, nullptr for none
    };
    // Traces: an unchanged old password stays in the file. A changed one is not written, so the
    // file keeps the old one. A cleared one removes the attribute. A password set on a new
    // registration never reaches the file.
    const Case cases[] = {
        {"old file kept as it was", true, nullptr, "old secret"},
        {"old file, changed password", true, "new secret", "old secret"},
        {"old file, cleared password", true, "", nullptr},
        {"new password not written", false, "new secret", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts without a file and with a new store, so cases cannot leak into each
        // other.
        QFile::remove(FileName());
        auto store = std::make_shared<TMemoryPasswordStore>(false);
        auto manager = Manager(store);
        TDBRegistration* registration = nullptr;
        if (c.FromOldFile) {
            WriteFile(OldFile());
            // The manager loaded before the file was written, so it has to load again to see the
            // old entry.
            manager->Load();
            registration = manager->Items(0);
        } else {
            auto added = manager->NewRegistration();
            added->SetAlias(QStringLiteral("Fresh"));
            // Add returns the registration it now owns, so the pointer stays usable.
            registration = manager->Add(std::move(added));
        }
        if (c.NewPassword != nullptr)
            registration->SetPassword(QString::fromLatin1(c.NewPassword));
        manager->Save();

        const QByteArray file = ReadBytes(FileName());
        // A password the store could not take is never written in the clear.
        EXPECT_FALSE(file.contains("new secret"));
        if (c.FilePassword != nullptr)
            EXPECT_TRUE(file.contains(QByteArray("PASSWORD=\"") + c.FilePassword + '"'))
                << file.toStdString();
        else
            EXPECT_FALSE(file.contains("PASSWORD=")) << file.toStdString();
        // Notes are empty only when the password was cleared. In the other three cases the save
        // leaves a note because a password could not go to the store; for the unchanged old file
        // the note comes alongside the clear password kept in the file.
        EXPECT_EQ(manager->SaveNotes().isEmpty(),
                  c.NewPassword != nullptr && *c.NewPassword == '\0')
            << manager->SaveNotes().join(u'\n').toStdString();
        // This program still knows what it was told.
        const QString expectedNow = c.NewPassword != nullptr ? QString::fromLatin1(c.NewPassword)
                                                             : QStringLiteral("old secret");
        // The running manager keeps the last value it was given, even where neither store nor file
        // has it.
        EXPECT_EQ(registration->StoredPassword(), expectedNow);
        // The unreachable store never receives an entry.
        EXPECT_TRUE(store->Entries().empty());

        // A program started later gets what the file kept.
        auto reread = Manager(store);
        // A reload sees only what the file kept: "old secret" in the first two cases, an empty
        // password otherwise.
        EXPECT_EQ(reread->Items(0)->StoredPassword(),
                  c.FilePassword != nullptr ? QString::fromLatin1(c.FilePassword) : QString());
    }
}

TEST_F(RegistrationTest, DamagedFileIsReportedAndLeftAsItWas)
{
    // A file that loads, so each case starts from a manager holding one registration.
    const QByteArray valid = FileBytes({
        QStringLiteral("<REGISTERED_DATABASES>"),
        QStringLiteral(
            "    <DATABASE GID=\"%1\" ALIAS=\"Good\" DESCRIPTION=\"\" CONNECTIONTYPE=\"2\">")
            .arg(OldId),
        QStringLiteral("        <PROPERTIES DATABASE=\"/good.fdb\">"),
        QStringLiteral("        </PROPERTIES>"),
        QStringLiteral("    </DATABASE>"),
        QStringLiteral("</REGISTERED_DATABASES>"),
    });
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        const char* Reason;
    };
    // Reason is a substring the error message must contain. For the empty file the message names
    // the missing root element.
    const Case cases[] = {
        {"not XML", "just some text\nmore", "First line is not a tagged line"},
        {"binary", QByteArray("\x00\x01\x02\xff\xfe garbage", 13),
         "First line is not a tagged line"},
        {"empty", "", "REGISTERED_DATABASES"},
        {"other root",
         FileBytes({QStringLiteral("<SETTINGS A=\"1\">"), QStringLiteral("</SETTINGS>")}),
         "REGISTERED_DATABASES"},
        {"no GID",
         FileBytes({QStringLiteral("<REGISTERED_DATABASES>"),
                    QStringLiteral("<DATABASE ALIAS=\"x\" DESCRIPTION=\"\" CONNECTIONTYPE=\"2\">"),
                    QStringLiteral("</DATABASE>"), QStringLiteral("</REGISTERED_DATABASES>")}),
         "Attribute \"GID\" not found in node \"DATABASE\"."},
        {"no connection type",
         FileBytes({QStringLiteral("<REGISTERED_DATABASES>"),
                    QStringLiteral("<DATABASE GID=\"%1\" ALIAS=\"x\" DESCRIPTION=\"\">").arg(OldId),
                    QStringLiteral("</DATABASE>"), QStringLiteral("</REGISTERED_DATABASES>")}),
         "Attribute \"CONNECTIONTYPE\" not found"},
        {"bad GID",
         FileBytes({QStringLiteral("<REGISTERED_DATABASES>"),
                    QStringLiteral("<DATABASE GID=\"nonsense\" ALIAS=\"x\" DESCRIPTION=\"\" "
                                   "CONNECTIONTYPE=\"2\">"),
                    QStringLiteral("</DATABASE>"), QStringLiteral("</REGISTERED_DATABASES>")}),
         "\"nonsense\" is not a GUID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Rewritten each round because the previous case left damaged bytes behind.
        WriteFile(valid);
        auto store = std::make_shared<TMemoryPasswordStore>();
        auto manager = Manager(store);
        ASSERT_EQ(manager->Count(), 1);

        // Damaged only after the good load, so the manager has earlier state to keep.
        WriteFile(c.Bytes);
        try {
            manager->Load();
            ADD_FAILURE() << "a damaged file loaded";
        } catch (const EDBRegistrationError& error) {
            // The message names the file in native separators, so a user can find it.
            EXPECT_TRUE(error.Message().contains(QDir::toNativeSeparators(FileName())))
                << error.what();
            EXPECT_TRUE(error.Message().contains(QString::fromLatin1(c.Reason))) << error.what();
        }
        // What was loaded before stays; nothing overwrites the damaged file.
        EXPECT_EQ(manager->Count(), 1);
        // Both Save and Changed refuse while the last Load failed; the byte comparison shows the
        // damaged file was not rewritten.
        EXPECT_THROW(manager->Save(), EDBRegistrationError);
        EXPECT_THROW(manager->Changed(manager->Items(0)), EDBRegistrationError);
        EXPECT_EQ(ReadBytes(FileName()), c.Bytes);

        // A fresh manager refuses as well; once the file is repaired, all is well.
        auto fresh = std::make_unique<TDBRegistrationManager>(FileName(), store);
        EXPECT_THROW(fresh->Load(), EDBRegistrationError);
        EXPECT_THROW(fresh->Save(), EDBRegistrationError);
        EXPECT_EQ(ReadBytes(FileName()), c.Bytes);
        // A successful Load after the repair lifts the refusal, so Save works again.
        WriteFile(valid);
        manager->Load();
        EXPECT_NO_THROW(manager->Save());
    }
}

#ifdef Q_OS_UNIX
// A save that cannot be completed (the file size limit stops the write in
// the middle) leaves the old file whole and no partial file behind.
TEST_F(RegistrationTest, FailedSaveLeavesTheOldFileWhole)
{
    auto store = std::make_shared<TMemoryPasswordStore>();
    auto manager = Manager(store);
    auto first = manager->NewRegistration();
    first->SetAlias(QStringLiteral("first"));
    manager->Add(std::move(first));
    // Fifty extra entries make the file larger than the limit used below; every Add rewrites the
    // file.
    for (int i = 0; i < 50; ++i) {
        auto registration = manager->NewRegistration();
        registration->SetAlias(QStringLiteral("registration %1").arg(i));
        registration->Properties().SetDatabase(QStringLiteral("/data/db%1.fdb").arg(i));
        manager->Add(std::move(registration));
    }
    // The next save must write more than the limit allows.
    const QByteArray full = ReadBytes(FileName());
    ASSERT_GT(full.size(), 4096);
    // Changes only the object in memory; nothing is written until Changed.
    manager->Items(0)->SetAlias(QStringLiteral("first, renamed"));

    QString message;
    {
        // The limit lasts only for this block, so the later Save runs without it. Active is false
        // where the limit could not be set, and the test then stops.
        TFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active);
        try {
            // If Changed does not throw, message stays empty and the check below fails.
            manager->Changed(manager->Items(0));
        } catch (const EDBRegistrationError& error) {
            message = error.Message();
        }
    }

    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(FileName()))) << message.toStdString();
    EXPECT_EQ(ReadBytes(FileName()), full) << "the old file was touched";
    // Exactly one file in the folder: no temporary or partial file was left next to databases.xml.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList{QStringLiteral("databases.xml")})
        << "a partial file was left behind";

    // Without the limit the same save goes through.
    manager->Save();
    EXPECT_TRUE(ReadBytes(FileName()).contains("first, renamed"));
}
#endif

TEST_F(RegistrationTest, FindByAliasOrGuid)
{
    auto manager = Manager(std::make_shared<TMemoryPasswordStore>());
    // "Test" and "test " differ only in case and a trailing space; together they make the alias
    // "test" ambiguous.
    for (const char* alias : {"Employee", "Test", "test "}) {
        auto registration = manager->NewRegistration();
        registration->SetAlias(QString::fromLatin1(alias));
        manager->Add(std::move(registration));
    }
    TDBRegistration* employee = manager->Items(0);
    // Alias lookup ignores case.
    EXPECT_EQ(manager->Find(QStringLiteral("employee")), employee);
    EXPECT_EQ(manager->Find(employee->GetGUIDText()), employee);
    // mid(1, 36) strips the braces from the 38-character GUID text, and toLower changes its case;
    // Find still recognises it as that GUID.
    EXPECT_EQ(manager->Find(employee->GetGUIDText().mid(1, 36).toLower()), employee);
    // Find reports an unknown name with nullptr; Get throws instead.
    EXPECT_EQ(manager->Find(QStringLiteral("Nope")), nullptr);

    try {
        manager->Get(QStringLiteral("Nope"));
        ADD_FAILURE() << "an unknown alias was found";
    } catch (const EDBRegistrationError& error) {
        // The message quotes the unknown alias and names the registration file.
        EXPECT_TRUE(error.Message().contains(QStringLiteral("\"Nope\""))) << error.what();
        EXPECT_TRUE(error.Message().contains(QDir::toNativeSeparators(FileName()))) << error.what();
    }
    // Both "Test" and "test " match "test", so Get throws rather than returning either one.
    EXPECT_THROW(manager->Get(QStringLiteral("test")), EDBRegistrationError)
        << "an ambiguous alias must not pick one";
    // A GUID selects one registration even where its alias is ambiguous.
    EXPECT_EQ(manager->Get(manager->Items(2)->GetGUIDText()), manager->Items(2));
}

TEST_F(RegistrationTest, ProgramManagerReadsTheApplicationDataFolder)
{
    WriteFile(OldFile());
    // Instance returns one shared manager whose file is databases.xml in the application data
    // folder the fixture set.
    TDBRegistrationManager& manager = TDBRegistrationManager::Instance();
    EXPECT_EQ(&manager, &TDBRegistrationManager::Instance());
    EXPECT_EQ(manager.FileName(), FileName());
    // As in OldPasswordIsReadAndMovedToTheKeyring, only the type-2 entry is read.
    ASSERT_EQ(manager.Count(), 1);
    EXPECT_EQ(manager.Items(0)->Alias(), QStringLiteral("Old"));
}

// The desktop keyring where there is one; where there is none (a build
// machine without a secret service) every operation fails with a reason and
// the store stops asking.
TEST(KeychainPasswordStoreTest, StoresOrReportsTheMissingKeyring)
{
    TKeychainPasswordStore store(QStringLiteral("Tamrin tests"), 5000);
    // A new random key each run, so no entry left by an earlier run can answer the read.
    const QString key = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    // The branch depends on whether the platform store accepts a write.
    if (store.WritePassword(key, QStringLiteral("s3cret"))) {
        EXPECT_EQ(store.ReadPassword(key), std::optional<QString>(QStringLiteral("s3cret")));
        EXPECT_TRUE(store.DeletePassword(key));
        EXPECT_EQ(store.ReadPassword(key), std::nullopt);
        EXPECT_TRUE(store.LastError().isEmpty()) << store.LastError().toStdString();
    } else {
        EXPECT_FALSE(store.LastError().isEmpty());
        // After a failed write the store reports itself unreachable; later reads and deletes fail
        // and still leave a reason in LastError.
        EXPECT_FALSE(store.Reachable());
        EXPECT_EQ(store.ReadPassword(key), std::nullopt);
        EXPECT_FALSE(store.LastError().isEmpty());
        EXPECT_FALSE(store.DeletePassword(key));
    }
}

// --- connection descriptions ------------------------------------------------------

TEST(ConnectionSpecTest, ParsesPathsAndServers)
{
    struct Case
    {
        const char* Text;
        const char* Server;
        int Protocol;
        const char* Database;
    };
    // A plain path gets no server and protocol 0. Surrounding blanks are trimmed. "host:path"
    // gives protocol 2, and a "/port" suffix stays part of Server. The colons inside the bracketed
    // IPv6 address do not split it.
    const Case cases[] = {
        {"/data/employee.fdb", "", 0, "/data/employee.fdb"},
        {"  employee  ", "", 0, "employee"},
        {"localhost:/data/employee.fdb", "localhost", 2, "/data/employee.fdb"},
        {"db.example.com/3051:/data/x.fdb", "db.example.com/3051", 2, "/data/x.fdb"},
        {"127.0.0.1:employee", "127.0.0.1", 2, "employee"},
        {"[::1]/3050:/data/x.fdb", "[::1]/3050", 2, "/data/x.fdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const TDBConnectionSpec spec = TDBConnectionSpec::Parse(QString::fromLatin1(c.Text));
        EXPECT_EQ(spec.Server, QString::fromLatin1(c.Server));
        EXPECT_EQ(spec.Protocol, c.Protocol);
        EXPECT_EQ(spec.Database, QString::fromLatin1(c.Database));
        // DatabaseString must survive its own Parse unchanged.
        EXPECT_EQ(TDBConnectionSpec::Parse(spec.DatabaseString()).DatabaseString(),
                  spec.DatabaseString());
    }
    // Rejected: no text, blank text, an empty host or path, a non-numeric port, ports 0 and 70000,
    // and a port without a host.
    for (const char* bad : {"", "   ", ":/data/x.fdb", "host:", "host/abc:/x.fdb", "host/0:/x.fdb",
                            "host/70000:/x.fdb", "/3050:/x.fdb"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(TDBConnectionSpec::Parse(QString::fromLatin1(bad)), EDBRegistrationError);
    }
}

// --- connecting -------------------------------------------------------------------

class RegistrationConnectTest : public RegistrationTest,
                                public ::testing::WithParamInterface<TAccess>
{
protected:
    // A registration of the scratch database as the wizard would make it.
    TDBRegistration* Register(TDBRegistrationManager& manager, const FbTest::TScratchDatabase& db)
    {
        auto registration = manager.NewRegistration();
        registration->SetAlias(QStringLiteral("Scratch"));
        // TCP access gets "host/port" and protocol 2; embedded access leaves both unset, so the
        // connection is local.
        if (db.Access() == TAccess::Tcp) {
            registration->Properties().SetHostName(
                QStringLiteral("%1/%2").arg(FbTest::Host()).arg(FbTest::Port()));
            registration->Properties().SetProtocol(2);
        }
        registration->Properties().SetDatabase(db.Path());
        registration->Properties().SetUserName(FbTest::User());
        // Goes to the store on Add, so the file written by Add does not contain it.
        registration->SetPassword(FbTest::Password());
        registration->Properties().SetCharset(QStringLiteral("UTF8"));
        return manager.Add(std::move(registration));
    }
};

TEST_P(RegistrationConnectTest, ConnectsARegistrationWithItsSchema)
{
    FbTest::TScratchDatabase db(GetParam());
    {
        std::unique_ptr<TFbAttachment> attachment = db.Connect();
        FbTest::Execute(*attachment, {QStringLiteral("CREATE TABLE REGISTERED_T (ID INTEGER)")});
    }
    auto store = std::make_shared<TMemoryPasswordStore>();
    auto manager = Manager(store);
    Register(*manager, db);
    // The password is absent from the written file.
    ASSERT_FALSE(ReadBytes(FileName()).contains(FbTest::Password().toUtf8()));

    // A later program: the password comes from the keyring.
    auto reread = Manager(store);
    // A case-insensitive alias lookup on a reloaded manager.
    TDBRegistration* registration = reread->Get(QStringLiteral("scratch"));
    EXPECT_FALSE(registration->IsConnected());
    EXPECT_EQ(registration->Session(), nullptr);
    registration->Connect();
    ASSERT_TRUE(registration->IsConnected());
    ASSERT_NE(registration->Session(), nullptr);
    TDBW_Connection* connection = registration->Session()->GetConnection();
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->GetConnected());
    // Only embedded access counts as a local connection.
    EXPECT_EQ(connection->IsLocalConnection(), GetParam() == TAccess::Embedded);
    IDBW_SchemaEx* schema = registration->Schema();
    ASSERT_NE(schema, nullptr);
    // The schema lists the table created before connecting.
    EXPECT_NE(schema->GetObjectList(ObjectTypes::Table).FindByName(QStringLiteral("REGISTERED_T")),
              nullptr);

    // A second Connect throws EAssertionFailed and leaves the first connection in place.
    try {
        registration->Connect();
        ADD_FAILURE() << "connected twice";
    } catch (const EAssertionFailed& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Already connected."));
    }
    EXPECT_TRUE(registration->IsConnected());

    // The scratch database is dropped at the end, which fails while an
    // attachment is left.
    registration->Disconnect();
    EXPECT_FALSE(registration->IsConnected());
    EXPECT_EQ(registration->Session(), nullptr);
    EXPECT_EQ(registration->Schema(), nullptr);
}

TEST_P(RegistrationConnectTest, FailedConnectLeavesTheRegistrationDisconnected)
{
    FbTest::TScratchDatabase db(GetParam());
    auto manager = Manager(std::make_shared<TMemoryPasswordStore>());
    TDBRegistration* registration = Register(*manager, db);

    // A database that is not there: the server's message names it.
    registration->Properties().SetDatabase(db.Path() + QStringLiteral(".missing"));
    try {
        registration->Connect();
        ADD_FAILURE() << "connected to a missing database";
    } catch (const Exception& error) {
        // The server's message for the missing database contains the path suffix.
        EXPECT_TRUE(error.Message().contains(QStringLiteral(".missing"))) << error.what();
    }
    EXPECT_FALSE(registration->IsConnected());
    EXPECT_EQ(registration->Session(), nullptr);

    registration->Properties().SetDatabase(db.Path());
    // A client library that cannot be found fails with EDBRegistrationError, not with a server
    // error.
    registration->Properties().SetClientLibrary(QStringLiteral("/nowhere/libfbclient.so"));
    EXPECT_THROW(registration->Connect(), EDBRegistrationError);
    EXPECT_FALSE(registration->IsConnected());

    // An empty client library goes back to the default used in the earlier connections.
    registration->Properties().SetClientLibrary(QString());
    if (GetParam() == TAccess::Tcp) {
        // The server checks passwords; the embedded engine does not.
        for (const QString& password :
             {QStringLiteral("wrong"), TDBRegistration::EmptyPasswordMarker}) {
            try {
                registration->Connect(QString(), password);
                ADD_FAILURE() << "connected with a wrong password";
            } catch (const Exception& error) {
                EXPECT_TRUE(
                    error.Message().contains(QStringLiteral("password"), Qt::CaseInsensitive))
                    << error.what();
            }
            EXPECT_FALSE(registration->IsConnected());
        }
    }
    // An explicit password argument takes precedence over the stored one.
    registration->Connect(QString(), FbTest::Password());
    EXPECT_TRUE(registration->IsConnected());
}

TEST_P(RegistrationConnectTest, ConnectsATypedInDatabase)
{
    FbTest::TScratchDatabase db(GetParam());
    // Parses the same text a user would type for the scratch database. User, password and
    // character set are filled in afterwards because the text holds only server and path.
    TDBConnectionSpec spec = TDBConnectionSpec::Parse(db.DatabaseString());
    spec.UserName = FbTest::User();
    spec.Password = FbTest::Password();
    spec.CharacterSet = QStringLiteral("UTF8");
    // Open returns an object that is already connected, or throws.
    std::unique_ptr<TDBConnectedDatabase> connected = TDBConnectedDatabase::Open(spec);
    ASSERT_TRUE(connected->IsConnected());
    EXPECT_EQ(connected->Connection()->IsLocalConnection(), GetParam() == TAccess::Embedded);
    ASSERT_NE(connected->Schema(), nullptr);
    EXPECT_FALSE(connected->Database()->GetVersionName().isEmpty());
    // Close leaves it disconnected with no session.
    connected->Close();
    EXPECT_FALSE(connected->IsConnected());
    EXPECT_EQ(connected->Session(), nullptr);

    spec.Database += QStringLiteral(".missing");
    // The failed Open throws; nothing connected is returned.
    EXPECT_THROW(TDBConnectedDatabase::Open(spec), Exception);
}

// Runs each connecting test once with embedded and once with TCP access, naming each run by
// AccessName.
INSTANTIATE_TEST_SUITE_P(Access, RegistrationConnectTest,
                         ::testing::Values(TAccess::Embedded, TAccess::Tcp),
                         [](const ::testing::TestParamInfo<TAccess>& info) {
                             return std::string(FbTest::AccessName(info.param));
                         });

TEST(RegistrationLoginTest, LoginArgumentsOverStoredValues)
{
    // A registration outside any manager, used only to build connection specs.
    TDBRegistration registration;
    registration.Properties().SetUserName(QStringLiteral("STORED_USER"));
    registration.SetPassword(QStringLiteral("stored"));
    registration.Properties().SetRole(QStringLiteral("R"));
    registration.Properties().SetUseUnicodeClient(false);
    struct Case
    {
        QString User, Password, ExpectedUser, ExpectedPassword;
    };
    const QString marker = TDBRegistration::EmptyPasswordMarker;
    // Traces: empty arguments use STORED_USER and "stored". Given values win. The marker forces an
    // empty value, for user and password alike. An empty user with a marker password keeps
    // STORED_USER but sends no password.
    const Case cases[] = {
        {QString(), QString(), QStringLiteral("STORED_USER"), QStringLiteral("stored")},
        {QStringLiteral("ME"), QStringLiteral("mine"), QStringLiteral("ME"),
         QStringLiteral("mine")},
        {marker, marker, QString(), QString()},
        {QString(), marker, QStringLiteral("STORED_USER"), QString()},
    };
    for (const Case& c : cases) {
        const TDBConnectionSpec spec = registration.ConnectionSpec(c.User, c.Password);
        EXPECT_EQ(spec.UserName, c.ExpectedUser);
        EXPECT_EQ(spec.Password, c.ExpectedPassword);
        // Role and the Unicode setting are always copied from the properties. Protocol is 0
        // because no host name is set.
        EXPECT_EQ(spec.Role, QStringLiteral("R"));
        EXPECT_FALSE(spec.UseUnicodeClient);
        EXPECT_EQ(spec.Protocol, 0);
    }
}

} // namespace
