#pragma once

// The message window ("Messages"): rows of messages, each with the icon of
// its kind and its text wrapped, a button that copies all texts, and the
// choice to continue or to cancel.

#include "gui/ImageList.h"
#include "gui/TamrinForm.h"

#include <QString>

#include <vector>

class QCheckBox;
class QPushButton;

struct TMessageRow
{
    TMessageImage Kind = TMessageImage::Information;
    QString Text;
};

class TfrmMessage : public TfrmTamrinForm
{
    Q_OBJECT

public:
    explicit TfrmMessage(std::vector<TMessageRow> rows, QWidget* parent = nullptr);

    const std::vector<TMessageRow>& Rows() const { return FRows; }
    // Every row's text, one a line, trimmed.
    QString AllText() const;
    void CopyToClipboard() const;

    QPushButton* btnCopy;
    QPushButton* btnContinue;
    QPushButton* btnCancel;
    QCheckBox* chkDontShow;

private:
    std::vector<TMessageRow> FRows;
};

// One message of kind: only "Continue" can be pressed.
void ShowMessageWindow(const QString& text, TMessageImage kind);
// The text of an error message as the message window shows it: what comes
// before "STATEMENT:" (the statement the server refused follows), trimmed.
QString ExceptionMessageText(const QString& message);
// An error's message, as above, with the error icon.
void ShowExceptionWindow(const QString& message);
