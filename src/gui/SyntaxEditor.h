#pragma once

// What every source editor of the program shares: the highlighting of
// routine sources (a lexer over the project's own tokenizer, with the
// keyword and function lists of the server kind) and the common look
// (fixed font, line numbers, tab width 4, no current-line colour for the
// read-only editors).

#include <Qsci/qscilexercustom.h>

#include <QStringList>

class QsciScintilla;

class TSQLLexer : public QsciLexerCustom
{
    Q_OBJECT

public:
    enum TStyle
    {
        Default = 0,
        Comment = 1,
        Keyword = 2,
        Function = 3,
        String = 4,
        Number = 5,
        QuotedIdentifier = 6,
        Symbol = 7,
    };

    TSQLLexer(int serverKind, QObject* parent = nullptr);

    const char* language() const override { return "SQL"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    QColor defaultPaper(int style) const override;
    void styleText(int start, int end) override;

    // The style of a word: keyword, function or plain.
    TStyle WordStyle(const QString& word) const;

private:
    const QStringList& FKeywords;
    const QStringList& FFunctions;
};

// Where an editor stood: caret, the other end of the selection (the caret
// itself when nothing is selected) and the first line shown; -1 when unset.
struct TEditorState
{
    int CaretLine = -1;
    int CaretIndex = -1;
    int AnchorLine = -1;
    int AnchorIndex = -1;
    int TopLine = -1;
};

// The editor's common look and the lexer of the server kind; a read-only
// editor shows no caret-line colour and takes no typing. An editable one
// has smart Home (in column 0 of a line with text, Home goes to its first
// non-blank character) and, with completion, a popup of the server kind's
// keywords and functions: it opens by itself after two letters of a word,
// or on Ctrl+Space.
void SetupEditor(int serverKind, QsciScintilla& editor, bool readOnly, bool withCompletion = false);

TEditorState SaveEditorState(QsciScintilla& editor);
// A state unset leaves the editor as it is.
void RestoreEditorState(QsciScintilla& editor, const TEditorState& state);
