/*
 * Keeps a list of strings with untyped attached pointers, stored as items in a QList and kept in
 * CompareStrings order while FSorted is set. Every edit of the strings ends in Changed, which
 * either calls OnChange or, between BeginUpdate and EndUpdate, records that one call is owed.
 * Sorted additions take their position from SortedPosition's lower-bound search, so the items must
 * really be in order whenever FSorted is true; SetSorted and SetCaseSensitive sort before that is
 * relied on. Name=value lookups scan linearly and split each line at its first '='.
 */
#include "support/StringList.h"

#include <algorithm>

namespace {

// The first '=' splits a line into name and value; any later '=' belongs to the value.
const QChar NameValueSeparator = u'=';

// Names compare ignoring case whatever FCaseSensitive says, so "Key" finds "key=1" even in a
// case-sensitive list.
int CompareNames(const QString& s1, const QString& s2)
{
    return QString::compare(s1, s2, Qt::CaseInsensitive);
}

} // namespace

// OnChange, FUpdateCount and FChangedInUpdate keep their defaults, so the copy starts outside any
// update and notifies nobody.
TStringList::TStringList(const TStringList& other)
    : FItems(other.FItems), FCaseSensitive(other.FCaseSensitive), FDuplicates(other.FDuplicates),
      FSorted(other.FSorted)
{
}

// This list keeps its own OnChange and update state and hears of the new contents through Changed;
// self-assignment does nothing.
TStringList& TStringList::operator=(const TStringList& other)
{
    if (this != &other) {
        FItems = other.FItems;
        FCaseSensitive = other.FCaseSensitive;
        FDuplicates = other.FDuplicates;
        FSorted = other.FSorted;
        Changed();
    }
    return *this;
}

const QString& TStringList::Strings(int index) const
{
    // Valid indexes run from 0 to Count() - 1, so an empty list rejects every index.
    CheckIndex(index, Count() - 1);
    return FItems[index].String;
}

TStringList::TObject TStringList::Objects(int index) const
{
    CheckIndex(index, Count() - 1);
    return FItems[index].Object;
}

void TStringList::Put(int index, const QString& s)
{
    CheckNotSorted();
    CheckIndex(index, Count() - 1);
    FItems[index].String = s;
    Changed();
}

QString TStringList::Text() const
{
    QStringList lines;
    lines.reserve(FItems.size());
    for (const TItem& item : FItems)
        lines.append(item.String);
    // Lines are joined by LF with no final line end: ["a", "b"] gives "a\nb", and an empty list
    // gives an empty string.
    return lines.join(u'\n');
}

