/*
 * Tests TpvXMLFile, TpvXMLNode and TpvXMLAttribute. It covers saving a tree and loading it back,
 * escaping and one-pass decoding of references, CDATA, hex and GUID attributes, detection of
 * format and encoding, error messages that give the line, and failed saves that leave an existing
 * file unchanged. The fixture gives each test a fresh temporary folder and helpers that write and
 * read raw bytes, round-trip a document through a file, or capture a load's error message. Element
 * names come back in upper case, while attribute names keep their case and lookups ignore case.
 */
#include "support/XMLFile.h"

#include "FileSizeLimit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUuid>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Comparisons go through std::string so that failures print readable text.
std::string U(const QString& text)
{
    return text.toStdString();
}

std::vector<std::string> U(const QStringList& lines)
{
    std::vector<std::string> result;
    for (const QString& line : lines)
        result.push_back(line.toStdString());
    return result;
}

// The UTF-8 byte order mark, which the writer puts first and which the reader uses to choose the
// encoding.
const QByteArray Bom("\xEF\xBB\xBF");

class XMLFileTest : public ::testing::Test
{
protected:
    // If the temporary folder could not be made, the test stops before any path is used.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Writes raw bytes, so a test can hand the reader any encoding or damaged input. Returns the
    // full path.
    QString WriteFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Path(name);
        QFile file(path);
        // EXPECT is used rather than ASSERT, since ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // Saves the tree to a real file and loads it into a new document.
    std::unique_ptr<TpvXMLFile> RoundTrip(TpvXMLFile& document, const QString& name = "rt.xml")
    {
        const QString path = Path(name);
        document.SaveToFile(path);
        // A new document is used, so nothing from the saved tree can carry over. Tests that
        // inspect the written bytes read back the default name rt.xml.
        auto loaded = std::make_unique<TpvXMLFile>();
        loaded->LoadFromFile(path);
        return loaded;
    }

    // The message of the EpvXMLException that loading the text raises, or
    // nothing when it loads.
    std::optional<std::string> LoadError(TpvXMLFile& document, const QByteArray& text)
    {
        // Each call overwrites the same input.xml.
        const QString path = WriteFile("input.xml", text);
        try {
            document.LoadFromFile(path);
        } catch (const EpvXMLException& e) {
            return U(e.Message());
        }
        return std::nullopt;
    }

    QTemporaryDir FDir;
};

TEST_F(XMLFileTest, AttributeValuesSurviveWriteAndRead)
{
    // The values cover quotes, angle brackets, ampersands, CRLF pairs and lone CR or LF,
    // characters beyond ASCII including a surrogate pair, texts that already look like references,
    // padding, and an empty value.
    const QString values[] = {
        QStringLiteral("say \"hi\""),
        QStringLiteral("a < b > c"),
        QStringLiteral("fish & chips"),
        QStringLiteral("line one\r\nline two"),
        QStringLiteral("lone\rCR and lone\nLF"),
        QStringLiteral("it's"),
        QStringLiteral("Größe 東京 Ωμέγα 😀"),
        QStringLiteral("&lt;"),
        QStringLiteral("&amp;&quot;&#010;&#013;&gt;"),
        QStringLiteral("  padded  "),
        QStringLiteral("'single' \"double\" <&>\r\n\t"),
        QString(),
    };
    TpvXMLFile document;
    TpvXMLNode* root = document.AddNode("values");
    for (const QString& value : values)
        root->AddNode("value")->AddAttribute("Text", value);

    auto loaded = RoundTrip(document);

    TpvXMLNode* loadedRoot = loaded->FindNode("values");
    ASSERT_NE(loadedRoot, nullptr);
    ASSERT_EQ(loadedRoot->NodeCount(), std::ssize(values));
    for (int i = 0; i < std::ssize(values); ++i) {
        SCOPED_TRACE(values[i].toStdString());
        // The lookup uses "text" for an attribute added as "Text", showing that the match ignores
        // case. The true makes a missing attribute throw instead of returning null.
        const TpvXMLAttribute* attribute = loadedRoot->Node(i)->FindAttribute("text", true);
        EXPECT_EQ(U(attribute->AsString()), U(values[i]));
    }
}

