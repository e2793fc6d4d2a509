#pragma once

#include "support/Exceptions.h"
#include "support/StringList.h"

// Strings kept in the order they were added. Unlike a sorted TStringList it
// honours Duplicates and CaseSensitive in every addition even when unsorted,
// and setting Sorted sorts what is there but later additions still go to the
// end, so lookups are always linear.
class TpvStringList : public TStringList
{
public:
    // With duplicates accepted, the new string goes before the equal one.
    int AddObject(const QString& s, TObject object) override;
    int IndexOf(const QString& s) const override;
    // index is what IndexOf gives, -1 when s is absent.
    bool Find(const QString& s, int& index) const override;
};

class EpvNameValueStringList : public Exception
{
public:
    using Exception::Exception;
};

// Names (the list's own strings) with the value of name i at index i of a
// private second list. Names are unique, looked up ignoring case, and enter
// only together with a value: the plain additions of TStringList are refused
// because they would put the two lists out of step.
class TpvNameValueStringList : public TStringList
{
public:
    // The index of the pair; the value of an existing name is replaced and the
    // name keeps its original spelling.
    int AddNameValue(const QString& name, const QString& value);
    // As AddNameValue; an empty value is stored, not a removal.
    void SetValue(const QString& name, const QString& value) override;
    QString GetValue(const QString& name) const;
    // An absent name is ignored.
    void Remove(const QString& name);

    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    // The pairs keep the order they were added in.
    void Sort() override;

    int IndexOfName(const QString& name) const override;
    QString Names(int index) const override;
    QString ValueFromIndex(int index) const override;

    // Raise an assertion failure: a name must come with its value.
    int AddObject(const QString& s, TObject object) override;
    void InsertObject(int index, const QString& s, TObject object) override;

private:
    void CheckInStep() const;

    TStringList FValues;
};
