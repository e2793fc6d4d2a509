#include "gui/DebugLastStatementFrame.h"

#include <QFontDatabase>
#include <QPlainTextEdit>

TfrmDebugLastStatementFrame::TfrmDebugLastStatementFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent),
      memLastStatement(FillWith<QPlainTextEdit>("memLastStatement"))
{
    memLastStatement->setReadOnly(true);
    memLastStatement->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLastStatement->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}
