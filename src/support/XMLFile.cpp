/*
 * Reads and writes a line-oriented, XML-like tree file. On load, bytes are decoded by their
 * byte-order mark, split into lines, trimmed and fed to TpvXMLReader. That reader is a character
 * state machine whose state carries across lines; it builds TpvXMLNode children under the document
 * through AddNode and AddAttribute, using a stack of open elements. On save, the tree is walked
 * the other way: GetLines makes one line per opening tag with all its attributes, one per CDATA
 * section and one per closing tag, indented by level, and FileContents joins them as UTF-8 with a
 * BOM and CRLF endings. EncodeValue and DecodeValue are inverse escapings for attribute values,
 * and EscapeCDATA splits CDATA text so that the reader joins it again.
 */
#include "support/XMLFile.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace {

// Unit name passed to every Assert call in this file.
const char* const UnitName = "pvXML/pvXMLParser";

// Real files nest a handful of levels. The limit keeps every recursive walk
// of a tree read from a hostile file (writing, copying, freeing) far away
// from the end of the stack.
constexpr std::size_t MaxNestingDepth = 256;

// Escapes the six characters that DecodeValue knows, so a value never ends its quotes early or
// breaks its line: "a<b\n" becomes "a&lt;b&#010;". CR and LF become numeric references because the
// reader trims and splits lines before it reads values.
QString EncodeValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '&':
            result += QLatin1String("&amp;");
            break;
        case '"':
            result += QLatin1String("&quot;");
            break;
        case '\n':
            result += QLatin1String("&#010;");
            break;
        case '\r':
            result += QLatin1String("&#013;");
            break;
        case '<':
            result += QLatin1String("&lt;");
            break;
        case '>':
            result += QLatin1String("&gt;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

// One pass from left to right: what a reference turns into is never looked
// at again, so "&amp;lt;" stays "&lt;".
QString DecodeValue(QStringView value)
{
    // Pairs each reference text with the one character it stands for, in the same set EncodeValue
    // writes.
    struct Reference
    {
        QLatin1String text;
        QChar character;
    };
    static const Reference references[] = {
        {QLatin1String("&amp;"), QLatin1Char('&')},   {QLatin1String("&quot;"), QLatin1Char('"')},
        {QLatin1String("&#010;"), QLatin1Char('\n')}, {QLatin1String("&#013;"), QLatin1Char('\r')},
        {QLatin1String("&lt;"), QLatin1Char('<')},    {QLatin1String("&gt;"), QLatin1Char('>')},
    };
    QString result;
    result.reserve(value.size());
    qsizetype i = 0;
    while (i < value.size()) {
        bool replaced = false;
        // Only the six listed references are recognised; any other "&..." text, such as "&apos;",
        // is copied through character by character.
        if (value[i] == QLatin1Char('&')) {
            for (const Reference& reference : references) {
                if (value.sliced(i).startsWith(reference.text)) {
                    result += reference.character;
                    i += reference.text.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            result += value[i];
            ++i;
        }
    }
    return result;
}

// Turns "a]]>b" into "a]]]]><![CDATA[>b": the reader ends the first section after "a]]", opens a
// second one with ">b" and appends it to the node's text, giving back "a]]>b".
QString EscapeCDATA(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    return escaped;
}

// Blanks and control characters at both ends go; other Unicode spaces are
// content and stay.
QStringView TrimLine(QStringView line)
{
    // Any code unit up to U+0020 counts as trimmable, so tabs, CR and NUL go along with spaces.
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && line[end - 1].unicode() <= ' ')
        --end;
    return line.sliced(begin, end - begin);
}

// CR, LF and CRLF each end one line, so "a\r\nb\n" gives ["a", "b"] and "a\n\nb" gives ["a", "",
// "b"]; a final terminator adds no empty line.
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // Skips the LF of a CRLF pair so that the pair ends only one line.
        if (c == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last terminator, if any, is the last line.
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

// The UTF-16 decoder lets unpaired surrogates through; they could never be
// written back as UTF-8, so they become U+FFFD like any other broken input.
void ReplaceLoneSurrogates(QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        // A valid high-low pair is stepped over as a whole; only a surrogate without its partner
        // is replaced.
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
}

// Chooses the decoder from a leading BOM (UTF-8, UTF-16 LE or BE) and falls back to the system
// encoding when there is none. The BOM bytes are sliced off so they never reach the reader.
QString DecodeFileText(const QByteArray& data)
{
    QStringConverter::Encoding encoding = QStringConverter::System;
    qsizetype bomSize = 0;
    if (data.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringConverter::Utf8;
        bomSize = 3;
    } else if (data.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        bomSize = 2;
    } else if (data.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        bomSize = 2;
    }
    // Stateless: all data is decoded in one call, with no state kept for a later chunk.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data).sliced(bomSize));
    ReplaceLoneSurrogates(text);
    return text;
}

// Accepts only 0-9 and upper-case A-F, the digits GetAsHexString writes; anything else, lower case
// included, gives -1.
int HexDigitValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// The reader's state machine. Its state carries over from one line to the
// next; every construct remembers the line it started on for the messages.
class TpvXMLReader
{
public:
    // Holds references to the document and the caller's format field, so DetectFormat changes the
    // format seen by the file itself.
    TpvXMLReader(TpvXMLNode& document, TpvXMLFileFormat& format)
        : FDocument(document), FFormat(format)
    {}

    void Parse(const QStringList& lines)
    {
        for (const QString& line : lines) {
            ++FLineNumber;
            // Empty lines still advance the line number, so messages match the file.
            ParseLine(TrimLine(line));
        }
        // Only after the last line can an unclosed tag, value, section or element be told from one
        // that continues.
        CheckComplete();
    }

private:
    enum class State
    {
        Outside,
        ElementName,
        InsideTag,
        AttributeName,
        BeforeValue,
        AttributeValue,
        ClosingTag,
        CDATA,
        Declaration
    };

    struct OpenElement
    {
        TpvXMLNode* node;
        int line;
    };

    // With nothing open, elements and attributes go straight under the document.
    TpvXMLNode& Current() const { return FOpen.empty() ? FDocument : *FOpen.back().node; }

    void ParseLine(QStringView line)
    {
        // Empty lines change no state and are not taken as the first line for format detection.
        if (line.isEmpty())
            return;
        if (FFirstLine) {
            FFirstLine = false;
            DetectFormat(line);
        }
        if (FState == State::Outside) {
            // In Plain format a line starting with '#' outside any tag is a comment; in XML10
            // format it is read like any other text.
            if (FFormat == TpvXMLFileFormat::Plain && line.startsWith(QLatin1Char('#')))
                return;
            // Until the first element exists, each line outside a tag must start with '<'; later,
            // stray text outside tags is skipped by StepOutside.
            if (!FElementCreated && !line.startsWith(QLatin1Char('<')))
                throw EpvXMLException(QStringLiteral(
                    "First line is not a tagged line. Insert a tag before inserting attributes."));
        }
        qsizetype i = 0;
        while (i < line.size())
            i = Step(line, i);
        EndOfLine();
    }

    // Runs once, on the first non-empty line. A "1.0" declaration sets XML10; no declaration sets
    // Plain only when the format is still Undetermined, so a format given to LoadFromStream is
    // kept; a declaration with another version leaves the format as it was.
    void DetectFormat(QStringView line)
    {
        static const QLatin1String declaration("<?xml version=");
        const qsizetype position = line.indexOf(declaration);
        if (position >= 0) {
            const QStringView rest = TrimLine(line.sliced(position + declaration.size()));
            if (rest.startsWith(QLatin1String("\"1.0\"")))
                FFormat = TpvXMLFileFormat::XML10;
        } else if (FFormat == TpvXMLFileFormat::Undetermined) {
            FFormat = TpvXMLFileFormat::Plain;
        }
    }

    // Handles the character at i and returns the index of the next one.
    qsizetype Step(QStringView line, qsizetype i)
    {
        const QChar c = line[i];
        switch (FState) {
        case State::Outside:
            return StepOutside(line, i);
        case State::ElementName:
            // A blank, '/' or '>' ends the name collected in FBuffer; each of them creates the
            // element first, so attributes and a closing slash apply to it.
            if (IsBlank(c)) {
                CreateElement();
                FState = State::InsideTag;
            } else if (c == QLatin1Char('/')) {
                CreateElement();
                return CloseEmptyElement(line, i);
            } else if (c == QLatin1Char('>')) {
                CreateElement();
                FState = State::Outside;
            } else {
                FBuffer += c;
            }
            return i + 1;
        case State::InsideTag:
            if (IsBlank(c) || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                return i + 1;
            if (c == QLatin1Char('/'))
                return CloseEmptyElement(line, i);
            if (c == QLatin1Char('>')) {
                FState = State::Outside;
                return i + 1;
            }
            // Returns i without advancing, so the AttributeName state reads this same character as
            // the first of the name.
            FBuffer.clear();
            FState = State::AttributeName;
            return i;
        case State::AttributeName:
            // A blank or '=' ends the name; reaching '<' or '>' first means the tag ended with a
            // name and no value.
            if (IsBlank(c) || c == QLatin1Char('=')) {
                FAttributeName = FBuffer;
                FState = State::BeforeValue;
            } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
                RaiseMissingValue(FBuffer);
            } else {
                FBuffer += c;
            }
            return i + 1;
        // Every character before the opening quote except '<' and '>' is passed over, the '='
        // included, so "a = \"x\"" and "a=\"x\"" give the same attribute.
        case State::BeforeValue:
            if (c == QLatin1Char('"')) {
                FBuffer.clear();
                FValueLine = FLineNumber;
                FState = State::AttributeValue;
            } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
                RaiseMissingValue(FAttributeName);
            }
            return i + 1;
        case State::AttributeValue:
            // The value runs to the next quote with no escape for the quote itself; it is decoded
            // once when complete. A value spanning lines is joined with no separator, since
            // EndOfLine adds nothing in this state.
            if (c == QLatin1Char('"')) {
                Current().AddAttribute(FAttributeName, DecodeValue(FBuffer));
                FState = State::InsideTag;
            } else {
                FBuffer += c;
            }
            return i + 1;
        case State::ClosingTag:
            // The name in the closing tag is skipped character by character until '/' or '>'.
            if (c == QLatin1Char('/') || c == QLatin1Char('>')) {
                CloseElement();
                FState = State::Outside;
            }
            return i + 1;
        case State::CDATA:
            // Text is appended to what the node already holds, which lets EscapeCDATA's split
            // sections join into one text again.
            if (line.sliced(i).startsWith(QLatin1String("]]>"))) {
                TpvXMLNode& node = Current();
                node.SetHasCDATA(true);
                node.SetText(node.Text() + FBuffer);
                FState = State::Outside;
                return i + 3;
            }
            FBuffer += c;
            return i + 1;
        case State::Declaration:
            // Comments, declarations and "<?" instructions are skipped up to the first '>'.
            if (c == QLatin1Char('>'))
                FState = State::Outside;
            return i + 1;
        }
        return i + 1;
    }

    qsizetype StepOutside(QStringView line, qsizetype i)
    {
        // Characters outside tags are ignored; only CDATA sections give a node text.
        if (line[i] != QLatin1Char('<'))
            return i + 1;
        // Remembered so errors about this construct name the line where it began, even if it ends
        // several lines later.
        FStartLine = FLineNumber;
        const QStringView rest = line.sliced(i);
        if (rest.startsWith(QLatin1String("</"))) {
            FState = State::ClosingTag;
            return i + 2;
        }
        static const QLatin1String cdataStart("<![CDATA[");
        // The CDATA opener is matched without regard to case.
        if (rest.startsWith(cdataStart, Qt::CaseInsensitive)) {
            if (FOpen.empty())
                throw EpvXMLException(
                    QStringLiteral("CDATA section at line %1 is outside any element.")
                        .arg(FLineNumber));
            FBuffer.clear();
            FState = State::CDATA;
            return i + cdataStart.size();
        }
        // "<?" (processing instructions, the XML header) is skipped like a
        // comment; taking it for an element would swallow what follows it.
        if (rest.startsWith(QLatin1String("<!")) || rest.startsWith(QLatin1String("<?"))) {
            FState = State::Declaration;
            return i + 2;
        }
        // Any other '<' begins an element name, which is collected from the next character on.
        FBuffer.clear();
        FState = State::ElementName;
        return i + 1;
    }

    // Lines are trimmed, so a line end is where a blank was; inside CDATA it
    // is where a line break was.
    void EndOfLine()
    {
        switch (FState) {
        // A line ending right after the name acts like a blank, so attributes may follow on the
        // next lines.
        case State::ElementName:
            CreateElement();
            FState = State::InsideTag;
            break;
        case State::AttributeName:
            FAttributeName = FBuffer;
            FState = State::BeforeValue;
            break;
        case State::CDATA:
            FBuffer += QLatin1String("\r\n");
            break;
        default:
            break;
        }
    }

    static bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

    // FBuffer holds the element name collected so far; the new node becomes a child of the current
    // element and is pushed as the new current one.
    void CreateElement()
    {
        if (FBuffer.isEmpty())
            throw EpvXMLException(
                QStringLiteral("Element name missing at line %1.").arg(FLineNumber));
        // Nesting stops at MaxNestingDepth open elements, so Copy, AppendLines and the node
        // destructors recurse at most that deep on a file that was read.
        if (FOpen.size() >= MaxNestingDepth)
            throw EpvXMLException(
                QStringLiteral("Elements nested deeper than %1 levels at line %2.")
                    .arg(MaxNestingDepth)
                    .arg(FLineNumber));
        TpvXMLNode* node = Current().AddNode(FBuffer);
        FOpen.push_back({node, FLineNumber});
        FElementCreated = true;
    }

    // Takes "/>" as two characters; a '/' not followed by '>' still closes the element and
    // consumes only itself.
    qsizetype CloseEmptyElement(QStringView line, qsizetype i)
    {
        CloseElement();
        FState = State::Outside;
        if (i + 1 < line.size() && line[i + 1] == QLatin1Char('>'))
            return i + 2;
        return i + 1;
    }

    // The name in a closing tag is not compared: it closes whatever is open.
    // With nothing open there is nothing it could close.
    void CloseElement()
    {
        if (FOpen.empty())
            throw EpvXMLException(
                QStringLiteral("Closing tag at line %1 has no open element.").arg(FStartLine));
        FOpen.pop_back();
    }

    [[noreturn]] void RaiseMissingValue(const QString& name) const
    {
        throw EpvXMLException(
            QStringLiteral("Attribute \"%1\" at line %2 has no value.").arg(name).arg(FLineNumber));
    }

    // Each state left open at the end gets its own message, using the start line recorded when
    // that construct began.
    void CheckComplete() const
    {
        switch (FState) {
        case State::Outside:
            if (!FOpen.empty())
                throw EpvXMLException(
                    QStringLiteral(
                        "Unexpected end of input: element \"%1\" opened at line %2 is not closed.")
                        .arg(FOpen.back().node->Name())
                        .arg(FOpen.back().line));
            return;
        case State::AttributeValue:
            throw EpvXMLException(
                QStringLiteral("Unexpected end of input in the value of attribute "
                               "\"%1\" starting at line %2.")
                    .arg(FAttributeName)
                    .arg(FValueLine));
        case State::CDATA:
            throw EpvXMLException(
                QStringLiteral("Unexpected end of input in the CDATA section starting at line %1.")
                    .arg(FStartLine));
        case State::Declaration:
            throw EpvXMLException(QStringLiteral("Unexpected end of input in the comment or "
                                                 "declaration starting at line %1.")
                                      .arg(FStartLine));
        default:
            throw EpvXMLException(
                QStringLiteral("Unexpected end of input in the tag starting at line %1.")
                    .arg(FStartLine));
        }
    }

    TpvXMLNode& FDocument;
    TpvXMLFileFormat& FFormat;
    // Stack of open elements, innermost last; its size is the current nesting depth.
    std::vector<OpenElement> FOpen;
    State FState = State::Outside;
    // Shared collector for an element name, an attribute name, an attribute value or CDATA text,
    // whichever the state is reading.
    QString FBuffer;
    QString FAttributeName;
    int FLineNumber = 0;
    int FStartLine = 0;
    int FValueLine = 0;
    bool FFirstLine = true;
    // Set by the first element; from then on lines need not start with '<'.
    bool FElementCreated = false;
};

} // namespace

// ---------------------------------------------------------------------------

EpvXMLAttributeNotFoundException::EpvXMLAttributeNotFoundException(const QString& attributeName,
                                                                   const QString& nodeName)
    : EpvXMLException(QStringLiteral("Attribute \"%1\" not found in node \"%2\".")
                          .arg(attributeName, nodeName)),
      FAttributeName(attributeName), FNodeName(nodeName)
{}

// ---------------------------------------------------------------------------

TpvXMLAttribute::TpvXMLAttribute(QString name, QString value, int level)
    : FName(std::move(name)), FValue(std::move(value)), FLevel(level)
{}

// Reads the value as a decimal int; text that is no number or does not fit an int gives 0 instead
// of an error.
int TpvXMLAttribute::AsInteger() const
{
    bool ok = false;
    const int value = FValue.toInt(&ok, 10);
    return ok ? value : 0;
}

// Encodes the value in the system encoding and writes two upper-case hex digits per byte, so "A"
// in an ASCII-compatible encoding gives "41". SetAsHexString reverses this.
QString TpvXMLAttribute::GetAsHexString() const
{
    static const char digits[] = "0123456789ABCDEF";
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(FValue);
    QString hex;
    hex.reserve(bytes.size() * 2);
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        hex += QLatin1Char(digits[b >> 4]);
        hex += QLatin1Char(digits[b & 0x0F]);
    }
    return hex;
}