TEST_F(XMLFileTest, ReferencesAreDecodedInOnePassAndUnknownOnesKept)
{
    // Each case pairs the raw attribute text in the file with the value it loads as. Each
    // reference is decoded only once, so "&amp;lt;" gives "&lt;" and not "<". The forms &apos;,
    // &#10; (without the leading zero the writer uses) and &unknown;, as well as a lone "&", are
    // kept as written.
    const struct
    {
        const char* written;
        QString value;
    } cases[] = {
        {"&amp;lt;", QStringLiteral("&lt;")},
        {"&amp;amp;", QStringLiteral("&amp;")},
        {"&lt;&gt;&quot;&#010;&#013;", QStringLiteral("<>\"\n\r")},
        {"&apos;&#10;&unknown;", QStringLiteral("&apos;&#10;&unknown;")},
        {"tail &", QStringLiteral("tail &")},
        {"&&amp;", QStringLiteral("&&")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        TpvXMLFile document;
        // A self-closing element, so the whole input is a single tag.
        const QByteArray text = QByteArray("<A v=\"") + c.written + "\"/>";
        ASSERT_EQ(LoadError(document, text), std::nullopt);
        EXPECT_EQ(U(document.Node(0)->FindAttribute("v", true)->AsString()), U(c.value));
    }
}

TEST_F(XMLFileTest, CDATAContainingTheEndMarkerSurvives)
{
    // Every text except two contains "]]>", which would end a CDATA section early unless the
    // writer splits it.
    const QString texts[] = {
        QStringLiteral("a]]>b"),
        QStringLiteral("]]>"),
        QStringLiteral("]]>]]>]]]]>"),
        QStringLiteral("x]"),
        QStringLiteral("select * from t where a[1] > 0\r\nand b <> ']]>'"),
        QString(),
    };
    TpvXMLFile document;
    TpvXMLNode* history = document.AddNode("history");
    for (const QString& text : texts) {
        TpvXMLNode* item = history->AddNode("item");
        item->SetText(text);
        item->SetHasCDATA(true);
    }

    auto loaded = RoundTrip(document);

    // Looked up as "HISTORY" though added as "history": names are written in upper case and found
    // regardless of case.
    const TpvXMLNode* loadedHistory = loaded->FindNode("HISTORY");
    ASSERT_NE(loadedHistory, nullptr);
    ASSERT_EQ(loadedHistory->NodeCount(), std::ssize(texts));
    for (int i = 0; i < std::ssize(texts); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        EXPECT_TRUE(loadedHistory->Node(i)->HasCDATA());
        EXPECT_EQ(U(loadedHistory->Node(i)->Text()), U(texts[i]));
    }
    // "a]]>b" is written as two sections. The first ends after "a]]" and the second starts with
    // ">b", so neither one contains "]]>".
    EXPECT_TRUE(document.GetLines().contains("<![CDATA[a]]]]><![CDATA[>b]]>"));
}

// Lines between the first and the last are trimmed on both sides, the last line only at its start,
// and the first line keeps its leading blanks. The empty line is dropped and the lines are joined
// with CRLF.
TEST_F(XMLFileTest, CDATALinesAreTrimmedAndEmptyLinesDropped)
{
    TpvXMLFile document;
    ASSERT_EQ(LoadError(document, "<A><![CDATA[  first\n    indented   \n\n\t\xC2\xA0no-break\n"
                                  "   last  ]]></A>"),
              std::nullopt);
    // Only blanks and control characters are trimmed; a no-break space is text.
    EXPECT_EQ(U(document.Node(0)->Text()),
              U(QStringLiteral("  first\r\nindented\r\n\u00A0no-break\r\nlast  ")));
}

// In a plain file a "#" line outside markup is skipped. Lines inside a comment or a CDATA section
// are not examined, so the "#" line in the CDATA stays as text.
TEST_F(XMLFileTest, LinesInsideACommentOrCDATAAreNotCheckedOrSkipped)
{
    TpvXMLFile document;
    ASSERT_EQ(LoadError(document, "# keywords\n<!-- a comment\nover two lines -->\n"
                                  "<A><![CDATA[x\n# not a comment here\ny]]></A>"),
              std::nullopt);
    EXPECT_EQ(document.FileFormat(), TpvXMLFileFormat::Plain);
    ASSERT_EQ(document.NodeCount(), 1);
    EXPECT_EQ(U(document.Node(0)->Text()), "x\r\n# not a comment here\r\ny");
}

// The expected bytes show the BOM and header, CRLF line ends, four spaces of indent per level,
// element names in upper case, and attribute names as given. They also show the hex attribute
// written as digits ("AB" becomes "4142"), the CDATA on its own unindented line, and open and
// close tags for every element, even an empty one.
TEST_F(XMLFileTest, WritesTheExactFile)
{
    TpvXMLFile document;
    TpvXMLNode* registrations = document.AddNode("registrations");
    registrations->AddIntegerAttribute("Version", 2);
    TpvXMLNode* database = registrations->AddNode("Database");
    database->AddAttribute("Name", "Employee & \"Co\"");
    database->AddAttribute("Path", "/var/db/employee.fdb");
    // With false the value is stored as given; SetIsHex then makes the writer put out its digits.
    database->AddAttribute("Role", "AB", false)->SetIsHex(true);
    TpvXMLNode* cache = database->AddNode("cache");
    cache->SetText("x");
    cache->SetHasCDATA(true);
    document.AddNode("second");

    const QString path = Path("exact.xml");
    document.SaveToFile(path);

    const QByteArray expected = Bom +
                                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                                "<REGISTRATIONS Version=\"2\">\r\n"
                                "    <DATABASE Name=\"Employee &amp; &quot;Co&quot;\" "
                                "Path=\"/var/db/employee.fdb\" Role=\"4142\">\r\n"
                                "        <CACHE>\r\n"
                                "<![CDATA[x]]>\r\n"
                                "        </CACHE>\r\n"
                                "    </DATABASE>\r\n"
                                "</REGISTRATIONS>\r\n"
                                "<SECOND>\r\n"
                                "</SECOND>\r\n";
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(XMLFileTest, ElementNamesAreWrittenInUpperCaseAttributeNamesAsGiven)
{
    TpvXMLFile document;
    document.AddNode("cache")->AddAttribute("MixedCase", "v");

    auto loaded = RoundTrip(document);

    const QByteArray bytes = ReadFile(Path("rt.xml"));
    EXPECT_TRUE(bytes.contains("<CACHE MixedCase=\"v\">\r\n</CACHE>\r\n"));
    // No lower-case "cache" appears anywhere in the written bytes.
    EXPECT_FALSE(bytes.contains("cache"));
    ASSERT_EQ(loaded->NodeCount(), 1);
    EXPECT_EQ(U(loaded->Node(0)->Name()), U(QStringLiteral("CACHE")));
    EXPECT_EQ(U(loaded->Node(0)->Attribute(0)->Name()), U(QStringLiteral("MixedCase")));
}

// The node is not part of a file. The child gets level 1 and its attribute level 2, one more than
// its node. The grandchild's explicit level 5 gives 5 × 4 = 20 spaces.
TEST_F(XMLFileTest, LevelsSetTheIndentation)
{
    TpvXMLNode free("free");
    TpvXMLNode* child = free.AddNode("child");
    child->AddNode("grandchild")->SetLevel(5);
    EXPECT_EQ(child->Level(), 1);
    EXPECT_EQ(child->AddAttribute("a", "1")->Level(), 2);
    const QString deepIndent(20, ' ');
    const QStringList expected = {
        "<FREE>",
        "    <CHILD a=\"1\">",
        deepIndent + "<GRANDCHILD>",
        deepIndent + "</GRANDCHILD>",
        "    </CHILD>",
        "</FREE>",
    };
    EXPECT_EQ(U(free.GetLines()), U(expected));
    // Called after GetLines, Lines gives the same list.
    EXPECT_EQ(U(free.Lines()), U(expected));
}

// GetAsHexString gives upper-case digits for the UTF-8 bytes, so each multi-byte character becomes
// several digit pairs.
TEST_F(XMLFileTest, HexValuesRoundTrip)
{
    const QString values[] = {
        QStringLiteral("Hello"),
        QStringLiteral("Größe 東京"),
        QStringLiteral("\"<&>\"\r\n"),
        QString(),
    };
    TpvXMLFile document;
    TpvXMLNode* root = document.AddNode("root");
    for (const QString& value : values) {
        TpvXMLAttribute* attribute = root->AddAttribute("v", value);
        attribute->SetIsHex(true);
        // The digits are all the reader sees; the caller turns them back.
        EXPECT_EQ(U(root->AddAttribute("copy", attribute->GetAsHexString(), true)->AsString()),
                  U(value));
    }
    EXPECT_EQ(U(root->Attribute(0)->GetAsHexString()), U(QStringLiteral("48656C6C6F")));
    EXPECT_EQ(U(root->Attribute(2)->GetAsHexString()),
              U(QStringLiteral("4772C3B6C39F6520E69DB1E4BAAC")));

    auto loaded = RoundTrip(document);

    const TpvXMLNode* loadedRoot = loaded->Node(0);
    // Each value added two attributes, v and copy, so the hex one for value i sits at index 2 × i.
    ASSERT_EQ(loadedRoot->AttributeCount(), 2 * std::ssize(values));
    for (int i = 0; i < std::ssize(values); ++i) {
        SCOPED_TRACE(values[i].toStdString());
        TpvXMLAttribute* attribute = loadedRoot->Attribute(2 * i);
        // The file holds only the digits and not the hex flag, so after loading the attribute
        // reads as the digits until SetAsHexString decodes them.
        EXPECT_FALSE(attribute->IsHex());
        EXPECT_EQ(U(attribute->AsString()), U(root->Attribute(2 * i)->GetAsHexString()));
        attribute->SetAsHexString(attribute->AsString());
        EXPECT_TRUE(attribute->IsHex());
        EXPECT_EQ(U(attribute->AsString()), U(values[i]));
    }
}

// An odd count of digits fails an assertion that names its unit, and the attribute keeps its old
// value and flag.
TEST_F(XMLFileTest, HexValueOfOddLengthFailsAnAssertion)
{
    TpvXMLAttribute attribute("v", "old", 1);
    try {
        attribute.SetAsHexString("ABC");
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(U(e.Message()), U(QStringLiteral("Hex value length must be a multitude of 2.")));
        EXPECT_EQ(U(e.Unit()), U(QStringLiteral("pvXML/pvXMLParser")));
    }
    EXPECT_EQ(U(attribute.AsString()), U(QStringLiteral("old")));
    EXPECT_FALSE(attribute.IsHex());
}

TEST_F(XMLFileTest, HexValueWithAnUnknownCharacterIsRejected)
{
    // Lower-case digits, a prefix, a blank and a character beyond ASCII are all rejected. The
    // message names the first character that is not accepted, for example "a" for "ab".
    const struct
    {
        QString hex;
        QString character;
    } cases[] = {
        {"4G", "G"}, {"ab", "a"}, {"0x41", "x"}, {" 1", " "}, {"41Ö0", "Ö"},
    };
    TpvXMLNode node("n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex.toStdString());
        try {
            node.AddAttribute("v", c.hex, true);
            ADD_FAILURE() << "accepted";
        } catch (const EpvXMLException& e) {
            EXPECT_EQ(U(e.Message()), U("Unknown character in TpvXMLAttribute.SetAsHexString (" +
                                        c.character + ")"));
        }
    }
    // None of the failed additions left an attribute on the node.
    EXPECT_EQ(node.AttributeCount(), 0);
}

// FindNode compares names ignoring case. Given a child, it searches only after that child, and a
// node that is not one of the children gives null. "par" shows that the whole name must match.
TEST_F(XMLFileTest, FindNodeSearchesBehindTheGivenChild)
{
    TpvXMLNode root("root");
    TpvXMLNode* first = root.AddNode("Param");
    root.AddNode("other");
    TpvXMLNode* second = root.AddNode("PARAM");
    TpvXMLNode* third = root.AddNode("param");
    TpvXMLNode stranger("param");

    EXPECT_EQ(root.FindNode("param"), first);
    EXPECT_EQ(root.FindNode("param", first), second);
    EXPECT_EQ(root.FindNode("Param", second), third);
    EXPECT_EQ(root.FindNode("param", third), nullptr);
    EXPECT_EQ(root.FindNode("param", &stranger), nullptr);
    EXPECT_EQ(root.FindNode("par"), nullptr);
}

// Of two attributes whose names differ only in case, the first one added is found.
TEST_F(XMLFileTest, FindAttributeIgnoresCaseAndReportsAMissingOne)
{
    TpvXMLNode node("Database");
    TpvXMLAttribute* user = node.AddAttribute("User", "SYSDBA");
    node.AddAttribute("user", "other");

    EXPECT_EQ(node.FindAttribute("USER"), user);
    EXPECT_EQ(node.FindAttribute("Port"), nullptr);
    try {
        node.FindAttribute("Port", true);
        FAIL() << "no exception";
    } catch (const EpvXMLAttributeNotFoundException& e) {
        EXPECT_EQ(U(e.Message()),
                  U(QStringLiteral("Attribute \"Port\" not found in node \"Database\".")));
    }
    // The not-found exception is also caught as EpvXMLException.
    EXPECT_THROW(node.FindAttribute("Port", true), EpvXMLException);
}

// A file without a header is Plain, and its "#" lines are skipped. A version 1.0 header gives
// XML10, even with the element on the same line. Any other version gives Undetermined, yet the
// elements still load.
TEST_F(XMLFileTest, DetectsTheFileFormat)
{
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    const struct
    {
        const char* name;
        QByteArray text;
        TpvXMLFileFormat format;
        int elements;
    } cases[] = {
        {"plain with comments", "# keywords\n#\n<KEYWORDS>\n# inside\n<K/>\n</KEYWORDS>\n",
         TpvXMLFileFormat::Plain, 1},
        {"plain", "\n\n<A/><B/>", TpvXMLFileFormat::Plain, 2},
        {"xml header", Bom + header + "<A>\r\n</A>\r\n", TpvXMLFileFormat::XML10, 1},
        {"header and element on one line", "<?xml version=\"1.0\"?><A/>", TpvXMLFileFormat::XML10,
         1},
        {"other version", "<?xml version=\"1.1\"?>\n<A/>", TpvXMLFileFormat::Undetermined, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TpvXMLFile document;
        ASSERT_EQ(LoadError(document, c.text), std::nullopt);
        EXPECT_EQ(document.FileFormat(), c.format);
        EXPECT_EQ(document.NodeCount(), c.elements);
    }

    // In an XML file "#" is no comment.
    TpvXMLFile document;
    // In an XML10 file a "#" line is stray text, so it raises the first-line error, and the format
    // stays as detected.
    EXPECT_EQ(LoadError(document, header + "# not a comment\n<A/>"),
              "First line is not a tagged line. Insert a tag before inserting attributes.");
    EXPECT_EQ(document.FileFormat(), TpvXMLFileFormat::XML10);
}

// The format given to LoadFromStream is the starting format, so starting as XML10 turns a "#" line
// into an error. InputLines keeps each input line without its line end.
TEST_F(XMLFileTest, LoadFromStreamStartsWithTheGivenFormat)
{
    TpvXMLFile plain;
    plain.LoadFromStream(QByteArray("# comment\n<A/>"), TpvXMLFileFormat::Plain);
    EXPECT_EQ(plain.FileFormat(), TpvXMLFileFormat::Plain);
    EXPECT_EQ(plain.NodeCount(), 1);

    TpvXMLFile xml;
    xml.LoadFromStream(QByteArray("<A/>"), TpvXMLFileFormat::XML10);
    EXPECT_EQ(xml.FileFormat(), TpvXMLFileFormat::XML10);
    EXPECT_THROW(xml.LoadFromStream(QByteArray("# comment\n<A/>"), TpvXMLFileFormat::XML10),
                 EpvXMLException);

    QBuffer buffer;
    buffer.setData("<A/>\n<B/>");
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly | QIODevice::Text));
    TpvXMLFile fromDevice;
    fromDevice.LoadFromStream(&buffer, TpvXMLFileFormat::Undetermined);
    EXPECT_EQ(fromDevice.NodeCount(), 2);
    EXPECT_EQ(U(fromDevice.InputLines()), U(QStringList({"<A/>", "<B/>"})));
}

// The byte order mark chooses UTF-8, UTF-16 LE (FF FE) or UTF-16 BE (FE FF). Without a mark the
// system encoding is used.
TEST_F(XMLFileTest, TheEncodingComesFromTheByteOrderMark)
{
    const QString value = QStringLiteral("Größe 東京 😀");
    const QString text = "<A v=\"" + value + "\"/>\r\n";
    const auto encode = [&text](QStringConverter::Encoding encoding) {
        QStringEncoder encoder(encoding);
        return QByteArray(encoder(text));
    };
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 with BOM", Bom + text.toUtf8()},
        {"UTF-16 LE", QByteArray("\xFF\xFE") + encode(QStringConverter::Utf16LE)},
        {"UTF-16 BE", QByteArray("\xFE\xFF") + encode(QStringConverter::Utf16BE)},
        {"no BOM, system encoding", encode(QStringConverter::System)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TpvXMLFile document;
        ASSERT_EQ(LoadError(document, c.bytes), std::nullopt);
        ASSERT_EQ(document.NodeCount(), 1);
        EXPECT_EQ(U(document.Node(0)->FindAttribute("v", true)->AsString()), U(value));
    }
}

TEST_F(XMLFileTest, BrokenCharactersReadAsReplacementCharacters)
{
    // Builds raw UTF-16 bytes in the host's byte order from a char16_t literal.
    const auto utf16 = [](const char16_t* text) {
        return QByteArray(reinterpret_cast<const char*>(text),
                          static_cast<qsizetype>(std::char_traits<char16_t>::length(text) * 2));
    };
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"unpaired high surrogate", "\xFF\xFE" + utf16(u"<A v=\"\xD800x\"/>")},
        {"unpaired low surrogate", "\xFF\xFE" + utf16(u"<A v=\"\xDC00x\"/>")},
        {"invalid UTF-8", Bom + "<A v=\"\xC3x\"/>"},
    };
    // Each broken unit reads as one U+FFFD, and that character survives a second save and load.
    const QString expected = QString(QChar::ReplacementCharacter) + "x";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TpvXMLFile document;
        ASSERT_EQ(LoadError(document, c.bytes), std::nullopt);
        EXPECT_EQ(U(document.Node(0)->Attribute(0)->AsString()), U(expected));
        auto reread = RoundTrip(document);
        EXPECT_EQ(U(reread->Node(0)->Attribute(0)->AsString()), U(expected));
    }
}

