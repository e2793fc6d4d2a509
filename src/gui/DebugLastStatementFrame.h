#pragma once

// The last statement sent to the server, as sent, with its plan.
// A dock panel of the main window; it shows what the session last reported.

#include "gui/TamrinDockableFrame.h"
#include "session/SessionTypes.h"

class QPlainTextEdit;

class TfrmDebugLastStatementFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugLastStatementFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::LastStatement; }
    QString Caption() const override { return QStringLiteral("Last Statement"); }

    // "Statement:" with the text, then "Statement Plan:" with the plan when
    // there is one; each heading underlined with "-".
    void ShowLastStatement(const TLastStatement& statement);
    void ClearLastStatement();

    QPlainTextEdit* memLastStatement;
};

// The text the view shows for statement.
QString LastStatementText(const TLastStatement& statement);
