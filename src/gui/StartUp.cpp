/*
 * Startup helpers: parses the command-line switches into a process-wide TProgramSwitches, prepares
 * the application data folder by copying default files from the Qt resources where no copy exists,
 * and loads the database registrations, turning failures into messages instead of throwing.
 * PrepareDataFolders gathers the problems of every step so the caller can report them together;
 * LoadRegistrations returns an empty string on success.
 */
#include "gui/StartUp.h"

#include "app/DBRegistration.h"
#include "app/DataFolder.h"
#include "gui/ImageList.h"
#include "schema/interbase/IBVersion.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Each file under this resource path is copied to the same relative path in the data folder.
const QString ResourceRoot = QStringLiteral(":/defaults/");
// Drawn, not shipped: the welcome page shows the program's picture.
const QString WelcomePicture = QStringLiteral("Welcome/tamrin.png");

TProgramSwitches& Switches()
{
    static TProgramSwitches switches;
    return switches;
}

// The name of a switch without its "-", "--" or "/"; empty for an argument
// that is not a switch.
QString SwitchName(const QString& argument)
{
    // "--" is tried before "-", so "--debug" gives "debug", not "-debug"; a bare prefix such as
    // "-" and an argument without a prefix both give an empty name.
    for (const QString& prefix : {QStringLiteral("--"), QStringLiteral("-"), QStringLiteral("/")})
        if (argument.startsWith(prefix) && argument.size() > prefix.size())
            return argument.mid(prefix.size()).toLower();
    return QString();
}

bool Install(const QString& resource, const QString& target)
{
    // False when the folder cannot be made or the copy fails; QFile::copy does not overwrite an
    // existing target.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(resource, target))
        return false;
    // Resource files are read-only; the user may edit the copy.
    return QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace

TProgramSwitches ParseProgramSwitches(const QStringList& arguments)
{
    TProgramSwitches switches;
    for (const QString& argument : arguments) {
        const QString name = SwitchName(argument);
        // Case is ignored, so "/DEBUG" and "--Debug" both set Debug; an unrecognised switch or a
        // plain argument goes into Unknown as given, prefix included.
        if (name == QLatin1String("debug"))
            switches.Debug = true;
        else if (name == QLatin1String("nowaitdialog"))
            switches.NoWaitDialog = true;
        else if (name == QLatin1String("demo"))
            switches.Demo = true;
        else if (name == QLatin1String("help") || name == QLatin1String("h") ||
                 name == QLatin1String("?"))
            switches.Help = true;
        else
            switches.Unknown << argument;
    }
    return switches;
}

QStringList InstallDefaultFiles()
{
    QStringList failures;
    const QString folder = ApplicationDataFolder();
    QDirIterator files(ResourceRoot, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString resource = files.next();
        // Example: ":/defaults/a/b.txt" becomes the data folder followed by "a/b.txt".
        const QString target = folder + resource.mid(ResourceRoot.size());
        // A file already there is never overwritten, so the user's edits stay; only failed
        // installs are reported.
        if (!QFileInfo::exists(target) && !Install(resource, target))
            failures << QDir::toNativeSeparators(target);
    }
    const QString picture = folder + WelcomePicture;
    // The picture is drawn by ProgramPicture and saved only when no file is there.
    if (!QFileInfo::exists(picture) &&
        !(QDir().mkpath(QFileInfo(picture).absolutePath()) && ProgramPicture().save(picture)))
        failures << QDir::toNativeSeparators(picture);
    return failures;
}

QStringList PrepareDataFolders()
{
    QStringList problems;
    // A failure here is reported, but the later steps still run and add their own problems.
    if (!QDir().mkpath(ApplicationDataFolder()))
        problems << QStringLiteral("Cannot create the folder \"%1\".")
                        .arg(QDir::toNativeSeparators(ApplicationDataFolder()));
    ApplicationDocumentsFolder();
    MoveEarlierDataFiles();
    if (!InstallIBTypesFile())
        problems << QStringLiteral("Cannot write \"%1\".")
                        .arg(QDir::toNativeSeparators(IBTypesFileName()));
    for (const QString& file : InstallDefaultFiles())
        problems << QStringLiteral("Cannot write \"%1\".").arg(file);
    EnsureInterBaseConnectivity();
    return problems;
}

QString LoadRegistrations(TDBRegistrationManager& registrations)
{
    try {
        // Only Exception is caught; any other exception leaves the function.
        registrations.Load();
        return QString();
    } catch (const Exception& error) {
        return error.Message();
    }
}

const TProgramSwitches& ProgramSwitches()
{
    return Switches();
}

void SetProgramSwitches(const TProgramSwitches& switches)
{
    // Replaces the whole set; ProgramSwitches returns a reference to the same object, so readers
    // see the change.
    Switches() = switches;
}
