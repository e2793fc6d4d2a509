/*
 * Shows the candidates as a checkable list that ApplyFilter rebuilds from the filter text, while
 * FSelection, not the check boxes, holds the chosen names, so a tick survives a refilter that
 * hides its row. Typing restarts a single-shot timer, so the rebuild comes FilterDelay ms after
 * the last key. ItemChanged keeps FSelection in step with the user's ticks, and FFilling keeps the
 * rebuild's own check states out of it. On closing, done adds the current entry when nothing was
 * ticked.
 */
#include "gui/SelectObjects.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int MinimumHeight = 479;

} // namespace

TfrmSelectObjects::TfrmSelectObjects(QStringList candidates, QStringList selection, QWidget* parent)
    : TfrmTamrinForm(parent), edFilter(new QLineEdit(this)), lbObjects(new QListWidget(this)),
      btnSelectAll(new QPushButton(QStringLiteral("Select All"), this)),
      btnSelectNone(new QPushButton(QStringLiteral("Select None"), this)),
      pnlButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      FCandidates(std::move(candidates)), FSelection(std::move(selection)),
      FFilterTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmSelectObjects"));
    setWindowTitle(QStringLiteral("Select Objects"));
    setMinimumHeight(MinimumHeight);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    lbObjects->setObjectName(QStringLiteral("lbObjects"));
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnSelectNone->setObjectName(QStringLiteral("btnSelectNone"));

    auto* filterRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Filter"), this);
    label->setBuddy(edFilter);
    filterRow->addWidget(label);
    filterRow->addWidget(edFilter);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnSelectNone);
    buttons->addStretch();
    buttons->addWidget(pnlButtons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(lbObjects);
    layout->addLayout(buttons);

    FFilterTimer->setSingleShot(true);
    FFilterTimer->setInterval(FilterDelay);
    connect(FFilterTimer, &QTimer::timeout, this, &TfrmSelectObjects::ApplyFilter);
    // Each text change restarts the single-shot timer, so typing "ORD" quickly rebuilds the list
    // once, after the last key.
    connect(edFilter, &QLineEdit::textChanged, FFilterTimer, qOverload<>(&QTimer::start));
    connect(lbObjects, &QListWidget::itemChanged, this, &TfrmSelectObjects::ItemChanged);
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { TickAll(true); });
    connect(btnSelectNone, &QPushButton::clicked, this, [this] { TickAll(false); });
    connect(pnlButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pnlButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Fills the list once with the empty filter, so every candidate shows.
    ApplyFilter();
}

void TfrmSelectObjects::ApplyFilter()
{
    // Set during the rebuild because setCheckState on an item already in the list emits
    // itemChanged, which ItemChanged must not take for a user's tick.
    FFilling = true;
    lbObjects->clear();
    const QString filter = edFilter->text().toUpper();
    for (const QString& name : FCandidates) {
        // Case-insensitive substring match: filter "ord" keeps "ORDERS" and "RecordLog".
        if (!filter.isEmpty() && !name.toUpper().contains(filter))
            continue;
        auto* item = new QListWidgetItem(name, lbObjects);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The check state comes from FSelection, so a name ticked before a refilter comes back
        // ticked.
        item->setCheckState(FSelection.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    FFilling = false;
}

void TfrmSelectObjects::ItemChanged(QListWidgetItem* item)
{
    if (FFilling)
        return;
    const QString name = item->text();
    if (item->checkState() == Qt::Checked) {
        // A ticked name is appended once, keeping the order of ticking; unticking removes every
        // copy.
        if (!FSelection.contains(name))
            FSelection << name;
    } else {
        FSelection.removeAll(name);
    }
}

void TfrmSelectObjects::TickAll(bool ticked)
{
    // Only the rows the filter shows change; each setCheckState reaches ItemChanged, so hidden
    // candidates keep their state in FSelection.
    for (int row = 0; row < lbObjects->count(); ++row)
        lbObjects->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TfrmSelectObjects::done(int result)
{
    // Nothing ticked: the focused entry is what the user meant.
    if (FSelection.isEmpty() && lbObjects->count() > 0 && lbObjects->currentItem() &&
        !lbObjects->currentItem()->text().isEmpty())
        FSelection << lbObjects->currentItem()->text();
    // done runs for OK and Cancel alike, so the current-entry fallback above applies whatever the
    // result is.
    TfrmTamrinForm::done(result);
}
