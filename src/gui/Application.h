#pragma once

// The desktop program's application object. An exception that escapes an
// event handler is shown in an error box here, so that it never unwinds
// through Qt's event loop; the window stays usable.

#include <QApplication>
#include <QIcon>

inline constexpr const char* TamrinVersion = TAMRIN_VERSION;

// The program's icon in every size it ships: the installed theme's where
// the desktop has it, else the copy built in.
QIcon ApplicationIcon();

class TTamrinApplication : public QApplication
{
    Q_OBJECT

public:
    TTamrinApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
