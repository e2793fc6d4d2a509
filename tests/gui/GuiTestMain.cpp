// The GUI tests run in one application object of the desktop program's own
// kind, on the offscreen platform unless another one is asked for.

#include "gui/Application.h"

#include <gtest/gtest.h>

namespace {

QtMessageHandler QtHandler = nullptr;

// The offscreen platform says on every window what it cannot do; nothing
// a test needs.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    QtHandler(type, context, message);
}

} // namespace

int main(int argc, char* argv[])
{
    QtHandler = qInstallMessageHandler(QuietOffscreen);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TTamrinApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