// Each message names the construct that was left unfinished or is wrong, together with the line
// where it starts.
TEST_F(XMLFileTest, DamagedInputRaisesWithTheLine)
{
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "<N>\n";
    const struct
    {
        const char* name;
        QByteArray text;
        std::string message;
    } cases[] = {
        {"stray text first", "hello <A/>",
         "First line is not a tagged line. Insert a tag before inserting attributes."},
        {"element left open", "<A>\n<B x=\"1\">\n</B>\n\n<C>",
         "Unexpected end of input: element \"C\" opened at line 5 is not closed."},
        {"end inside a tag", "<A>\n<B x=\"1\"\n",
         "Unexpected end of input in the tag starting at line 2."},
        {"end inside a closing tag", "<A>\n</A",
         "Unexpected end of input in the tag starting at line 2."},
        {"end inside a value", "<A>\n<B x=\"1>\n</B>\n</A>",
         "Unexpected end of input in the value of attribute \"x\" starting at line 2."},
        {"end inside CDATA", "<A>\n<![CDATA[text\n]]",
         "Unexpected end of input in the CDATA section starting at line 2."},
        {"end inside a comment", "<A/>\n<!-- note",
         "Unexpected end of input in the comment or declaration starting at line 2."},
        {"closing tag with nothing open", "<A>\n</A>\n</B>\n<C/>",
         "Closing tag at line 3 has no open element."},
        {"attribute without value", "<A b>\n<C d=\"1\"/>\n</A>",
         "Attribute \"b\" at line 1 has no value."},
        {"single-quoted value", "<A>\n<B x='1'/>\n</A>", "Attribute \"x\" at line 2 has no value."},
        {"empty element name", "<A>\n<>\n</A>", "Element name missing at line 2."},
        {"lone angle bracket", "<A>\n<\n</A>", "Element name missing at line 2."},
        {"CDATA outside elements", "<A/>\n<![CDATA[x]]>",
         "CDATA section at line 2 is outside any element."},
        {"nested too deep", deep, "Elements nested deeper than 256 levels at line 257."},
    };
    // A fresh document for each case, so no tree from an earlier case is carried over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TpvXMLFile document;
        EXPECT_EQ(LoadError(document, c.text), c.message);
    }
}

