#pragma once

// The last statement sent to the server, as sent, with its plan.
// A dock panel of the main window; its content comes with the debugging.

#include "gui/TamrinDockableFrame.h"

class QPlainTextEdit;

class TfrmDebugLastStatementFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugLastStatementFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::LastStatement; }
    QString Caption() const override { return QStringLiteral("Last Statement"); }

    QPlainTextEdit* memLastStatement;
};
