// The dock panels: the seven views docked as the window lays them out at
// the first start, none of them closable, hidden and shown again from the
// View menu; the layout the user leaves is the one the next window starts
// with, and so are the window's size and place.

#include "GuiTestSupport.h"

#include "gui/DebugBreakpointsFrame.h"
#include "gui/DebugCallStackFrame.h"
#include "gui/DebugLastStatementFrame.h"
#include "gui/DebugMessagesFrame.h"
#include "gui/DebugResultsFrame.h"
#include "gui/DebugVariablesFrame.h"
#include "gui/DebugWatchesFrame.h"

#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QSettings>

namespace {

using DockingTest = GuiTest;

QDockWidget* Panel(const TfrmTamrinDockableFrame* view)
{
    return TfrmMain::PanelOf(view);
}

QStringList Titles(const QList<QDockWidget*>& panels)
{
    QStringList titles;
    for (const QDockWidget* panel : panels)
        titles << panel->windowTitle();
    titles.sort();
    return titles;
}

} // namespace

TEST_F(DockingTest, TheViewsAreDockedAsTheFirstLayoutSaysAndCannotBeClosed)
{
    TfrmMain& window = OpenMainWindow();

    struct TExpected
    {
        const TfrmTamrinDockableFrame* View;
        const char* Title;
        const char* Name;
        Qt::DockWidgetArea Area;
        TImageIndex Image;
    };
    const TExpected expected[] = {
        {window.DebugViews().Variables, "Parameters and Variables", "Dock0", Qt::LeftDockWidgetArea,
         TImageIndex::Input},
        {window.DebugViews().Watches, "Watches", "Dock1", Qt::BottomDockWidgetArea,
         TImageIndex::Watches},
        {window.DebugViews().LastStatement, "Last Statement", "Dock2", Qt::BottomDockWidgetArea,
         TImageIndex::LastStatement},
        {window.DebugViews().Results, "Results", "Dock3", Qt::BottomDockWidgetArea,
         TImageIndex::Results},
        {window.DebugViews().CallStack, "Call Stack", "Dock4", Qt::BottomDockWidgetArea,
         TImageIndex::CallStack},
        {window.DebugViews().Breakpoints, "Breakpoints", "Dock5", Qt::BottomDockWidgetArea,
         TImageIndex::Breakpoints},
        {window.DebugViews().Messages, "Messages", "Dock6", Qt::BottomDockWidgetArea,
         TImageIndex::Messages},
    };
    for (const TExpected& e : expected) {
        SCOPED_TRACE(e.Title);
        QDockWidget* panel = Panel(e.View);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->windowTitle(), QString::fromLatin1(e.Title));
        EXPECT_EQ(panel->objectName(), QString::fromLatin1(e.Name));
        EXPECT_EQ(window.dockWidgetArea(panel), e.Area);
        EXPECT_EQ(e.View->ImageIndex(), e.Image);
        EXPECT_FALSE(panel->features() & QDockWidget::DockWidgetClosable);
        EXPECT_FALSE(panel->isFloating());
    }
    EXPECT_EQ(window.dockWidgetArea(Named<QDockWidget>(window, "dockDatabases")),
              Qt::LeftDockWidgetArea);
    EXPECT_FALSE(Named<QDockWidget>(window, "dockDatabases")->features() &
                 QDockWidget::DockWidgetClosable);
    // Variables under the databases; last statement and results are tabs
    // of the watches, which is the tab in front; breakpoints under the call
    // stack; messages to the right of everything.
    EXPECT_LT(Named<QDockWidget>(window, "dockDatabases")->y(),
              Panel(window.DebugViews().Variables)->y());
    EXPECT_EQ(Titles(window.tabifiedDockWidgets(Panel(window.DebugViews().Watches))),
              QStringList({"Last Statement", "Results"}));
    EXPECT_TRUE(window.tabifiedDockWidgets(Panel(window.DebugViews().CallStack)).isEmpty());
    EXPECT_FALSE(Panel(window.DebugViews().Watches)->visibleRegion().isEmpty());
    EXPECT_TRUE(Panel(window.DebugViews().Results)->visibleRegion().isEmpty());
    EXPECT_EQ(Panel(window.DebugViews().Breakpoints)->x(),
              Panel(window.DebugViews().CallStack)->x());
    EXPECT_GT(Panel(window.DebugViews().Breakpoints)->y(),
              Panel(window.DebugViews().CallStack)->y());
    EXPECT_GT(Panel(window.DebugViews().CallStack)->x(), Panel(window.DebugViews().Watches)->x());
    EXPECT_GT(Panel(window.DebugViews().Messages)->x(), Panel(window.DebugViews().CallStack)->x());
    // The first sizes: 270 for the bottom site (a header, tabs and rows
    // without cuts), 200 for the variables, 130 of the bottom for the
    // breakpoints.
    const int separator = window.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
    EXPECT_EQ(Panel(window.DebugViews().Variables)->height(), 200);
    EXPECT_NEAR(Panel(window.DebugViews().CallStack)->height() +
                    Panel(window.DebugViews().Breakpoints)->height(),
                270, separator);
    EXPECT_NEAR(Panel(window.DebugViews().Breakpoints)->height(), 130, separator);

    // Closing is refused; the View menu hides and shows.
    Panel(window.DebugViews().Messages)->close();
    EXPECT_TRUE(Panel(window.DebugViews().Messages)->isVisible());
    const auto toggle = [&window] {
        emit Named<QMenu>(window, "mnuView")->aboutToShow();
        auto* action =
            Named<QMenu>(window, "mnuView")->findChild<QAction*>(QStringLiteral("aShowDock6"));
        EXPECT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QStringLiteral("Messages"));
        return action;
    };
    EXPECT_TRUE(toggle()->isChecked());
    toggle()->trigger();
    EXPECT_FALSE(Panel(window.DebugViews().Messages)->isVisible());
    EXPECT_FALSE(toggle()->isChecked());
    toggle()->trigger();
    EXPECT_TRUE(Panel(window.DebugViews().Messages)->isVisible());
}