void TpvXMLAttribute::SetAsHexString(const QString& hex)
{
    // Each byte needs exactly two digits.
    Assert(hex.size() % 2 == 0, UnitName,
           QStringLiteral("Hex value length must be a multitude of 2."));
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            // Names the first bad character of the pair in the message.
            const QChar bad = high < 0 ? hex[i] : hex[i + 1];
            throw EpvXMLException(
                QStringLiteral("Unknown character in TpvXMLAttribute.SetAsHexString (") + bad +
                QLatin1Char(')'));
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    // Decoded with the system encoding, matching GetAsHexString, and marked hex so AppendLines
    // writes it in hex again.
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    FValue = decoder.decode(bytes);
    FIsHex = true;
}

// ---------------------------------------------------------------------------

TpvXMLNode::TpvXMLNode(QString name) : FName(std::move(name)) {}

TpvXMLNode::~TpvXMLNode() = default;

void TpvXMLNode::Clear()
{
    FNodes.clear();
    FAttributes.clear();
    FLines.clear();
}

// A nonzero FLevel wins; otherwise the level comes from the parent, so a node without a parent and
// without its own level is at 0.
int TpvXMLNode::Level() const
{
    if (FLevel != 0 || FParent == nullptr)
        return FLevel;
    return FParent->ChildLevel(*this, FParent->Level());
}

