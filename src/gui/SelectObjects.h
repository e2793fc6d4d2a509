#pragma once

// "Select Objects": a list of candidate objects with check boxes, narrowed
// by a filter text, from which the user picks some.

#include "gui/TamrinForm.h"

#include <QStringList>

class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

class TfrmSelectObjects : public TfrmTamrinForm
{
    Q_OBJECT

public:
    // The filter waits this long after the last key before it narrows the
    // list.
    static constexpr int FilterDelay = 200;

    TfrmSelectObjects(QStringList candidates, QStringList selection, QWidget* parent = nullptr);

    // The chosen objects, in the order they were ticked.
    const QStringList& Selection() const { return FSelection; }
    // Rebuilds the list from the filter now.
    void ApplyFilter();

    QLineEdit* edFilter;
    QListWidget* lbObjects;
    QPushButton* btnSelectAll;
    QPushButton* btnSelectNone;
    QDialogButtonBox* pnlButtons;

protected:
    void done(int result) override;

private:
    void ItemChanged(QListWidgetItem* item);
    void TickAll(bool ticked);

    QStringList FCandidates;
    QStringList FSelection;
    QTimer* FFilterTimer;
    bool FFilling = false;
};
