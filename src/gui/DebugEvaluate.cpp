/*
 * A non-modal, always-on-top tool window for evaluating expressions and assigning new values
 * through the debug session. Evaluate sends the expression to the session, shows the result or the
 * error, and decides from the answer whether Modify and Add Watch are offered. Modify assigns the
 * new value and then evaluates again to show it as stored. UpdateButtons runs on every state
 * change and every server-wait change, so the buttons follow whether the session is busy. done
 * puts off a close while the session waits for the server, and the wait handler closes the window
 * once the wait ends.
 */
#include "gui/DebugEvaluate.h"

#include "gui/Help.h"
#include "gui/HistoryComboBox.h"
#include "gui/MessageDialog.h"
#include "gui/WaitDialog.h"
#include "session/DebugSession.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmDebugEvaluate::TfrmDebugEvaluate(TDebugSession& session, QWidget* parent)
    : TfrmTamrinForm(parent),
      edExpression(new THistoryComboBox(QStringLiteral("Debug.EvaluateExpression"), this)),
      ResultLine(new QPlainTextEdit(this)),
      edNewValue(new THistoryComboBox(QStringLiteral("Debug.EvaluateNewValue"), this)),
      EvalButton(new QPushButton(QStringLiteral("E&valuate"), this)),
      ModifyButton(new QPushButton(QStringLiteral("&Modify"), this)),
      btnAddWatch(new QPushButton(QStringLiteral("&Add Watch"), this)),
      HelpButton(new QPushButton(QStringLiteral("&Help"), this)),
      CloseButton(new QPushButton(QStringLiteral("&Close"), this)), FSession(session)
{
    setWindowTitle(QStringLiteral("Evaluate/Modify"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setModal(false);
    edExpression->setObjectName(QStringLiteral("edExpression"));
    ResultLine->setObjectName(QStringLiteral("ResultLine"));
    ResultLine->setReadOnly(true);
    ResultLine->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edNewValue->setObjectName(QStringLiteral("edNewValue"));
    EvalButton->setObjectName(QStringLiteral("EvalButton"));
    ModifyButton->setObjectName(QStringLiteral("ModifyButton"));
    btnAddWatch->setObjectName(QStringLiteral("btnAddWatch"));
    // Modify and its box start disabled; only an evaluation of a variable turns them on.
    AllowModify(false);
    connect(&FSession, &TDebugSession::stateChanged, this, [this] { UpdateButtons(); });
    connect(&FSession, &TDebugSession::serverWaitChanged, this, [this](bool waiting) {
        UpdateButtons();
        // FCloseWhenAnswered was set by done when a close came in during the wait.
        if (!waiting && FCloseWhenAnswered) {
            FCloseWhenAnswered = false;
            // Once the handler that waited has returned.
            QTimer::singleShot(0, this, [this] { close(); });
        }
    });

    // A label's mnemonic moves the focus to its buddy box.
    const auto label = [this](const QString& caption, QWidget* buddy) {
        auto* result = new QLabel(caption, this);
        result->setBuddy(buddy);
        return result;
    };
    auto* fields = new QVBoxLayout;
    fields->addWidget(label(QStringLiteral("&Expression"), edExpression));
    fields->addWidget(edExpression);
    fields->addWidget(label(QStringLiteral("&Result"), ResultLine));
    // The result box takes the spare height.
    fields->addWidget(ResultLine, 1);
    fields->addWidget(label(QStringLiteral("&New value:"), edNewValue));
    fields->addWidget(edNewValue);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {EvalButton, ModifyButton, btnAddWatch, HelpButton, CloseButton})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    resize(460, 320);

    // Enter in a box acts as its button: Evaluate in the expression's box,
    // Modify in the new value's. No button takes Enter away from them.
    for (QPushButton* button : {EvalButton, ModifyButton, btnAddWatch, HelpButton, CloseButton})
        button->setAutoDefault(false);
    // Both connections go to click, so Enter runs the same clicked handlers as the mouse.
    connect(edExpression->lineEdit(), &QLineEdit::returnPressed, EvalButton, &QPushButton::click);
    connect(edNewValue->lineEdit(), &QLineEdit::returnPressed, ModifyButton, &QPushButton::click);
    connect(EvalButton, &QPushButton::clicked, this, Guarded([this] {
                Evaluate();
                FocusExpression();
            }));
    connect(ModifyButton, &QPushButton::clicked, this, Guarded([this] { Modify(); }));
    connect(btnAddWatch, &QPushButton::clicked, this, [this] {
        // Watch Properties opens over this window and is answered there;
        // then the user goes on with the next expression.
        emit addWatchRequested(edExpression->Text(), this);
        FocusExpression();
    });
    connect(HelpButton, &QPushButton::clicked, this, [] { TpvHelp::Instance().ShowHelp(); });
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmDebugEvaluate::FocusExpression()
{
    // Ready for the next expression, typed over this one.
    activateWindow();
    edExpression->lineEdit()->selectAll();
    edExpression->setFocus();
}

void TfrmDebugEvaluate::AllowModify(bool allow)
{
    // FCanModify is combined with the session's idle state in UpdateButtons.
    FCanModify = allow;
    UpdateButtons();
}

void TfrmDebugEvaluate::UpdateButtons()
{
    // While a move runs or the server is asked the session takes no
    // evaluation: the buttons wait.
    const bool idle = !FSession.IsBusy();
    // Evaluate needs only an idle session; Add Watch also needs the last evaluation to have
    // succeeded.
    EvalButton->setEnabled(idle);
    edNewValue->setEnabled(FCanModify && idle);
    ModifyButton->setEnabled(FCanModify && idle);
    btnAddWatch->setEnabled(FCanWatch && idle);
}

void TfrmDebugEvaluate::done(int result)
{
    // A close during the wait is only noted. The wait handler calls close later, which comes back
    // here with the wait over.
    if (FSession.IsWaitingForServer()) {
        FCloseWhenAnswered = true;
        return;
    }
    TfrmTamrinForm::done(result);
}

void TfrmDebugEvaluate::EvaluateText(const QString& expression)
{
    edExpression->setEditText(expression);
    Evaluate();
}

void TfrmDebugEvaluate::Evaluate()
{
    const QString expression = edExpression->Text();
    // An empty expression does nothing: the history, the result and the buttons stay as they are.
    if (expression.isEmpty())
        return;
    edExpression->AddToHistory(expression);
    // Add Watch stays off while the answer is pending, and after a failed one.
    FCanWatch = false;
    UpdateButtons();
    const TEvaluation evaluation = FSession.Evaluate(expression);
    // Only what evaluates is worth watching.
    FCanWatch = !evaluation.Failed;
    if (evaluation.Failed) {
        AllowModify(false);
        // The error comes first and the reason on the next line; the new value box is cleared.
        ResultLine->setPlainText(evaluation.Error + u'\n' + evaluation.Reason);
        edNewValue->setEditText(QString());
        return;
    }
    // Only a variable of the current call takes a new value.
    AllowModify(evaluation.IsVariable);
    ResultLine->setPlainText(evaluation.Text);
    // For a variable, the new value box starts with its current value, ready to edit; otherwise it
    // is cleared.
    edNewValue->setEditText(evaluation.IsVariable ? evaluation.Text : QString());
}

void TfrmDebugEvaluate::Modify()
{
    const QString name = edExpression->Text();
    const QString value = edNewValue->Text();
    // Both texts are needed; with either one empty nothing happens.
    if (value.isEmpty() || name.isEmpty())
        return;
    // The wait cursor lasts until the method returns.
    TWaitCursor wait;
    // The value goes into the history before the assignment is tried, so a rejected value is kept
    // too.
    edNewValue->AddToHistory(value);
    try {
        FSession.Modify(name, value);
    } catch (const ESessionError& error) {
        // Only BadInput is shown in the result box, with the value selected for correction. Any
        // other session failure is rethrown to the caller.
        if (error.Failure() != TSessionFailure::BadInput)
            throw;
        ResultLine->setPlainText(error.Message());
        edNewValue->lineEdit()->selectAll();
        edNewValue->setFocus();
        return;
    }
    // The value as it is stored now.
    Evaluate();
    edNewValue->lineEdit()->selectAll();
    edNewValue->setFocus();
}
