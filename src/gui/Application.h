#pragma once

// The desktop program's application object. An exception that escapes an
// event handler is shown in an error box here, so that it never unwinds
// through Qt's event loop; the window stays usable.

#include <QApplication>

inline constexpr const char* TamrinVersion = "1.5.2";

class TTamrinApplication : public QApplication
{
    Q_OBJECT

public:
    TTamrinApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
