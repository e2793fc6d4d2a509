#pragma once

// What the debugger reported while the routine ran: line, category and text.
// A dock panel of the main window; it keeps the messages of the debugging
// as the session reported them, until they are cleared or the debugging
// ends.

#include "gui/TamrinDockableFrame.h"
#include "session/SessionTypes.h"

#include "gui/SnapshotTableModel.h"

class QMenu;
class QTreeView;

// The messages as rows: "Line" (1-based, empty without one), "Type",
// "Message".
class TMessagesModel : public TSnapshotTableModel<TSessionMessage>
{
public:
    enum TColumn
    {
        LineColumn = 0,
        TypeColumn = 1,
        MessageColumn = 2,
        // Last: the text is what a narrow panel keeps in sight.
        RoutineColumn = 3,
    };

    explicit TMessagesModel(QObject* parent = nullptr);
    const TSessionMessages& Messages() const { return Items(); }
};

class TfrmDebugMessagesFrame : public TfrmTamrinDockableFrame
{
    Q_OBJECT

public:
    explicit TfrmDebugMessagesFrame(QWidget* parent = nullptr);

    bool CanClose() const override { return false; }
    TImageIndex ImageIndex() const override { return TImageIndex::Messages; }
    QString Caption() const override { return QStringLiteral("Messages"); }

    // Appends the message and scrolls it into view.
    void AddMessage(const TSessionMessage& message);
    void ClearMessages();
    TMessagesModel& Model() { return *FModel; }

    QTreeView* tvMessages;
    QMenu* pmMessages;

signals:
    // A message with a line was double-clicked.
    void lineActivated(const QString& routine, int line);

private:
    TMessagesModel* FModel;
};
