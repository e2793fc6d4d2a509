#include "engine/interbase/IBDebugger.h"

#include "engine/interbase/IBDebugProcedure.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

TIBDebugger::TIBDebugger()
{
    AddOption(QStringLiteral("AUTO_SHOWPLAN"));
}

std::unique_ptr<TDebugProcedure> TIBDebugger::DoCreateDebugProcedure(bool isTrigger)
{
    if (isTrigger)
        return TInterpretedDebugStatement::CreateRoot<TDebugTriggerIB>();
    return TInterpretedDebugStatement::CreateRoot<TDebugProcedureIB>();
}

std::unique_ptr<TIBDebugger> CreateIBDebugger()
{
    return std::make_unique<TIBDebugger>();
}

namespace {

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
        QMutexLocker lock(&FolderMutex);
        if (!LastUsedFolder.isEmpty())
            return LastUsedFolder;
    }
    return ApplicationDocumentsFolder();
}

void SetLastUsedFolder(const QString& fileName)
{
    const QString folder = WithSeparator(QFileInfo(fileName).absolutePath());
    QMutexLocker lock(&FolderMutex);
    LastUsedFolder = folder;
}
