#pragma once

// The wait window of long operations ("Please wait a moment..."), and the
// hourglass cursor. Started with the switch "debug" or "nowaitdialog" the
// program shows no wait windows.

#include <QDialog>
#include <QKeyEvent>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;

class TfrmWaitAMoment : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmWaitAMoment(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;
    // Set once the user confirmed Cancel; the running operation tests it.
    bool Cancelled() const { return FCancelled; }

    // Hands the keys typed while the window was up to receiver, in order,
    // once the events of the moment are done.
    void PassKeysOn(QWidget* receiver);

protected:
    // The system's close button does nothing: only the operation ends it.
    void reject() override {}
    // Escape asks to cancel; Enter is dropped; any other key is kept for
    // the control that had the keys before the window came up.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void CancelClicked();

    QLabel* lblText;
    QPushButton* btnCancel;
    bool FCancelled = false;
    std::vector<std::unique_ptr<QKeyEvent>> FKeptKeys;
};

// Shows the wait window with text, unless one is shown already or wait
// windows are suppressed.
void ShowWaitDialog(const QString& caption, const QString& text);
// Changes the text of the wait window, if one is shown, and lets the window
// repaint.
void SetWaitDialogText(const QString& text);
// Closes the wait window.
void HideWaitDialog();
// The wait window shown now; null when none is.
TfrmWaitAMoment* WaitDialog();

void SetWaitDialogsSuppressed(bool suppressed);
bool WaitDialogsSuppressed();

// The hourglass cursor for as long as the object lives.
class TWaitCursor
{
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The wait window for as long as the object lives.
class TWaitWindow
{
public:
    explicit TWaitWindow(const QString& text);
    ~TWaitWindow();
    TWaitWindow(const TWaitWindow&) = delete;
    TWaitWindow& operator=(const TWaitWindow&) = delete;

    void SetText(const QString& text) { SetWaitDialogText(text); }

private:
    bool FShown;
    TWaitCursor FCursor;
};