// A child without its own level sits one below its parent, or at 0 when the parent's
// IsFileObject() holds. For example, a child of a node at level 2 is at level 3 and is indented by
// 12 spaces.
int TpvXMLNode::ChildLevel(const TpvXMLNode& child, int ownLevel) const
{
    if (child.FLevel != 0)
        return child.FLevel;
    return IsFileObject() ? 0 : ownLevel + 1;
}

// Takes ownership, sets the parent link Level() needs, and returns the new last child.
TpvXMLNode* TpvXMLNode::Adopt(std::unique_ptr<TpvXMLNode> node)
{
    node->FParent = this;
    FNodes.push_back(std::move(node));
    return FNodes.back().get();
}

TpvXMLNode* TpvXMLNode::AddNode(const QString& name)
{
    return Adopt(std::make_unique<TpvXMLNode>(name));
}

// Attributes sit one level below their node. With asHex the given value is hex digits, decoded by
// SetAsHexString, which can throw before the attribute is added.
TpvXMLAttribute* TpvXMLNode::AddAttribute(const QString& name, const QString& value, bool asHex)
{
    auto attribute =
        std::make_unique<TpvXMLAttribute>(name, asHex ? QString() : value, Level() + 1);
    if (asHex)
        attribute->SetAsHexString(value);
    FAttributes.push_back(std::move(attribute));
    return FAttributes.back().get();
}

