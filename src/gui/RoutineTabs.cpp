/*
 * Keeps the routine frames on a tab widget whose first page is special: it holds the welcome frame
 * and a hidden placeholder label, and later the debugged routine's frame, laid out inside that
 * page rather than being the page. Every other frame is a tab page itself. IndexOf and FrameOn
 * translate between a frame and its tab across that difference, and the lookups (Find, Routines,
 * Active, SetCaption, Activate) all go through them. Add frees the welcome frame before it puts
 * the first frame into the page.
 */
#include "gui/RoutineTabs.h"

#include "gui/DebugSingleProcedureFrame.h"
#include "gui/ImageList.h"
#include "gui/TamrinFrame.h"
#include "gui/WelcomeFrame.h"

#include <QLabel>
#include <QLayout>
#include <QTabWidget>
#include <QVBoxLayout>

// FFirstPage is made without a parent; addTab below reparents it to the tab widget. The
// placeholder label starts hidden and is only shown by CloseAll.
TRoutineTabs::TRoutineTabs(QWidget* parent)
    : QObject(parent), FTabs(new QTabWidget(parent)), FFirstPage(new QWidget),
      FNothingToDebug(new QLabel(QStringLiteral("(no routine for debugging selected)"), FFirstPage))
{
    FTabs->setObjectName(QStringLiteral("pcRoutines"));
    FTabs->setDocumentMode(true);
    FFirstPage->setObjectName(QStringLiteral("tsRoutine"));
    FNothingToDebug->setObjectName(QStringLiteral("lblNothingToDebugYet"));
    FNothingToDebug->setAlignment(Qt::AlignCenter);
    FNothingToDebug->setEnabled(false);
    FNothingToDebug->hide();
    // The welcome frame and the placeholder share the first page's vertical layout; the
    // placeholder stays hidden while the welcome frame is there.
    FWelcome = CreateFrame<TfrmWelcomeFrame>(FFirstPage);
    auto* layout = new QVBoxLayout(FFirstPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FWelcome);
    layout->addWidget(FNothingToDebug);
    FTabs->addTab(FFirstPage, ImageListIcon(TImageIndex::Welcome), QStringLiteral("Welcome"));
    // The tab widget's signal is forwarded without its index; receivers ask Active() for the frame
    // now shown.
    connect(FTabs, &QTabWidget::currentChanged, this, &TRoutineTabs::currentChanged);
}

TfrmWelcomeFrame* TRoutineTabs::WelcomeFrame() const
{
    return FWelcome;
}

void TRoutineTabs::FreeWelcomeFrame()
{
    // A second call does nothing; FWelcome is a QPointer, so it also reads null once the frame was
    // deleted by any other path.
    if (!FWelcome)
        return;
    FWelcome->hide();
    // deleteLater, not delete, since the call may come from inside the welcome frame's own event
    // handling; hide makes it vanish at once.
    FWelcome->deleteLater();
    FWelcome = nullptr;
    NameFirstPage(QStringLiteral("(routine)"), QIcon());
}

void TRoutineTabs::NameFirstPage(const QString& caption, const QIcon& icon)
{
    const int first = FTabs->indexOf(FFirstPage);
    FTabs->setTabText(first, caption);
    FTabs->setTabIcon(first, icon);
}

void TRoutineTabs::Add(TfrmDebugSingleProcedureFrame* frame, const QIcon& icon, bool first)
{
    // The first frame joins the first page's layout instead of becoming a tab, so that tab's
    // widget stays FFirstPage; only its text and icon change to the routine's.
    if (first) {
        FreeWelcomeFrame();
        FFirstFrame = frame;
        FNothingToDebug->hide();
        FFirstPage->layout()->addWidget(frame);
        NameFirstPage(frame->RoutineName(), icon);
    } else {
        FTabs->addTab(frame, icon, frame->RoutineName());
    }
    Activate(frame);
}

int TRoutineTabs::IndexOf(TfrmDebugSingleProcedureFrame* frame) const
{
    if (frame == nullptr)
        return -1;
    // The first frame sits inside FFirstPage, so its tab is FFirstPage's; any other frame is its
    // own page.
    return FTabs->indexOf(frame == FFirstFrame ? FFirstPage : frame);
}

TfrmDebugSingleProcedureFrame* TRoutineTabs::FrameOn(QWidget* page) const
{
    if (page == FFirstPage)
        return FFirstFrame;
    // The first page answers with FFirstFrame, null before a debugging and after CloseAll; other
    // pages are cast, giving null for a page that is not a routine frame.
    return qobject_cast<TfrmDebugSingleProcedureFrame*>(page);
}

void TRoutineTabs::SetCaption(TfrmDebugSingleProcedureFrame* frame, const QString& caption)
{
    // A null frame, or one on no tab, is ignored.
    const int index = IndexOf(frame);
    if (index >= 0)
        FTabs->setTabText(index, caption);
}

TfrmDebugSingleProcedureFrame* TRoutineTabs::Active() const
{
    return FrameOn(FTabs->currentWidget());
}

TfrmDebugSingleProcedureFrame* TRoutineTabs::Find(const QString& routine) const
{
    // Pages go through FrameOn, so the first page counts only once it holds a frame; if a routine
    // shows twice, the first in tab order wins.
    for (int index = 0; index < FTabs->count(); ++index)
        if (TfrmDebugSingleProcedureFrame* frame = FrameOn(FTabs->widget(index)))
            if (frame->RoutineName() == routine)
                return frame;
    return nullptr;
}

QStringList TRoutineTabs::Routines() const
{
    QStringList routines;
    for (int index = 0; index < FTabs->count(); ++index)
        if (TfrmDebugSingleProcedureFrame* frame = FrameOn(FTabs->widget(index)))
            routines << frame->RoutineName();
    return routines;
}

void TRoutineTabs::Activate(TfrmDebugSingleProcedureFrame* frame)
{
    const int index = IndexOf(frame);
    if (index >= 0)
        FTabs->setCurrentIndex(index);
}

void TRoutineTabs::CloseAll()
{
    // Walks backwards so that removing a tab does not shift the indexes still to visit; the first
    // page is kept and its frame is dealt with below.
    for (int index = FTabs->count() - 1; index >= 0; --index) {
        QWidget* page = FTabs->widget(index);
        if (page == FFirstPage)
            continue;
        FTabs->removeTab(index);
        page->deleteLater();
    }
    // The first frame goes, the tab reverts to "(routine)" and the placeholder shows; the welcome
    // frame is not brought back.
    if (FFirstFrame) {
        FFirstFrame->hide();
        FFirstFrame->deleteLater();
        FFirstFrame = nullptr;
        NameFirstPage(QStringLiteral("(routine)"), QIcon());
        FNothingToDebug->show();
    }
}
