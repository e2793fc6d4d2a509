#pragma once

#include "support/Exceptions.h"

#include <QList>
#include <QString>

#include <functional>

// Raised by TStringList for index errors, edits a sorted list cannot take and
// refused duplicates.
class EStringListError : public Exception
{
public:
    using Exception::Exception;
};

// What an addition does with a string equal to one already in the list.
enum class TDuplicates
{
    Ignore,
    Accept,
    Error
};

// Strings in order, each with an associated object the list does not own.
// Case-insensitive by default. A sorted list keeps its strings ordered, finds
// them by binary search and applies the Duplicates setting to every addition;
// an unsorted list appends whatever it is given.
//
// Lines of the form name=value can be read and written by name
// (connection parameters, status results); names are always compared
// ignoring case, whatever CaseSensitive says, and a line without '=' has no
// name.
class TStringList
{
public:
    // Deliberately untyped: the list only carries the pointer for its owner.
    using TObject = void*;

    TStringList() = default;
    // A copy takes the strings and settings, never the owner's OnChange.
    TStringList(const TStringList& other);
    TStringList& operator=(const TStringList& other);
    virtual ~TStringList() = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    const QString& Strings(int index) const;
    TObject Objects(int index) const;
    // Replaces the string at index, keeping its object. Not on a sorted list.
    void Put(int index, const QString& s);
    QString Text() const;
    // Replaces the contents by the lines of text (LF, CR LF or CR ends a
    // line; a final line end adds no empty line).
    void SetText(const QString& text);

    int Add(const QString& s) { return AddObject(s, nullptr); }
    virtual int AddObject(const QString& s, TObject object);
    void Insert(int index, const QString& s) { InsertObject(index, s, nullptr); }
    virtual void InsertObject(int index, const QString& s, TObject object);
    virtual void Delete(int index);
    virtual void Clear();
    virtual void Exchange(int index1, int index2);

    virtual int IndexOf(const QString& s) const;
    // True when s is in the list. index is the position of the (first) equal
    // string, or else the position where s would be added.
    virtual bool Find(const QString& s, int& index) const;
    virtual void Sort();

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }
    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);

    virtual int IndexOfName(const QString& name) const;
    virtual QString Names(int index) const;
    virtual QString ValueFromIndex(int index) const;
    // The value of the first line named name; empty when there is none.
    QString Values(const QString& name) const;
    // Replaces the line named name, adds it when absent, and removes it when
    // value is empty.
    virtual void SetValue(const QString& name, const QString& value);

    // Called after every change of the strings; a run of changes between
    // BeginUpdate and EndUpdate calls it once, at the end.
    std::function<void()> OnChange;
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

protected:
    void Changed();

    // Stores s at index without looking at Sorted or Duplicates; the callers
    // have already decided where it goes.
    void InsertItem(int index, const QString& s, TObject object);
    int CompareStrings(const QString& s1, const QString& s2) const;

private:
    // Raises the index error unless 0 <= index <= limit.
    void CheckIndex(int index, int limit) const;
    // Where s goes in the sorted order: before any string equal to it.
    int SortedPosition(const QString& s) const;
    void CheckNotSorted() const;

    struct TItem
    {
        QString String;
        TObject Object = nullptr;
    };

    QList<TItem> FItems;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = TDuplicates::Ignore;
    bool FSorted = false;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
};

inline constexpr const char* DuplicateStringText = "String list does not allow duplicates";