TpvXMLAttribute* TpvXMLNode::AddIntegerAttribute(const QString& name, int value)
{
    return AddAttribute(name, QString::number(value));
}

TpvXMLAttribute* TpvXMLNode::AddGUIDAttribute(const QString& name, const QUuid& guid)
{
    // Upper-case hex digits, as GUIDs are usually shown in braces.
    return AddAttribute(name, guid.toString(QUuid::WithBraces).toUpper());
}

// Names match without regard to case. Passing an earlier result as after continues the search
// behind it, which walks all children of one name in turn; an after that is no child of this node
// gives nullptr.
TpvXMLNode* TpvXMLNode::FindNode(const QString& name, const TpvXMLNode* after) const
{
    auto it = FNodes.begin();
    if (after != nullptr) {
        it = std::find_if(FNodes.begin(), FNodes.end(),
                          [after](const auto& node) { return node.get() == after; });
        if (it == FNodes.end())
            return nullptr;
        ++it;
    }
    for (; it != FNodes.end(); ++it) {
        if ((*it)->FName.compare(name, Qt::CaseInsensitive) == 0)
            return it->get();
    }
    return nullptr;
}

// Returns the first case-insensitive match; a missing attribute gives nullptr, or throws when
// mustExist is set.
TpvXMLAttribute* TpvXMLNode::FindAttribute(const QString& name, bool mustExist) const
{
    for (const auto& attribute : FAttributes) {
        if (attribute->Name().compare(name, Qt::CaseInsensitive) == 0)
            return attribute.get();
    }
    if (mustExist)
        throw EpvXMLAttributeNotFoundException(name, FName);
    return nullptr;
}

