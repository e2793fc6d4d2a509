#pragma once

// What the debugger reported while the routine ran: line, category and text.
// A dock panel of the main window; it keeps the messages of the debugging
// as the session reported them, until they are cleared or the debugging
// ends.

#include "gui/TamrinDockableFrame.h"
#include "session/SessionTypes.h"

#include <QAbstractTableModel>

class QMenu;
class QTreeView;

// The messages as rows: "Line" (1-based, empty without one), "Type",
// "Message".
class TMessagesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn
    {
        LineColumn = 0,
        TypeColumn = 1,
        MessageColumn = 2,
        // Last: the text is what a narrow panel keeps in sight.
        RoutineColumn = 3,
    };

    using QAbstractTableModel::QAbstractTableModel;

    void Append(const TSessionMessage& message);
    void Clear();
    const TSessionMessages& Messages() const { return FMessages; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TSessionMessages FMessages;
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
