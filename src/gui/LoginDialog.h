#pragma once

// The login ("Connect As"): user name, password and, when asked for, the
// role. A field left empty comes back as the empty-password marker, so
// that an empty entry is used as it is instead of the stored value.

#include "gui/TamrinForm.h"

class QLabel;
class QLineEdit;
class QDialogButtonBox;

class TfrmLogin : public TfrmTamrinForm
{
    Q_OBJECT

public:
    explicit TfrmLogin(QWidget* parent = nullptr);

    QLabel* lblTitle;
    QLabel* lblSubtitle;
    QLineEdit* edUserName;
    QLineEdit* edPassword;
    QLabel* lblRole;
    QLineEdit* edRole;
    QDialogButtonBox* btnsOkCancel;
};

struct TLoginRequest
{
    QString UserName;
    QString Password;
    QString Role;
    QString Title = QStringLiteral("Login");
    QString Subtitle = QStringLiteral("Enter authentication information");
    bool ShowRole = false;
};

// True on OK; then request holds the entries, an empty one as
// TDBRegistration::EmptyPasswordMarker.
bool ShowLoginDialog(TLoginRequest& request);
