/*
 * Shows the last statement the session reported, and its plan when there is one, as read-only,
 * unwrapped, fixed-width text. LastStatementText builds that text, and ShowLastStatement replaces
 * the view's whole content with it.
 */
#include "gui/DebugLastStatementFrame.h"

#include <QFontDatabase>
#include <QPlainTextEdit>

namespace {

QString Heading(const QString& title)
{
    // The underline has one dash per character of the title, so "Statement:" (10 characters) gets
    // ten dashes.
    return title + u'\n' + QString(title.size(), u'-') + u'\n';
}

} // namespace

QString LastStatementText(const TLastStatement& statement)
{
    QString text = Heading(QStringLiteral("Statement:")) + statement.SQL + QStringLiteral("\n\n");
    if (!statement.Plan.isEmpty())
        text += Heading(QStringLiteral("Statement Plan:")) + statement.Plan;
    return text;
}

TfrmDebugLastStatementFrame::TfrmDebugLastStatementFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent),
      memLastStatement(FillWith<QPlainTextEdit>("memLastStatement"))
{
    memLastStatement->setReadOnly(true);
    memLastStatement->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLastStatement->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void TfrmDebugLastStatementFrame::ShowLastStatement(const TLastStatement& statement)
{
    memLastStatement->setPlainText(LastStatementText(statement));
}

void TfrmDebugLastStatementFrame::ClearLastStatement()
{
    memLastStatement->clear();
}
