/*
 * Colours routine sources in QScintilla editors and gives every editor the same setup. TSQLLexer
 * restyles the whole text on each request: it runs the project tokenizer over it, maps each token
 * to one of its eight styles, and looks words up in the server kind's keyword and function lists.
 * SetupEditor attaches that lexer and remaps Home. On editable editors it adds an event filter for
 * smart Home and Ctrl+Space and, when asked, a completion source over the same two lists.
 * SaveEditorState and RestoreEditorState keep caret, anchor and first visible line as line/index
 * pairs, so a view can be put back where it stood.
 */
#include "gui/SyntaxEditor.h"

#include "gui/SQLKeywords.h"
#include "tokenizer/IBTokenizer.h"

#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>
#include <QKeyEvent>

#include <algorithm>

namespace {

// Binary search, so sorted must be in ascending QString order; a list out of order can miss words
// that are in it.
bool Contains(const QStringList& sorted, const QString& word)
{
    return std::binary_search(sorted.begin(), sorted.end(), word);
}

// The system fixed-pitch font at 10 points, shared by every text style and by the line-number
// margin.
QFont EditorFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    return font;
}

// The keywords and functions of a server kind that begin with the word
// typed, in the order of the lists.
class TSQLCompletion : public QsciAbstractAPIs
{
public:
    TSQLCompletion(int serverKind, QsciLexer* lexer)
        : QsciAbstractAPIs(lexer), FKeywords(ReservedWords(serverKind, TWordType::Keywords)),
          FFunctions(ReservedWords(serverKind, TWordType::Functions))
    {}

    void updateAutoCompletionList(const QStringList& context, QStringList& list) override
    {
        // The last word of the context is the one being typed. An empty context gives an empty
        // prefix, which every word starts with, so the popup then offers every keyword and
        // function.
        const QString typed = context.isEmpty() ? QString() : context.last();
        // Keywords come first, then functions, each in list order. A word already in list, or in
        // both lists, is added once. Matching ignores case, so "sel" offers "SELECT".
        for (const QStringList* words : {&FKeywords, &FFunctions})
            for (const QString& word : *words)
                if (word.startsWith(typed, Qt::CaseInsensitive) && !list.contains(word))
                    list << word;
    }

    // No call tips are ever offered; the popup only completes words.
    QStringList callTips(const QStringList&, int, QsciScintilla::CallTipsStyle,
                         QList<int>&) override
    {
        return {};
    }

private:
    const QStringList& FKeywords;
    const QStringList& FFunctions;
};

// The keys an editable editor handles itself: smart Home, and Ctrl+Space
// for the completion popup.
class TEditorKeys : public QObject
{
public:
    // Parented to the editor, so the filter is destroyed with it.
    TEditorKeys(QsciScintilla& editor, bool completion)
        : QObject(&editor), FEditor(editor), FCompletion(completion)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses on the editor itself are examined; returning false lets every other
        // event reach the editor unchanged.
        if (watched != &FEditor || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Home && key->modifiers() == Qt::NoModifier)
            return SmartHome();
        // Ctrl+Space is consumed only when completion was set up; otherwise it passes through to
        // the editor.
        if (FCompletion && key->key() == Qt::Key_Space && key->modifiers() == Qt::ControlModifier) {
            FEditor.autoCompleteFromAPIs();
            return true;
        }
        return false;
    }

private:
    // Returns true only when it moved the caret, which consumes the key; false leaves Home to the
    // editor's own command, which goes to column 0.
    bool SmartHome()
    {
        int line = 0;
        int index = 0;
        FEditor.getCursorPosition(&line, &index);
        // Only from column 0, and not while the completion list is open, so that Home then stays
        // with the list.
        if (index != 0 || FEditor.isListActive())
            return false;
        const QString text = FEditor.text(line);
        qsizetype first = 0;
        while (first < text.size() && text[first].isSpace())
            ++first;
        // Example: "    select" puts the caret at index 4. A line that starts with text (first is
        // 0) is left to the editor. So is a line of blanks only, since the line end also counts as
        // blank and first reaches the size.
        if (first == 0 || first == text.size())
            return false;
        FEditor.setCursorPosition(line, static_cast<int>(first));
        return true;
    }

    QsciScintilla& FEditor;
    bool FCompletion;
};

} // namespace

TSQLLexer::TSQLLexer(int serverKind, QObject* parent)
    : QsciLexerCustom(parent), FKeywords(ReservedWords(serverKind, TWordType::Keywords)),
      FFunctions(ReservedWords(serverKind, TWordType::Functions))
{}

// Each of the eight styles has a name; any other number gives an empty string, which QScintilla
// takes as a style the lexer does not use.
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

// Default, Symbol and any other number are black.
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
    // Keywords are bold and comments italic; every style keeps the same size and face.
    font.setBold(style == Keyword);
    font.setItalic(style == Comment);
    return font;
}

QColor TSQLLexer::defaultPaper(int) const
{
    return QColor(Qt::white);
}