TEST_F(XMLFileTest, ElementsReadBeforeAnErrorStayInTheTree)
{
    TpvXMLFile document;
    ASSERT_NE(LoadError(document, "<A/>\n<B>\n<C v=\"1\"/>\n</B>\n</D>\n<E/>"), std::nullopt);
    ASSERT_EQ(document.NodeCount(), 2);
    EXPECT_EQ(U(document.Node(0)->Name()), U(QStringLiteral("A")));
    EXPECT_EQ(U(document.Node(1)->FindNode("c")->FindAttribute("v", true)->AsString()), U("1"));
    for (const auto& node : document.Nodes())
        EXPECT_EQ(node->Parent(), &document);
}

// DOCTYPE and comments are skipped, blanks around "=" and attributes spread over lines are
// accepted, and text outside CDATA is ignored. A closing tag with another name ("</Wrong>") closes
// the open element One, so Two becomes a child of Root.
TEST_F(XMLFileTest, LenientReading)
{
    TpvXMLFile document;
    ASSERT_EQ(LoadError(document, "<!DOCTYPE x>\n<!-- c -->\n<Root a = \"1\"\n  b=\"2\">\n"
                                  "text is ignored <One>\n</Wrong>\n<Two/>\n</Root>"),
              std::nullopt);
    ASSERT_EQ(document.NodeCount(), 1);
    const TpvXMLNode* root = document.Node(0);
    EXPECT_EQ(U(root->FindAttribute("a", true)->AsString()), U("1"));
    EXPECT_EQ(U(root->FindAttribute("b", true)->AsString()), U("2"));
    ASSERT_EQ(root->NodeCount(), 2);
    EXPECT_EQ(U(root->Node(0)->Name()), U(QStringLiteral("One")));
    EXPECT_EQ(U(root->Node(1)->Name()), U(QStringLiteral("Two")));
    EXPECT_EQ(root->Node(1)->Parent(), root);
    EXPECT_EQ(U(root->Text()), U(QString()));
}

