#pragma once

// Expression rewriting and value conversion. The server knows nothing of the
// variables of a routine interpreted on the client, so every expression,
// condition and SQL statement is rewritten to carry their current values;
// values move between variables, SQL literals and display texts here. Also
// the texts of the parser's messages and a few small text helpers.
//
// Every text meant for a server uses '.' as the decimal separator whatever
// the user's locale; numbers are formatted without touching process-wide
// settings, so these routines may run on any thread.

#include "engine/DebugBase.h"

#include "support/Variant.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class TDebugProcedure;
class TInterpretedDebugStatement;
class TIBSQLTokenizer;

inline constexpr const char* DebugRoutinesUnit = "Classes/uDebugRoutines";

// A value that cannot be converted to a variable's type.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// An expression or a statement of a routine read once: the text between its
// references to variables (and to special names such as ROW_COUNT) and the
// references themselves. It gives the literal form, the text with the
// current values written in (what ReplaceVariables and PrepareStatementText
// give), and the typed form, the same text with a parameter marker of each
// variable's declared type in place of each reference, which never changes
// and so is prepared by the server once.
class TSqlTemplate
{
public:
    // A reference to a variable or a special name.
    struct TSlot
    {
        TDebugVariable* Variable = nullptr; // null for a special name
        QString Name;                       // as written
        // A trigger's INSERTING, UPDATING and DELETING: compared with 1.
        bool ComparedWithOne = false;
        // Statements: the literal form writes the value in; otherwise the
        // reference stays a ":NAME" parameter (after FROM or WHERE, BLOBs).
        bool Inline = true;
        // After FIRST, SKIP, ROWS or TO, where only a parenthesised
        // expression may stand.
        bool Parenthesised = false;
        // A special name of an expression written right after a colon.
        bool Attached = false;
    };

    ~TSqlTemplate();
    // Reads an expression as ReplaceVariables does (stopping before a token
    // equal to stopAt), or a DML or SELECT statement as PrepareStatementText
    // does. routine must be interpreted; the template refers to its
    // variables.
    static std::unique_ptr<TSqlTemplate> Expression(TDebugProcedure* routine, const QString& text,
                                                    const QString& stopAt = QString());
    static std::unique_ptr<TSqlTemplate> Statement(TDebugProcedure* routine, const QString& text);

    // The text with the current values written in.
    QString Literal() const;
    // An expression with every variable left as ":NAME".
    QString Named() const;
    // The typed form: "CAST(? AS VARCHAR(10) CHARACTER SET WIN1252)" for
    // each reference. None when the text cannot take markers of its own (it
    // has markers already, or a variable's type cannot be named).
    bool HasTypedForm() const { return FTypable; }
    const QString& Typed() const { return FTyped; }
    // The value of every marker of the typed form, in order.
    std::vector<Variant> Values() const;
    const std::vector<TSlot>& Slots() const { return FSlots; }
    // Compiling the text now would give this template: no variable has been
    // added and no special name has come or gone since.
    bool IsCurrent() const;
    // Client memory the template holds, in bytes (an estimate).
    std::size_t Footprint() const;

private:
    friend class TSqlTemplateCompiler;
    enum class TRender : std::uint8_t
    {
        Literal,
        Named,
        Typed
    };
    // Text, then a slot or a parenthesised level (or neither).
    struct TPart
    {
        QString Text;
        int Slot = -1;
        int Level = -1;
    };
    using TLevel = std::vector<TPart>;

    explicit TSqlTemplate(TDebugProcedure* routine, bool statement);
    QString Render(TRender how) const;
    QString RenderLevel(int level, TRender how) const;
    QString SlotText(const TSlot& slot, TRender how) const;
    int SpecialState() const;

    TDebugProcedure* FRoutine;
    bool FStatement;
    std::vector<TLevel> FLevels; // the first is the whole text
    std::vector<TSlot> FSlots;
    QString FTyped;
    bool FTypable = false;
    std::size_t FVariableCount = 0;
    // The special names met, as bits of the names that can be special, and
    // which of them were special.
    int FSpecialNames = 0;
    int FSpecialState = 0;
};

// The variable's declared type as a CAST names it: with its length, scale,
// character set ("VARCHAR(10) CHARACTER SET WIN1252") or BLOB sub type;
// the collation is no part of it (COLLATE follows the CAST). Empty when the
// type cannot be named.
QString ServerTypeText(const TDebugVariable& variable);

// The rewriting of one server family. The active one is reached through
// DebugRoutinesClass() so that another family could plug in its own.
class TDebugRoutines
{
public:
    virtual ~TDebugRoutines() = default;

    // expression with every variable reference resolved: left as a
    // parameter (":NAME") or, with substituteValues, replaced by its value as
    // a typed literal; special names (SQLCODE, ROW_COUNT, INSERTING...) are
    // replaced by their values. Stops before a token equal to stopAt (any
    // case) when stopAt is not empty. Clears AssignedNotRead of every
    // variable met. routine must be interpreted.
    virtual void ReplaceVariables(TDebugProcedure* routine, const QString& expression,
                                  bool substituteValues, QString& result,
                                  const QString& stopAt = QString()) const = 0;
    // The SQL text of a DML or SELECT statement ready to be prepared:
    // variables in select lists, VALUES and SET clauses inlined as casts,
    // those after FROM or WHERE (and every BLOB) left as ":NAME" parameters.
    virtual void PrepareStatementText(TDebugProcedure* routine, const QString& statement,
                                      QString& result) const = 0;
    // text as a value of variable's type: here unchanged.
    virtual void FormatValueForType(const QString& text, const TDebugVariable& variable,
                                    QString& result) const;

