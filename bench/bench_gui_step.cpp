// What one step costs the desktop program: the time from Step Over (F8) to
// the window showing the stop, with the source frame's marks, the variables
// and the call stack refreshed and the window repainted. ORDER_LINES of the
// demo database (embedded engine) is stepped through its loop, over and over
// (Reset at its end). Reported: median and 95th percentile in milliseconds.
//
//   QT_QPA_PLATFORM=offscreen bench_gui_step [steps]

#include "app/DBRegistration.h"
#include "gui/Application.h"
#include "gui/DebugSessionFlow.h"
#include "gui/EditProcedureParamValues.h"
#include "gui/MainWindow.h"
#include "gui/MessageDialog.h"
#include "gui/StartUp.h"
#include "gui/WaitDialog.h"
#include "schema/DBW_DBObjects.h"
#include "schema/interbase/IBVersion.h"
#include "session/DebugSession.h"
#include "session/DemoDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Types the order number into the input dialog once it shows.
void AnswerInputDialog()
{
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* dialog =
            dynamic_cast<TfrmEditProcedureParamValues*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        qobject_cast<QLineEdit*>(dialog->ValueEditor(0))->setText(QStringLiteral("1"));
        dialog->NullBox(0)->setChecked(false);
        dialog->pnlButtons->button(QDialogButtonBox::Ok)->click();
    });
    timer->start();
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TTamrinApplication app(argc, argv);
    const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;

    QTemporaryDir folder;
    SetApplicationDataFolder(folder.path() + QStringLiteral("/Tamrin for InterBase/"));
    PrepareDataFolders();
    SetWaitDialogsSuppressed(true);
    // Every question is answered Yes; the end's box OK.
    SetMessageDialogResponder([](const TMessageDialogRequest& request) {
        return request.Buttons == TDialogButtons::OK ? TModalResult::OK : TModalResult::Yes;
    });
    TDBRegistrationManager registrations(folder.filePath(QStringLiteral("databases.xml")),
                                         std::make_shared<TMemoryPasswordStore>());
    EnsureDemoDatabase(registrations);

    TfrmMain window(registrations);
    window.show();
    QApplication::processEvents();
    TDBRegistration* demo = registrations.Items(0);
    window.ConnectDatabase(demo, true);
    const QModelIndex procedures =
        window.DatabasesModel().index(0, 0, window.DatabasesModel().DatabaseIndex(demo));
    DatabaseNodeData node;
    for (int row = 0; row < window.DatabasesModel().rowCount(procedures); ++row) {
        const DatabaseNodeData* child =
            window.DatabasesModel().NodeData(window.DatabasesModel().index(row, 0, procedures));
        if (child && child->Object && child->Object->GetName() == QLatin1String("ORDER_LINES"))
            node = *child;
    }
    if (!node.Object) {
        std::fprintf(stderr, "the demo database has no ORDER_LINES\n");
        return 2;
    }
    AnswerInputDialog();
    window.Flow().StartDebugObject(node);
    window.Session().WaitForStop();

    QAction* stepOver = window.Action(TActionId::aDebugStepOver);
    std::vector<double> times;
    QElapsedTimer timer;
    while (static_cast<int>(times.size()) < steps) {
        if (window.Session().State() == TSessionState::Finished) {
            window.Action(TActionId::aDebugReset)->trigger();
            stepOver->trigger(); // only positions
            window.Session().WaitForStop();
        }
        timer.start();
        stepOver->trigger();
        window.Session().WaitForStop();
        window.repaint();
        QApplication::processEvents();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("steps %zu  median %.2f ms  p95 %.2f ms\n", times.size(), Percentile(times, 0.5),
                Percentile(times, 0.95));
    window.StopDebugging();
    return 0;
}