// AddCopy with both flags copies attributes and children recursively, keeping the level and the
// hex flag, and the copy is cut off from later changes to the source. Copy with false, false gives
// a node without parent, attributes or children. Copy with true, false copies the children but no
// attributes at any depth.
TEST_F(XMLFileTest, CopyIsDeepAndIndependent)
{
    TpvXMLNode source("Database");
    source.SetLevel(3);
    source.AddAttribute("Name", "emp");
    source.AddAttribute("Key", "4142", true);
    TpvXMLNode* child = source.AddNode("Param");
    child->SetText("1");
    child->SetHasCDATA(true);
    child->AddAttribute("Type", "INTEGER");

    TpvXMLNode target("target");
    TpvXMLNode* full = target.AddCopy(source, true, true);
    source.FindAttribute("name")->SetAsString("changed");
    child->AddNode("late");

    EXPECT_EQ(full->Parent(), &target);
    EXPECT_EQ(U(full->Name()), U(QStringLiteral("Database")));
    EXPECT_EQ(full->Level(), 3);
    ASSERT_EQ(full->AttributeCount(), 2);
    EXPECT_EQ(U(full->Attribute(0)->AsString()), U(QStringLiteral("emp")));
    EXPECT_TRUE(full->Attribute(1)->IsHex());
    EXPECT_EQ(U(full->Attribute(1)->AsString()), U(QStringLiteral("AB")));
    // The attribute's level is one more than its node's copied level of 3.
    EXPECT_EQ(full->Attribute(1)->Level(), 4);
    ASSERT_EQ(full->NodeCount(), 1);
    EXPECT_EQ(full->Node(0)->Parent(), full);
    EXPECT_EQ(U(full->Node(0)->Text()), U(QStringLiteral("1")));
    EXPECT_EQ(full->Node(0)->NodeCount(), 0);
    EXPECT_EQ(U(full->Node(0)->FindAttribute("type", true)->AsString()),
              U(QStringLiteral("INTEGER")));

    auto bare = TpvXMLNode::Copy(source, false, false);
    EXPECT_EQ(bare->Parent(), nullptr);
    EXPECT_EQ(bare->AttributeCount(), 0);
    EXPECT_EQ(bare->NodeCount(), 0);
    auto childrenOnly = TpvXMLNode::Copy(source, true, false);
    ASSERT_EQ(childrenOnly->NodeCount(), 1);
    EXPECT_EQ(childrenOnly->Node(0)->AttributeCount(), 0);
}