    // A tokenizer over text that keeps dotted names (NEW.PRICE) as one token.
    static std::unique_ptr<TIBSQLTokenizer> CreateTokenizer(const QString& text);
};

// InterBase and Firebird.
class TGDSDebugRoutines : public TDebugRoutines
{
public:
    void ReplaceVariables(TDebugProcedure* routine, const QString& expression,
                          bool substituteValues, QString& result,
                          const QString& stopAt = QString()) const override;
    void PrepareStatementText(TDebugProcedure* routine, const QString& statement,
                              QString& result) const override;
    // CHAR and NCHAR variables with a positive Size: padded with blanks.
    void FormatValueForType(const QString& text, const TDebugVariable& variable,
                            QString& result) const override;
};

const TDebugRoutines& DebugRoutinesClass();

// Forwarders through DebugRoutinesClass().
void ReplaceVariables(TDebugProcedure* routine, const QString& expression, bool substituteValues,
                      QString& result, const QString& stopAt = QString());
void PrepareStatementText(TDebugProcedure* routine, const QString& statement, QString& result);
void FormatValueForType(const QString& text, const TDebugVariable& variable, QString& result);

// Reads (assign false) or assigns (assign true) a variable with conversion to
// its type. variable may be null: the routine's variable called name is
// used. Returns the variable, or null when there is none. Reading gives the
// value, or the text NULL for a NULL or unassigned one. Assigning converts
// value to the variable's type (may raise EConvertError or
// EDebuggerServerRuntimeError; truncation warnings go to the routine's
// messages with the category "Warning"); dates are normalised by the server
// through the routine's evaluation query.
TDebugVariable* AssignVariable(TDebugProcedure* routine, const QString& name, Variant& value,
                               TDebugVariable* variable, bool assign);

// The server's errors for a value that does not fit its variable, with the
// codes the server gives them (SQLCODE -802, GDSCODE arith_except), so that
// the routine's handlers see what they would see on the server.
[[noreturn]] void RaiseNumericOverflow(const QString& value, const TDebugVariable& variable);
[[noreturn]] void RaiseStringTruncation(const TDebugVariable& variable, qsizetype length);
// The server's validation error (SQLCODE -625, GDSCODE not_valid_for_var)
// when value is NULL and variable is declared NOT NULL.
void CheckNotNull(const TDebugVariable& variable, const Variant& value);
// Raises the overflow error when stored (the value as the type stores it,
// scaled for NUMERIC) does not fit the variable's integer storage.
void CheckIntegerRange(std::int64_t stored, const QString& text, const TDebugVariable& variable);
// text as the value of a character variable with a positive Size: trailing
// blanks beyond it go, other characters beyond it raise the truncation
// error, and CHAR is padded to it.
QString FitText(const QString& text, const TDebugVariable& variable);

// The variable's value as an SQL literal: NULL, 'quoted text', '2004/01/31',
// '13:05:00', '2004/01/31 13:05:00' or the plain number/Boolean text.
QString ValueToSQLLiteral(const TDebugVariable& variable);
// The same literal cast to the variable's type (with its character set), so
// that the server types it as it types the variable.
QString ValueToTypedSQLLiteral(const TDebugVariable& variable);
// "<null>" for NULL or unassigned, strings in single quotes (inner quotes not
// doubled), anything else its plain text.
QString ValueToDisplayText(const Variant& value);

// Evaluates a condition (the text "?" and the condition) through the
// routine; true exactly when the result is 1, so NULL counts as false.
bool EvaluateCondition(TDebugProcedure* routine, const QString& condition, Variant& value);
// The text a condition's value is reported with: NULL or the value's text.
QString ConditionValueText(const Variant& value);
// The message of any error the engine catches.
QString ErrorMessageText(const std::exception& error);

// The text of a double with '.' as decimal separator: the shortest text that
// reads back as the same double, with an exponent where that is shorter
// (1e-15). A fixed number of decimals would turn small values into 0.
QString FormatFloatForSQL(double value);

// A date-time from one of yyyy.mm.dd, yyyy-mm-dd, yyyy/mm/dd, mm/dd/yyyy,
// mm-dd-yyyy, dd.mm.yyyy, each optionally followed by a time; enclosing
// quotes are removed first. ok tells whether one matched.
QDateTime StrToDateTimeMultiFormat(const QString& text, bool& ok);
bool IsDateTimeText(const QString& text);
// One complete quoted literal, '...' or "...", inner quotes doubled.
bool IsStringLiteral(const QString& text);
// False for the built-in words (AVG, CAST, COUNT, ...) unless the routine
// knows the word as one of its names. routine must be interpreted.
bool IsPlainWord(TDebugProcedure* routine, const QString& name);
// Whether a stored procedure or function has input (output) parameters;
// any other routine kind raises "Unknown routine type in HasInputParams.".
bool HasInputParams(TDebugProcedure* routine);
bool HasOutputParams(TDebugProcedure* routine);
// statement and every statement below it, parents before their children.
std::vector<TInterpretedDebugStatement*> GetAllStatements(TInterpretedDebugStatement* statement);
