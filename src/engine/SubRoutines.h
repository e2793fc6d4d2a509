#pragma once

// Sub-routines: the procedures and functions a routine declares for itself.
// The server runs them only from inside the routine that declares them, so
// the debugger always interprets them: a call of a sub-procedure like a call
// of a stored procedure, a sub-function met in an expression before the
// expression goes to the server, its result written in as a typed literal.

#include "engine/DebugProcedure.h"

#include <QString>

#include <vector>

// The source of one sub-routine: its declaration, seen through the routine
// that declares it for the database, the connection and the module.
class TSubRoutineSource : public IDebugRoutineSource
{
public:
    // declared holds every sub-routine of the parent (this one at index),
    // the ones this one can call.
    TSubRoutineSource(const IDebugRoutineSource& parent,
                      std::vector<TSubRoutineDeclaration> declared, std::size_t index);

    int ObjectKind() const override;
    // PARENT.NAME, which no stored routine's name can be.
    QString Name() const override;
    QString SchemaName() const override { return FParent.SchemaName(); }
    QString ModuleName() const override { return FParent.ModuleName(); }
    // The server runs no call of it from outside its routine.
    bool IsPrivate() const override { return true; }
    std::vector<TDebugParameterInfo> Parameters() const override;
    bool CallsItself() const override { return false; }
    QString DebugSource() const override;
    TDBW_Connection* Connection() const override { return FParent.Connection(); }
    IDBW_SchemaEx* Schema() const override { return FParent.Schema(); }
    bool DialectFlag() const override { return FParent.DialectFlag(); }

    const IDebugRoutineSource& Parent() const { return FParent; }
    const std::vector<TSubRoutineDeclaration>& Declared() const { return FDeclared; }
    const TSubRoutineDeclaration& Declaration() const { return FDeclared[FIndex]; }

private:
    const IDebugRoutineSource& FParent;
    std::vector<TSubRoutineDeclaration> FDeclared;
    std::size_t FIndex;
};

// The sub-routines routine can call: those it declares, or, for a
// sub-routine, those of the routine that declares it.
const std::vector<TSubRoutineDeclaration>& VisibleSubRoutines(const TDebugProcedure& routine);

// The declaration of the sub-procedure (or sub-function) name names among
// declared; null when there is none. A quoted name is found exactly, a plain
// one ignoring case.
const TSubRoutineDeclaration* FindSubRoutine(const std::vector<TSubRoutineDeclaration>& declared,
                                             const QString& name, bool function);

// text with every call of a function the server cannot run from outside
// routine (a sub-function it can see, a private function of its package)
// replaced by the value the function returns, computed by running it
// interpreted (its arguments evaluated first); false, with result untouched,
// when text calls none.
bool SubstituteSubFunctionCalls(TDebugProcedure& routine, const QString& text, QString& result);

// Statements the server runs that call sub-routines are sent inside an
// EXECUTE BLOCK declaring the routine's sub-routines as the routine does,
// with the variables' values written in.

// The block running statement, a data statement with its variables
// written in as values (see WithValuesWrittenIn); its one row gives the
// rows the statement affected.
QString SubRoutineCommandBlock(const TDebugProcedure& routine, const QString& statement);
// The block giving the rows of select (its variables written in as
// values), each column typed as the target it goes into. Raises when a
// target's type cannot be named.
QString SubRoutineSelectBlock(const TDebugProcedure& routine, const QString& select,
                              const std::vector<TDebugVariable*>& targets);
// sql with every parameter that names a variable of routine (":NAME")
// replaced by the variable's value as a literal of its type.
QString WithValuesWrittenIn(TDebugProcedure& routine, const QString& sql);
