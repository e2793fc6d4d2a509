/*
 * Builds the "Messages" dialog: each row becomes an icon label and a wrapped, selectable
 * plain-text label in a two-column grid inside a scroll area, placed above the check box and the
 * Copy, Continue and Cancel buttons. Continue accepts the dialog, Cancel rejects it and Copy puts
 * all row texts on the clipboard. ShowMessageWindow uses the dialog for a single message, with
 * Cancel disabled and the check box hidden, and the exception helpers first cut a server's message
 * off at its statement.
 */
#include "gui/MessageWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TfrmMessage::TfrmMessage(std::vector<TMessageRow> rows, QWidget* parent)
    : TfrmTamrinForm(parent), btnCopy(new QPushButton(QStringLiteral("Copy to Clipboard"), this)),
      btnContinue(new QPushButton(QStringLiteral("Continue"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      chkDontShow(new QCheckBox(
          QStringLiteral("Don't show this dialog when there are only messages"), this)),
      FRows(std::move(rows))
{
    setWindowTitle(QStringLiteral("Messages"));
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    // Only the text column takes the extra width; the icon column keeps its pixmap's width.
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < static_cast<int>(FRows.size()); ++i) {
        auto* icon = new QLabel(content);
        icon->setPixmap(MessageImage(FRows[static_cast<std::size_t>(i)].Kind));
        icon->setAlignment(Qt::AlignTop);
        auto* text = new QLabel(FRows[static_cast<std::size_t>(i)].Text, content);
        text->setWordWrap(true);
        // Plain text, so a message holding markup characters shows exactly as written instead of
        // being read as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(icon, i, 0);
        grid->addWidget(text, i, 1);
    }
    // An empty stretching row after the last one keeps a short list at the top of the area; with
    // no rows it is row 0.
    grid->setRowStretch(static_cast<int>(FRows.size()), 1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    // The texts wrap: only a long list scrolls.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setBackgroundRole(QPalette::Base);

    btnCopy->setShortcut(QKeySequence::Copy);
    connect(btnCopy, &QPushButton::clicked, this, [this] { CopyToClipboard(); });
    connect(btnContinue, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter presses Continue.
    btnContinue->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCopy);
    buttons->addStretch(1);
    buttons->addWidget(btnContinue);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(chkDontShow);
    layout->addLayout(buttons);
    resize(480, 260);
}

QString TfrmMessage::AllText() const
{
    QStringList texts;
    for (const TMessageRow& row : FRows)
        texts << row.Text;
    // Example: rows "a", "b" and "" join to "a\nb\n", which trims to "a\nb".
    return texts.join(u'\n').trimmed();
}

void TfrmMessage::CopyToClipboard() const
{
    QApplication::clipboard()->setText(AllText());
}

void ShowMessageWindow(const QString& text, TMessageImage kind)
{
    // A single row of the given kind; the window is modal and destroyed when this function
    // returns.
    TfrmMessage window({{kind, text}}, QApplication::activeWindow());
    window.btnCancel->setEnabled(false);
    window.chkDontShow->hide();
    window.exec();
}

QString ExceptionMessageText(const QString& message)
{
    // Only the first occurrence counts, and the match is case-sensitive. Example: "lock
    // conflict\nSTATEMENT: update t" gives "lock conflict"; a message without it is only trimmed.
    const qsizetype statement = message.indexOf(QStringLiteral("STATEMENT:"));
    return (statement < 0 ? message : message.left(statement)).trimmed();
}

void ShowExceptionWindow(const QString& message)
{
    ShowMessageWindow(ExceptionMessageText(message), TMessageImage::Error);
}
