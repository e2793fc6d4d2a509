#include "gui/WaitDialog.h"

#include "gui/MessageDialog.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPointer<TfrmWaitAMoment>& Current()
{
    static QPointer<TfrmWaitAMoment> current;
    return current;
}

bool& Suppressed()
{
    static bool suppressed = false;
    return suppressed;
}

} // namespace

TfrmWaitAMoment::TfrmWaitAMoment(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), lblText(new QLabel(this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Please wait a moment..."));
    setObjectName(QStringLiteral("frmWaitAMoment"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setText(QStringLiteral("Processing..."));
    lblText->setAlignment(Qt::AlignCenter);
    QFont font = lblText->font();
    font.setBold(true);
    lblText->setFont(font);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Keys typed ahead must not press it: Enter or Space meant for the
    // window behind would ask to cancel. The mouse or Escape cancel.
    btnCancel->setFocusPolicy(Qt::NoFocus);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { CancelClicked(); }));

    // Without a window frame the box draws its own edge.
    auto* box = new QFrame(this);
    box->setFrameShape(QFrame::Box);
    box->setForegroundRole(QPalette::Mid);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 18, 24, 14);
    layout->setSpacing(10);
    layout->addWidget(lblText);
    layout->addWidget(busy);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);
    setMinimumWidth(300);
    // While it is up only its Cancel button takes input: the operation
    // behind it lets events through, and no other command may start then.
    setWindowModality(Qt::ApplicationModal);
}

void TfrmWaitAMoment::SetText(const QString& text)
{
    lblText->setText(text);
}

QString TfrmWaitAMoment::Text() const
{
    return lblText->text();
}

void TfrmWaitAMoment::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat() && btnCancel->isEnabled())
            CancelClicked();
        return;
    }
    // Enter is mostly the key that started the operation pressed twice;
    // passed on blind it would undo it (a database connected and at once
    // disconnected) or answer what comes next.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    FKeptKeys.emplace_back(event->clone());
}

void TfrmWaitAMoment::keyReleaseEvent(QKeyEvent* event)
{
    // A release is passed on with its press; the release of the key that
    // started the operation has none here.
    event->accept();
}

namespace {

// The action of window whose shortcut the key is; null when none is.
QAction* ShortcutAction(QWidget& window, const QKeyEvent& key)
{
    const QKeySequence pressed(key.keyCombination());
    for (QAction* action : window.findChildren<QAction*>())
        if (action->shortcutContext() != Qt::WidgetShortcut &&
            action->shortcuts().contains(pressed))
            return action;
    return nullptr;
}

} // namespace

void TfrmWaitAMoment::PassKeysOn(QWidget* receiver)
{
    // Posted, they come once the operation that closed the window is over,
    // in the order typed; gone with the receiver if it goes first. A
    // shortcut of the receiver's window triggers its action, which does
    // nothing if the action is off by then.
    for (const std::unique_ptr<QKeyEvent>& press : FKeptKeys) {
        if (QAction* action = ShortcutAction(*receiver->window(), *press)) {
            QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
            continue;
        }
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(
                receiver, new QKeyEvent(type, press->key(), press->modifiers(), press->text(),
                                        press->isAutoRepeat(), press->count()));
    }
    FKeptKeys.clear();
}

void TfrmWaitAMoment::CancelClicked()
{
    if (!Confirm(QStringLiteral("Are you sure you want to cancel the current process?")))
        return;
    btnCancel->setEnabled(false);
    FCancelled = true;
}

void ShowWaitDialog(const QString& caption, const QString& text)
{
    if (Suppressed() || Current())
        return;
    auto* dialog = new TfrmWaitAMoment(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!caption.isEmpty())
        dialog->setWindowTitle(caption);
    dialog->SetText(text);
    Current() = dialog;
    dialog->show();
    dialog->raise();
    QApplication::processEvents();
}

void SetWaitDialogText(const QString& text)
{
    if (!Current())
        return;
    Current()->SetText(text);
    QApplication::processEvents();
}

void HideWaitDialog()
{
    if (TfrmWaitAMoment* dialog = Current()) {
        Current() = nullptr;
        // The window it stood over takes the keys again, with the control
        // that had them, and gets those typed meanwhile. The window manager
        // need not give them back by itself: the wait window took them
        // unasked.
        const bool hadKeys = dialog->isActiveWindow() || QApplication::activeWindow() == nullptr;
        QWidget* owner = dialog->parentWidget();
        dialog->hide();
        dialog->deleteLater();
        if (owner == nullptr || !owner->isVisible())
            return;
        if (hadKeys)
            owner->activateWindow();
        dialog->PassKeysOn(owner->focusWidget() ? owner->focusWidget() : owner);
    }
}

TfrmWaitAMoment* WaitDialog()
{
    return Current();
}

void SetWaitDialogsSuppressed(bool suppressed)
{
    Suppressed() = suppressed;
}

bool WaitDialogsSuppressed()
{
    return Suppressed();
}

TWaitCursor::TWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

TWaitWindow::TWaitWindow(const QString& text) : FShown(WaitDialog() == nullptr)
{
    ShowWaitDialog(QString(), text);
}

TWaitWindow::~TWaitWindow()
{
    // An outer wait window stays; only the one this object opened goes.
    if (FShown)
        HideWaitDialog();
}
