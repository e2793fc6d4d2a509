/*
 * Implements two lists over TStringList: one that keeps adding order and searches linearly, and
 * one of name/value pairs whose values sit at the same index in a second list, FValues. Operations
 * that change the count touch both lists, and Delete, Remove, Clear and AddNameValue then assert
 * that the two lists are still in step. Plain additions, which would give a name no value, raise
 * an assertion failure.
 */
#include "support/Lists.h"

namespace {

const char* const ListsUnit = "pvLib/pvLists";

} // namespace

int TpvStringList::AddObject(const QString& s, TObject object)
{
    int index = -1;
    // Duplicates matters only when an equal string is found: Ignore returns the existing index
    // without inserting, and Error throws before anything changes.
    if (Find(s, index)) {
        switch (Duplicates()) {
        case TDuplicates::Ignore:
            return index;
        case TDuplicates::Error:
            throw EStringListError(QString::fromLatin1(DuplicateStringText));
        case TDuplicates::Accept:
            break;
        }
    } else {
        // An absent string gets index Count(), so InsertItem appends it.
        index = Count();
    }
    InsertItem(index, s, object);
    return index;
}

int TpvStringList::IndexOf(const QString& s) const
{
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Strings(i), s) == 0)
            return i;
    return -1;
}

bool TpvStringList::Find(const QString& s, int& index) const
{
    index = IndexOf(s);
    return index >= 0;
}

int TpvNameValueStringList::AddNameValue(const QString& name, const QString& value)
{
    int index = IndexOfName(name);
    if (index >= 0) {
        FValues.Put(index, value);
        return index;
    }
    index = Count();
    InsertItem(index, name, nullptr);
    // The name is inserted first and its value appended to FValues, so the value must land at the
    // same index; the assertion catches lists already out of step.
    const int valueIndex = FValues.Add(value);
    Assert(index == valueIndex, ListsUnit);
    return index;
}

void TpvNameValueStringList::SetValue(const QString& name, const QString& value)
{
    AddNameValue(name, value);
}

QString TpvNameValueStringList::GetValue(const QString& name) const
{
    const int index = IndexOfName(name);
    if (index < 0)
        throw EpvNameValueStringList(QStringLiteral("Name \"%1\" cannot be found.").arg(name));
    return FValues.Strings(index);
}

void TpvNameValueStringList::Remove(const QString& name)
{
    const int index = IndexOfName(name);
    if (index >= 0)
        Delete(index);
    CheckInStep();
}

void TpvNameValueStringList::Delete(int index)
{
    // Both lists lose the same index, so the names after it and their values still share indexes.
    TStringList::Delete(index);
    FValues.Delete(index);
    CheckInStep();
}

void TpvNameValueStringList::Clear()
{
    TStringList::Clear();
    FValues.Clear();
    CheckInStep();
}

void TpvNameValueStringList::Exchange(int index1, int index2)
{
    TStringList::Exchange(index1, index2);
    FValues.Exchange(index1, index2);
}

void TpvNameValueStringList::Sort()
{
    throw EpvNameValueStringList(QStringLiteral("Sort is not supported."));
}

int TpvNameValueStringList::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (QString::compare(Strings(i), name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TpvNameValueStringList::Names(int index) const
{
    return Strings(index);
}

QString TpvNameValueStringList::ValueFromIndex(int index) const
{
    return FValues.Strings(index);
}

int TpvNameValueStringList::AddObject(const QString&, TObject)
{
    RaiseAssertion(QString::fromLatin1(ListsUnit));
}

void TpvNameValueStringList::InsertObject(int, const QString&, TObject)
{
    RaiseAssertion(QString::fromLatin1(ListsUnit));
}

void TpvNameValueStringList::CheckInStep() const
{
    Assert(Count() == FValues.Count(), ListsUnit);
}
