#pragma once

// The one Qt application object of a test program, made on first use: the
// event loops, timers and processes of the tests need it.

#include <QCoreApplication>

inline void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tamrin_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}
