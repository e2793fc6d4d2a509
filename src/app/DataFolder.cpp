/*
 * Moves the files of an earlier per-tool data folder into the shared application data folder, and
 * keeps the folder that file dialogs start in. MoveEarlierDataFiles renames each old entry the new
 * folder lacks, rewrites the folder paths inside databases.xml as it moves it, then deletes the
 * old folder and its parent once they are empty. The last-used folder is a process-wide string
 * guarded by a mutex; until SetLastUsedFolder runs, GetLastUsedFolder returns the documents folder
 * and creates it if needed.
 */
#include "app/DataFolder.h"

#include "schema/interbase/IBVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Ends with a separator, which the parent computation further down relies on when it chops one
// character.
QString EarlierFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tamrin-cli/Tamrin for InterBase/");
}

// databases.xml names files by their absolute paths; those in the old
// folder move with it.
bool MoveRegistrations(const QString& from, const QString& to, const QString& oldFolder,
                       const QString& newFolder)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(source.readAll());
    source.close();
    text.replace(oldFolder, newFolder);
    // The escaped form is replaced second, for paths stored escaped in the XML (an & as &amp;);
    // for a path with nothing to escape both strings are equal and this call finds nothing left.
    text.replace(oldFolder.toHtmlEscaped(), newFolder.toHtmlEscaped());
    // QSaveFile replaces the target only on commit, so a failed write leaves no half-written file,
    // and the source is removed only after the commit succeeds.
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    target.write(text.toUtf8());
    if (!target.commit())
        return false;
    return QFile::remove(from);
}

} // namespace

QStringList MoveEarlierDataFiles()
{
    const QString oldFolder = EarlierFolder();
    const QString newFolder = ApplicationDataFolder();
    QDir old(oldFolder);
    // QDir equality compares the resolved paths, so an old folder that is the new one is left
    // alone.
    if (!old.exists() || QDir(oldFolder) == QDir(newFolder))
        return {};
    QDir().mkpath(newFolder);
    QStringList moved;
    const QStringList entries =
        old.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        // Joined without adding a separator.
        const QString target = newFolder + name;
        // An entry already in the new folder stays in the old one, which then keeps both folders
        // from being removed.
        if (QFileInfo::exists(target))
            continue;
        const bool done = name == QLatin1String("databases.xml")
                              ? MoveRegistrations(old.filePath(name), target, oldFolder, newFolder)
                              : QDir().rename(old.filePath(name), target);
        if (done)
            moved << name;
    }
    // The old folders go when nothing is left in them.
    if (old.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        old.removeRecursively();
        // chopped(1) drops the trailing separator, so absolutePath yields the folder above the old
        // one rather than the old one itself.
        QDir parent(QFileInfo(oldFolder.chopped(1)).absolutePath());
        if (parent.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            parent.removeRecursively();
    }
    return moved;
}

namespace {

// Shared between threads, so every read and write happens under FolderMutex; empty means no file
// chosen yet.
QMutex FolderMutex;
QString LastUsedFolder;

QString WithSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString ApplicationDocumentsFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    const QString folder = WithSeparator(documents) + QStringLiteral("Tamrin for InterBase/");
    QDir().mkpath(folder);
    return folder;
}

QString GetLastUsedFolder()
{
    {
        // The lock is held only in this block, so the documents folder is created without holding
        // it.
        QMutexLocker lock(&FolderMutex);
        if (!LastUsedFolder.isEmpty())
            return LastUsedFolder;
    }
    return ApplicationDocumentsFolder();
}

void SetLastUsedFolder(const QString& fileName)
{
    // A relative fileName resolves against the current directory; the folder is computed before
    // the lock to keep the lock short.
    const QString folder = WithSeparator(QFileInfo(fileName).absolutePath());
    QMutexLocker lock(&FolderMutex);
    LastUsedFolder = folder;
}
