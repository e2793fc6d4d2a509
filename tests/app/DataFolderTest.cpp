// The files an earlier tamrin-cli kept in a folder of its own join the
// folder every program shares, once, without overwriting anything there.

#include "app/DataFolder.h"
#include "schema/interbase/IBVersion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void Write(const QString& fileName, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Read(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DataFolderTest, EarlierFilesMoveOnceAndNothingIsOverwritten)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    SetApplicationDataFolder(QString());
    const QString shared = home.path() + QStringLiteral("/Tamrin for InterBase/");
    const QString old = home.path() + QStringLiteral("/tamrin-cli/Tamrin for InterBase/");
    ASSERT_EQ(ApplicationDataFolder(), shared);

    // The demo database is registered by its path in the old folder.
    Write(old + QStringLiteral("databases.xml"),
          QStringLiteral("<databases><database alias=\"Demo\" path=\"%1demo.fdb\"/></databases>")
              .arg(old)
              .toUtf8());
    Write(old + QStringLiteral("demo.fdb"), "not really a database");
    Write(old + QStringLiteral("cli_history"), "step\n");
    Write(shared + QStringLiteral("cli_history"), "run\n");

    QStringList moved = MoveEarlierDataFiles();
    moved.sort();
    EXPECT_EQ(moved, (QStringList{QStringLiteral("databases.xml"), QStringLiteral("demo.fdb")}));
    const QString registrations = QString::fromUtf8(Read(shared + QStringLiteral("databases.xml")));
    EXPECT_TRUE(registrations.contains(shared + QStringLiteral("demo.fdb")))
        << registrations.toStdString();
    EXPECT_FALSE(registrations.contains(old));
    EXPECT_EQ(Read(shared + QStringLiteral("demo.fdb")), QByteArray("not really a database"));
    // What the shared folder has already stays, and so does the old copy.
    EXPECT_EQ(Read(shared + QStringLiteral("cli_history")), QByteArray("run\n"));
    EXPECT_EQ(Read(old + QStringLiteral("cli_history")), QByteArray("step\n"));
    EXPECT_TRUE(MoveEarlierDataFiles().isEmpty());

    // Once nothing is left behind, the old folders go.
    QFile::remove(old + QStringLiteral("cli_history"));
    EXPECT_TRUE(MoveEarlierDataFiles().isEmpty());
    EXPECT_FALSE(QDir(home.path() + QStringLiteral("/tamrin-cli")).exists());

    if (savedHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedHome);
}

} // namespace