// Lookups use the upper-cased word, so only upper-case list entries ever match; a word in both
// lists is styled as a keyword.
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
    // Styling restarts at byte 0 and each setStyling call continues where the last ended, so the
    // runs below must cover the text in order without overlap.
    startStyling(0);
    TIBSQLTokenizer tokenizer(text);
    TTokenizer::TScanned token{};
    qsizetype styled = 0;
    while (tokenizer.ScanNextToken(token)) {
        // Token kinds not matched below keep the Default style.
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
        // The end is clamped to the text so that bytes is never read past its last entry.
        const qsizetype to = std::min(token.Start + token.Length, text.size());
        // A gap between tokens, such as blanks, gets Default, so that the next token's run starts
        // at its own byte offset.
        if (from > styled)
            setStyling(bytes[static_cast<std::size_t>(from)] -
                           bytes[static_cast<std::size_t>(styled)],
                       Default);
        setStyling(bytes[static_cast<std::size_t>(to)] - bytes[static_cast<std::size_t>(from)],
                   style);
        styled = to;
    }
    // Whatever follows the last token is styled Default up to bytes.back(), the text's end in
    // bytes.
    if (styled < text.size())
        setStyling(bytes.back() - bytes[static_cast<std::size_t>(styled)], Default);
}

void SetupEditor(int serverKind, QsciScintilla& editor, bool readOnly, bool withCompletion)
{
    // UTF-8 mode, which the byte offsets computed in styleText assume.
    editor.setUtf8(true);
    auto* lexer = new TSQLLexer(serverKind, &editor);
    editor.setLexer(lexer);
    editor.setTabWidth(4);
    editor.setIndentationsUseTabs(false);
    editor.setReadOnly(readOnly);
    editor.setCaretLineVisible(!readOnly);
    editor.setMarginType(0, QsciScintilla::NumberMargin);
    editor.setMarginsFont(EditorFont());
    // The margin is as wide as five digits.
    editor.setMarginWidth(0, QStringLiteral("00000"));
    editor.setMarginLineNumbers(0, true);
    editor.setWrapMode(QsciScintilla::WrapNone);
    editor.setEolMode(QsciScintilla::EolUnix);
    editor.setBraceMatching(QsciScintilla::NoBraceMatch);
    // Home goes to the start of the line; smart Home is the editable
    // editors' own.
    QsciCommandSet& commands = *editor.standardCommands();
    // With VCHome's key removed and Home bound to the plain Home command, Home goes to column 0;
    // TEditorKeys adds the smart step only in editable editors.
    commands.find(QsciCommand::VCHome)->setKey(0);
    commands.find(QsciCommand::Home)->setKey(Qt::Key_Home);
    if (readOnly)
        return;
    // When SmartHome declines, the key falls through to the plain Home command bound above.
    editor.installEventFilter(new TEditorKeys(editor, withCompletion));
    if (!withCompletion)
        return;
    // The completion source attaches itself to the lexer, which becomes its parent and owns it, so
    // the pointer need not be kept.
    new TSQLCompletion(serverKind, lexer);
    editor.setAutoCompletionSource(QsciScintilla::AcsAPIs);
    // The popup opens by itself after two typed characters.
    editor.setAutoCompletionThreshold(2);
    editor.setAutoCompletionCaseSensitivity(false);
    // AcusNever: the list is shown even for a single match instead of inserting it unasked.
    editor.setAutoCompletionUseSingle(QsciScintilla::AcusNever);
    // At most 16 rows are shown at once.
    editor.SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXHEIGHT, 16);
}

TEditorState SaveEditorState(QsciScintilla& editor)
{
    TEditorState state;
    // Raw positions are turned into line/index pairs, which RestoreEditorState turns back into
    // positions in the editor's current text.
    const auto caret = static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    const auto anchor = static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_GETANCHOR));
    editor.lineIndexFromPosition(caret, &state.CaretLine, &state.CaretIndex);
    editor.lineIndexFromPosition(anchor, &state.AnchorLine, &state.AnchorIndex);
    state.TopLine = editor.firstVisibleLine();
    return state;
}

void RestoreEditorState(QsciScintilla& editor, const TEditorState& state)
{
    // CaretLine below 0 marks an unset state, as a default TEditorState has; nothing changes then.
    if (state.CaretLine < 0)
        return;
    const int caret = editor.positionFromLineIndex(state.CaretLine, state.CaretIndex);
    const int anchor = state.AnchorLine < 0
                           ? caret
                           : editor.positionFromLineIndex(state.AnchorLine, state.AnchorIndex);
    // SCI_SETSEL takes the anchor first, then the caret, so the caret returns to the end of the
    // selection it was on.
    editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, anchor, caret);
    // Scrolling is set after the selection, since setting the selection scrolls the caret into
    // view.
    if (state.TopLine >= 0)
        editor.setFirstVisibleLine(state.TopLine);
}
