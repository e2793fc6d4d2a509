#pragma once

// The routine object: root of a routine's execution tree and the holder of
// what one call of the routine needs while its tree is interpreted: identity,
// variables, special variables, breakpoints, the pending exception, the parser
// messages and the events through which it reports to its debugger.
//
// The routine learns about its parameters through IDebugRoutineSource, a
// narrow view of the schema object it was made from, so the engine does not
// depend on how the schema model is built. Server evaluation and parsing are
// supplied by the concrete routine classes.

#include "engine/DebugBaseInterpreted.h"
#include "engine/DebugCallSite.h"

#include "support/StringList.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TDebugger;
class TEvaluationCache;
class TDebugCallSite;
class TTemplateCache;
class TDBW_Connection;
class TDBW_Dataset;
class TDBW_Transaction;
class IDBW_SchemaEx;

inline constexpr const char* DebugProcedureUnit = "Classes/uDebugProcedure";

// Object kinds of the schema model that the engine debugs.
namespace DebugObjectKind {
inline constexpr int Trigger = 8;
inline constexpr int StoredProcedure = 9;
inline constexpr int StoredFunction = 10;
inline constexpr int Module = 20;
} // namespace DebugObjectKind

enum class TDebugParameterDirection : std::uint8_t
{
    Input,
    Output,
    InputOutput,
    Result
};

// One parameter as the schema model describes it.
struct TDebugParameterInfo
{
    QString Name;
    TDebugParameterDirection Direction = TDebugParameterDirection::Input;
    std::uint8_t DataType = 0; // generic data type code
    std::int32_t Size = 0;     // 0 for types without a length
    std::int16_t Scale = 0;
    QString TypeText;
    // As TDebugVariable::DefaultValue; empty when none.
    QString DefaultValue = {};
    TDebugTextType TextType = {};
};

// A procedure or function a routine declares for itself (DECLARE PROCEDURE,
// DECLARE FUNCTION). The server runs it only inside the routine that
// declares it.
struct TSubRoutineDeclaration
{
    QString Name; // as written, possibly in double quotes
    bool Function = false;
    // Inputs, then outputs, then a function's result, as a stored routine's.
    std::vector<TDebugParameterInfo> Parameters = {};
    // From after AS up to the final END; empty while only declared ahead.
    QString Source = {};
    // The declaration as written, from DECLARE to the final END; and the
    // one that declared it ahead, to its semicolon, when there was one.
    // An EXECUTE BLOCK that declares them as the routine does can run a
    // statement calling them.
    QString Text = {};
    QString AheadText = {};
    // Where Text begins in the routine's source.
    int TextOffset = -1;
};

// What the engine needs of a schema object to debug it. Not owned by the
// engine; the schema model keeps its objects alive while they are debugged.
class IDebugRoutineSource
{
public:
    virtual ~IDebugRoutineSource() = default;
    virtual int ObjectKind() const = 0; // DebugObjectKind
    // A module routine's is MODULE.NAME, as a call outside the module names it.
    virtual QString Name() const = 0;
    virtual QString SchemaName() const = 0;
    // The module (a Firebird package) a routine belongs to; empty for a
    // stand-alone routine.
    virtual QString ModuleName() const { return QString(); }
    // Callable only by the routines of its own module: the server runs no
    // call of it from outside.
    virtual bool IsPrivate() const { return false; }
    // Input parameters in declaration order, then output parameters, then a
    // function's result.
    virtual std::vector<TDebugParameterInfo> Parameters() const = 0;
    // The routine's dependency list names the routine itself.
    virtual bool CallsItself() const = 0;
    // The procedures its source calls with EXECUTE PROCEDURE, by their names
    // as written; none when that is not known.
    virtual QStringList CalledProcedures() const { return {}; }
    virtual QString DebugSource() const = 0;
    // The connection of the schema the routine belongs to; the routine's
    // evaluation query runs on it.
    virtual TDBW_Connection* Connection() const { return nullptr; }
    // The schema of the routine's database; null when there is none.
    virtual IDBW_SchemaEx* Schema() const { return nullptr; }
    // False for a dialect 1 database, whose DATE type carries a time part.
    virtual bool DialectFlag() const { return true; }
};

struct TBreakPointInfo
{
    int Line = -1;
    int Hits = 0;
    int PassCount = 0; // 0 stops on every arrival, N on every N-th
    TDebugStatement* Statement = nullptr;
    bool Disabled = false;
    QString Condition;
};

