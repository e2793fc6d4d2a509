#pragma once

// What the debugger reported while the routine ran: line, category and text.
// A dock panel of the main window; its content comes with the debugging.

#include "gui/TamrinDockableFrame.h"

class QTreeView;

class TfrmDebugMessagesFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugMessagesFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::Messages; }
    QString Caption() const override { return QStringLiteral("Messages"); }

    QTreeView* tvMessages;
};