TpvXMLNode* TpvXMLNode::Node(int index) const
{
    Assert(index >= 0 && index < NodeCount(), UnitName);
    return FNodes[static_cast<std::size_t>(index)].get();
}

TpvXMLAttribute* TpvXMLNode::Attribute(int index) const
{
    Assert(index >= 0 && index < AttributeCount(), UnitName);
    return FAttributes[static_cast<std::size_t>(index)].get();
}

// Makes a deep copy owned by the caller with no parent until it is adopted. Attributes are copied
// as their decoded text along with the hex flag, so a hex attribute is written in hex again.
std::unique_ptr<TpvXMLNode> TpvXMLNode::Copy(const TpvXMLNode& source, bool withChildren,
                                             bool withAttributes)
{
    auto copy = std::make_unique<TpvXMLNode>(source.FName);
    copy->FLevel = source.FLevel;
    copy->FText = source.FText;
    copy->FHasCDATA = source.FHasCDATA;
    if (withAttributes) {
        for (const auto& attribute : source.FAttributes) {
            auto attributeCopy = std::make_unique<TpvXMLAttribute>(
                attribute->Name(), attribute->AsString(), attribute->Level());
            attributeCopy->SetIsHex(attribute->IsHex());
            copy->FAttributes.push_back(std::move(attributeCopy));
        }
    }
    if (withChildren) {
        // Each child copy is adopted, so its parent link points into the copy and not into the
        // source.
        for (const auto& child : source.FNodes)
            copy->Adopt(Copy(*child, true, withAttributes));
    }
    return copy;
}

