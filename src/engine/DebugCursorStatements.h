#pragma once

// Declared cursors: DECLARE name CURSOR FOR (select) keeps the select in a
// TCursorInfo of the routine; OPEN, FETCH ... INTO and CLOSE work on it in
// the routine's debug transaction, as the server's cursors behave: OPEN on
// an open cursor opens it again from its first row, CLOSE on a closed one
// does nothing, FETCH from a closed one fails; after FETCH ROW_COUNT is 1
// for a row and 0 past the last, which leaves the variables as they were.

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
    void OpenLiteral();
    TTypedStatement FTyped;
};

// FETCH name INTO :variables;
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
