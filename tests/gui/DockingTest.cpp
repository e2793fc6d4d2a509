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
        {window.frmVariables, "Parameters and Variables", "Dock0", Qt::LeftDockWidgetArea,
         TImageIndex::Input},
        {window.frmWatches, "Watches", "Dock1", Qt::BottomDockWidgetArea, TImageIndex::Watches},
        {window.frmLastStatement, "Last Statement", "Dock2", Qt::BottomDockWidgetArea,
         TImageIndex::LastStatement},
        {window.frmResults, "Results", "Dock3", Qt::BottomDockWidgetArea, TImageIndex::Results},
        {window.frmCallStack, "Call Stack", "Dock4", Qt::BottomDockWidgetArea,
         TImageIndex::CallStack},
        {window.frmBreakpoints, "Breakpoints", "Dock5", Qt::BottomDockWidgetArea,
         TImageIndex::Breakpoints},
        {window.frmMessages, "Messages", "Dock6", Qt::BottomDockWidgetArea, TImageIndex::Messages},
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
    EXPECT_EQ(window.dockWidgetArea(window.dockDatabases), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(window.dockDatabases->features() & QDockWidget::DockWidgetClosable);
    // Variables under the databases; last statement and results are tabs
    // of the watches, which is the tab in front; breakpoints under the call
    // stack; messages to the right of everything.
    EXPECT_LT(window.dockDatabases->y(), Panel(window.frmVariables)->y());
    EXPECT_EQ(Titles(window.tabifiedDockWidgets(Panel(window.frmWatches))),
              QStringList({"Last Statement", "Results"}));
    EXPECT_TRUE(window.tabifiedDockWidgets(Panel(window.frmCallStack)).isEmpty());
    EXPECT_FALSE(Panel(window.frmWatches)->visibleRegion().isEmpty());
    EXPECT_TRUE(Panel(window.frmResults)->visibleRegion().isEmpty());
    EXPECT_EQ(Panel(window.frmBreakpoints)->x(), Panel(window.frmCallStack)->x());
    EXPECT_GT(Panel(window.frmBreakpoints)->y(), Panel(window.frmCallStack)->y());
    EXPECT_GT(Panel(window.frmCallStack)->x(), Panel(window.frmWatches)->x());
    EXPECT_GT(Panel(window.frmMessages)->x(), Panel(window.frmCallStack)->x());
    // The first sizes: 270 for the bottom site (a header, tabs and rows
    // without cuts), 200 for the variables, 130 of the bottom for the
    // breakpoints.
    const int separator = window.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
    EXPECT_EQ(Panel(window.frmVariables)->height(), 200);
    EXPECT_NEAR(Panel(window.frmCallStack)->height() + Panel(window.frmBreakpoints)->height(), 270,
                separator);
    EXPECT_NEAR(Panel(window.frmBreakpoints)->height(), 130, separator);

    // Closing is refused; the View menu hides and shows.
    Panel(window.frmMessages)->close();
    EXPECT_TRUE(Panel(window.frmMessages)->isVisible());
    const auto toggle = [&window] {
        emit window.mnuView->aboutToShow();
        auto* action = window.mnuView->findChild<QAction*>(QStringLiteral("aShowDock6"));
        EXPECT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QStringLiteral("Messages"));
        return action;
    };
    EXPECT_TRUE(toggle()->isChecked());
    toggle()->trigger();
    EXPECT_FALSE(Panel(window.frmMessages)->isVisible());
    EXPECT_FALSE(toggle()->isChecked());
    toggle()->trigger();
    EXPECT_TRUE(Panel(window.frmMessages)->isVisible());
}

TEST_F(DockingTest, TheLayoutAndTheWindowsPlaceSurviveANewMainWindow)
{
    TfrmMain& first = OpenMainWindow();
    EXPECT_FALSE(QFile::exists(DataFolder() + QStringLiteral("DockingSettings.ini")));
    // Call stack onto the watches as a tab, results floating, messages
    // hidden, the window smaller.
    first.tabifyDockWidget(Panel(first.frmWatches), Panel(first.frmCallStack));
    Panel(first.frmResults)->setFloating(true);
    Panel(first.frmMessages)->hide();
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
    EXPECT_TRUE(Titles(second.tabifiedDockWidgets(Panel(second.frmWatches)))
                    .contains(QStringLiteral("Call Stack")));
    EXPECT_TRUE(Panel(second.frmResults)->isFloating());
    EXPECT_FALSE(Panel(second.frmMessages)->isVisible());
    EXPECT_TRUE(Panel(second.frmBreakpoints)->isVisible());
    Shot(second, QStringLiteral("docking-restored"));
}
