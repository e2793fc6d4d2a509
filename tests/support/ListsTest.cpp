/*
 * Tests for three string lists: TStringList, TpvStringList and TpvNameValueStringList. They cover
 * name=value lookup, sorting under each duplicates policy, objects that travel with their strings,
 * index checks, joining and splitting text, and change notifications. Contents reads a list back
 * through Count and Strings, Fill adds strings in the given order, and MessageOf catches one
 * exception type so its message can be compared. Most tests are tables wrapped in SCOPED_TRACE, so
 * a failure names its row. Every row builds a fresh list, so no row depends on what an earlier row
 * did.
 */
#include "support/Lists.h"
#include "support/StringList.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Reads only through Count and Strings, so expectations compare the raw lines in list order and
// ignore objects and the name/value split; the Tpv lists are read through it too.
QStringList Contents(const TStringList& list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result.append(list.Strings(i));
    return result;
}

// Adds in the order given, so on a sorted list the resulting order is the list's own, not the
// argument's.
template <class List> void Fill(List& list, const QStringList& strings)
{
    for (const QString& s : strings)
        list.Add(s);
}

// Runs action and returns the message of the exception E it raised, or
// nothing when it raised none.
template <class E> std::optional<QString> MessageOf(const std::function<void()>& action)
{
    // Only E is caught, so an exception of another type escapes and fails the test. A call that
    // raises nothing yields nullopt, which never equals an expected message.
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    }
    return std::nullopt;
}

} // namespace

// --- TStringList: name=value lines -----------------------------------------

TEST(StringListNameValueTest, LooksUpNamesIgnoringCaseAndSplitsAtTheFirstEquals)
{
    // An index of -1 means the name is not found, and a missing name reads back as an empty value.
    struct Row
    {
        const char* name;
        int index;
        const char* value;
    };
    // "CLIENT" is a prefix of CLIENT_LIBRARY yet is not found, so a name must match whole up to
    // the first '='. The empty name is not found either, although NOEQUALS has an empty name by
    // index.
    const Row rows[] = {
        {"CLIENT_LIBRARY", 0, "libfbclient.so.2"},
        {"client_library", 0, "libfbclient.so.2"},
        {"SqlCode", 1, "-803"},
        {"expr", 2, "a=b"},
        {"EMPTY", 4, ""},
        {"NOEQUALS", -1, ""},
        {"CLIENT", -1, ""},
        {"", -1, ""},
    };
    // Both settings expect the same rows, so name lookup ignores case even when the list compares
    // strings case-sensitively.
    for (bool caseSensitive : {false, true}) {
        TStringList list;
        list.SetCaseSensitive(caseSensitive);
        Fill(list,
             {"CLIENT_LIBRARY=libfbclient.so.2", "SQLCODE=-803", "Expr=a=b", "NOEQUALS", "EMPTY="});
        for (const Row& row : rows) {
            SCOPED_TRACE(QStringLiteral("%1 case sensitive=%2")
                             .arg(row.name)
                             .arg(caseSensitive)
                             .toStdString());
            EXPECT_EQ(list.IndexOfName(row.name), row.index);
            EXPECT_EQ(list.Values(row.name), QString::fromLatin1(row.value));
        }
    }
}

TEST(StringListNameValueTest, NamesAndValuesByIndex)
{
    TStringList list;
    Fill(list, {"A=1", "Expr=a=b", "NOEQUALS", "=orphan", "EMPTY="});

    // A line without '=' has an empty name and an empty value, while "=orphan" has an empty name
    // but the value "orphan".
    const QStringList names = {"A", "Expr", "", "", "EMPTY"};
    const QStringList values = {"1", "a=b", "", "orphan", ""};
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Names(i), names[i]) << i;
        EXPECT_EQ(list.ValueFromIndex(i), values[i]) << i;
    }
    // With five lines, 5 is one past the end and -1 is below the start; both raise.
    EXPECT_THROW(list.Names(5), EStringListError);
    EXPECT_THROW(list.ValueFromIndex(-1), EStringListError);
}

