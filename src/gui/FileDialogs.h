#pragma once

// The file dialogs of the program, through one replaceable function each:
// the program's shows the desktop's dialog, a test's records what was asked
// and answers with a file of its choosing.

#include <QString>

#include <functional>

class QWidget;

struct TFileDialogRequest
{
    QString Caption;
    QString Folder;        // the folder it opens in
    QString Filter;        // "Text (*.txt)" form; ";;" between filters
    bool Save = false;     // a file to write: asks before replacing one
    QString DefaultSuffix; // added to a name typed without one ("pvh")
};

// The chosen file; empty when the user cancelled.
using TFileDialogResponder = std::function<QString(const TFileDialogRequest&)>;

QString ChooseFileToOpen(QWidget* parent, const TFileDialogRequest& request);
// request.Save is set here.
QString ChooseFileToSave(QWidget* parent, TFileDialogRequest request);

// Replaces what answers; an empty function restores the desktop's dialog.
// Returns the one it replaced.
TFileDialogResponder SetFileDialogResponder(TFileDialogResponder responder);
