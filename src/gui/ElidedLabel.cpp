/*
 * Draws the label's text cut at the right with an ellipsis to fit the contents width, lowers the
 * minimum width to a set number of average characters, and, when no tooltip of its own is set,
 * shows the whole text as the tooltip.
 */
#include "gui/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

TElidedLabel::TElidedLabel(int minimumChars, QWidget* parent)
    : QLabel(parent), FMinimumChars(minimumChars)
{
}

QString TElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize TElidedLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    // The minimum width is the smaller of QLabel's own and this width. For example, with an
    // average width of 7 and 10 characters the cap is 70, so a hint of 300 becomes 70 and a hint
    // of 50 stays 50.
    const int least = fontMetrics().averageCharWidth() * FMinimumChars;
    size.setWidth(std::min(size.width(), least));
    return size;
}

bool TElidedLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (text().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void TElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}
