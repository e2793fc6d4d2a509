#include "engine/FunctionCalls.h"

#include "engine/DebugCallStatements.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugValues.h"
#include "tokenizer/IBTokenizer.h"
#include "tokenizer/SQLTokenizer.h"

#include <algorithm>

namespace {

bool IsWord(const QString& value, const char* word)
{
    return value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The built-in functions that evaluate some of their arguments only.
bool ChoosesArguments(const QString& name)
{
    return IsWord(name, "IIF") || IsWord(name, "COALESCE") || IsWord(name, "DECODE");
}

} // namespace

std::vector<TCallInText> CallsInText(const QString& text)
{
    TIBSQLTokenizer tokenizer;
    tokenizer.GetWordFactory()->SetStopAtDot(false);
    tokenizer.SetText(text);
    TTokenString tokens(&tokenizer, toIgnoreWhiteSpace | toIgnoreComments);
    const auto value = [&tokens](int index) -> QString {
        return index >= 0 && index < tokens.Count() ? tokens.Items(index)->Value : QString();
    };

    // Whether the expression has AND or OR anywhere: either side may decide
    // alone, and which one the server tries first is its own choice.
    bool logical = false;
    for (int i = 0; i < tokens.Count() && !logical; ++i) {
        const TToken& token = *tokens.Items(i);
        logical = token.Kind == TokenKind::Word &&
                  (IsWord(token.Value, "AND") || IsWord(token.Value, "OR"));
    }

    std::vector<TCallInText> calls;
    // Per open parenthesis: the call it belongs to (its index in calls),
    // or -1 for one that only groups; and whether it chooses its arguments.
    struct TOpen
    {
        int Call;
        bool Chooses;
    };
    std::vector<TOpen> open;
    int cases = 0;
    for (int i = 0; i < tokens.Count(); ++i) {
        const TToken& token = *tokens.Items(i);
        if (token.Kind == TokenKind::Word && IsWord(token.Value, "CASE")) {
            ++cases;
            continue;
        }
        if (token.Kind == TokenKind::Word && IsWord(token.Value, "END") && cases > 0) {
            --cases;
            continue;
        }
        if (token.Value == QLatin1String(")")) {
            if (!open.empty()) {
                if (!open.empty())
                    open.pop_back();
            }
            continue;
        }
        if (token.Value != QLatin1String("("))
            continue;
        const bool named = i > 0 && (tokens.Items(i - 1)->Kind == TokenKind::Word ||
                                     tokens.Items(i - 1)->Kind == TokenKind::Ident);
        // ":name(" is no call, nor ".name(" (the parser joins a package's
        // name to its routine's).
        if (!named || value(i - 2) == QLatin1String(":") || value(i - 2) == QLatin1String(".")) {
            open.push_back({-1, false});
            continue;
        }
        const TToken& name = *tokens.Items(i - 1);
        TCallInText call;
        call.Name = name.Value;
        call.Start = name.Offset;
        call.Conditional =
            logical || cases > 0 ||
            std::any_of(open.begin(), open.end(), [](const TOpen& outer) { return outer.Chooses; });
        call.Nested = std::any_of(open.begin(), open.end(),
                                  [](const TOpen& outer) { return outer.Call >= 0; });
        // The arguments, split at the commas outside inner parentheses.
        qsizetype argumentStart = token.Offset + 1;
        int depth = 0;
        bool closed = false;
        for (int k = i; k < tokens.Count() && !closed; ++k) {
            const TToken& next = *tokens.Items(k);
            if (next.Value == QLatin1String("(")) {
                ++depth;
            } else if (next.Value == QLatin1String(")")) {
                if (--depth == 0) {
                    closed = true;
                    call.End = next.Offset + 1;
                    call.Arguments.push_back(text.mid(argumentStart, next.Offset - argumentStart));
                }
            } else if (next.Value == QLatin1String(",") && depth == 1) {
                call.Arguments.push_back(text.mid(argumentStart, next.Offset - argumentStart));
                argumentStart = next.Offset + 1;
            }
        }
        // A call never closed is no call the server would take either.
        if (!closed)
            break;
        if (call.Arguments.size() == 1 && call.Arguments.front().trimmed().isEmpty())
            call.Arguments.clear();
        open.push_back({static_cast<int>(calls.size()), ChoosesArguments(call.Name)});
        calls.push_back(std::move(call));
    }
    return calls;
}

std::vector<TCallInText> CallsToEnter(const QString& text)
{
    std::vector<TCallInText> calls = CallsInText(text);
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const TCallInText& call) { return call.Conditional; }),
                calls.end());
    // The server evaluates a call's arguments before the call: the call
    // that closes first runs first.
    std::stable_sort(calls.begin(), calls.end(),
                     [](const TCallInText& a, const TCallInText& b) { return a.End < b.End; });
    return calls;
}

TFunctionCallSite::TFunctionCallSite(TInterpretedDebugStatement& statement, TCallInText call,
                                     QString callText)
    : FStatement(statement), FCall(std::move(call)), FCallText(std::move(callText))
{}

QStringList TFunctionCallSite::ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const
{
    QStringList given;
    for (const QString& argument : FCall.Arguments)
        given << argument.trimmed();
    return CallArguments(given, inputs);
}

TInterpretedDebugStatement* TFunctionCallSite::CallEnded(TDebugProcedure& callee)
{
    for (const auto& variable : callee.Variables())
        if (variable->Kind == DebugVariableKind::Result) {
            TFunctionResult result;
            result.Statement = &FStatement;
            result.CallText = FCallText;
            result.Result = *variable;
            FStatement.Routine()->FunctionResults.push_back(std::move(result));
            // The statement has not run yet: the caller stays at it.
            FStatement.Routine()->ReportMessage(
                &FStatement, QStringLiteral("Function"),
                QStringLiteral("%1 returned %2; the line goes on at the next step.")
                    .arg(callee.RoutineName, ValueToDisplayText(variable->Value)));
            return &FStatement;
        }
    throw EDebuggerInternalError(
        QStringLiteral("The function %1 has no result.").arg(callee.RoutineName));
}
