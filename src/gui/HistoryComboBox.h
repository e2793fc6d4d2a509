#pragma once

// An editable combo box that remembers the entries used in it between runs:
// in "MiscSettings.ini", section "MRU", under its history identifier. The
// latest entry comes first; an entry used again moves to the top. Typing
// offers the earlier entries that start with the text in a popup; the text
// stays as typed unless the user picks one.

#include <QComboBox>

class THistoryComboBox : public QComboBox
{
    Q_OBJECT

public:
    // The history is read at once.
    THistoryComboBox(const QString& historyId, QWidget* parent = nullptr);

    // The entry as typed, trimmed.
    QString Text() const { return currentText().trimmed(); }
    // Puts text (trimmed, when not empty) at the top of the history and
    // saves it; the box keeps showing text.
    void AddToHistory(const QString& text);
    QStringList History() const;

    static constexpr int MaxEntries = 25;

private:
    QString FHistoryId;
};
