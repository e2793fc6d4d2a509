#pragma once

// The shared vocabulary of the debugger engine: the base node of an execution
// tree, variables, pending exceptions, cursors, watches, the call stack and
// the engine's exception classes. The interpreting node classes build on this
// in DebugBaseInterpreted.h; the routine object is in DebugProcedure.h.

#include "support/Exceptions.h"
#include "support/Variant.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class TDebugProcedure;
class TDBW_Cursor;
class TStatementLease;

inline constexpr const char* DebugBaseUnit = "Classes/uDebugBase";

// How bad a parser message is.
enum class TMessageLevel : std::uint8_t
{
    Hint = 0,
    Warning = 1,
    Error = 2,
};

// Where a token of the routine's source starts. The parser makes one per
// token and the routine object owns them; MessageLevel only ever rises, so a
// token keeps showing its worst message.
struct SourcePosition
{
    int Line = 0;   // 0-based
    int Column = 0; // 0-based
    int Offset = 0; // character position in the source text
    TMessageLevel MessageLevel = TMessageLevel::Hint;
};

// ---------------------------------------------------------------------------
// Exceptions

class EDebuggerError : public Exception
{
public:
    using Exception::Exception;
};

// A broken invariant of the engine, not something the user did.
class EDebuggerInternalError : public EDebuggerError
{
public:
    using EDebuggerError::EDebuggerError;
};

// Opening a routine that is open already; the caller usually wants the open
// object rather than the error, so it travels along.
class EDebuggerObjectAlreadyOpenError : public EDebuggerError
{
public:
    EDebuggerObjectAlreadyOpenError(QString message, TDebugProcedure* openRoutine)
        : EDebuggerError(std::move(message)), FOpenRoutine(openRoutine)
    {}
    TDebugProcedure* OpenRoutine() const { return FOpenRoutine; }

private:
    TDebugProcedure* FOpenRoutine;
};

class EDebuggerParserError : public EDebuggerError
{
public:
    using EDebuggerError::EDebuggerError;
};

// The connection to the database is gone: nothing the routine could handle,
// so it leaves the step; the debugger can be reset.
class EDebuggerConnectionLost : public EDebuggerError
{
public:
    using EDebuggerError::EDebuggerError;
};

// Base of the errors of interpretation; never raised itself.
class EDebuggerRuntimeError : public EDebuggerError
{
protected:
    explicit EDebuggerRuntimeError(QString message) : EDebuggerError(std::move(message)) {}
};

// What the server would have said, detected on the client. Statements route
// it to WHEN handlers exactly like a server error.
class EDebuggerServerRuntimeError : public EDebuggerRuntimeError
{
public:
    explicit EDebuggerServerRuntimeError(QString message)
        : EDebuggerRuntimeError(std::move(message))
    {}
    // With the codes the server gives the same error, so that WHEN SQLCODE
    // and WHEN GDSCODE handlers catch it as they would on the server.
    EDebuggerServerRuntimeError(QString message, QString sqlcode, QString gdscode)
        : EDebuggerRuntimeError(std::move(message)), SQLCODE(std::move(sqlcode)),
          GDSCODE(std::move(gdscode))
    {}

    QString SQLCODE; // empty when there is none
    QString GDSCODE;
    // The stored name of the user exception it is; empty for other errors.
    QString ExceptionName = {};
};

// ---------------------------------------------------------------------------
// Variables

namespace DebugVariableKind {
inline constexpr std::uint8_t Local = 0;
inline constexpr std::uint8_t Input = 1; // also trigger context fields
inline constexpr std::uint8_t Output = 2;
inline constexpr std::uint8_t InputOutput = 3;
inline constexpr std::uint8_t Result = 4;
} // namespace DebugVariableKind

