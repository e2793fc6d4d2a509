#pragma once

// The base of the debug views: a frame that lives in a dock panel of the
// main window, with the panel's caption and image. The panels are named
// "Dock" + a number counted per window from 0 in the order they are
// docked; the saved layout knows them by these names, so a window must dock
// its views in the same order every time.

#include "gui/ImageList.h"
#include "gui/TamrinFrame.h"

#include <QDockWidget>

class QMainWindow;
class QTreeView;

// Where a panel goes: into a dock area of the window, or next to a panel.
struct TDockTarget
{
    Qt::DockWidgetArea Area = Qt::NoDockWidgetArea;
    QDockWidget* Panel = nullptr;

    static TDockTarget Site(Qt::DockWidgetArea area) { return {area, nullptr}; }
    static TDockTarget Beside(QDockWidget* panel) { return {Qt::NoDockWidgetArea, panel}; }
};

enum class TDockPosition
{
    Client, // a dock area: after what it holds; a panel: as a tab of it
    Right,  // a dock area: at its right end; a panel: to its right
    Bottom, // a dock area: at its bottom end; a panel: below it
};

class TfrmTamrinDockableFrame : public TfrmTamrinFrame
{
    Q_OBJECT

public:
    using TfrmTamrinFrame::TfrmTamrinFrame;

    // False: the panel gets no close button.
    virtual bool CanClose() const { return true; }
    virtual TImageIndex ImageIndex() const { return TImageIndex::None; }
    virtual QString Caption() const { return QString(); }

    // Makes the frame's panel in window and places it; the frame fills the
    // panel. Returns the panel, which the window owns.
    QDockWidget* DockInto(QMainWindow& window, const TDockTarget& target, TDockPosition position);

protected:
    // Makes the frame's control, named, filling the frame.
    template <class TControl> TControl* FillWith(const char* name)
    {
        auto* control = new TControl(this);
        control->setObjectName(QString::fromLatin1(name));
        SetContent(control);
        return control;
    }

    // Widens or narrows column of view to what its header and rows need,
    // never below minimum; returns the width.
    static int FitColumn(QTreeView& view, int column, int minimum);

private:
    void SetContent(QWidget* control);
};

// A dock panel that only closes when it has the feature: one without it can
// be hidden, never closed (not even as a floating window).
class TDockPanel : public QDockWidget
{
    Q_OBJECT

public:
    using QDockWidget::QDockWidget;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The caption of a dock panel: its image, its title and a button that
// floats and docks it (and a close button only where the panel may close).
class TDockTitleBar : public QWidget
{
    Q_OBJECT

public:
    TDockTitleBar(QDockWidget& panel, TImageIndex image);
};
