/*
 * Lists the debugger's messages in a four-column tree view, lets the user clear them from a
 * context menu, and reports a jump to a message's line. TMessagesModel gives each column a
 * function from a message and a role to the cell's value. Roles other than display, and alignment
 * for Line, fall back to MessageTip, so any cell's tooltip is the full message. The frame appends
 * through AddMessage. A double-click on a row with a line emits lineActivated with the routine and
 * the line.
 */
#include "gui/DebugMessagesFrame.h"

#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

namespace {

// Every cell's tooltip: the message with its routine and line.
QVariant MessageTip(const TSessionMessage& message, int role)
{
    if (role != Qt::ToolTipRole)
        return QVariant();
    return message.Routine.isEmpty() || message.Line < 0 ? message.Text
                                                         : QStringLiteral("%1 line %2: %3")
                                                               .arg(message.Routine)
                                                               .arg(message.Line + 1)
                                                               .arg(message.Text);
}

} // namespace

TMessagesModel::TMessagesModel(QObject* parent)
    : TSnapshotTableModel(
          {{QStringLiteral("Line"),
            [](const TSessionMessage& message, int role) -> QVariant {
                if (role == Qt::TextAlignmentRole)
                    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
                if (role != Qt::DisplayRole)
                    return MessageTip(message, role);
                // A negative line means the message has none, and the cell stays empty.
                return message.Line < 0 ? QString() : QString::number(message.Line + 1);
            }},
           {QStringLiteral("Type"),
            [](const TSessionMessage& message, int role) -> QVariant {
                return role == Qt::DisplayRole ? message.Category : MessageTip(message, role);
            }},
           {QStringLiteral("Message"),
            [](const TSessionMessage& message, int role) -> QVariant {
                return role == Qt::DisplayRole ? message.Text : MessageTip(message, role);
            }},
           {QStringLiteral("Routine"),
            [](const TSessionMessage& message, int role) -> QVariant {
                return role == Qt::DisplayRole ? message.Routine : MessageTip(message, role);
            }}},
          parent)
{}

TfrmDebugMessagesFrame::TfrmDebugMessagesFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), tvMessages(FillWith<QTreeView>("tvMessages")),
      pmMessages(new QMenu(this)), FModel(new TMessagesModel(this))
{
    tvMessages->setModel(FModel);
    tvMessages->setRootIsDecorated(false);
    tvMessages->setUniformRowHeights(true);
    tvMessages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only the first three columns get fixed widths; the last one, Routine, stretches to fill the
    // panel.
    tvMessages->header()->resizeSection(TMessagesModel::LineColumn, 40);
    tvMessages->header()->resizeSection(TMessagesModel::TypeColumn, 60);
    tvMessages->header()->resizeSection(TMessagesModel::MessageColumn, 320);
    tvMessages->header()->setStretchLastSection(true);
    pmMessages->setObjectName(QStringLiteral("pmMessages"));
    pmMessages->addAction(QStringLiteral("Clear Messages"), this,
                          &TfrmDebugMessagesFrame::ClearMessages);
    tvMessages->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvMessages, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
        pmMessages->popup(tvMessages->viewport()->mapToGlobal(at));
    });
    connect(tvMessages, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const TSessionMessage& message = FModel->Messages()[static_cast<std::size_t>(index.row())];
        // Only messages with a line emit, and the line is passed 0-based, as the message holds it.
        if (message.Line >= 0)
            emit lineActivated(message.Routine, message.Line);
    });
}

void TfrmDebugMessagesFrame::AddMessage(const TSessionMessage& message)
{
    FModel->Append(message);
    // rowCount() - 1 is the row just appended.
    tvMessages->scrollTo(FModel->index(FModel->rowCount() - 1, 0));
}

void TfrmDebugMessagesFrame::ClearMessages()
{
    FModel->Clear();
}
