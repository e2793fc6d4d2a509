/*
 * Sets the application's name, version and desktop identity, supplies its icon, and catches any
 * exception thrown while an event is delivered.
 */
#include "gui/Application.h"

#include "gui/MessageDialog.h"

TTamrinApplication::TTamrinApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tamrin"));
    setApplicationVersion(QString::fromLatin1(TamrinVersion));
    // Desktops match the window with the installed entry (and its icon) by
    // this name.
    setDesktopFileName(QStringLiteral("io.github.tamrin.Tamrin"));
}

QIcon ApplicationIcon()
{
    QIcon builtIn;
    for (const int size : {16, 32, 48, 64, 128, 256})
        builtIn.addFile(
            QStringLiteral(":/appicon/%1x%1/apps/io.github.tamrin.Tamrin.png").arg(size));
    // QIcon::fromTheme returns the theme's icon when installed, otherwise the built-in one with
    // its six resource sizes.
    return QIcon::fromTheme(QStringLiteral("io.github.tamrin.Tamrin"), builtIn);
}

bool TTamrinApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        // false reports the event as not handled.
        return false;
    }
}
