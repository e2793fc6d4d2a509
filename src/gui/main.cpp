/*
 * Starts the desktop debugger. It parses the command-line switches, prints the usage for the help
 * switch, and warns about unknown switches. A splash screen is shown while the data folders and
 * the database registrations are prepared, and the demo database is added when asked for. Problems
 * found along the way are only collected, and are shown as dialogs once the main window is
 * visible: warnings first, then errors. After that the Qt event loop runs.
 */
#include "gui/About.h"
#include "gui/Application.h"
#include "gui/MainWindow.h"
#include "gui/MessageDialog.h"
#include "gui/StartUp.h"
#include "gui/WaitDialog.h"

#include "app/DBRegistration.h"
#include "schema/interbase/IBVersion.h"
#include "session/DemoDatabase.h"
#include "support/TerminationSignals.h"

#include <QSplashScreen>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    TTamrinApplication app(argc, argv);
    // From here on a request to end waits in the event loop until the window
    // can serve it.
    TTerminationSignals termination;
    // The first argument is the program's path, so only what follows it is parsed as switches.
    const TProgramSwitches switches = ParseProgramSwitches(app.arguments().mid(1));
    QTextStream err(stderr);
    if (switches.Help) {
        QTextStream(stdout) << ProgramUsage;
        return 0;
    }
    for (const QString& unknown : switches.Unknown)
        err << "tamrin: unknown switch " << unknown << " (ignored)\n";
    err.flush();
    // Stored before anything below reads the switches.
    SetProgramSwitches(switches);
    // Wait dialogs are turned off by the debug switch as well as by their own switch.
    SetWaitDialogsSuppressed(switches.Debug || switches.NoWaitDialog);

    const std::unique_ptr<QSplashScreen> splash = ShowSplash();
    const QStringList problems = PrepareDataFolders();

    TDBRegistrationManager registrations(ApplicationDataFolder() +
                                             TDBRegistrationManager::FileNameOnly,
                                         std::make_shared<TKeychainPasswordStore>());
    QStringList errors;
    const QString unreadable = LoadRegistrations(registrations);
    if (!unreadable.isEmpty())
        errors << unreadable;
    // An unreadable file is left as it is: no demo is added to it.
    if (switches.Demo && unreadable.isEmpty()) {
        try {
            EnsureDemoDatabase(registrations);
        } catch (const Exception& error) {
            errors << error.Message();
        }
    }

    TfrmMain window(registrations);
    // Ties closing the window to the termination handler made at the start.
    window.EndProgramOnClose(termination);
    window.show();
    // The splash stays up until the window is shown.
    splash->finish(&window);
    if (!problems.isEmpty())
        ShowMessage(problems.join(u'\n'), TDialogType::Warning);
    for (const QString& error : errors)
        ShowMessage(error, TDialogType::Error);
    return app.exec();
}
