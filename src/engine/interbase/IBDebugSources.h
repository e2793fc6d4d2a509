#pragma once

// The schema model's procedures and triggers as the engine sees them: their
// parameters or context columns, source text and connection.

#include "engine/DebugProcedure.h"
#include "engine/DebugTrigger.h"
#include "engine/Debugger.h"

#include <map>
#include <memory>

class IDBW_SchemaEx;
class IDBW_Routine;
class IDBW_Trigger;
class IDBW_Parameter;

// The character set, collation and BLOB sub type the schema gives a typed
// object: a parameter, a column, a domain.
TDebugTextType TextTypeOf(const IDBW_Parameter& typed);

// A stored procedure or function, stand-alone or of a package.
class TIBDebugProcedureSource : public IDebugRoutineSource
{
public:
    // The routine belongs to the schema model, which keeps it alive.
    explicit TIBDebugProcedureSource(IDBW_Routine& procedure);

    int ObjectKind() const override;
    QString Name() const override;
    QString SchemaName() const override { return QString(); }
    QString ModuleName() const override;
    bool IsPrivate() const override;
    std::vector<TDebugParameterInfo> Parameters() const override;
    bool CallsItself() const override;
    QStringList CalledProcedures() const override;
    QString DebugSource() const override;
    TDBW_Connection* Connection() const override;
    IDBW_SchemaEx* Schema() const override;
    bool DialectFlag() const override;

private:
    IDBW_Routine& FProcedure;
};

class TIBDebugTriggerSource : public IDebugRoutineSource, public IDebugTriggerSource
{
public:
    explicit TIBDebugTriggerSource(IDBW_Trigger& trigger);

    int ObjectKind() const override { return DebugObjectKind::Trigger; }
    QString Name() const override;
    QString SchemaName() const override { return QString(); }
    std::vector<TDebugParameterInfo> Parameters() const override { return {}; }
    bool CallsItself() const override { return false; }
    QString DebugSource() const override;
    TDBW_Connection* Connection() const override;
    IDBW_SchemaEx* Schema() const override;
    bool DialectFlag() const override;

    // The columns of the trigger's table or view, in column order.
    std::vector<TDebugColumnInfo> Columns() const override;
    QString OldPrefix() const override { return QStringLiteral("OLD"); }
    QString NewPrefix() const override { return QStringLiteral("NEW"); }

private:
    IDBW_Trigger& FTrigger;
};

// The schema's procedures and functions for the debugger to open on trace
// into; a package's as PACKAGE.NAME. Owns the source objects it hands out;
// they live as long as the catalog.
class TIBDebugRoutineCatalog : public IDebugRoutineCatalog
{
public:
    explicit TIBDebugRoutineCatalog(IDBW_SchemaEx& schema) : FSchema(schema) {}

    // A quoted name ("Name") is found exactly, a plain one ignoring case.
    IDebugRoutineSource* FindRoutine(const QString& name, int kind) const override;
    IDebugRoutineSource* FindTrigger(const QString& name) const;

private:
    IDBW_SchemaEx& FSchema;
    mutable std::map<const void*, std::unique_ptr<IDebugRoutineSource>> FSources;
};