// Generic data type codes that hold numbers.
bool IsNumericDataType(std::uint8_t dataType);

class TDebugProcedure : public TDebugBeginEndBlock
{
public:
    using TMessageEvent = std::function<void(TDebugProcedure* routine, TDebugStatement* statement,
                                             const QString& category, const QString& text)>;
    using TExecuteDMLEvent =
        std::function<void(TDebugProcedure* routine, TDebugStatement* statement)>;
    using TOutputResultsEvent =
        std::function<void(TDebugProcedure* routine, const QStringList& values)>;
    // An error or exception became the routine's pending exception.
    using TExceptionEvent =
        std::function<void(TDebugProcedure* routine, TDebugStatement* statement)>;

    // A routine object is the root of its tree: it has no parent.
    TDebugProcedure(QString name, QString text, SourcePosition* position);
    ~TDebugProcedure() override;

    // Identity.
    QString RoutineName;
    QString ModuleName; // empty unless a module routine
    QString SchemaName; // empty for InterBase

    TDBW_Transaction* Transaction = nullptr; // the debug transaction, not owned
    // The transaction of the IN AUTONOMOUS TRANSACTION statement running
    // now (in this routine or in a caller), null when none runs; not owned.
    TDBW_Transaction* AutonomousTransaction = nullptr;
    // Where the routine's statements and evaluations run now.
    TDBW_Transaction* RunningTransaction() const
    {
        return AutonomousTransaction ? AutonomousTransaction : Transaction;
    }
    TDebugger* Debugger = nullptr;
    bool IsRecursive = false;
    bool TreeGenerated = false;
    // 0-based line of the routine's final END, set by the parser; -1 unknown.
    int EndLine = -1;
    // The sub-routines the routine declares, in declaration order; set by
    // the parser.
    std::vector<TSubRoutineDeclaration> SubRoutines;
    // Set on a runtime copy made for a call: the calling routine, and the
    // call site it runs for (null for a function run unseen).
    TDebugProcedure* Caller = nullptr;
    TDebugCallSite* CallSite = nullptr;
    // The results of the functions Trace Into entered from the current
    // statement's expression, in the order they were called; they go into
    // the expression when the statement runs, and go with its step.
    std::vector<TFunctionResult> FunctionResults;
    // A runtime copy the debugger runs for a call it steps over: its events
    // are not reported, as those of a call the server runs are not.
    bool RunsUnseen = false;

    // The dataset expressions are evaluated through: made on first use on
    // the source object's connection and bound to the running transaction.
    TDBW_Dataset& GetEvalQuery();

    IDebugRoutineSource* GetSourceObject() const;
    bool HasSourceObject() const { return FSourceObject != nullptr; }
    void SetSourceObject(IDebugRoutineSource* source);
    QString GetDebugSource() const;

    // How the server evaluates, and the statements it has prepared: the
    // debugger's, else the routine's own; runtime copies share them.
    TEvaluationCache& EvaluationCache();
    void SetEvaluationCache(std::shared_ptr<TEvaluationCache> cache);
    // The expressions this routine object has evaluated, each read once.
    TTemplateCache& Templates();
    // Evaluates what a user typed (a watch, Evaluate, a breakpoint's
    // condition) rather than a text of the routine's source: such texts are
    // kept apart, as few as are used most.
    void EvaluateUserExpression(const QString& text, Variant& value, std::uint8_t dataType,
                                int& status);
    bool EvaluatesUserText() const { return FUserText; }

    // The pending exception.
    TExceptionInfo& PendingException() { return FPendingException; }
    const TExceptionInfo& PendingException() const { return FPendingException; }
    bool HasPendingException() const { return FPendingException.IsPending(); }
    void ClearException();
    // Records error, raised by statement, as the pending exception.
    virtual void HandleException(const std::exception& error, TDebugStatement* statement);
    virtual void SetException(const QString& name, const QString& message,
                              TDebugStatement* statement);

    // The schema's answers.
    // Exception-handling model number; 1 and 3 undo a block's work on error.
    virtual int GetExceptionModel() const = 0;
    virtual bool UsesSchemaQualifiedNames() const = 0;

    // Called for every node added anywhere in the tree.
    virtual void RegisterStatement(TDebugStatement* statement);