TEST(StringListNameValueTest, SetValueAddsReplacesAndRemoves)
{
    struct Row
    {
        const char* name;
        const char* value;
        QStringList expected;
    };
    // A replaced line keeps its position but takes the case of the given name ("B=2" becomes
    // "b=20"). An empty value deletes the line, and an empty value for a missing name changes
    // nothing. A new name is appended, and a value containing '=' is stored as is.
    const Row rows[] = {
        {"b", "20", {"A=1", "b=20", "C=3"}},
        {"D", "4", {"A=1", "B=2", "C=3", "D=4"}},
        {"b", "", {"A=1", "C=3"}},
        {"missing", "", {"A=1", "B=2", "C=3"}},
        {"A", "x=y", {"A=x=y", "B=2", "C=3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1=%2").arg(row.name, row.value).toStdString());
        TStringList list;
        Fill(list, {"A=1", "B=2", "C=3"});
        list.SetValue(row.name, row.value);
        EXPECT_EQ(Contents(list), row.expected);
    }
}

TEST(StringListNameValueTest, SetValueKeepsTheObjectAndTheOrderOfASortedList)
{
    int marker = 0;
    TStringList list;
    list.SetCaseSensitive(true);
    list.SetSorted(true);
    Fill(list, {"M=1", "Z=2"});
    list.AddObject("B=3", &marker);

    // In a case-sensitive order "b" sorts after every upper-case letter.
    list.SetValue("b", "4");

    // After sorting, "B=3" sat at index 0; the name lookup, which ignores case, finds it for "b".
    // The new line "b=4" moves to the end of the case-sensitive order and takes the object of the
    // replaced line with it.
    EXPECT_EQ(Contents(list), (QStringList{"M=1", "Z=2", "b=4"}));
    EXPECT_EQ(list.Objects(2), &marker);
}

// --- TStringList: the plain list ---------------------------------------------

TEST(StringListTest, SortedListInsertsInOrderAndAppliesDuplicates)
{
    struct Row
    {
        TDuplicates duplicates;
        std::optional<int> result; // nothing: the addition raises
        QStringList expected;
    };
    // Fill sorts the list into a, B, c. "b" equals "B" without case, so Ignore returns the
    // existing index 1 and adds nothing. Accept inserts "b" at 1, ahead of "B". Error raises and
    // leaves the list as it was.
    const Row rows[] = {
        {TDuplicates::Ignore, 1, {"a", "B", "c"}},
        {TDuplicates::Accept, 1, {"a", "b", "B", "c"}},
        {TDuplicates::Error, std::nullopt, {"a", "B", "c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.duplicates));
        TStringList list;
        list.SetDuplicates(row.duplicates);
        list.SetSorted(true);
        Fill(list, {"c", "a", "B"});

        if (row.result) {
            EXPECT_EQ(list.Add("b"), *row.result);
        } else {
            EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add("b"); }),
                      "String list does not allow duplicates");
        }
        EXPECT_EQ(Contents(list), row.expected);
    }
}

TEST(StringListTest, UnsortedListAppendsDuplicatesWhateverTheSetting)
{
    for (TDuplicates duplicates : {TDuplicates::Ignore, TDuplicates::Accept, TDuplicates::Error}) {
        TStringList list;
        list.SetDuplicates(duplicates);
        Fill(list, {"x", "ABC"});
        // An unsorted list never looks for duplicates; Add appends and returns the old count, 2.
        EXPECT_EQ(list.Add("abc"), 2);
        EXPECT_EQ(list.Count(), 3);
    }
}

