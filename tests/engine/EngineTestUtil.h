#pragma once

// A routine object and statement kinds for hand-built trees. Evaluation
// answers from a table, so no server is involved: an expression either has an
// answer or fails with the server error the table gives for it.

#include "../support/TestPrinters.h"
#include "engine/DebugProcedure.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <ostream>

namespace enginetest {

// A server error as the database layer would report it: the codes travel
// with the message.
class ETestServerError : public Exception
{
public:
    ETestServerError(QString message, QString sqlcode, QString gdscode)
        : Exception(std::move(message)), SQLCODE(std::move(sqlcode)), GDSCODE(std::move(gdscode))
    {}
    QString SQLCODE;
    QString GDSCODE;
};

struct TTestFailure
{
    QString Message;
    QString SQLCODE;
    QString GDSCODE;
};

class TTestRoutine : public TInterpretedDebugProcedure
{
public:
    TTestRoutine()
        : TInterpretedDebugProcedure(QStringLiteral("BEGIN..END BLOCK"), QString(), nullptr)
    {
        OnMessage = [this](TDebugProcedure* routine, TDebugStatement*, const QString& category,
                           const QString& text) {
            EXPECT_EQ(routine, this);
            Messages << category + QStringLiteral(": ") + text;
        };
    }

    std::map<QString, Variant> Answers;
    std::map<QString, TTestFailure> Failures;
    QStringList Evaluated; // every expression asked for, in order
    QStringList Messages;  // "category: text"
    std::vector<TDebugStatement*> Registered;
    int ExceptionModel = 1;
    bool QualifiedNames = false;

    Variant Evaluate(const QString& expression)
    {
        Evaluated << expression;
        if (auto failure = Failures.find(expression); failure != Failures.end())
            throw ETestServerError(failure->second.Message, failure->second.SQLCODE,
                                   failure->second.GDSCODE);
        auto answer = Answers.find(expression);
        if (answer == Answers.end()) {
            ADD_FAILURE() << "no answer for " << expression.toStdString();
            return Variant::Null();
        }
        return answer->second;
    }

    TDebugVariable* Declare(const QString& name, std::uint8_t kind,
                            Variant initial = Variant::Null())
    {
        TDebugVariable* variable = AddVariable();
        variable->Name = name;
        variable->Kind = kind;
        variable->InitialValue = initial;
        variable->Value = initial;
        return variable;
    }

    void HandleException(const std::exception& error, TDebugStatement* statement) override
    {
        TExceptionInfo& pending = PendingException();
        pending.ClassName = QString::fromLatin1(typeid(error).name());
        pending.SQLCODE.clear();
        pending.GDSCODE.clear();
        if (const auto* server = dynamic_cast<const ETestServerError*>(&error)) {
            pending.SQLCODE = server->SQLCODE;
            pending.GDSCODE = server->GDSCODE;
        } else if (const auto* detected = dynamic_cast<const EDebuggerServerRuntimeError*>(&error)) {
            pending.SQLCODE = detected->SQLCODE;
            pending.GDSCODE = detected->GDSCODE;
        }
        SetSpecialVariable(QStringLiteral("SQLCODE"), pending.SQLCODE.toLongLong());
        SetSpecialVariable(QStringLiteral("GDSCODE"), pending.GDSCODE.toLongLong());
        const auto* ours = dynamic_cast<const Exception*>(&error);
        SetException(pending.ClassName, ours ? ours->Message() : QString::fromUtf8(error.what()),
                     statement);
    }

    void SetException(const QString& name, const QString& message,
                      TDebugStatement* statement) override
    {
        PendingException().ExceptionName = name;
        PendingException().Message = message;
        PendingException().Statement = statement;
        ReportMessage(nullptr, QStringLiteral("Exception"), message);
    }

    int GetExceptionModel() const override { return ExceptionModel; }
    bool UsesSchemaQualifiedNames() const override { return QualifiedNames; }
    void RegisterStatement(TDebugStatement* statement) override
    {
        TInterpretedDebugProcedure::RegisterStatement(statement);
        Registered.push_back(statement);
    }

    // Builds this routine's tree (and every runtime copy's): the test's stand-in
    // for the parser. Runtime copies share it and the answer tables.
    std::function<void(TTestRoutine&)> Builder;

    void GenerateExecutionTree() override
    {
        if (Builder)
            Builder(*this);
        TreeGenerated = true;
    }

    // Answers computed from the routine's own state at the time of asking;
    // runtime copies share them.
    std::map<QString, std::function<Variant(TTestRoutine&)>> Computed;

