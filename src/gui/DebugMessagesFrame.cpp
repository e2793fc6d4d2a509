#include "gui/DebugMessagesFrame.h"

#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

void TMessagesModel::Append(const TSessionMessage& message)
{
    const int row = static_cast<int>(FMessages.size());
    beginInsertRows(QModelIndex(), row, row);
    FMessages.push_back(message);
    endInsertRows();
}

void TMessagesModel::Clear()
{
    beginResetModel();
    FMessages.clear();
    endResetModel();
}

int TMessagesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FMessages.size());
}

int TMessagesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant TMessagesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(FMessages.size()))
        return QVariant();
    const TSessionMessage& message = FMessages[static_cast<std::size_t>(index.row())];
    if (role == Qt::ToolTipRole)
        return message.Routine.isEmpty() || message.Line < 0
                   ? message.Text
                   : QStringLiteral("%1 line %2: %3")
                         .arg(message.Routine)
                         .arg(message.Line + 1)
                         .arg(message.Text);
    if (role == Qt::TextAlignmentRole && index.column() == LineColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case RoutineColumn:
        return message.Routine;
    case LineColumn:
        return message.Line < 0 ? QString() : QString::number(message.Line + 1);
    case TypeColumn:
        return message.Category;
    case MessageColumn:
        return message.Text;
    }
    return QVariant();
}

QVariant TMessagesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case RoutineColumn:
        return QStringLiteral("Routine");
    case LineColumn:
        return QStringLiteral("Line");
    case TypeColumn:
        return QStringLiteral("Type");
    case MessageColumn:
        return QStringLiteral("Message");
    }
    return QVariant();
}

TfrmDebugMessagesFrame::TfrmDebugMessagesFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), tvMessages(FillWith<QTreeView>("tvMessages")),
      pmMessages(new QMenu(this)), FModel(new TMessagesModel(this))
{
    tvMessages->setModel(FModel);
    tvMessages->setRootIsDecorated(false);
    tvMessages->setUniformRowHeights(true);
    tvMessages->setEditTriggers(QAbstractItemView::NoEditTriggers);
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
        if (message.Line >= 0)
            emit lineActivated(message.Routine, message.Line);
    });
}

void TfrmDebugMessagesFrame::AddMessage(const TSessionMessage& message)
{
    FModel->Append(message);
    tvMessages->scrollTo(FModel->index(FModel->rowCount() - 1, 0));
}

void TfrmDebugMessagesFrame::ClearMessages()
{
    FModel->Clear();
}