    // The points where a server undoes work: a BEGIN..END block (the routine
    // itself included) or a loop is entered or left normally (LEAVE and
    // CONTINUE included), a block catches an error with one of its
    // handlers, and the routine has run to its end, with or without a
    // pending exception. Server classes undo what the server would.
    virtual void ScopeEntered(TInterpretedDebugStatement*) {}
    virtual void ScopeLeft(TInterpretedDebugStatement*) {}
    virtual void BlockCaughtError(TDebugBeginEndBlock*) {}
    virtual void RoutineEnded() {}
    // The routine stops before its end, never to go on: the singleton select
    // reading it failed on its second row, which undoes the routine's work.
    virtual void Abandoned() {}
    // The routine, selected from, has returned a row with SUSPEND: the
    // server keeps the work done so far even when a later error ends the
    // routine or a block entered before is left by one.
    virtual void Suspended() {}
    // The routine goes on after a SUSPEND: an error from now on undoes the
    // work done from here.
    virtual void Resumed() {}
    // The undo points made so far; when an autonomous transaction ends, those
    // made in it since UndoMark() was taken end with it.
    virtual std::size_t UndoMark() const { return 0; }
    virtual void DropUndoPoints(std::size_t) {}

    void Reset() override;
    // Entering the routine starts a call: its local variables and outputs
    // take their default values first.
    TInterpretedDebugStatement* Step() override;

    // Variables from the source object's parameters.
    virtual void LoadRoutineVariables(IDebugRoutineSource* routine);

    // Builds the tree under this object; sets TreeGenerated.
    virtual void GenerateExecutionTree() = 0;

    // Evaluates text without a server; value is left unchanged when text is
    // not something this class can answer. status is always set.
    virtual void EvaluateExpression(const QString& text, Variant& value, std::uint8_t dataType,
                                    int& status);
    virtual bool IsInterpreted() const = 0;

    // A fresh object of the same class with its own variables and tree.
    std::unique_ptr<TDebugProcedure> CreateRuntimeCopy();

    // Runtime special variables (SQLCODE, GDSCODE, ROW_COUNT, ...), names in
    // upper case, values decimal integers.
    std::int64_t GetSpecialVariable(const QString& name) const;
    void SetSpecialVariable(const QString& name, std::int64_t value);
    bool HasSpecialVariable(const QString& name) const;
    // The rows the statements since the server last counted afresh have
    // written: what a positioned UPDATE or DELETE adds its row to for
    // ROW_COUNT.
    int WrittenRows() const { return FWrittenRows; }

    // Every node of the tree in pre-order, built on first use.
    const std::vector<TInterpretedDebugStatement*>& GetAllStatements();
    TInterpretedDebugStatement* FindStatementAtLine(int line);

    // Breakpoints: at most one per line, only on lines where a statement begins.
    const std::vector<std::unique_ptr<TBreakPointInfo>>& Breakpoints() const
    {
        return FBreakpoints;
    }
    TBreakPointInfo* FindBreakpoint(int line) const;
    virtual TBreakPointInfo* AddBreakpoint(int line);
    // Hands the record back to the caller, which frees it.
    virtual std::unique_ptr<TBreakPointInfo> RemoveBreakpointFromList(TBreakPointInfo* breakpoint);
    virtual void BreakpointEnabledChanged(TBreakPointInfo* breakpoint, bool enabled);

    // Source positions, one per token, made by the parser.
    SourcePosition* AddPosition(const SourcePosition& position);
    void ClearPositions() { FPositions.clear(); }
    int PositionCount() const { return static_cast<int>(FPositions.size()); }

    TMessageEvent OnMessage;
    TExecuteDMLEvent OnExecuteDML;
    TOutputResultsEvent OnOutputResults;
    TExceptionEvent OnExceptionRaised;
    void ReportMessage(TDebugStatement* statement, const QString& category, const QString& text);
    void OutputResults(const QStringList& values);
    virtual void NotifyExecuteDML(TDebugStatement* statement);

protected:
    // The virtual constructor of runtime copies.
    virtual std::unique_ptr<TDebugProcedure> CreateInstance() const = 0;
    // Hands class-specific state to a fresh runtime copy.
    virtual void AssignStateTo(TDebugProcedure& copy) const;
    // The codes and text an error carries; the database classes read them
    // from the connection's error information.
    virtual void ReadErrorInfo(const std::exception& error, QString& sqlcode, QString& gdscode,
                               QString& message) const;

private:
    void CollectStatements(TInterpretedDebugStatement* node);

