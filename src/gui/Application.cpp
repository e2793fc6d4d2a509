#include "gui/Application.h"

#include "gui/MessageDialog.h"

TTamrinApplication::TTamrinApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tamrin"));
    setApplicationVersion(QString::fromLatin1(TamrinVersion));
}

bool TTamrinApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}
