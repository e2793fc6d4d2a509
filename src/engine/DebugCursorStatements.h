#pragma once

// Declared cursors: DECLARE name [SCROLL] CURSOR FOR (select) keeps the
// select in a TCursorInfo of the routine; OPEN, FETCH ... INTO and CLOSE
// work on it in the routine's transaction, as the server's cursors behave:
// OPEN on an open cursor opens it again from its first row, CLOSE on a
// closed one does nothing, FETCH from a closed one fails; after FETCH
// ROW_COUNT is 1 for a row and 0 when the fetch left the rows (before the
// first or past the last), which leaves the variables as they were. A
// FETCH NEXT that starts past the last row, or a FETCH PRIOR before the
// first, fails. A scrollable cursor keeps the rows it has read, so that it
// moves back without the server.

#include "engine/DebugBaseInterpreted.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/EvaluationCache.h"

class TDebugCursorStatement : public TDebugRowCountStatement
{
public:
    TDebugCursorStatement(TDebugMultiStatement* parent, QString name, QString text,
                          SourcePosition* position, TCursorInfo* cursor)
        : TDebugRowCountStatement(parent, std::move(name), std::move(text), position),
          Cursor(cursor)
    {}

    TCursorInfo* Cursor; // the routine's, not owned
};

// OPEN name; the select is prepared with the variables' current values.
class TDebugOpenCursorStatement : public TDebugCursorStatement, public IDebugStatementInfo
{
public:
    using TDebugCursorStatement::TDebugCursorStatement;
    void Execute() override;
    void GetStatementSQL(QString& text) override { text = Cursor->SQLText; }
    void GetStatementPlan(QString& text) override { text = Plan; }

    QString Plan;

private:
    void OpenLiteral(const QString& text);
    TTypedStatement FTyped;
};

enum class TFetchDirection : std::uint8_t
{
    Next,
    Prior,
    First,
    Last,
    Absolute,
    Relative
};

// FETCH [direction FROM] name INTO :variables;
class TDebugFetchCursorStatement : public TDebugCursorStatement,
                                   public IDebugStatementOutputVariables
{
public:
    using TDebugCursorStatement::TDebugCursorStatement;
    void Execute() override;
    TDebugVariableRefs& GetOutputVariables() override { return OutputVariables; }
    void AddOutputVariable(TDebugVariable* variable) override
    {
        OutputVariables.push_back(variable);
    }

    TDebugVariableRefs OutputVariables;
    TFetchDirection Direction = TFetchDirection::Next;
    // The row number of ABSOLUTE and RELATIVE, an expression.
    QString Offset;

private:
    // The row the fetch goes to, counted as Position is; rowCount 0 and the
    // position kept for RELATIVE 0.
    int Target(TDBW_Dataset& dataset, bool& stay);
    void Arrive(TDBW_Dataset& dataset, int target);
};

// CLOSE name;
class TDebugCloseCursorStatement : public TDebugCursorStatement
{
public:
    using TDebugCursorStatement::TDebugCursorStatement;
    void Execute() override;
};

// Closes cursor's dataset, if open; never fails (a cursor whose transaction
// or connection is gone is let go).
void CloseDeclaredCursor(TCursorInfo& cursor);
