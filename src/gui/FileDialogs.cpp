/*
 * Sends both file choices through one shared responder. When a responder is set it answers every
 * request; otherwise a modal Qt file dialog is built from the request. The two public functions
 * only fix the Save flag before that.
 */
#include "gui/FileDialogs.h"

#include <QFileDialog>

namespace {

TFileDialogResponder& Responder()
{
    static TFileDialogResponder responder;
    return responder;
}

QString ShowFileDialog(QWidget* parent, const TFileDialogRequest& request)
{
    // An empty std::function tests false, so clearing the responder brings the dialog back.
    if (Responder())
        return Responder()(request);
    // A save dialog asks before it replaces a file.
    QFileDialog dialog(parent, request.Caption, request.Folder, request.Filter);
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.DefaultSuffix);
    // value(0) gives an empty string when no file was selected, which is the same result as a
    // cancel.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace

QString ChooseFileToOpen(QWidget* parent, const TFileDialogRequest& request)
{
    TFileDialogRequest open = request;
    open.Save = false;
    return ShowFileDialog(parent, open);
}

QString ChooseFileToSave(QWidget* parent, TFileDialogRequest request)
{
    request.Save = true;
    return ShowFileDialog(parent, request);
}

TFileDialogResponder SetFileDialogResponder(TFileDialogResponder responder)
{
    TFileDialogResponder previous = std::move(Responder());
    Responder() = std::move(responder);
    return previous;
}
