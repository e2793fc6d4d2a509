#pragma once

// The one message box of the program. Every question and every error goes
// through ShowMessageDialog, and what answers it is replaceable: the
// program's answer is a modal box, a test's answer is a function that
// records the text and returns the button it chooses.

#include <QString>

#include <exception>
#include <functional>
#include <type_traits>

enum class TDialogType
{
    Warning = 0,
    Error = 1,
    Information = 2,
    Confirmation = 3,
};

enum class TDialogButtons
{
    YesNoCancel,
    YesNo,
    OK,
};

// The pressed button, numbered as modal results are.
enum class TModalResult
{
    None = 0,
    OK = 1,
    Cancel = 2,
    Yes = 6,
    No = 7,
};

struct TMessageDialogRequest
{
    QString Text;
    TDialogType Type = TDialogType::Information;
    TDialogButtons Buttons = TDialogButtons::OK;
    int HelpTopic = 0; // 0: no Help button
    TModalResult Default = TModalResult::None;
};

using TMessageDialogResponder = std::function<TModalResult(const TMessageDialogRequest&)>;

// Shows the box and returns the pressed button; closing it without a button
// is Cancel (or OK when OK is the only button).
TModalResult ShowMessageDialog(const QString& text, TDialogType type, TDialogButtons buttons,
                               int helpTopic = 0, TModalResult defaultResult = TModalResult::None);
// An OK box.
void ShowMessage(const QString& text, TDialogType type);
// True only when Yes was pressed.
bool Confirm(const QString& text, TDialogButtons buttons = TDialogButtons::YesNoCancel,
             TDialogType type = TDialogType::Confirmation);

// Replaces what answers the boxes; an empty function restores the modal
// box. Returns the one it replaced.
TMessageDialogResponder SetMessageDialogResponder(TMessageDialogResponder responder);

// The error box for an exception that reached the top of a user's action:
// our exceptions show their message, others what they say about themselves.
void ShowException(const std::exception& error);
void ShowUnknownException();

// Shows the exception being handled (called in a catch block); never
// throws.
void ShowCurrentException() noexcept;

// Runs f; an exception escaping it is shown in one error box instead of
// travelling on into the event loop, which must never see one.
void RunGuarded(const std::function<void()>& f);

// Calls f with args, or without them when it takes none, guarded as
// RunGuarded does.
template <class F, class... TArgs> void CallGuarded(const F& f, TArgs&&... args)
{
    try {
        if constexpr (std::is_invocable_v<const F&, TArgs...>)
            f(std::forward<TArgs>(args)...);
        else
            f();
    } catch (...) {
        ShowCurrentException();
    }
}

// A slot for connect() that runs f guarded. f takes the signal's arguments
// or none.
template <class F> auto Guarded(F f)
{
    return [f = std::move(f)]<class... TArgs>(TArgs && ... args) requires(
        std::is_invocable_v<const F&, TArgs...> || std::is_invocable_v<const F&>)
    {
        CallGuarded(f, std::forward<TArgs>(args)...);
    };
}