    // The computed answers and the table first, then the literals every
    // interpreted routine knows.
    void EvaluateExpression(const QString& text, Variant& value, std::uint8_t dataType,
                            int& status) override
    {
        status = 0;
        if (auto computed = Computed.find(text); computed != Computed.end()) {
            Evaluated << text;
            value = computed->second(*this);
            return;
        }
        if (Answers.count(text) || Failures.count(text)) {
            value = Evaluate(text);
            return;
        }
        TInterpretedDebugProcedure::EvaluateExpression(text, value, dataType, status);
    }

protected:
    std::unique_ptr<TDebugProcedure> CreateInstance() const override
    {
        auto copy = TDebugProcedure::CreateRoot<TTestRoutine>();
        copy->Answers = Answers;
        copy->Failures = Failures;
        copy->ExceptionModel = ExceptionModel;
        copy->QualifiedNames = QualifiedNames;
        copy->Builder = Builder;
        copy->Computed = Computed;
        return copy;
    }
};

inline TTestRoutine* TestRoutineOf(TDebugStatement* statement)
{
    auto* routine = dynamic_cast<TTestRoutine*>(statement->Routine());
    EXPECT_NE(routine, nullptr);
    return routine;
}

// target = expression, evaluated through the routine's table.
class TTestAssignment : public TDebugSingleStatement
{
public:
    TTestAssignment(TDebugMultiStatement* parent, QString name, QString text,
                    SourcePosition* position, QString target)
        : TDebugSingleStatement(parent, std::move(name), std::move(text), position),
          Target(std::move(target))
    {}
    void Execute() override
    {
        TTestRoutine* routine = TestRoutineOf(this);
        Variant value = Variant::Null();
        if (routine->Computed.count(Text())) {
            int status = 0;
            routine->EvaluateExpression(Text(), value, 0, status);
        } else {
            value = routine->Evaluate(Text());
        }
        TDebugVariable* variable = routine->FindVariable(Target);
        if (!variable)
            throw EDebuggerInternalError(QStringLiteral("no variable ") + Target);
        variable->Value = value;
    }
    QString Target;
};

// EXCEPTION name: makes the exception pending and continues at the handler
// that may cover it.
class TTestRaise : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    void Execute() override
    {
        Routine()->SetException(Text(), QStringLiteral("user exception ") + Text(), this);
    }
    TInterpretedDebugStatement* Step() override
    {
        Execute();
        return FindHandlerForError();
    }
};

// A statement whose Execute throws whatever the test hands it.
class TTestThrow : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    std::function<void()> Thrower;
    void Execute() override { Thrower(); }
};

// EXIT: ends the routine without executing anything.
class TTestExit : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    TInterpretedDebugStatement* Step() override { return nullptr; }
};

// Continues at another statement instead of the one its parent would yield.
class TTestJump : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    TInterpretedDebugStatement* Target = nullptr;
    void Execute() override { NextStatement = Target; }
};

// A counting loop, enough to run a body several times: its body is reset on
// every entry, as the real loops do.
class TTestLoop : public TDebugCompoundStatement
{
public:
    TTestLoop(TDebugMultiStatement* parent, QString name, QString text, SourcePosition* position,
              int times)
        : TDebugCompoundStatement(parent, std::move(name), std::move(text), position), Times(times)
    {}
    TInterpretedDebugStatement* Step() override
    {
        CurrentChild = Statements(0);
        CurrentChild->Reset();
        ++State;
        if (State > Times)
            return Parent()->Step();
        return CurrentChild;
    }
    int Times;
};

// Builds trees with one source line per node, so a pause point reads as its
// label and its line.
class TTreeBuilder
{
public:
    std::unique_ptr<TTestRoutine> Routine = TDebugProcedure::CreateRoot<TTestRoutine>();

    SourcePosition* NextPosition()
    {
        FPositions.push_back(SourcePosition{FLine, 4, FLine * 10, TMessageLevel::Hint});
        ++FLine;
        return &FPositions.back();
    }

    TDebugBeginEndBlock* Block(TDebugMultiStatement* parent, const QString& label)
    {
        return TInterpretedDebugStatement::Create<TDebugBeginEndBlock>(parent, label, QString(),
                                                                       NextPosition());
    }

    // An assignment X = label; the routine answers it with 1 unless a failure
    // is given.
    TTestAssignment* Assign(TDebugMultiStatement* parent, const QString& label)
    {
        if (!Routine->FindVariable(QStringLiteral("X")))
            Routine->Declare(QStringLiteral("X"), DebugVariableKind::Local);
        Routine->Answers.emplace(label, Variant(1));
        return TInterpretedDebugStatement::Create<TTestAssignment>(
            parent, label, label, NextPosition(), QStringLiteral("X"));
    }

    TTestAssignment* Fail(TDebugMultiStatement* parent, const QString& label, TTestFailure failure)
    {
        TTestAssignment* statement = Assign(parent, label);
        Routine->Failures[label] = std::move(failure);
        return statement;
    }

    struct THandlerSpec
    {
        bool Any = false;
        QStringList SQLCodes = {};
        QStringList GDSCodes = {};
        QStringList ExceptionNames = {};
    };

    // Filled after creation, as the parser does.
    TDebugExceptionHandler* When(TDebugMultiStatement* block, const QString& label,
                                 const THandlerSpec& spec)
    {
        auto* handler = TInterpretedDebugStatement::Create<TDebugExceptionHandler>(
            block, label, QString(), NextPosition());
        handler->IsAny = spec.Any;
        for (const QString& code : spec.SQLCodes)
            handler->SQLCodes.Add(code);
        for (const QString& code : spec.GDSCodes)
            handler->GDSCodes.Add(code);
        for (const QString& name : spec.ExceptionNames)
            handler->ExceptionNames.Add(name);
        return handler;
    }

private:
    std::deque<SourcePosition> FPositions;
    int FLine = 0;
};

inline const QString EndOfRoutine = QStringLiteral("<end>");

// Steps from `from` until the routine ends and returns the labels of the
// pause points; gives up after `limit` steps so a broken protocol cannot hang
// the tests.
inline QStringList Trace(TInterpretedDebugStatement* from, int limit = 100)
{
    QStringList pauses;
    for (TInterpretedDebugStatement* current = from; current && limit > 0; --limit) {
        current = current->Step();
        pauses << (current ? current->Name() : EndOfRoutine);
    }
    return pauses;
}

} // namespace enginetest
