#include "gui/SyntaxEditor.h"

#include "gui/SQLKeywords.h"
#include "tokenizer/IBTokenizer.h"

#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>

#include <algorithm>

namespace {

bool Contains(const QStringList& sorted, const QString& word)
{
    return std::binary_search(sorted.begin(), sorted.end(), word);
}

QFont EditorFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    return font;
}

} // namespace

TSQLLexer::TSQLLexer(int serverKind, QObject* parent)
    : QsciLexerCustom(parent), FKeywords(ReservedWords(serverKind, TWordType::Keywords)),
      FFunctions(ReservedWords(serverKind, TWordType::Functions))
{}

QString TSQLLexer::description(int style) const
{
    switch (style) {
    case Default:
        return QStringLiteral("Default");
    case Comment:
        return QStringLiteral("Comment");
    case Keyword:
        return QStringLiteral("Keywords");
    case Function:
        return QStringLiteral("Functions");
    case String:
        return QStringLiteral("String");
    case Number:
        return QStringLiteral("Number");
    case QuotedIdentifier:
        return QStringLiteral("Quoted identifier");
    case Symbol:
        return QStringLiteral("Symbol");
    }
    return QString();
}

QColor TSQLLexer::defaultColor(int style) const
{
    switch (style) {
    case Comment:
        return QColor(0x00, 0x80, 0x00);
    case Keyword:
        return QColor(0x00, 0x00, 0x80);
    case Function:
        return QColor(0x80, 0x00, 0x80);
    case String:
        return QColor(0xA0, 0x00, 0x00);
    case Number:
        return QColor(0x00, 0x60, 0xA0);
    case QuotedIdentifier:
        return QColor(0x80, 0x40, 0x00);
    default:
        return QColor(Qt::black);
    }
}

QFont TSQLLexer::defaultFont(int style) const
{
    QFont font = EditorFont();
    font.setBold(style == Keyword);
    font.setItalic(style == Comment);
    return font;
}

QColor TSQLLexer::defaultPaper(int) const
{
    return QColor(Qt::white);
}

TSQLLexer::TStyle TSQLLexer::WordStyle(const QString& word) const
{
    const QString upper = word.toUpper();
    if (Contains(FKeywords, upper))
        return Keyword;
    if (Contains(FFunctions, upper))
        return Function;
    return Default;
}

void TSQLLexer::styleText(int start, int end)
{
    // Routine sources are short: the whole text is styled again, so that a
    // comment or string opened before start is seen.
    Q_UNUSED(start);
    Q_UNUSED(end);
    QsciScintilla* editor = this->editor();
    if (editor == nullptr)
        return;
    const QString text = editor->text();
    // Scintilla counts in UTF-8 bytes, the tokenizer in UTF-16 characters.
    std::vector<int> bytes(static_cast<std::size_t>(text.size()) + 1, 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int width = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (QChar::isHighSurrogate(c))
            width = 4;
        else if (QChar::isLowSurrogate(c))
            width = 0;
        bytes[static_cast<std::size_t>(i) + 1] = bytes[static_cast<std::size_t>(i)] + width;
    }
    startStyling(0);
    TIBSQLTokenizer tokenizer(text);
    TTokenizer::TScanned token{};
    qsizetype styled = 0;
    while (tokenizer.ScanNextToken(token)) {
        const QString& kind = *token.Kind;
        TStyle style = Default;
        if (kind == TokenKind::Comment)
            style = Comment;
        else if (kind == TokenKind::Word)
            style = WordStyle(text.mid(token.Start, token.Length));
        else if (kind == TokenKind::Quoted)
            style = String;
        else if (kind == TokenKind::Ident)
            style = QuotedIdentifier;
        else if (kind == TokenKind::Int || kind == TokenKind::Float || kind == TokenKind::Hex)
            style = Number;
        else if (kind == TokenKind::Symbol)
            style = Symbol;
        const qsizetype from = token.Start;
        const qsizetype to = std::min(token.Start + token.Length, text.size());
        if (from > styled)
            setStyling(bytes[static_cast<std::size_t>(from)] -
                           bytes[static_cast<std::size_t>(styled)],
                       Default);
        setStyling(bytes[static_cast<std::size_t>(to)] - bytes[static_cast<std::size_t>(from)],
                   style);
        styled = to;
    }
    if (styled < text.size())
        setStyling(bytes.back() - bytes[static_cast<std::size_t>(styled)], Default);
}

void SetupEditor(int serverKind, QsciScintilla& editor, bool readOnly)
{
    editor.setUtf8(true);
    auto* lexer = new TSQLLexer(serverKind, &editor);
    editor.setLexer(lexer);
    editor.setTabWidth(4);
    editor.setIndentationsUseTabs(false);
    editor.setReadOnly(readOnly);
    editor.setCaretLineVisible(!readOnly);
    editor.setMarginType(0, QsciScintilla::NumberMargin);
    editor.setMarginsFont(EditorFont());
    editor.setMarginWidth(0, QStringLiteral("00000"));
    editor.setMarginLineNumbers(0, true);
    editor.setWrapMode(QsciScintilla::WrapNone);
    editor.setEolMode(QsciScintilla::EolUnix);
    editor.setBraceMatching(QsciScintilla::NoBraceMatch);
}
