#include "gui/FileDialogs.h"

#include <QFileDialog>

namespace {

TFileDialogResponder& Responder()
{
    static TFileDialogResponder responder;
    return responder;
}

} // namespace

QString ChooseFileToOpen(QWidget* parent, const TFileDialogRequest& request)
{
    if (Responder())
        return Responder()(request);
    return QFileDialog::getOpenFileName(parent, request.Caption, request.Folder, request.Filter);
}

TFileDialogResponder SetFileDialogResponder(TFileDialogResponder responder)
{
    TFileDialogResponder previous = std::move(Responder());
    Responder() = std::move(responder);
    return previous;
}
