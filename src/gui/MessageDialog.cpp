/*
 * Every box request becomes a TMessageDialogRequest and goes either to the replaceable responder,
 * kept in a function-local static, or, when that is empty, to a modal QMessageBox built from the
 * request. Small helpers map a dialog type to its title and image and translate between
 * TModalResult and the box's standard buttons in both directions. The exception helpers turn the
 * exception being handled into one error box, and RunGuarded wraps a callable so that nothing it
 * throws travels on.
 */
#include "gui/MessageDialog.h"

#include "gui/Help.h"
#include "gui/ImageList.h"
#include "support/Exceptions.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Built on the first call, so a responder set during any static initialization lands in the same
// object; it stays empty until SetMessageDialogResponder gives it one.
TMessageDialogResponder& Responder()
{
    static TMessageDialogResponder responder;
    return responder;
}

QString TitleOf(TDialogType type)
{
    switch (type) {
    case TDialogType::Warning:
        return QStringLiteral("Warning");
    case TDialogType::Error:
        return QStringLiteral("Error");
    case TDialogType::Information:
        return QStringLiteral("Information");
    case TDialogType::Confirmation:
        return QStringLiteral("Confirm");
    }
    // Reached only for a value outside the enum: the box then has an empty title.
    return QString();
}

TMessageImage ImageOf(TDialogType type)
{
    switch (type) {
    case TDialogType::Warning:
        return TMessageImage::Warning;
    case TDialogType::Error:
        return TMessageImage::Error;
    case TDialogType::Information:
        return TMessageImage::Information;
    case TDialogType::Confirmation:
        return TMessageImage::Confirmation;
    }
    return TMessageImage::Information;
}

QMessageBox::StandardButton ButtonOf(TModalResult result)
{
    switch (result) {
    case TModalResult::OK:
        return QMessageBox::Ok;
    case TModalResult::Cancel:
        return QMessageBox::Cancel;
    case TModalResult::Yes:
        return QMessageBox::Yes;
    case TModalResult::No:
        return QMessageBox::No;
    // None names no button; ShowMessageBox only asks for a default button when Default is not
    // None.
    case TModalResult::None:
        break;
    }
    return QMessageBox::NoButton;
}

// Takes the int that QMessageBox::exec returns. Every value other than Ok, Yes and No becomes
// Cancel: the Cancel button, and Escape or the close button when the box has an escape button that
// is Cancel.
TModalResult ResultOf(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return TModalResult::OK;
    case QMessageBox::Yes:
        return TModalResult::Yes;
    case QMessageBox::No:
        return TModalResult::No;
    default:
        return TModalResult::Cancel;
    }
}

TModalResult ShowMessageBox(const TMessageDialogRequest& request)
{
    QMessageBox::StandardButtons buttons;
    switch (request.Buttons) {
    case TDialogButtons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case TDialogButtons::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case TDialogButtons::OK:
        buttons = QMessageBox::Ok;
        break;
    }
    // A nonzero topic only adds the Help button; the loop below keeps the question open when it is
    // pressed.
    if (request.HelpTopic != 0)
        buttons |= QMessageBox::Help;
    for (;;) {
        // A fresh box on each turn of the loop, because the earlier one has already returned from
        // exec.
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(TitleOf(request.Type));
        box.setIconPixmap(MessageImage(ImageOf(request.Type)));
        box.setText(request.Text);
        box.setStandardButtons(buttons);
        if (request.Default != TModalResult::None)
            box.setDefaultButton(ButtonOf(request.Default));
        // With OK as the only button, Escape and the close button return Ok, so ResultOf gives OK
        // rather than Cancel.
        if (request.Buttons == TDialogButtons::OK)
            box.setEscapeButton(QMessageBox::Ok);
        const int pressed = box.exec();
        if (pressed != QMessageBox::Help)
            return ResultOf(pressed);
        // Help leaves the question open: the user reads and then answers.
        RunGuarded([&] { TpvHelp::Instance().ShowHelp(QString(), request.HelpTopic); });
    }
}

} // namespace

TModalResult ShowMessageDialog(const QString& text, TDialogType type, TDialogButtons buttons,
                               int helpTopic, TModalResult defaultResult)
{
    const TMessageDialogRequest request{text, type, buttons, helpTopic, defaultResult};
    // A set responder answers in place of the box, so no window opens.
    if (Responder())
        return Responder()(request);
    return ShowMessageBox(request);
}

void ShowMessage(const QString& text, TDialogType type)
{
    ShowMessageDialog(text, type, TDialogButtons::OK);
}

bool Confirm(const QString& text, TDialogButtons buttons, TDialogType type)
{
    // No and Cancel both give false, as does a responder answering anything but Yes.
    return ShowMessageDialog(text, type, buttons) == TModalResult::Yes;
}

TMessageDialogResponder SetMessageDialogResponder(TMessageDialogResponder responder)
{
    // The caller can put back the earlier responder by passing the returned one in again.
    TMessageDialogResponder previous = std::move(Responder());
    Responder() = std::move(responder);
    return previous;
}

void ShowException(const std::exception& error)
{
    // The program's own Exception shows its Message(); any other std::exception shows what(),
    // decoded from the local 8-bit encoding.
    if (const auto* ours = dynamic_cast<const Exception*>(&error))
        ShowMessage(ours->Message(), TDialogType::Error);
    else
        ShowMessage(QString::fromLocal8Bit(error.what()), TDialogType::Error);
}

void ShowUnknownException()
{
    ShowMessage(QStringLiteral("An unknown error occurred."), TDialogType::Error);
}

void ShowCurrentException() noexcept
{
    // Showing the box may fail too (out of memory); nothing may escape.
    try {
        // Rethrows the exception currently being handled, so each kind reaches its catch; with no
        // exception being handled the rethrow would end the program.
        throw;
    } catch (const std::exception& error) {
        try {
            ShowException(error);
        } catch (...) {
        }
    } catch (...) {
        try {
            ShowUnknownException();
        } catch (...) {
        }
    }
}

void RunGuarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (...) {
        // Every exception, including those not derived from std::exception, ends here in one box.
        ShowCurrentException();
    }
}