TpvXMLNode* TpvXMLNode::AddCopy(const TpvXMLNode& source, bool withChildren, bool withAttributes)
{
    return Adopt(Copy(source, withChildren, withAttributes));
}

// The lines are kept in FLines, so the returned reference stays valid until the next call or
// Clear.
const QStringList& TpvXMLNode::GetLines()
{
    QStringList lines;
    AppendLines(lines, Level());
    FLines = std::move(lines);
    return FLines;
}

void TpvXMLNode::AppendLines(QStringList& lines, int level) const
{
    // A node with an empty name writes no tags of its own, only its CDATA line and its children.
    const bool named = !FName.isEmpty();
    const QString indent(4 * std::max(level, 0), QLatin1Char(' '));
    // Tag names are written in upper case; FindNode matches names without regard to case, so
    // lookups still find them.
    const QString upperName = FName.toUpper();
    if (named) {
        QString line = indent + QLatin1Char('<') + upperName;
        // All attributes go on the opening tag's single line, hex ones as digits and others
        // escaped.
        for (const auto& attribute : FAttributes) {
            line += QLatin1Char(' ') + attribute->Name() + QLatin1String("=\"") +
                    (attribute->IsHex() ? attribute->GetAsHexString()
                                        : EncodeValue(attribute->AsString())) +
                    QLatin1Char('"');
        }
        lines.append(line + QLatin1Char('>'));
    }
    // The document itself contributes only its children.
    if (FHasCDATA && !IsFileObject())
        lines.append(QLatin1String("<![CDATA[") + EscapeCDATA(FText) + QLatin1String("]]>"));
    // Each child is indented by its own level, worked out from the level passed down and not by a
    // fresh call to Level().
    for (const auto& child : FNodes)
        child->AppendLines(lines, ChildLevel(*child, level));
    if (named)
        lines.append(indent + QLatin1String("</") + upperName + QLatin1Char('>'));
}