TEST(StringListTest, FindGivesThePositionOrWhereTheStringWouldGo)
{
    TStringList unsorted;
    Fill(unsorted, {"d", "c", "b", "a"});
    TStringList sorted;
    sorted.SetDuplicates(TDuplicates::Accept);
    sorted.SetSorted(true);
    Fill(sorted, {"d", "c", "b", "a", "b"});
    ASSERT_EQ(Contents(sorted), (QStringList{"a", "b", "b", "c", "d"}));

    struct Row
    {
        const TStringList* list;
        const char* text;
        bool found;
        int index;
    };
    // In the sorted list, "b" is found at its first copy (1), and "B" is found there too because
    // case is ignored. A miss gives the insertion point: "bb" gets 3, after both b's; "0" gets 0;
    // "z" gets 5, the count. In the unsorted list, a miss gives the count, 4.
    const Row rows[] = {
        {&sorted, "b", true, 1},     {&sorted, "B", true, 1},  {&sorted, "bb", false, 3},
        {&sorted, "0", false, 0},    {&sorted, "z", false, 5}, {&unsorted, "B", true, 2},
        {&unsorted, "bb", false, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(
            QStringLiteral("%1 sorted=%2").arg(row.text).arg(row.list->Sorted()).toStdString());
        // -2 is a value Find never gives, so the test sees that Find writes the index even when it
        // misses.
        int index = -2;
        EXPECT_EQ(row.list->Find(row.text, index), row.found);
        EXPECT_EQ(index, row.index);
        // IndexOf reports the same position on a hit and -1 on a miss, where Find gives the
        // insertion point instead.
        EXPECT_EQ(row.list->IndexOf(row.text), row.found ? row.index : -1);
    }
}

TEST(StringListTest, CaseSensitivityDecidesEquality)
{
    TStringList list;
    Fill(list, {"ABC"});
    // A new list ignores case, so "abc" matches "ABC" until case sensitivity is turned on.
    EXPECT_EQ(list.IndexOf("abc"), 0);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("abc"), -1);
    EXPECT_EQ(list.IndexOf("ABC"), 0);
}

TEST(StringListTest, ChangingCaseSensitivityResortsASortedList)
{
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(TDuplicates::Accept);
    Fill(list, {"b", "B", "a", "A"});
    // Ignoring case, a and A compare equal, and each accepted duplicate lands before the equal
    // string already present, so the later "A" precedes "a" and "B" precedes "b".
    ASSERT_EQ(Contents(list), (QStringList{"A", "a", "B", "b"}));

    list.SetCaseSensitive(true);

    // Turning on case sensitivity re-sorts at once, and every upper-case letter sorts before every
    // lower-case one, so "a" moves to 2.
    EXPECT_EQ(Contents(list), (QStringList{"A", "B", "a", "b"}));
    EXPECT_EQ(list.IndexOf("a"), 2);
}

TEST(StringListTest, ObjectsFollowTheirStrings)
{
    int one = 1, two = 2, three = 3;
    TStringList list;
    list.AddObject("three", &three);
    list.AddObject("one", &one);
    list.InsertObject(1, "two", &two);
    list.Insert(0, "none");
    list.Exchange(0, 3);
    // Trace: [three] -> [three, one] -> [three, two, one] -> [none, three, two, one] -> swap 0 and
    // 3 -> [one, three, two, none]; "none" has no object and is deleted before sorting.
    ASSERT_EQ(Contents(list), (QStringList{"one", "three", "two", "none"}));
    list.Delete(3);

    list.SetSorted(true);

    // The alphabetical order happens to match the current order, and each object still sits with
    // its own string.
    EXPECT_EQ(Contents(list), (QStringList{"one", "three", "two"}));
    EXPECT_EQ(list.Objects(0), &one);
    EXPECT_EQ(list.Objects(1), &three);
    EXPECT_EQ(list.Objects(2), &two);
}

TEST(StringListTest, RefusesBadIndexesAndPositionalEditsOfASortedList)
{
    TStringList list;
    Fill(list, {"a", "b"});
    // With two strings, reads, deletes and exchanges accept indexes 0 to 1, Insert accepts 0 to 2,
    // and each call here steps one outside its range.
    const std::function<void()> bad[] = {
        [&] { list.Strings(2); },     [&] { list.Objects(-1); },    [&] { list.Delete(2); },
        [&] { list.Exchange(0, 2); }, [&] { list.Insert(3, "x"); }, [&] { list.Put(-1, "x"); },
    };
    for (const auto& action : bad)
        EXPECT_THROW(action(), EStringListError);
    // Each refused call leaves the list as it was.
    EXPECT_EQ(Contents(list), (QStringList{"a", "b"}));

    // Inserting at the count appends; once the list is sorted, Insert and Put are refused even at
    // valid indexes.
    list.Insert(2, "c");
    list.SetSorted(true);
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.Put(0, "z"), EStringListError);
    EXPECT_EQ(Contents(list), (QStringList{"a", "b", "c"}));
}

