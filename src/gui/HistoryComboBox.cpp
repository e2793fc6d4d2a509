#include "gui/HistoryComboBox.h"

#include "gui/GlobalComps.h"

#include <QCompleter>

namespace {

QString HistoryKey(const QString& historyId)
{
    return QStringLiteral("MRU/") + historyId;
}

} // namespace

THistoryComboBox::THistoryComboBox(const QString& historyId, QWidget* parent)
    : QComboBox(parent), FHistoryId(historyId)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // What the user typed is what Enter takes: an inline completion would
    // turn a typed "AMOUNT" into an earlier "AMOUNT + 1" unseen, and a
    // case-blind match would turn 'abc' into an earlier 'ABC'. Earlier
    // entries are offered in a popup the user picks from.
    completer()->setCompletionMode(QCompleter::PopupCompletion);
    completer()->setCaseSensitivity(Qt::CaseSensitive);
    addItems(OpenMiscSettings()->value(HistoryKey(FHistoryId)).toStringList());
    setCurrentIndex(-1);
    setEditText(QString());
}

QStringList THistoryComboBox::History() const
{
    QStringList entries;
    for (int index = 0; index < count(); ++index)
        entries << itemText(index);
    return entries;
}

void THistoryComboBox::AddToHistory(const QString& text)
{
    const QString entry = text.trimmed();
    if (entry.isEmpty())
        return;
    QStringList entries = History();
    entries.removeAll(entry);
    entries.prepend(entry);
    while (entries.size() > MaxEntries)
        entries.removeLast();
    clear();
    addItems(entries);
    setCurrentIndex(0);
    OpenMiscSettings()->setValue(HistoryKey(FHistoryId), entries);
}
