/*
 * Lays out the Connect As dialog and runs it for a TLoginRequest. ShowLoginDialog copies the
 * request into the fields, shows the role row only when asked, and runs the dialog modally. On OK
 * it writes each field back, with an empty one replaced by TDBRegistration::EmptyPasswordMarker;
 * on Cancel the request is left as it was.
 */
#include "gui/LoginDialog.h"

#include "app/DBRegistration.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString EntryOrMarker(const QLineEdit* edit)
{
    // The text is returned exactly as typed; only a field with no characters at all becomes the
    // marker.
    return edit->text().isEmpty() ? TDBRegistration::EmptyPasswordMarker : edit->text();
}

} // namespace

TfrmLogin::TfrmLogin(QWidget* parent)
    : TfrmTamrinForm(parent), lblTitle(new QLabel(this)), lblSubtitle(new QLabel(this)),
      edUserName(new QLineEdit(this)), edPassword(new QLineEdit(this)),
      lblRole(new QLabel(QStringLiteral("&Role"), this)), edRole(new QLineEdit(this)),
      btnsOkCancel(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(QStringLiteral("Connect As"));
    QFont title = lblTitle->font();
    title.setBold(true);
    // The title is 1.3 times the default point size: a 9-point font gives 11.7.
    title.setPointSizeF(title.pointSizeF() * 1.3);
    lblTitle->setFont(title);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edRole->setObjectName(QStringLiteral("edRole"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Username"), edUserName);
    fields->addRow(QStringLiteral("&Password"), edPassword);
    fields->addRow(lblRole, edRole);
    // The label's mnemonic, Alt+R, moves the focus to the role field.
    lblRole->setBuddy(edRole);
    connect(btnsOkCancel, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(btnsOkCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblSubtitle);
    layout->addSpacing(8);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addWidget(btnsOkCancel);
    setMinimumWidth(340);
}

bool ShowLoginDialog(TLoginRequest& request)
{
    // The dialog is parented to the active window, which may be none, and lives on the stack for
    // this one run.
    TfrmLogin login(QApplication::activeWindow());
    login.lblTitle->setText(request.Title);
    login.lblSubtitle->setText(request.Subtitle);
    login.edUserName->setText(request.UserName);
    login.edPassword->setText(request.Password);
    login.edRole->setText(request.Role);
    // lblRole is a member so that the label can hide together with its field when no role is asked
    // for.
    login.lblRole->setVisible(request.ShowRole);
    login.edRole->setVisible(request.ShowRole);
    (request.UserName.isEmpty() ? login.edUserName : login.edPassword)->setFocus();
    // Before the run, the focus goes to the password when a user name is already filled in, and to
    // the user name otherwise; exec returns once OK or Cancel is pressed.
    if (login.exec() != QDialog::Accepted)
        return false;
    request.UserName = EntryOrMarker(login.edUserName);
    request.Password = EntryOrMarker(login.edPassword);
    // The role is converted even when its row was hidden, so an empty hidden role also comes back
    // as the marker.
    request.Role = EntryOrMarker(login.edRole);
    return true;
}