// AsInteger is 0 for anything that is not a plain decimal within int: an overflow, an empty text,
// trailing letters, a hex prefix or a fraction.
TEST_F(XMLFileTest, AsIntegerIsZeroForWhatIsNotADecimalNumber)
{
    const struct
    {
        QString text;
        int value;
    } cases[] = {
        {"42", 42},        {"-7", -7},  {"2147483647", 2147483647},
        {"2147483648", 0}, {"abc", 0},  {"", 0},
        {"12abc", 0},      {"0x10", 0}, {"1.5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TpvXMLAttribute("n", c.text, 1).AsInteger(), c.value);
    }
}

// The GUID is written in braced, upper-case form, which QUuid::fromString reads back to the same
// value.
TEST_F(XMLFileTest, GUIDAttributeInBracedFormReadsBack)
{
    const QUuid guid = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
    TpvXMLFile document;
    document.AddNode("reg")->AddGUIDAttribute("Id", guid);
    EXPECT_EQ(U(document.Node(0)->Attribute(0)->AsString()),
              U(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")));

    auto loaded = RoundTrip(document);
    EXPECT_EQ(QUuid::fromString(loaded->Node(0)->FindAttribute("id", true)->AsString()), guid);
}

// Clear empties the tree, resets the format to Undetermined, and drops both the output lines and
// the input lines.
TEST_F(XMLFileTest, ClearForgetsTreeFormatAndLines)
{
    TpvXMLFile document;
    ASSERT_EQ(LoadError(document, "<?xml version=\"1.0\"?>\n<A x=\"1\"><B/></A>"), std::nullopt);
    document.GetLines();
    document.Clear();
    EXPECT_EQ(document.NodeCount(), 0);
    EXPECT_EQ(document.FileFormat(), TpvXMLFileFormat::Undetermined);
    EXPECT_TRUE(document.Lines().isEmpty());
    EXPECT_TRUE(document.InputLines().isEmpty());
    EXPECT_TRUE(document.GetLines().isEmpty());
}

// A failed load names the file and the system's reason, and empties the tree loaded earlier from
// a.xml.
TEST_F(XMLFileTest, LoadFromFileRemembersTheNameAndReportsAMissingFile)
{
    TpvXMLFile document;
    const QString path = WriteFile("a.xml", "<A/>");
    document.LoadFromFile(path);
    EXPECT_EQ(U(document.FileName()), U(path));

    const QString missing = Path("missing.xml");
    try {
        document.LoadFromFile(missing);
        FAIL() << "no exception";
    } catch (const EpvXMLException& e) {
        EXPECT_TRUE(e.Message().contains(missing)) << e.what();
        EXPECT_TRUE(e.Message().contains("No such file")) << e.what();
    }
    EXPECT_EQ(document.NodeCount(), 0);
}

TEST_F(XMLFileTest, SaveToAnImpossiblePathRaisesNamingTheFile)
{
    WriteFile("plain-file", "x");
    // The first path fails because the folder does not exist, the second because a regular file
    // stands where a folder is needed.
    const QString paths[] = {Path("no-such-folder/out.xml"), Path("plain-file/out.xml")};
    TpvXMLFile document;
    document.AddNode("a");
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        try {
            document.SaveToFile(path);
            ADD_FAILURE() << "saved";
        } catch (const EpvXMLException& e) {
            EXPECT_TRUE(e.Message().startsWith("Cannot write the file \"" + path + "\": "))
                << e.what();
        }
        // A failed save creates no file at the target path.
        EXPECT_FALSE(QFile::exists(path));
    }
}

// A write that fails half-way through must leave the old file as it was.
// The file size limit makes the write itself fail, even for root.
TEST_F(XMLFileTest, FailedSaveLeavesTheExistingFileUntouched)
{
    const QString path = Path("registrations.xml");
    TpvXMLFile small;
    small.AddNode("old")->AddAttribute("keep", "me");
    small.SaveToFile(path);
    const QByteArray before = ReadFile(path);

    TpvXMLFile large;
    TpvXMLNode* root = large.AddNode("new");
    // 2000 items with 100-character values come to well over 64 KiB, so the write fails part-way
    // through.
    for (int i = 0; i < 2000; ++i)
        root->AddNode("item")->AddAttribute("v", QString(100, 'x'));

    std::optional<QString> message;
    {
        // The inner block ends the limit object's life before the checks read the file.
        TFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.Active);
        try {
            large.SaveToFile(path);
        } catch (const EpvXMLException& e) {
            message = e.Message();
        }
    }

    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->startsWith("Cannot write the file \"" + path + "\": "))
        << message->toStdString();
    EXPECT_EQ(ReadFile(path), before);
    // Only the original file remains in the folder, so no partial or temporary file is left
    // behind.
    EXPECT_EQ(U(QDir(FDir.path()).entryList(QDir::Files)), U(QStringList({"registrations.xml"})));
}

TEST_F(XMLFileTest, SaveIntoAReadOnlyFolderLeavesTheExistingFileUntouched)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write into read-only folders";
    const QString folder = Path("locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/settings.xml";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<OLD/>");
    }
    // With read and search permission only, nothing new can be created inside the folder.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    TpvXMLFile document;
    document.AddNode("new");
    EXPECT_THROW(document.SaveToFile(path), EpvXMLException);
    // Write permission is restored so the file can be read and the temporary folder can be removed
    // afterwards.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadFile(path), QByteArray("<OLD/>"));
}

} // namespace
