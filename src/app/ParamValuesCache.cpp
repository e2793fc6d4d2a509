/*
 * Keeps a history of parameter value sets as a list of owned entries, each an ordered list of name
 * and value-text lines, and reads and writes it as XML. StoreValues turns values into stored texts
 * through Assign, then drops older entries with the same text, so repeated runs leave one copy.
 * FindLatest and ValuesFromEntry go the other way: they pick the newest entry whose names all
 * belong to a routine and turn its texts back into values. InsertNewAtTop decides at which end new
 * entries go, and each method that looks for the newest entry reads the list in the matching
 * direction. LoadFromFile builds a new list and swaps it in only after the whole file was read.
 */
#include "app/ParamValuesCache.h"

#include "support/XMLFile.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace {

// Element and attribute names of the file; the root name is compared case-insensitively when read.
const QString RootName = QStringLiteral("CACHE");
const QString EntryName = QStringLiteral("CACHE_ENTRY");
const QString ValueAttribute = QStringLiteral("VALUE");
// Carries a parameter name that an element name cannot hold as it is.
const QString NameAttribute = QStringLiteral("NAME");

// Element names are written in upper case and end at a blank, "/" or ">", so
// only plain upper-case names survive as element names.
bool IsPlainElementName(const QString& name)
{
    // The pattern must match the whole name: a first character of A-Z, _ or $, then also digits.
    // "CUSTOMER_ID" passes; "Customer_Id" and "1ST" do not.
    static const QRegularExpression plain(QStringLiteral("^[A-Z_$][A-Z0-9_$]*$"));
    return plain.match(name).hasMatch();
}

QString ElementNameFor(const QString& name)
{
    if (IsPlainElementName(name))
        return name;
    // A name that is not plain is upper-cased, and any character other than an ASCII letter, a
    // digit, _ or $ becomes _, so "order-no" gives "ORDER_NO". Several names can map to one
    // element name, which is why SaveToFile also writes the real name in NAME.
    QString element;
    for (QChar ch : name.toUpper())
        element += (ch.isLetterOrNumber() && ch.unicode() < 128) || ch == u'_' || ch == u'$'
                       ? ch
                       : QChar(u'_');
    // An element name may not be empty or start with a digit, so "1st" becomes "P_1ST" and an
    // empty name becomes "P_".
    if (element.isEmpty() || element[0].isDigit())
        element.prepend(QStringLiteral("P_"));
    return element;
}

