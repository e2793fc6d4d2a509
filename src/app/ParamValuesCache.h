#pragma once

// The history of the input values a routine was debugged with. Every entry is
// one set of values, one line per parameter (name and stored value text);
// the list runs from the oldest entry to the newest. Entries are not tied to
// a routine: they are matched to a routine by its parameter names, exactly
// as written. The history is kept in ".pvh" files, XML files of this form:
//
//   <CACHE>
//       <CACHE_ENTRY>
//           <CUSTOMER_ID VALUE="12"/>      (written as an open and a close tag)
//       </CACHE_ENTRY>
//   </CACHE>

#include "support/Exceptions.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

// The value of one input parameter as the user gave it.
struct TParamValue
{
    QString Name;
    QString Value;           // the value text as typed
    bool UseDefault = false; // take the parameter's declared default
    bool IsNull = false;     // the parameter is NULL

    bool operator==(const TParamValue&) const = default;
};

// Stored value texts with a meaning of their own.
namespace ParamValueTexts {
inline const QString Null = QStringLiteral("<nullstr>");
inline const QString Default = QStringLiteral("<default>");
inline const QString Empty = QStringLiteral("<emptystr>");
} // namespace ParamValueTexts

// A history file that cannot be read as one; the message names the file.
class EInvalidHistoryFile : public Exception
{
public:
    EInvalidHistoryFile(const QString& fileName, const QString& reason);

    const QString& FileName() const noexcept { return FFileName; }

private:
    QString FFileName;
};

// One set of values: lines of parameter name and stored value text, in order.
// Names are compared exactly.
class TParamValuesEntry
{
public:
    using TLine = std::pair<QString, QString>;

    int Count() const { return static_cast<int>(FLines.size()); }
    const std::vector<TLine>& Lines() const { return FLines; }
    const QString& Name(int index) const
    {
        return FLines.at(static_cast<std::size_t>(index)).first;
    }
    const QString& Value(int index) const
    {
        return FLines.at(static_cast<std::size_t>(index)).second;
    }
    // The index of the line called name, -1 when there is none.
    int IndexOfName(const QString& name) const;
    bool HasName(const QString& name) const { return IndexOfName(name) >= 0; }
    // The stored text of the line called name; empty when there is none.
    QString Value(const QString& name) const;
    // Replaces the line called name, or appends it.
    void SetValue(const QString& name, const QString& value);
    void Clear() { FLines.clear(); }

    // The lines as "name=value", one a line (LF).
    QString Text() const;

    // Stores values in order: "<nullstr>" for NULL, "<default>" for a
    // declared default, else the value text; a value with an empty text that
    // is neither gets no line.
    void Assign(const std::vector<TParamValue>& values);

private:
    std::vector<TLine> FLines;
};

class TParamValuesCache
{
public:
    // Inserts new entries before the others instead of after them. The
    // program appends, so that the list runs from oldest to newest.
    bool InsertNewAtTop = false;

    int Count() const { return static_cast<int>(FEntries.size()); }
    TParamValuesEntry* Entry(int index) const
    {
        return FEntries.at(static_cast<std::size_t>(index)).get();
    }
    void Clear() { FEntries.clear(); }

    // A new empty entry, inserted at the top or appended (InsertNewAtTop).
    TParamValuesEntry* AddEntry();
    // Deletes the entry at index.
    void Delete(int index);
    // Deletes entry; false when it is not in the cache.
    bool Remove(const TParamValuesEntry* entry);
    // Deletes every earlier entry whose text (lines joined, trimmed) equals
    // that of the last entry; true when one was deleted.
    bool RemoveDuplicates();

    // An entry for values (TParamValuesEntry::Assign), then RemoveDuplicates:
    // giving the same values twice keeps one entry, the newest.
    TParamValuesEntry* StoreValues(const std::vector<TParamValue>& values);

    // The distinct parameter names of all entries, sorted.
    QStringList ParameterNames() const;

    // The newest entry with at least one line whose every line names one of
    // parameterNames (exactly); null when there is none. These are the
    // values last used for a routine with those parameters.
    TParamValuesEntry* FindLatest(const QStringList& parameterNames) const;

    // The values entry gives the parameters parameterNames, in their order:
    // "<nullstr>" NULL, "<default>" the declared default, "<emptystr>" or
    // any other text that value. A parameter without a line gets an empty
    // value text (neither NULL nor default).
    static std::vector<TParamValue> ValuesFromEntry(const TParamValuesEntry& entry,
                                                    const QStringList& parameterNames);

    // Replaces the entries with those of a history file. A file that is not
    // one raises EInvalidHistoryFile and leaves the cache as it was.
    void LoadFromFile(const QString& fileName);
    // Writes the entries as a history file. The file is replaced only when
    // written completely; a failed save leaves it as it was.
    void SaveToFile(const QString& fileName) const;

private:
    std::vector<std::unique_ptr<TParamValuesEntry>> FEntries;
};
