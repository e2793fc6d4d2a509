#pragma once

// A label of one line that shows as much of its text as its width allows,
// ending in an ellipsis when cut, and the whole text as its tip. Narrower
// than its text only when there is no room: it asks for the whole text and
// takes no less than a width of its own.

#include <QLabel>

class TElidedLabel : public QLabel
{
    Q_OBJECT

public:
    // minimumChars: how many average characters it keeps at the least.
    explicit TElidedLabel(int minimumChars, QWidget* parent = nullptr);

    // The text as drawn now.
    QString ShownText() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int FMinimumChars;
};