TEST_F(DockingTest, TheLayoutAndTheWindowsPlaceSurviveANewMainWindow)
{
    TfrmMain& first = OpenMainWindow();
    EXPECT_FALSE(QFile::exists(DataFolder() + QStringLiteral("DockingSettings.ini")));
    // Call stack onto the watches as a tab, results floating, messages
    // hidden, the window smaller.
    first.tabifyDockWidget(Panel(first.DebugViews().Watches), Panel(first.DebugViews().CallStack));
    Panel(first.DebugViews().Results)->setFloating(true);
    Panel(first.DebugViews().Messages)->hide();
    first.resize(900, 640);
    ProcessEvents();
    Shot(first, QStringLiteral("docking-rearranged"));
    CloseMainWindow();

    const QSettings misc(DataFolder() + QStringLiteral("MiscSettings.ini"), QSettings::IniFormat);
    EXPECT_TRUE(misc.childGroups().contains(QStringLiteral("Forms.TfrmMain")))
        << misc.childGroups().join(u',').toStdString();
    ASSERT_TRUE(QFile::exists(DataFolder() + QStringLiteral("DockingSettings.ini")));

    TfrmMain& second = OpenMainWindow();
    EXPECT_EQ(second.size(), QSize(900, 640));
    EXPECT_TRUE(Titles(second.tabifiedDockWidgets(Panel(second.DebugViews().Watches)))
                    .contains(QStringLiteral("Call Stack")));
    EXPECT_TRUE(Panel(second.DebugViews().Results)->isFloating());
    EXPECT_FALSE(Panel(second.DebugViews().Messages)->isVisible());
    EXPECT_TRUE(Panel(second.DebugViews().Breakpoints)->isVisible());
    Shot(second, QStringLiteral("docking-restored"));
}