// A set of variable kinds, for lookups restricted to some of them.
class TVariableKinds
{
public:
    constexpr TVariableKinds(std::initializer_list<std::uint8_t> kinds)
    {
        for (std::uint8_t kind : kinds)
            FBits = static_cast<std::uint8_t>(FBits | (1u << kind));
    }
    static constexpr TVariableKinds All() { return {0, 1, 2, 3, 4}; }
    constexpr bool Contains(std::uint8_t kind) const { return kind < 8 && (FBits >> kind) & 1u; }

private:
    std::uint8_t FBits = 0;
};

// What the server types a value with beyond its type code, length and
// scale: a text's character set and collation (empty when not known; a
// declaration without them takes the database's default set) and a BLOB's
// sub type.
struct TDebugTextType
{
    QString CharacterSet = {};
    QString Collation = {};
    int BlobSubType = 0;
};

struct TDebugVariable
{
    Variant Value;        // Null is SQL NULL
    Variant InitialValue; // what Reset restores
    std::uint8_t Kind = DebugVariableKind::Local;
    std::uint8_t DataType = 0; // generic data type code of the schema model
    QString Name;              // as declared, possibly in double quotes
    QString TypeText;
    TDebugTextType TextType;
    bool IsContextField = false;
    bool NotNull = false; // declared NOT NULL: storing NULL fails as on the server
    // An expression the server evaluates: for a local variable or an output
    // the value every call starts with (the default of the domain it is
    // declared with), for an input the value a call that leaves it out
    // passes. Empty when there is none.
    QString DefaultValue;
    std::int32_t Size = 0;
    std::int16_t Scale = 0;
    SourcePosition* DeclarationPosition = nullptr; // owned by the routine
    std::int32_t UseCount = 0;
    bool AssignedNotRead = false;
    bool ReadBeforeAssigned = false;
};

// Copies what describes the value and its type; the target keeps its own kind
// and usage flags, which belong to where it is declared.
void CopyVariable(const TDebugVariable& source, TDebugVariable& target);

// The one name comparison of every variable lookup. A name searched in double
// quotes is an exact (case-sensitive) name; otherwise case is ignored and a
// declared name's own quotes do not count.
bool VariableNameMatches(const QString& declaredName, const QString& searchedName);

using TDebugVariableList = std::vector<std::unique_ptr<TDebugVariable>>;

// The first match in list order, or null.
TDebugVariable* FindVariableIn(const TDebugVariableList& list, const QString& name,
                               TVariableKinds kinds = TVariableKinds::All());

// ---------------------------------------------------------------------------
// Records

class TDebugStatement;

// The exception a routine is handling, or the one that ended it.
struct TExceptionInfo
{
    QString ClassName = {};
    QString Message = {};
    QString SQLCODE = {};       // empty when the error carries none
    QString GDSCODE = {};       // empty when the error carries none
    QString ExceptionName = {}; // a user exception's stored name; empty for other errors
    TDebugStatement* Statement = nullptr;

    bool IsPending() const { return !ExceptionName.isEmpty() || !Message.isEmpty(); }
};

// A named cursor of the routine: one declared with DECLARE ... CURSOR FOR,
// held by the block it is declared in, or the cursor a FOR SELECT ... AS
// CURSOR loop names.
struct TCursorInfo
{
    TCursorInfo();
    ~TCursorInfo();
    TCursorInfo(const TCursorInfo&) = delete;
    TCursorInfo& operator=(const TCursorInfo&) = delete;

    QString CursorName;
    QString SQLText;
    // Declared SCROLL: FETCH PRIOR, FIRST, LAST, ABSOLUTE and RELATIVE.
    bool Scrollable = false;
    // WHERE CURRENT OF names it: it is opened on the server FOR UPDATE under
    // ServerName (the same for every opening of this cursor object).
    bool Positioned = false;
    QString ServerName;
    // Where FETCH stands: 0 before the first row, k on row k; AfterLast once
    // a fetch went past the last row.
    int Position = 0;
    bool AfterLast = false;
    // A scrollable cursor's rows read so far, and whether that is all.
    std::vector<std::vector<Variant>> Rows;
    bool Exhausted = false;
    std::unique_ptr<TDBW_Cursor> Cursor;
    // Or, open with a statement the debugging keeps prepared, that one.
    std::unique_ptr<TStatementLease> Lease;
};

