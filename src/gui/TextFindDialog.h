#pragma once

// Searching the text of a source editor. TEditorFind keeps what the last
// search looked for (text, options, the editor) so that Find Next, the
// quick-find bar and the next "Find Text" dialog go on from there; the
// dialog TfrmTextFindDialog asks for the text and the options. A search
// that finds nothing says so in a message box.

#include "gui/TamrinForm.h"

#include <Qsci/qsciscintilla.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class THistoryComboBox;

struct TTextFindOptions
{
    bool CaseSensitive = false;
    bool WholeWords = false;
    bool RegularExpressions = false;
    bool Backward = false;
    // Scope: only the selected text instead of the whole text.
    bool SelectedText = false;
    // Origin: the start of the scope (its end, searching backward) instead
    // of the caret.
    bool EntireScope = false;
};

// "Find Text": the text to find with its history, the options, and OK,
// "Search All" or Cancel.
class TfrmTextFindDialog : public TfrmTamrinForm
{
    Q_OBJECT

public:
    explicit TfrmTextFindDialog(QWidget* parent = nullptr);

    void SetText(const QString& text);
    // The text as typed, not trimmed: spaces may be what is looked for.
    QString Text() const;
    void SetOptions(const TTextFindOptions& options);
    TTextFindOptions Options() const;
    // The dialog was closed with "Search All" rather than OK.
    bool SearchAllChosen() const { return FSearchAll; }

    THistoryComboBox* cbText;
    QCheckBox* cbCaseSensitive;
    QCheckBox* cbWholeWords;
    QCheckBox* cbRegularExpressions;
    QRadioButton* rbForward;
    QRadioButton* rbBackward;
    QRadioButton* rbGlobal;
    QRadioButton* rbSelectedText;
    QRadioButton* rbFromCursor;
    QRadioButton* rbEntireScope;
    QPushButton* btnOK;
    QPushButton* btnSearchAll;
    QPushButton* btnCancel;

private:
    // A blank text is refused and the dialog stays open; else the text goes
    // to the top of the history.
    void Close(bool searchAll);

    bool FSearchAll = false;
};

class TEditorFind : public QObject
{
    Q_OBJECT

public:
    explicit TEditorFind(QObject* parent = nullptr);

    void SetEditor(QsciScintilla* editor);
    QsciScintilla* Editor() const { return FEditor; }

    // What the next search looks for.
    QString Text;
    TTextFindOptions Options;
    // The dialog starts with the word at the caret, or with the selected
    // text (scope the selection, from its start).
    bool TextFromEditor = true;

    // Shows "Find Text" for the editor; unless cancelled, searches (OK) or
    // selects every occurrence ("Search All"). False when cancelled or
    // nothing was found.
    bool Execute(QWidget* parent);
    // Searches the text again in the direction of the options, from the
    // caret, or within the selection searched last. Without a text, opens
    // the dialog.
    bool FindNext(QWidget* parent);
    // The quick find: the editor with text trimmed and no options; false
    // (and nothing happens) when the trimmed text is empty.
    bool PrepareQuickFind(QsciScintilla* editor, const QString& text);
    // Searches from the caret: forward from the start of the selection
    // (typing on grows the match), again forward from its end (next), or
    // backward from its start. Only Next and Previous say when nothing is
    // found.
    enum class TQuickStep
    {
        Typed,
        Next,
        Previous
    };
    bool QuickFind(TQuickStep step);
    // Selects every occurrence in the scope; the number of them, 0 after
    // saying that there is none.
    int SearchAll();

    // The ranges (start, end) of the editor's selections, in order.
    static std::vector<std::pair<int, int>> Selections(const QsciScintilla& editor);

private:
    // From the origin of the options (the scope's start) or from the caret.
    bool Search(bool fromScopeStart);
    bool FindFrom(int position, bool forward);
    bool NotFound();

    // A frame's editor goes with its tab.
    QPointer<QsciScintilla> FEditor;
    // The last search went through a selection; Find Next goes on in it.
    bool FInSelection = false;
};

// The quick-find bar under the routine tabs: a text typed in it is looked
// for at once; Next, Previous and the close button.
class TQuickFindBar : public QWidget
{
    Q_OBJECT

public:
    explicit TQuickFindBar(QWidget* parent = nullptr);

    QLineEdit* edFindText;
    QPushButton* btnFindNext;
    QPushButton* btnFindPrevious;
    QToolButton* btnFindClose;

    // The box is coloured while its text is not found.
    void ShowFound(bool found);
    bool Found() const { return FFound; }

signals:
    void findRequested(TEditorFind::TQuickStep step);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool FFound = true;
};