// ---------------------------------------------------------------------------

TpvXMLFile::TpvXMLFile() : TpvXMLNode(QString()) {}

// Resets the format to Undetermined, so the next load detects it from the first line again.
void TpvXMLFile::Clear()
{
    TpvXMLNode::Clear();
    SetText(QString());
    SetHasCDATA(false);
    FInputLines.clear();
    FFileFormat = TpvXMLFileFormat::Undetermined;
}

void TpvXMLFile::LoadFromFile(const QString& fileName)
{
    // The tree is cleared first; a parse error leaves whatever was read before it, and FFileName
    // is set only after a complete parse.
    Clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EpvXMLException(
            QStringLiteral("Cannot read the file \"%1\": %2.").arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EpvXMLException(
            QStringLiteral("Cannot read the file \"%1\": %2.").arg(fileName, file.errorString()));
    Parse(DecodeFileText(data));
    FFileName = fileName;
}

void TpvXMLFile::LoadFromStream(QIODevice* stream, TpvXMLFileFormat format)
{
    // readAll takes everything left on the device from its current position.
    Assert(stream != nullptr, UnitName);
    if (!stream->isReadable())
        throw EpvXMLException(
            QStringLiteral("Cannot read the XML stream: it is not open for reading."));
    const QByteArray data = stream->readAll();
    LoadFromStream(data, format);
}

void TpvXMLFile::LoadFromStream(const QByteArray& data, TpvXMLFileFormat format)
{
    // Set before parsing so that DetectFormat keeps it unless a "1.0" declaration overrides it.
    FFileFormat = format;
    Parse(DecodeFileText(data));
}

void TpvXMLFile::Parse(const QString& text)
{
    // The decoded lines stay in FInputLines after parsing.
    FInputLines = SplitLines(text);
    TpvXMLReader reader(*this, FFileFormat);
    reader.Parse(FInputLines);
}

QByteArray TpvXMLFile::FileContents()
{
    // Starts with the UTF-8 BOM, so DecodeFileText reads the file back as UTF-8 whatever the
    // system encoding is.
    QByteArray contents("\xEF\xBB\xBF");
    contents += HeaderLine.toUtf8() + "\r\n";
    for (const QString& line : GetLines())
        contents += line.toUtf8() + "\r\n";
    return contents;
}

void TpvXMLFile::SaveToStream(QIODevice* stream)
{
    Assert(stream != nullptr, UnitName);
    const QByteArray contents = FileContents();
    // A short write counts as a failure, as does an error.
    if (stream->write(contents) != contents.size())
        throw EpvXMLException(
            QStringLiteral("Cannot write the XML stream: %1.").arg(stream->errorString()));
}

void TpvXMLFile::SaveToFile(const QString& fileName)
{
    const QByteArray contents = FileContents();
    // Through a temporary file that replaces the old one only when complete.
    // Unbuffered, so that a failing write is seen here: a buffer flushed by
    // the commit loses the error, and the commit then puts a cut-off file in
    // place of the old one.
    QSaveFile file(fileName);
    // Builds the exception from the current error text; it is created before cancelWriting, so the
    // message carries the write error.
    const auto failed = [&fileName, &file] {
        return EpvXMLException(
            QStringLiteral("Cannot write the file \"%1\": %2.").arg(fileName, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failed();
    if (file.write(contents) != contents.size() || file.error() != QFileDevice::NoError) {
        const EpvXMLException error = failed();
        file.cancelWriting();
        throw error;
    }
    if (!file.commit())
        throw failed();
}