int TStringList::AddObject(const QString& s, TObject object)
{
    // An unsorted list appends, so index starts at the end; on a sorted list Find overwrites it
    // with the lower-bound position whether or not s is found.
    int index = Count();
    // Duplicates is consulted only on a sorted list; an unsorted one takes equal strings without
    // asking.
    if (FSorted && Find(s, index)) {
        switch (FDuplicates) {
        case TDuplicates::Ignore:
            return index;
        case TDuplicates::Error:
            throw EStringListError(QString::fromLatin1(DuplicateStringText));
        // Accept inserts at the first equal string, so the newest copy goes before the older ones.
        case TDuplicates::Accept:
            break;
        }
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::InsertObject(int index, const QString& s, TObject object)
{
    CheckNotSorted();
    // index may equal Count(), which appends.
    CheckIndex(index, Count());
    InsertItem(index, s, object);
}

void TStringList::Delete(int index)
{
    CheckIndex(index, Count() - 1);
    FItems.removeAt(index);
    Changed();
}

void TStringList::Clear()
{
    FItems.clear();
    Changed();
}

void TStringList::Exchange(int index1, int index2)
{
    CheckIndex(index1, Count() - 1);
    CheckIndex(index2, Count() - 1);
    FItems.swapItemsAt(index1, index2);
    Changed();
}

int TStringList::IndexOf(const QString& s) const
{
    // Binary search through Find; the unsorted path below is a linear scan that uses the same case
    // setting.
    if (FSorted) {
        int index = -1;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(FItems[i].String, s) == 0)
            return i;
    return -1;
}

bool TStringList::Find(const QString& s, int& index) const
{
    // When s is absent the scan ends with index = Count(), the append position.
    if (!FSorted) {
        index = 0;
        while (index < Count() && CompareStrings(FItems[index].String, s) != 0)
            ++index;
        return index < Count();
    }
    // Valid only because FSorted guarantees that FItems is ordered by CompareStrings.
    index = SortedPosition(s);
    return index < Count() && CompareStrings(FItems[index].String, s) == 0;
}

void TStringList::Sort()
{
    // A stable sort keeps strings that compare equal, such as "a" and "A" ignoring case, in their
    // present relative order.
    std::stable_sort(FItems.begin(), FItems.end(), [this](const TItem& a, const TItem& b) {
        return CompareStrings(a.String, b.String) < 0;
    });
    // Notifies even when no item moved.
    Changed();
}

void TStringList::SetCaseSensitive(bool value)
{
    if (FCaseSensitive == value)
        return;
    FCaseSensitive = value;
    // The new rule can change the order: case-sensitively "B" sorts before "a", ignoring case
    // after it, so a sorted list is sorted again.
    if (FSorted)
        Sort();
}

void TStringList::SetSorted(bool value)
{
    if (FSorted == value)
        return;
    // Sort first: a list that refuses to sort must not end up flagged sorted.
    if (value)
        Sort();
    // Turning sorting off leaves the items in their present order.
    FSorted = value;
}

int TStringList::IndexOfName(const QString& name) const
{
    // Linear even on a sorted list, because the order is by whole lines under CompareStrings while
    // names compare ignoring case.
    for (int i = 0; i < Count(); ++i) {
        const QString& line = FItems[i].String;
        const qsizetype separator = line.indexOf(NameValueSeparator);
        // A line starting with '=' has an empty name and matches an empty name.
        if (separator >= 0 && CompareNames(line.left(separator), name) == 0)
            return i;
    }
    return -1;
}

QString TStringList::Names(int index) const
{
    const QString& line = Strings(index);
    const qsizetype separator = line.indexOf(NameValueSeparator);
    return separator >= 0 ? line.left(separator) : QString();
}

QString TStringList::ValueFromIndex(int index) const
{
    const QString& line = Strings(index);
    const qsizetype separator = line.indexOf(NameValueSeparator);
    // Everything after the first '=': "a=b=c" yields "b=c", and "a=" yields an empty value.
    return separator >= 0 ? line.mid(separator + 1) : QString();
}

QString TStringList::Values(const QString& name) const
{
    const int index = IndexOfName(name);
    return index >= 0 ? ValueFromIndex(index) : QString();
}

void TStringList::SetValue(const QString& name, const QString& value)
{
    const int index = IndexOfName(name);
    // An empty value removes the line, or does nothing when there is none.
    if (value.isEmpty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    const QString line = name + NameValueSeparator + value;
    if (index < 0) {
        // On a sorted list Add finds the line's place and applies Duplicates.
        Add(line);
    } else if (!FSorted) {
        Put(index, line);
    } else {
        // The name may come in other letters than the line it replaces, which
        // can move the line in a case-sensitive order.
        const TObject object = FItems[index].Object;
        // The removal alone does not notify; the Changed in InsertItem reports the replacement as
        // one change.
        FItems.removeAt(index);
        InsertItem(SortedPosition(line), line, object);
    }
}

void TStringList::InsertItem(int index, const QString& s, TObject object)
{
    FItems.insert(index, TItem{s, object});
    Changed();
}

void TStringList::SetText(const QString& text)
{
    // The update bracket turns Clear and all the added lines into a single OnChange call at the
    // end.
    BeginUpdate();
    Clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        // Through AddObject, so a sorted list orders the lines and applies Duplicates to them.
        AddObject(text.mid(start, i - start), nullptr);
        // CR LF counts as one line end: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps the
        // empty middle line.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last line end becomes the final line; a trailing line end adds nothing.
    if (start < text.size())
        AddObject(text.mid(start), nullptr);
    EndUpdate();
}

void TStringList::Changed()
{
    // Inside an update only the need for a call is recorded.
    if (FUpdateCount > 0)
        FChangedInUpdate = true;
    else if (OnChange)
        OnChange();
}

void TStringList::EndUpdate()
{
    // The count test keeps an unmatched EndUpdate from going below zero; only the outermost
    // EndUpdate notifies, and only when something changed.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedInUpdate) {
        // Cleared first so that Changed, now outside any update, calls OnChange.
        FChangedInUpdate = false;
        Changed();
    }
}

int TStringList::SortedPosition(const QString& s) const
{
    // The first of several equal strings, so that accepted duplicates go
    // before the ones already there.
    const auto first = std::lower_bound(FItems.cbegin(), FItems.cend(), s,
                                        [this](const TItem& item, const QString& key) {
                                            return CompareStrings(item.String, key) < 0;
                                        });
    // With items "a", "b", "b", "c", s "b" gives position 1 (the first "b") and s "bb" gives 3.
    return static_cast<int>(first - FItems.cbegin());
}

int TStringList::CompareStrings(const QString& s1, const QString& s2) const
{
    return QString::compare(s1, s2, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void TStringList::CheckIndex(int index, int limit) const
{
    // limit is Count() - 1 for reading or replacing and Count() for inserting.
    if (index < 0 || index > limit)
        throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TStringList::CheckNotSorted() const
{
    // A position chosen by the caller would break the order.
    if (FSorted)
        throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
}