TEST(StringListTest, TextJoinsTheLines)
{
    TStringList list;
    EXPECT_EQ(list.Text(), "");
    Fill(list, {"SQLCODE=-803", "", "x"});
    // Lines are joined with '\n', with none after the last, and an empty line stays as an empty
    // segment.
    EXPECT_EQ(list.Text(), "SQLCODE=-803\n\nx");
}

// --- TpvStringList -------------------------------------------------------------

TEST(PvStringListTest, AddHonoursDuplicatesAndCaseWithoutSorting)
{
    struct Row
    {
        bool caseSensitive;
        TDuplicates duplicates;
        const char* text;
        std::optional<int> result; // nothing: the addition raises
        QStringList expected;
    };
    // Three strings are in place before each addition. Ignoring case, Ignore returns the index 1
    // of "ABC", Accept inserts before it instead of appending, and Error raises. With case on,
    // "abc" is new and is appended even under Error; "b" is always new.
    const Row rows[] = {
        {false, TDuplicates::Ignore, "abc", 1, {"x", "ABC", "y"}},
        {false, TDuplicates::Accept, "abc", 1, {"x", "abc", "ABC", "y"}},
        {false, TDuplicates::Error, "abc", std::nullopt, {"x", "ABC", "y"}},
        {true, TDuplicates::Ignore, "abc", 3, {"x", "ABC", "y", "abc"}},
        {true, TDuplicates::Error, "abc", 3, {"x", "ABC", "y", "abc"}},
        {true, TDuplicates::Ignore, "ABC", 1, {"x", "ABC", "y"}},
        {true, TDuplicates::Error, "ABC", std::nullopt, {"x", "ABC", "y"}},
        {false, TDuplicates::Error, "b", 3, {"x", "ABC", "y", "b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 case sensitive=%2 duplicates=%3")
                         .arg(row.text)
                         .arg(row.caseSensitive)
                         .arg(static_cast<int>(row.duplicates))
                         .toStdString());
        TpvStringList list;
        list.SetCaseSensitive(row.caseSensitive);
        list.SetDuplicates(row.duplicates);
        list.Add("x");
        list.Add("ABC");
        list.Add("y");

        if (row.result) {
            EXPECT_EQ(list.Add(row.text), *row.result);
        } else {
            EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add(row.text); }),
                      "String list does not allow duplicates");
        }
        EXPECT_EQ(Contents(list), row.expected);
    }
}

TEST(PvStringListTest, AcceptedDuplicateTakesItsObjectBeforeTheEqualString)
{
    int first = 1, second = 2;
    TpvStringList list;
    list.SetDuplicates(TDuplicates::Accept);
    list.AddObject("ABC", &first);

    // The accepted duplicate takes index 0 ahead of "ABC", so the first object shifts to 1.
    EXPECT_EQ(list.AddObject("abc", &second), 0);

    EXPECT_EQ(list.Objects(0), &second);
    EXPECT_EQ(list.Objects(1), &first);
}

