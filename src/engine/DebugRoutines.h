#pragma once

// Expression rewriting. The server knows nothing of the variables of a
// routine interpreted on the client, so every expression, condition and SQL
// statement is rewritten to carry their current values (the values' texts
// come from DebugValues). Also the evaluation of a condition and the
// message of an error the engine catches.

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

// Evaluates a condition (the text "?" and the condition) through the
// routine; true exactly when the result is 1, so NULL counts as false.
bool EvaluateCondition(TDebugProcedure* routine, const QString& condition, Variant& value);
// The text a condition's value is reported with: NULL or the value's text.
QString ConditionValueText(const Variant& value);
// The message of any error the engine catches.
QString ErrorMessageText(const std::exception& error);

// False for the built-in words (AVG, CAST, COUNT, ...) unless the routine
// knows the word as one of its names. routine must be interpreted.
bool IsPlainWord(TDebugProcedure* routine, const QString& name);
