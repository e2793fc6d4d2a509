/*
 * Places frames inside dock panels of a main window. DockInto wraps the frame in a TDockPanel
 * named from a per-window counter kept as a dynamic property on the window. It gives the panel a
 * TDockTitleBar, then adds it to a dock area, tabs it with a panel or splits beside one.
 * TDockPanel refuses to close without the closable feature, and the title bar shows a close button
 * only with it. SetContent and FitColumn size the frame's single control and the columns of its
 * trees.
 */
#include "gui/TamrinDockableFrame.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const char* const DockCounterProperty = "tamrinDockCount";

// The next panel number of window.
int NextDockNumber(QMainWindow& window)
{
    // A window without the property reads 0, so the first panel of each window is "Dock0"; the
    // number is taken before the counter goes up.
    const int number = window.property(DockCounterProperty).toInt();
    window.setProperty(DockCounterProperty, number + 1);
    return number;
}

QToolButton* TitleButton(QWidget* parent, QStyle::StandardPixmap pixmap, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // NoFocus, so clicking a title button leaves focus in the panel's content.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(parent->style()->standardIcon(pixmap));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(tip);
    return button;
}

} // namespace

void TDockPanel::closeEvent(QCloseEvent* event)
{
    // Without the closable feature the close is ignored, which also covers a floating panel closed
    // through its window frame.
    if (features() & QDockWidget::DockWidgetClosable)
        QDockWidget::closeEvent(event);
    else
        event->ignore();
}

TDockTitleBar::TDockTitleBar(QDockWidget& panel, TImageIndex image) : QWidget(&panel)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(4);
    auto* icon = new QLabel(this);
    icon->setPixmap(ImageListPixmap(image, 16));
    layout->addWidget(icon);
    auto* title = new QLabel(panel.windowTitle(), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title, 1);
    // The label follows later title changes of the panel.
    connect(&panel, &QDockWidget::windowTitleChanged, title, &QLabel::setText);
    if (panel.features() & QDockWidget::DockWidgetFloatable) {
        QToolButton* floatButton =
            TitleButton(this, QStyle::SP_TitleBarNormalButton, QStringLiteral("Float or dock"));
        // Connected with the panel as context, so the connection ends when the panel is destroyed.
        connect(floatButton, &QToolButton::clicked, &panel,
                [&panel] { panel.setFloating(!panel.isFloating()); });
        layout->addWidget(floatButton);
    }
    if (panel.features() & QDockWidget::DockWidgetClosable) {
        QToolButton* closeButton =
            TitleButton(this, QStyle::SP_TitleBarCloseButton, QStringLiteral("Close"));
        connect(closeButton, &QToolButton::clicked, &panel, &QDockWidget::close);
        layout->addWidget(closeButton);
    }
}

QDockWidget* TfrmTamrinDockableFrame::DockInto(QMainWindow& window, const TDockTarget& target,
                                               TDockPosition position)
{
    auto* panel = new TDockPanel(Caption(), &window);
    // QMainWindow's saved state finds panels by object name, so the numbers must come out the same
    // on every run.
    panel->setObjectName(QStringLiteral("Dock%1").arg(NextDockNumber(window)));
    panel->setWindowIcon(ImageListIcon(ImageIndex()));
    QDockWidget::DockWidgetFeatures features =
        QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
    if (CanClose())
        features |= QDockWidget::DockWidgetClosable;
    panel->setFeatures(features);
    panel->setTitleBarWidget(new TDockTitleBar(*panel, ImageIndex()));
    panel->setWidget(this);
    show();

    if (target.Panel == nullptr) {
        // Example: Bottom, or Client in the left or right area, stacks the panel vertically;
        // Right, or Client in the top or bottom area, places it side by side.
        const Qt::Orientation orientation =
            position == TDockPosition::Bottom ||
                    (position == TDockPosition::Client && (target.Area == Qt::LeftDockWidgetArea ||
                                                           target.Area == Qt::RightDockWidgetArea))
                ? Qt::Vertical
                : Qt::Horizontal;
        window.addDockWidget(target.Area, panel, orientation);
    } else if (position == TDockPosition::Client) {
        // Beside a panel, Client shares its place as a tab; Right splits horizontally and Bottom
        // vertically.
        window.tabifyDockWidget(target.Panel, panel);
    } else {
        window.splitDockWidget(target.Panel, panel,
                               position == TDockPosition::Right ? Qt::Horizontal : Qt::Vertical);
    }
    return panel;
}

void TfrmTamrinDockableFrame::SetContent(QWidget* control)
{
    // A panel may be made as low as a few lines; the scroll bars do the rest.
    constexpr int MinimumContentHeight = 32;
    control->setMinimumHeight(MinimumContentHeight);
    // QVBoxLayout(this) installs the frame's layout, so a frame calls this once.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control);
}

int TfrmTamrinDockableFrame::FitColumn(QTreeView& view, int column, int minimum)
{
    view.resizeColumnToContents(column);
    QHeaderView& header = *view.header();
    // Example: contents needing 40 pixels with a minimum of 60 leave the column 60 wide.
    const int width = std::max(minimum, header.sectionSize(column));
    header.resizeSection(column, width);
    return width;
}