// The file was written completely: its last tag closes the root (or the root
// is one empty element). A file cut short would otherwise read as a shorter
// history without a word.
bool EndsWithRoot(const QStringList& lines)
{
    // Only the last non-blank line is tested, scanning from the end; a file of only blank lines
    // gives false.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = line->trimmed();
        if (text.isEmpty())
            continue;
        // Either a closing root tag at the end of the line, with blanks allowed inside it, or a
        // whole line that is one empty root element such as "<cache />".
        static const QRegularExpression closing(QStringLiteral("(</\\s*CACHE\\s*>|^<CACHE\\s*/>)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        return closing.match(text).hasMatch();
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// EInvalidHistoryFile

EInvalidHistoryFile::EInvalidHistoryFile(const QString& fileName, const QString& reason)
    : Exception(QStringLiteral("Invalid history file. \"%1\": %2").arg(fileName, reason)),
      FFileName(fileName)
{}

// ---------------------------------------------------------------------------
// TParamValuesEntry

int TParamValuesEntry::IndexOfName(const QString& name) const
{
    // Linear scan; the first line with exactly this name wins, and SetValue keeps each name to one
    // line.
    for (std::size_t i = 0; i < FLines.size(); ++i)
        if (FLines[i].first == name)
            return static_cast<int>(i);
    return -1;
}

QString TParamValuesEntry::Value(const QString& name) const
{
    const int index = IndexOfName(name);
    return index >= 0 ? Value(index) : QString();
}

// A second value for a name overwrites the first in place, so the line keeps its position.
void TParamValuesEntry::SetValue(const QString& name, const QString& value)
{
    const int index = IndexOfName(name);
    if (index >= 0)
        FLines[static_cast<std::size_t>(index)].second = value;
    else
        FLines.emplace_back(name, value);
}

// Used to compare entries: the same lines in the same order give equal text, while the same values
// in another order do not.
QString TParamValuesEntry::Text() const
{
    QStringList lines;
    for (const TLine& line : FLines)
        lines << line.first + u'=' + line.second;
    return lines.join(u'\n');
}

// Starts from no lines, so the entry holds exactly these values. IsNull is tested before
// UseDefault, so a value with both flags is stored as NULL. A name given twice keeps its first
// position with the later text.
void TParamValuesEntry::Assign(const std::vector<TParamValue>& values)
{
    FLines.clear();
    for (const TParamValue& value : values) {
        if (value.IsNull)
            SetValue(value.Name, ParamValueTexts::Null);
        else if (value.UseDefault)
            SetValue(value.Name, ParamValueTexts::Default);
        else if (!value.Value.isEmpty())
            SetValue(value.Name, value.Value);
    }
}

// ---------------------------------------------------------------------------
// TParamValuesCache

TParamValuesEntry* TParamValuesCache::AddEntry()
{
    // The cache owns the entry; the returned pointer stays valid until the entry is deleted or
    // removed, or the cache is cleared or loaded.
    auto entry = std::make_unique<TParamValuesEntry>();
    TParamValuesEntry* result = entry.get();
    if (InsertNewAtTop)
        FEntries.insert(FEntries.begin(), std::move(entry));
    else
        FEntries.push_back(std::move(entry));
    return result;
}

void TParamValuesCache::Delete(int index)
{
    // index must lie in 0..Count()-1.
    FEntries.erase(FEntries.begin() + index);
}

bool TParamValuesCache::Remove(const TParamValuesEntry* entry)
{
    // Entries are matched by identity, not by content.
    const auto found = std::find_if(FEntries.begin(), FEntries.end(),
                                    [entry](const auto& own) { return own.get() == entry; });
    if (found == FEntries.end())
        return false;
    FEntries.erase(found);
    return true;
}

bool TParamValuesCache::RemoveDuplicates()
{
    if (FEntries.size() < 2)
        return false;
    // The last entry is the reference. remove_if moves the earlier entries to keep to the front in
    // their order, leaving those to drop between kept and end; erase deletes them while the last
    // entry stays.
    const QString last = FEntries.back()->Text().trimmed();
    const auto end = FEntries.end() - 1;
    const auto kept = std::remove_if(FEntries.begin(), end, [&last](const auto& entry) {
        return entry->Text().trimmed() == last;
    });
    // No earlier entry matched.
    if (kept == end)
        return false;
    FEntries.erase(kept, end);
    return true;
}

TParamValuesEntry* TParamValuesCache::StoreValues(const std::vector<TParamValue>& values)
{
    TParamValuesEntry* entry = AddEntry();
    entry->Assign(values);
    // With new entries at the top the newest is not the last one; compare
    // the way the list runs.
    if (!InsertNewAtTop) {
        // Appended, the new entry is the last one, which RemoveDuplicates compares against.
        RemoveDuplicates();
    } else {
        const QString text = entry->Text().trimmed();
        // The new entry is at index 0. i runs from the last index down to 1, so an erase never
        // shifts an entry not yet visited; with 4 entries it checks 3, 2 and 1.
        for (std::size_t i = FEntries.size(); i-- > 1;)
            if (FEntries[i]->Text().trimmed() == text)
                FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return entry;
}

QStringList TParamValuesCache::ParameterNames() const
{
    // std::set sorts with QString's operator< (by code unit, case-sensitive) and drops repeats.
    std::set<QString> names;
    for (const auto& entry : FEntries)
        for (const auto& line : entry->Lines())
            names.insert(line.first);
    return QStringList(names.begin(), names.end());
}

TParamValuesEntry* TParamValuesCache::FindLatest(const QStringList& parameterNames) const
{
    // An entry matches when it is not empty and none of its names lies outside parameterNames; it
    // need not name every parameter. With parameters A and B, an entry of A alone matches, but one
    // of A and C does not.
    const auto matches = [&parameterNames](const TParamValuesEntry& entry) {
        if (entry.Count() == 0)
            return false;
        return std::all_of(entry.Lines().begin(), entry.Lines().end(),
                           [&parameterNames](const TParamValuesEntry::TLine& line) {
                               return parameterNames.contains(line.first, Qt::CaseSensitive);
                           });
    };
    // The newest entry is first with InsertNewAtTop, else last.
    if (InsertNewAtTop) {
        for (const auto& entry : FEntries)
            if (matches(*entry))
                return entry.get();
    } else {
        for (auto entry = FEntries.crbegin(); entry != FEntries.crend(); ++entry)
            if (matches(**entry))
                return entry->get();
    }
    return nullptr;
}

std::vector<TParamValue> TParamValuesCache::ValuesFromEntry(const TParamValuesEntry& entry,
                                                            const QStringList& parameterNames)
{
    std::vector<TParamValue> values;
    for (const QString& name : parameterNames) {
        // A default TParamValue has empty text and is neither NULL nor default, which is what a
        // parameter without a line gets.
        TParamValue value;
        value.Name = name;
        const int index = entry.IndexOfName(name);
        if (index >= 0) {
            const QString& text = entry.Value(index);
            if (text == ParamValueTexts::Null)
                value.IsNull = true;
            else if (text == ParamValueTexts::Default)
                value.UseDefault = true;
            else if (text != ParamValueTexts::Empty)
                value.Value = text;
        }
        values.push_back(value);
    }
    return values;
}

void TParamValuesCache::LoadFromFile(const QString& fileName)
{
    TpvXMLFile file;
    try {
        // Parse errors of the XML reader are rethrown as EInvalidHistoryFile carrying the file
        // name.
        file.LoadFromFile(fileName);
    } catch (const EpvXMLException& error) {
        throw EInvalidHistoryFile(fileName, error.Message());
    }
    if (file.NodeCount() == 0)
        throw EInvalidHistoryFile(fileName, QStringLiteral("it holds no element."));
    const TpvXMLNode* root = file.Node(0);
    if (root->Name().compare(RootName, Qt::CaseInsensitive) != 0)
        throw EInvalidHistoryFile(
            fileName,
            QStringLiteral("the root element is \"%1\", not \"%2\".").arg(root->Name(), RootName));
    // More than one top-level node, or a last line that does not close the root, means the file is
    // not one complete history.
    if (file.NodeCount() > 1 || !EndsWithRoot(file.InputLines()))
        throw EInvalidHistoryFile(fileName,
                                  QStringLiteral("the file does not end with the end of \"%1\"; it "
                                                 "is incomplete or damaged.")
                                      .arg(RootName));

    // Read into a list of its own: a damaged file leaves the cache as it was.
    std::vector<std::unique_ptr<TParamValuesEntry>> entries;
    // Each child of the root is taken as an entry whatever its name; each of its children is one
    // line.
    for (const auto& node : root->Nodes()) {
        auto entry = std::make_unique<TParamValuesEntry>();
        for (const auto& line : node->Nodes()) {
            if (line->AttributeCount() == 0)
                throw EInvalidHistoryFile(
                    fileName, QStringLiteral("the value \"%1\" of entry %2 has no attribute.")
                                  .arg(line->Name())
                                  .arg(entries.size() + 1));
            QString name = line->Name();
            // Attribute 0 holds the value, so NAME is searched for from index 1 on. When found, it
            // overrides the element name that ElementNameFor may have changed.
            for (int i = 1; i < line->AttributeCount(); ++i)
                if (line->Attribute(i)->Name().compare(NameAttribute, Qt::CaseInsensitive) == 0) {
                    name = line->Attribute(i)->AsString();
                    break;
                }
            // Through SetValue, a name repeated within one entry keeps the last value.
            entry->SetValue(name, line->Attribute(0)->AsString());
        }
        entries.push_back(std::move(entry));
    }
    // Reached only when every entry was read; the old entries are released here.
    FEntries = std::move(entries);
}

void TParamValuesCache::SaveToFile(const QString& fileName) const
{
    TpvXMLFile file;
    TpvXMLNode* root = file.AddNode(RootName);
    for (const auto& entry : FEntries) {
        TpvXMLNode* node = root->AddNode(EntryName);
        for (const auto& line : entry->Lines()) {
            TpvXMLNode* value = node->AddNode(ElementNameFor(line.first));
            value->AddAttribute(ValueAttribute, line.second);
            // NAME is written only when the element name differs from the parameter name, so plain
            // names read back from the element alone.
            if (!IsPlainElementName(line.first))
                value->AddAttribute(NameAttribute, line.first);
        }
    }
    file.SaveToFile(fileName);
}