TEST(PvStringListTest, SortedFlagSortsOnceAndLaterAdditionsStillAppend)
{
    TpvStringList list;
    list.Add("c");
    list.Add("a");
    // SetSorted sorts the lines already there but does not keep later additions in order.
    list.SetSorted(true);
    ASSERT_EQ(Contents(list), (QStringList{"a", "c"}));

    EXPECT_EQ(list.Add("b"), 2);
    // "A" equals "a" ignoring case, so it returns 0 and adds nothing, leaving three lines.
    EXPECT_EQ(list.Add("A"), 0);

    EXPECT_EQ(Contents(list), (QStringList{"a", "c", "b"}));
    // Out of order now, so only a linear search can find "b".
    int index = -2;
    EXPECT_TRUE(list.Find("B", index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.IndexOf("b"), 2);
}

TEST(PvStringListTest, FindOfAnAbsentStringGivesMinusOne)
{
    TpvStringList list;
    list.Add("a");
    list.Add("c");
    // Unlike TStringList, whose Find gives the insertion point on a miss, this list's Find sets
    // -1.
    int index = 0;
    EXPECT_FALSE(list.Find("b", index));
    EXPECT_EQ(index, -1);
}

// --- TpvNameValueStringList -------------------------------------------------------

namespace {

// The defaulted == lets vectors of Pair be compared by EXPECT_EQ, and PrintTo makes failures show
// the pairs.
struct Pair
{
    QString name;
    QString value;
    bool operator==(const Pair&) const = default;
};

void PrintTo(const Pair& p, std::ostream* os)
{
    *os << p.name.toStdString() << " -> " << p.value.toStdString();
}

std::vector<Pair> Pairs(const TpvNameValueStringList& list)
{
    std::vector<Pair> result;
    for (int i = 0; i < list.Count(); ++i)
        result.push_back({list.Names(i), list.ValueFromIndex(i)});
    return result;
}

// Returned by value and called once per row, so each row edits its own three pairs of mixed case.
TpvNameValueStringList RoleMembers()
{
    TpvNameValueStringList list;
    list.AddNameValue("ADMIN", "yes");
    list.AddNameValue("Alice", "no");
    list.AddNameValue("bob", "no");
    return list;
}

} // namespace

TEST(PvNameValueStringListTest, AddNameValueAppendsOrReplacesTheValueOfAnyCase)
{
    struct Row
    {
        const char* name;
        const char* value;
        int result;
        std::vector<Pair> expected;
    };
    // A new name is appended and returns 3. A name in another case replaces that entry's value but
    // keeps the stored case ("Alice"). An empty value keeps the pair, unlike SetValue on a plain
    // list. Setting "admin" to its existing value changes nothing and returns 0.
    const Row rows[] = {
        {"carol", "yes", 3, {{"ADMIN", "yes"}, {"Alice", "no"}, {"bob", "no"}, {"carol", "yes"}}},
        {"alice", "yes", 1, {{"ADMIN", "yes"}, {"Alice", "yes"}, {"bob", "no"}}},
        {"BOB", "", 2, {{"ADMIN", "yes"}, {"Alice", "no"}, {"bob", ""}}},
        {"admin", "yes", 0, {{"ADMIN", "yes"}, {"Alice", "no"}, {"bob", "no"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TpvNameValueStringList list = RoleMembers();
        EXPECT_EQ(list.AddNameValue(row.name, row.value), row.result);
        EXPECT_EQ(Pairs(list), row.expected);
    }
}

TEST(PvNameValueStringListTest, NameValueAccessThroughThePlainListIsThePairs)
{
    TpvNameValueStringList members = RoleMembers();
    // Editing through the base reference must act on the pairs: an empty value keeps "Alice" at 1,
    // and "dave" is added, giving four.
    TStringList& list = members;

    list.SetValue("ALICE", "");
    list.SetValue("dave", "maybe");

    EXPECT_EQ(list.IndexOfName("Alice"), 1);
    EXPECT_EQ(list.Values("alice"), "");
    EXPECT_EQ(list.Values("DAVE"), "maybe");
    EXPECT_EQ(list.Values("nobody"), "");
    EXPECT_EQ(members.GetValue("Dave"), "maybe");
    EXPECT_EQ(list.Count(), 4);
}

TEST(PvNameValueStringListTest, GetValueOfAnAbsentNameRaises)
{
    const TpvNameValueStringList list = RoleMembers();
    // GetValue ignores case but, unlike Values, raises for an absent name.
    EXPECT_EQ(list.GetValue("ALICE"), "no");
    EXPECT_EQ(MessageOf<EpvNameValueStringList>([&] { list.GetValue("x"); }),
              "Name \"x\" cannot be found.");
}

TEST(PvNameValueStringListTest, RemovalsKeepNamesAndValuesInStep)
{
    struct Row
    {
        const char* what;
        std::function<void(TpvNameValueStringList&)> action;
        std::vector<Pair> expected;
    };
    // Remove is a no-op for an absent name and ignores case. Delete, Exchange and Clear move or
    // drop each name together with its value.
    const Row rows[] = {
        {"remove absent",
         [](auto& l) { l.Remove("carol"); },
         {{"ADMIN", "yes"}, {"Alice", "no"}, {"bob", "no"}}},
        {"remove other case", [](auto& l) { l.Remove("admin"); }, {{"Alice", "no"}, {"bob", "no"}}},
        {"delete middle", [](auto& l) { l.Delete(1); }, {{"ADMIN", "yes"}, {"bob", "no"}}},
        {"exchange",
         [](auto& l) { l.Exchange(0, 2); },
         {{"bob", "no"}, {"Alice", "no"}, {"ADMIN", "yes"}}},
        {"clear", [](auto& l) { l.Clear(); }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TpvNameValueStringList list = RoleMembers();
        row.action(list);
        EXPECT_EQ(Pairs(list), row.expected);
    }
}

TEST(PvNameValueStringListTest, DeleteOfABadIndexChangesNothing)
{
    TpvNameValueStringList list = RoleMembers();
    // 3 equals the count, so it is one past the end; the pairs stay intact.
    EXPECT_THROW(list.Delete(3), EStringListError);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetValue("bob"), "no");
}

TEST(PvNameValueStringListTest, RefusesToSort)
{
    const std::function<void(TpvNameValueStringList&)> sorts[] = {
        [](auto& l) { l.Sort(); },
        [](auto& l) { l.SetSorted(true); },
    };
    for (const auto& sort : sorts) {
        TpvNameValueStringList list;
        list.AddNameValue("b", "1");
        list.AddNameValue("a", "2");
        // Both ways of sorting raise, the list does not turn sorted, and the pairs keep their
        // order.
        EXPECT_EQ(MessageOf<EpvNameValueStringList>([&] { sort(list); }), "Sort is not supported.");
        EXPECT_FALSE(list.Sorted());
        EXPECT_EQ(Pairs(list), (std::vector<Pair>{{"b", "1"}, {"a", "2"}}));
    }
}

TEST(PvNameValueStringListTest, PlainAdditionsWouldLeaveANameWithoutValue)
{
    const std::function<void(TStringList&)> additions[] = {
        [](TStringList& l) { l.Add("carol"); },
        [](TStringList& l) { l.AddObject("carol", nullptr); },
        [](TStringList& l) { l.Insert(0, "carol"); },
    };
    for (const auto& add : additions) {
        TpvNameValueStringList list = RoleMembers();
        // A plain addition through the base reference raises EAssertionFailed with its unit name,
        // and nothing is added.
        try {
            add(list);
            ADD_FAILURE() << "a plain addition was accepted";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), "Assertion failure");
            EXPECT_EQ(e.Unit(), "pvLib/pvLists");
        }
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(list.IndexOfName("carol"), -1);
    }
}

namespace {

TEST(StringListText, SetTextSplitsEveryLineEndAndNotifiesOnce)
{
    TStringList list;
    int changes = 0;
    list.OnChange = [&changes] { ++changes; };
    // "\r\n", "\r" and "\n" each end a line, and a trailing newline adds no empty last line,
    // giving a, b, c, "", d. The whole call notifies once.
    list.SetText(QStringLiteral("a\r\nb\rc\n\nd\n"));
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Text(), QStringLiteral("a\nb\nc\n\nd"));
    list.Add(QStringLiteral("e"));
    list.Delete(0);
    list.SetValue(QStringLiteral("K"), QStringLiteral("v"));
    // Add, Delete and SetValue notify once each, so the count goes from 1 to 4; clearing with an
    // empty text is one more.
    EXPECT_EQ(changes, 4);
    list.SetText(QString());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(changes, 5);
}

} // namespace
