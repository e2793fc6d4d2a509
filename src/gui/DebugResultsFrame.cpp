#include "gui/DebugResultsFrame.h"

#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

TfrmDebugResultsFrame::TfrmDebugResultsFrame(QWidget* parent)
    : TfrmTamrinDockableFrame(parent), gridResultGridTable(new QTableView(this)),
      tabProcedures(new QTabBar(this))
{
    gridResultGridTable->setObjectName(QStringLiteral("gridResultGridTable"));
    tabProcedures->setObjectName(QStringLiteral("tabProcedures"));
    tabProcedures->setShape(QTabBar::RoundedSouth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(gridResultGridTable, 1);
    layout->addWidget(tabProcedures);
}