    TExceptionInfo FPendingException;
    TStringList FSpecialVariables;
    int FWrittenRows = 0;
    IDebugRoutineSource* FSourceObject = nullptr;
    std::unique_ptr<TDBW_Dataset> FEvalQuery;
    std::shared_ptr<TEvaluationCache> FEvaluationCache;
    std::unique_ptr<TTemplateCache> FTemplates;
    bool FUserText = false;
    std::vector<std::unique_ptr<TBreakPointInfo>> FBreakpoints;
    std::vector<TInterpretedDebugStatement*> FAllStatements;
    bool FAllStatementsBuilt = false;
    std::deque<SourcePosition> FPositions; // a deque keeps their addresses
};

// What the interpreting debugger and the parser need of a routine object
// beyond TDebugProcedure; ask for it with dynamic_cast.
class IInterpretedDebugRoutine
{
public:
    virtual ~IInterpretedDebugRoutine() = default;
    virtual TStringList& GetKnownNames() = 0;
    virtual bool IsPrepared() const = 0;
    virtual TStringList& GetMessages() = 0;
    // Some message refers to a position whose level is one of levels.
    virtual bool HasMessages(std::initializer_list<TMessageLevel> levels) const = 0;
};

// What procedures and triggers that are interpreted on the client keep
// beyond the routine object: parser messages, the prepared flag and the names
// the server knows. Both classes hold one and answer IInterpretedDebugRoutine
// through it.
class TInterpretedRoutineState
{
public:
    TStringList& GetKnownNames(const std::function<void()>& load);
    TStringList& Messages() { return FMessages; }
    bool HasMessages(std::initializer_list<TMessageLevel> levels) const;
    // A parser message; raises position's level when it is lower.
    void AddMessage(TMessageLevel level, SourcePosition* position, const QString& text);
    bool IsPrepared = false;

private:
    TStringList FMessages; // each with its SourcePosition as object
    std::unique_ptr<TStringList> FKnownNames;
};

// The literal evaluation of interpreted routines: NULL, string literals and
// numbers; anything else leaves value unchanged for the server to answer.
void EvaluateLiteral(const QString& text, Variant& value, std::uint8_t dataType);

// An interpreted routine object of class TBase (a procedure or a trigger):
// what both keep beyond the routine object and how they answer
// IInterpretedDebugRoutine.
template <class TBase> class TInterpretedRoutineOf : public TBase, public IInterpretedDebugRoutine
{
public:
    using TBase::TBase;

    void EvaluateExpression(const QString& text, Variant& value, std::uint8_t dataType,
                            int& status) override
    {
        status = 0;
        EvaluateLiteral(text, value, dataType);
    }
    bool IsInterpreted() const override { return true; }

    virtual void LoadKnownNames() {}
    virtual bool IsKnownName(const QString&) const { return false; }

    TStringList& GetKnownNames() override
    {
        return FState.GetKnownNames([this] { LoadKnownNames(); });
    }
    bool IsPrepared() const override { return FState.IsPrepared; }
    void SetPrepared(bool value) { FState.IsPrepared = value; }
    TStringList& GetMessages() override { return FState.Messages(); }
    bool HasMessages(std::initializer_list<TMessageLevel> levels) const override
    {
        return FState.HasMessages(levels);
    }
    void AddMessage(TMessageLevel level, SourcePosition* position, const QString& text)
    {
        FState.AddMessage(level, position, text);
    }

protected:
    void AssignStateTo(TDebugProcedure& copy) const override
    {
        TBase::AssignStateTo(copy);
        auto* interpreted = dynamic_cast<TInterpretedRoutineOf*>(&copy);
        Assert(interpreted != nullptr, DebugProcedureUnit);
        interpreted->SetPrepared(IsPrepared());
    }

private:
    TInterpretedRoutineState FState;
};

class TInterpretedDebugProcedure : public TInterpretedRoutineOf<TDebugProcedure>
{
public:
    using TInterpretedRoutineOf<TDebugProcedure>::TInterpretedRoutineOf;

    void LoadRoutineVariables(IDebugRoutineSource* routine) override;
};
