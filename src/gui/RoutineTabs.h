#pragma once

// The routine tabs of the main window and what they hold: the first page,
// which shows the welcome page until a debugging starts, then the debugged
// routine, and "(no routine for debugging selected)" when none is; and a
// page for every other routine opened. The window, the debugging flow and
// the views find, open, activate and close the routines' frames here.

#include <QObject>
#include <QPointer>
#include <QStringList>

class QIcon;
class QLabel;
class QTabWidget;
class QWidget;
class TfrmDebugSingleProcedureFrame;
class TfrmWelcomeFrame;

class TRoutineTabs : public QObject
{
    Q_OBJECT

public:
    // The tab widget ("pcRoutines") is made as a child of parent, with the
    // welcome page on its first page.
    explicit TRoutineTabs(QWidget* parent);

    QTabWidget* Widget() const { return FTabs; }

    // Null once it has gone.
    TfrmWelcomeFrame* WelcomeFrame() const;
    // The welcome page goes (later: it may be the page whose link started
    // what frees it); the first tab waits for a routine as "(routine)".
    void FreeWelcomeFrame();

    // Shows frame: on the first page when first (the debugged routine),
    // else on a page of its own; it is made the current tab.
    void Add(TfrmDebugSingleProcedureFrame* frame, const QIcon& icon, bool first);
    // The caption of frame's tab.
    void SetCaption(TfrmDebugSingleProcedureFrame* frame, const QString& caption);
    // The debugged routine's frame (the first page's); null before a
    // debugging starts and after it stops.
    TfrmDebugSingleProcedureFrame* First() const { return FFirstFrame; }
    // The frame of the current tab; null when no routine is shown.
    TfrmDebugSingleProcedureFrame* Active() const;
    // The frame of a routine's tab; null when it has none.
    TfrmDebugSingleProcedureFrame* Find(const QString& routine) const;
    // The routines of the tabs, in tab order.
    QStringList Routines() const;
    void Activate(TfrmDebugSingleProcedureFrame* frame);
    // Every routine's frame goes; the first page stays, saying that nothing
    // is debugged.
    void CloseAll();

signals:
    // Another tab became the current one.
    void currentChanged();

private:
    void NameFirstPage(const QString& caption, const QIcon& icon);
    // The index of frame's tab; -1 when it has none.
    int IndexOf(TfrmDebugSingleProcedureFrame* frame) const;
    // The frame a page shows; null for the first page without a routine.
    TfrmDebugSingleProcedureFrame* FrameOn(QWidget* page) const;

    QTabWidget* FTabs;
    QWidget* FFirstPage;
    QLabel* FNothingToDebug;
    QPointer<TfrmWelcomeFrame> FWelcome;
    // The first page's routine frame, once a debugging has started.
    TfrmDebugSingleProcedureFrame* FFirstFrame = nullptr;
};