// One watch expression of a source view.
struct TDebugWatch
{
    QString Expression;
    QString Value; // the last value shown, as text
    std::uint8_t Status = 0;
    bool Enabled = true;
};

// ---------------------------------------------------------------------------
// Execution tree

// A node of a routine's execution tree. Optional capabilities of statement
// kinds are separate abstract classes that a node also derives from; callers
// ask for them with dynamic_cast. The tree owns its nodes.
// See TDebugStatement::DisplayText.
QString StatementDisplayText(const QString& text);

class TDebugStatement
{
public:
    TDebugStatement(SourcePosition* position, QString name, QString text);
    virtual ~TDebugStatement();
    TDebugStatement(const TDebugStatement&) = delete;
    TDebugStatement& operator=(const TDebugStatement&) = delete;

    // Runs once the node is fully built and knows its parent: finds the
    // routine object the node belongs to. A routine object is its own routine.
    virtual void Initialize();
    virtual void Execute();
    virtual void Reset();

    // The node above this one in the tree; none for a routine object and for
    // nodes that are not part of an interpreted tree.
    virtual TDebugStatement* ParentStatement() const { return nullptr; }

    const QString& Text() const { return FText; }
    // The text as the routine's author wrote it, for messages and views:
    // without the marks the parser adds for the server (the condition's
    // "?", the colon before each variable).
    QString DisplayText() const { return StatementDisplayText(FText); }
    void SetText(const QString& text) { FText = text; }
    const QString& Name() const { return FName; }
    void SetName(const QString& name) { FName = name; }
    SourcePosition* Position() const { return FPosition; }
    TDebugProcedure* Routine() const { return FRoutine; }

    int Line() const { return FPosition ? FPosition->Line : 0; }
    int Column() const { return FPosition ? FPosition->Column : 0; }

private:
    QString FText;
    QString FName;
    SourcePosition* FPosition;
    TDebugProcedure* FRoutine = nullptr;
};

// ---------------------------------------------------------------------------
// Call stack

class TCallStackItem
{
public:
    TDebugVariableList& Variables() { return FVariables; }
    const TDebugVariableList& Variables() const { return FVariables; }

    int CallLine = -1;
    int PausedLine = -1;
    TDebugProcedure* DesignRoutine = nullptr;
    TDebugProcedure* RuntimeRoutine = nullptr;
    bool OwnsValues = false;

    // Appends a copy of each variable, kind included, holding its initial value.
    void CopyVariablesFrom(const TDebugVariableList& list);
    // Saves list into the item's own variables, matched by name and kind.
    void StoreFrom(const TDebugVariableList& list);
    // Copies the item's own variables back into the matching ones of list.
    void RestoreInto(TDebugVariableList& list) const;

    TDebugVariableList& GetRuntimeVariables();
    TDebugVariable* FindRuntimeVariable(const QString& name,
                                        TVariableKinds kinds = TVariableKinds::All());
    TDebugVariable* FindOwnVariable(const QString& name,
                                    TVariableKinds kinds = TVariableKinds::All()) const;
    QString GetSpecialVariable(const QString& name) const;

    QString GetDisplayName() const;
    QString GetCaption() const;

private:
    TDebugVariableList FVariables;
};

// Active calls, innermost at index 0.
class TCallStack
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TCallStackItem* Items(int index) const;
    TCallStackItem* CurrentStackItem() const;
    TCallStackItem* FindByRoutine(const TDebugProcedure* routine) const;

    TCallStackItem* Push(TDebugProcedure* routine);
    void Pop();
    void Clear();

    // Items popped since the last push: the views may still be showing the
    // frame that just returned, so it lives until the next call is entered.
    int PoppedCount() const { return static_cast<int>(FPopped.size()); }
    TCallStackItem* Popped(int index) const;

private:
    std::vector<std::unique_ptr<TCallStackItem>> FItems;
    std::vector<std::unique_ptr<TCallStackItem>> FPopped;
};
