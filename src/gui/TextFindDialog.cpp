/*
 * Finds text in QScintilla editors. TfrmTextFindDialog collects the text and options. TEditorFind
 * runs the search and keeps Text, Options and whether a search is continuing inside a selection,
 * so FindNext repeats the last search. QuickFind serves TQuickFindBar, whose findRequested signal
 * tells whether the user typed, or asked for the next or the previous match. Searches never wrap;
 * a miss shows a message, except while typing in the bar, and SearchAll selects every match at
 * once as multiple selections.
 */
#include "gui/TextFindDialog.h"

#include "gui/HistoryComboBox.h"
#include "gui/MessageDialog.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>

// --- TfrmTextFindDialog -----------------------------------------------------------

namespace {

// A group box stacking items vertically, with a stretch below so that they stay at the top.
QGroupBox* Group(const QString& title, const char* name, std::initializer_list<QWidget*> items,
                 QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(group);
    for (QWidget* item : items)
        layout->addWidget(item);
    layout->addStretch(1);
    return group;
}

template <class TButton> TButton* Named(const QString& caption, const char* name, QWidget* parent)
{
    auto* button = new TButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

TfrmTextFindDialog::TfrmTextFindDialog(QWidget* parent)
    : TfrmTamrinForm(parent), cbText(new THistoryComboBox(QStringLiteral("Search.FindText"), this)),
      cbCaseSensitive(Named<QCheckBox>(QStringLiteral("&Case sensitive"), "cbCaseSensitive", this)),
      cbWholeWords(Named<QCheckBox>(QStringLiteral("&Whole words only"), "cbWholeWords", this)),
      cbRegularExpressions(
          Named<QCheckBox>(QStringLiteral("Reg&ular expressions"), "cbRegularExpressions", this)),
      rbForward(Named<QRadioButton>(QStringLiteral("Forwar&d"), "rbForward", this)),
      rbBackward(Named<QRadioButton>(QStringLiteral("&Backward"), "rbBackward", this)),
      rbGlobal(Named<QRadioButton>(QStringLiteral("&Global"), "rbGlobal", this)),
      rbSelectedText(Named<QRadioButton>(QStringLiteral("&Selected text"), "rbSelectedText", this)),
      rbFromCursor(Named<QRadioButton>(QStringLiteral("&From cursor"), "rbFromCursor", this)),
      rbEntireScope(Named<QRadioButton>(QStringLiteral("&Entire scope"), "rbEntireScope", this)),
      btnOK(Named<QPushButton>(QStringLiteral("&OK"), "btnOK", this)),
      btnSearchAll(Named<QPushButton>(QStringLiteral("Search &All"), "btnSearchAll", this)),
      btnCancel(Named<QPushButton>(QStringLiteral("Cancel"), "btnCancel", this))
{
    setObjectName(QStringLiteral("TfrmTextFindDialog"));
    setWindowTitle(QStringLiteral("Find Text"));
    cbText->setObjectName(QStringLiteral("cbText"));
    cbText->setMinimumWidth(260);
    auto* textLabel = new QLabel(QStringLiteral("&Text to find:"), this);
    textLabel->setBuddy(cbText);

    auto* grid = new QGridLayout;
    grid->addWidget(Group(QStringLiteral("Options"), "gbOptions",
                          {cbCaseSensitive, cbWholeWords, cbRegularExpressions}, this),
                    0, 0);
    grid->addWidget(
        Group(QStringLiteral("Direction"), "rgDirection", {rbForward, rbBackward}, this), 0, 1);
    grid->addWidget(Group(QStringLiteral("Scope"), "rgScope", {rbGlobal, rbSelectedText}, this), 1,
                    0);
    grid->addWidget(
        Group(QStringLiteral("Origin"), "rgOrigin", {rbFromCursor, rbEntireScope}, this), 1, 1);

    auto* text = new QHBoxLayout;
    text->addWidget(textLabel);
    text->addWidget(cbText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {btnOK, btnSearchAll, btnCancel})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(text);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    btnOK->setDefault(true);
    // OK and Search All are enabled only while the text box holds something.
    const auto allow = [this] {
        const bool any = !Text().isEmpty();
        btnOK->setEnabled(any);
        btnSearchAll->setEnabled(any);
    };
    connect(cbText, &QComboBox::editTextChanged, this, allow);
    connect(btnOK, &QPushButton::clicked, this, Guarded([this] { Close(false); }));
    connect(btnSearchAll, &QPushButton::clicked, this, Guarded([this] { Close(true); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Default options check one button in each radio group: Forward, Global and From cursor.
    SetOptions(TTextFindOptions());
    // Run once so that both buttons start in the state of the initial text.
    allow();
}

void TfrmTextFindDialog::SetText(const QString& text)
{
    cbText->setEditText(text);
    cbText->lineEdit()->selectAll();
}

QString TfrmTextFindDialog::Text() const
{
    return cbText->currentText();
}

void TfrmTextFindDialog::SetOptions(const TTextFindOptions& options)
{
    cbCaseSensitive->setChecked(options.CaseSensitive);
    cbWholeWords->setChecked(options.WholeWords);
    cbRegularExpressions->setChecked(options.RegularExpressions);
    (options.Backward ? rbBackward : rbForward)->setChecked(true);
    (options.SelectedText ? rbSelectedText : rbGlobal)->setChecked(true);
    (options.EntireScope ? rbEntireScope : rbFromCursor)->setChecked(true);
}

TTextFindOptions TfrmTextFindDialog::Options() const
{
    TTextFindOptions options;
    options.CaseSensitive = cbCaseSensitive->isChecked();
    options.WholeWords = cbWholeWords->isChecked();
    options.RegularExpressions = cbRegularExpressions->isChecked();
    options.Backward = rbBackward->isChecked();
    options.SelectedText = rbSelectedText->isChecked();
    options.EntireScope = rbEntireScope->isChecked();
    return options;
}

void TfrmTextFindDialog::Close(bool searchAll)
{
    const QString text = Text();
    // Trimmed, so text of spaces only is refused even though the buttons were enabled for it.
    if (text.trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("The search string can not be blank."), TDialogType::Error);
        cbText->setFocus();
        return;
    }
    cbText->AddToHistory(text);
    // The history keeps entries trimmed; the search keeps what was typed.
    cbText->setEditText(text);
    // Read after exec through SearchAllChosen, to choose between SearchAll and Search.
    FSearchAll = searchAll;
    accept();
}

// --- TEditorFind ------------------------------------------------------------------

namespace {

// The main selection of editor, or the caret twice.
std::pair<int, int> SelectionOf(const QsciScintilla& editor)
{
    // SendScintilla is not const; these two messages only read.
    auto& scintilla = const_cast<QsciScintilla&>(editor);
    return {static_cast<int>(scintilla.SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART)),
            static_cast<int>(scintilla.SendScintilla(QsciScintilla::SCI_GETSELECTIONEND))};
}

} // namespace

TEditorFind::TEditorFind(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dlgSyntaxMemoFind"));
}

void TEditorFind::SetEditor(QsciScintilla* editor)
{
    // A continuation inside a selection belongs to the editor it started in, so a change of editor
    // ends it.
    if (editor != FEditor)
        FInSelection = false;
    FEditor = editor;
}

bool TEditorFind::Execute(QWidget* parent)
{
    if (!FEditor)
        return false;
    QString text = Text;
    TTextFindOptions options = Options;
    // With a selection, its text is searched for within that selection from its start; otherwise
    // the word at the caret is proposed, and the last text stays when the caret is on no word.
    if (TextFromEditor) {
        if (FEditor->hasSelectedText()) {
            text = FEditor->selectedText();
            options.SelectedText = true;
            options.EntireScope = true;
        } else {
            int line = 0;
            int index = 0;
            FEditor->getCursorPosition(&line, &index);
            const QString word = FEditor->wordAtLineIndex(line, index);
            if (!word.isEmpty())
                text = word;
            options.SelectedText = false;
        }
    }
    TfrmTextFindDialog dialog(parent);
    dialog.SetText(text);
    dialog.SetOptions(options);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Kept for FindNext and for the next Execute.
    Text = dialog.Text();
    Options = dialog.Options();
    // Counts as success only if at least one match was selected.
    if (dialog.SearchAllChosen())
        return SearchAll() > 0;
    return Search(true);
}

bool TEditorFind::FindNext(QWidget* parent)
{
    if (!FEditor)
        return false;
    // No earlier search to repeat: the dialog opens instead.
    if (Text.isEmpty())
        return Execute(parent);
    if (FInSelection) {
        // Continues the findFirstInSelection search begun in Search; at its end the state is
        // dropped, so the next FindNext searches from the caret.
        if (FEditor->findNext())
            return true;
        FInSelection = false;
        return NotFound();
    }
    return Search(false);
}

bool TEditorFind::PrepareQuickFind(QsciScintilla* editor, const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;
    SetEditor(editor);
    // Trimmed text with default options: forward, ignoring case, from the caret.
    Text = text.trimmed();
    Options = TTextFindOptions();
    FInSelection = false;
    // False when editor is null, though Text and Options are set anyway.
    return FEditor != nullptr;
}

bool TEditorFind::QuickFind(TQuickStep step)
{
    if (!FEditor || Text.isEmpty())
        return false;
    const auto [start, end] = SelectionOf(*FEditor);
    switch (step) {
    // Searching from the selection's start keeps a growing prefix on the same match: after "se"
    // matched at 10, "sel" searches from 10 again and can match there.
    case TQuickStep::Typed:
        // No message box while typing: it would take the next key. The bar
        // shows that nothing was found.
        return FindFrom(start, true);
    case TQuickStep::Next:
        // Next starts after the selection, past the current match; Previous searches backward from
        // its start.
        return FindFrom(end, true) || NotFound();
    case TQuickStep::Previous:
        return FindFrom(start, false) || NotFound();
    }
    return false;
}

bool TEditorFind::Search(bool fromScopeStart)
{
    const bool forward = !Options.Backward;
    const bool re = Options.RegularExpressions;
    // Any new search ends a continuation inside a selection.
    FInSelection = false;
    // Within a selection the search starts at its start (its end,
    // backward), wherever the caret is.
    if (Options.SelectedText && fromScopeStart && FEditor->hasSelectedText()) {
        // show is true, so the match is selected; the last argument turns on C++11 regex syntax
        // together with regular expressions.
        if (FEditor->findFirstInSelection(Text, re, Options.CaseSensitive, Options.WholeWords,
                                          forward, true, false, re)) {
            FInSelection = true;
            return true;
        }
        return NotFound();
    }
    int position = 0;
    // From the scope's start with Entire scope, the search starts at 0 forward or at the end
    // backward. Otherwise it starts at the selection's end forward or its start backward, so the
    // match already selected is not found again.
    if (fromScopeStart && Options.EntireScope)
        position = forward ? 0 : FEditor->length();
    else {
        const auto [start, end] = SelectionOf(*FEditor);
        position = forward ? end : start;
    }
    // findFirst in FindFrom is told not to wrap, so a miss ends at the text's end or start.
    return FindFrom(position, forward) || NotFound();
}

bool TEditorFind::FindFrom(int position, bool forward)
{
    int line = 0;
    int index = 0;
    // findFirst takes a line and index, not a position.
    FEditor->lineIndexFromPosition(position, &line, &index);
    const bool re = Options.RegularExpressions;
    return FEditor->findFirst(Text, re, Options.CaseSensitive, Options.WholeWords, false, forward,
                              line, index, true, false, re);
}

bool TEditorFind::NotFound()
{
    // Returns false so that callers can write FindFrom(...) || NotFound().
    ShowMessage(QStringLiteral("Search string '%1' not found.").arg(Text),
                TDialogType::Information);
    return false;
}

int TEditorFind::SearchAll()
{
    if (!FEditor)
        return 0;
    const bool re = Options.RegularExpressions;
    const bool cs = Options.CaseSensitive;
    const bool wo = Options.WholeWords;
    QsciScintilla& editor = *FEditor;
    FInSelection = false;
    std::vector<std::pair<int, int>> found;
    // Matches are gathered forward without being shown. The search runs inside the selection when
    // Selected text is chosen and something is selected; otherwise it runs from the text's start
    // without wrapping.
    bool more = Options.SelectedText && editor.hasSelectedText()
                    ? editor.findFirstInSelection(Text, re, cs, wo, true, false, false, re)
                    : editor.findFirst(Text, re, cs, wo, false, true, 0, 0, false, false, re);
    while (more) {
        // After each find the target range holds the match.
        const auto start =
            static_cast<int>(editor.SendScintilla(QsciScintilla::SCI_GETTARGETSTART));
        const auto end = static_cast<int>(editor.SendScintilla(QsciScintilla::SCI_GETTARGETEND));
        // An empty match would be found again and again.
        if (!found.empty() && start <= found.back().first)
            break;
        found.emplace_back(start, end);
        more = editor.findNext();
    }
    if (found.empty()) {
        NotFound();
        return 0;
    }
    // Every occurrence selected at once; the first is the main selection.
    // Caret at the end, anchor at the start of each.
    const auto select = [&editor](unsigned int message, const std::pair<int, int>& range) {
        editor.SendScintilla(message, static_cast<unsigned long>(range.second),
                             static_cast<long>(range.first));
    };
    // The first match replaces whatever was selected; the others are added after it.
    select(QsciScintilla::SCI_SETSELECTION, found.front());
    for (std::size_t i = 1; i < found.size(); ++i)
        select(QsciScintilla::SCI_ADDSELECTION, found[i]);
    editor.SendScintilla(QsciScintilla::SCI_SETMAINSELECTION, 0UL);
    int line = 0;
    int index = 0;
    // Only the first match is scrolled into view.
    editor.lineIndexFromPosition(found.front().first, &line, &index);
    editor.ensureLineVisible(line);
    // The number of matches, at least 1 here.
    return static_cast<int>(found.size());
}

std::vector<std::pair<int, int>> TEditorFind::Selections(const QsciScintilla& editor)
{
    auto& scintilla = const_cast<QsciScintilla&>(editor);
    std::vector<std::pair<int, int>> ranges;
    // Each selection's start and end in index order, the main one included; a caret with nothing
    // selected gives one empty range.
    const auto count =
        static_cast<unsigned long>(scintilla.SendScintilla(QsciScintilla::SCI_GETSELECTIONS));
    for (unsigned long i = 0; i < count; ++i)
        ranges.emplace_back(
            static_cast<int>(scintilla.SendScintilla(QsciScintilla::SCI_GETSELECTIONNSTART, i)),
            static_cast<int>(scintilla.SendScintilla(QsciScintilla::SCI_GETSELECTIONNEND, i)));
    return ranges;
}

// --- TQuickFindBar ----------------------------------------------------------------

TQuickFindBar::TQuickFindBar(QWidget* parent)
    : QWidget(parent), edFindText(new QLineEdit(this)),
      btnFindNext(Named<QPushButton>(QStringLiteral("&Next"), "btnFindNext", this)),
      btnFindPrevious(Named<QPushButton>(QStringLiteral("&Previous"), "btnFindPrevious", this)),
      btnFindClose(new QToolButton(this))
{
    setObjectName(QStringLiteral("pnlFindText"));
    edFindText->setObjectName(QStringLiteral("edFindText"));
    edFindText->setClearButtonEnabled(true);
    btnFindClose->setObjectName(QStringLiteral("btnFindClose"));
    btnFindClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    btnFindClose->setToolTip(QStringLiteral("Close Find Text Bar"));
    btnFindClose->setAutoRaise(true);
    // Neither button acts as a default button; Return in the text box is handled by the
    // returnPressed connection below.
    for (QPushButton* button : {btnFindNext, btnFindPrevious})
        button->setAutoDefault(false);

    auto* label = new QLabel(QStringLiteral("Find:"), this);
    label->setBuddy(edFindText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(btnFindClose);
    layout->addWidget(label);
    layout->addWidget(edFindText);
    layout->addWidget(btnFindNext);
    layout->addWidget(btnFindPrevious);
    layout->addStretch(1);
    edFindText->setMinimumWidth(220);

    // textEdited fires only on the user's edits, so setting the text in code starts no search.
    connect(edFindText, &QLineEdit::textEdited, this,
            [this] { emit findRequested(TEditorFind::TQuickStep::Typed); });
    connect(edFindText, &QLineEdit::returnPressed, this,
            [this] { emit findRequested(TEditorFind::TQuickStep::Next); });
    connect(btnFindNext, &QPushButton::clicked, this,
            [this] { emit findRequested(TEditorFind::TQuickStep::Next); });
    connect(btnFindPrevious, &QPushButton::clicked, this,
            [this] { emit findRequested(TEditorFind::TQuickStep::Previous); });
    // Closing only hides the bar; its text stays for the next time it is shown.
    connect(btnFindClose, &QToolButton::clicked, this, &QWidget::hide);
}

void TQuickFindBar::ShowFound(bool found)
{
    FFound = found;
    // Light red when the last search missed; an empty style sheet gives back the normal look.
    edFindText->setStyleSheet(found ? QString()
                                    : QStringLiteral("QLineEdit { background: #FFD8D8; }"));
}

void TQuickFindBar::keyPressEvent(QKeyEvent* event)
{
    // Escape hides the bar and is not passed on; other keys go to QWidget.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}
