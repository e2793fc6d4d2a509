#pragma once

// Stored procedures and functions with their sources and parameters, and the
// packages that hold procedures and functions of their own.

#include "schema/interbase/IBSObject.h"
#include "support/StringList.h"

class TIBSRoutine;
class TIBSPackage;

class TIBSProcedureParameter : public TIBSTypedObject, public virtual IDBW_RoutineParameter
{
public:
    TIBSProcedureParameter(IDBW_SchemaEx* schema, TIBSRoutine* routine);

    IDBW_Routine* GetRoutine() const override;
    int GetPosition() const override { return Position; }
    TDBW_ParameterDirection GetDirection() const override { return Direction; }
    QString GetDefaultSource() const override { return DefaultSource; }
    QString GetCollationName() const override { return CollationName; }

    int Position = 0;
    TDBW_ParameterDirection Direction = TDBW_ParameterDirection::Input;
    QString DefaultSource;
    QString CollationName;

private:
    TIBSRoutine* FRoutine;
};

// What procedures and functions share: the source and the two parameter
// lists (a function's output list holds its return parameter).
class TIBSRoutine : public TIBSGrantable, public virtual IDBW_Routine
{
public:
    TIBSRoutine(TDBW_ObjectType type, IDBW_SchemaEx* schema);

    QString GetSource() const override { return Source.Text(); }
    TDBW_InterfaceList& GetInputParameters() override { return FInput; }
    TDBW_InterfaceList& GetOutputParameters() override { return FOutput; }
    TIBSProcedureParameter* Parameter(TDBW_ParameterDirection direction, int index) const;
    int OutputCount() const { return FOutput.Count(); }
    // Empties both parameter lists before a reload.
    void ClearParameters();

    TStringList Source;

private:
    TDBW_InterfaceList FInput;
    TDBW_InterfaceList FOutput;
};

class TIBSProcedure : public TIBSRoutine, public virtual IDBW_StoredProcedure
{
public:
    explicit TIBSProcedure(IDBW_SchemaEx* schema, TDBW_ObjectType type = ObjectTypes::Procedure);

    int GetProcedureId() const override { return ProcedureId; }
    QString GetOwner() const override { return Owner; }

    int ProcedureId = 0;
    QString Owner;
};

class TIBSFunction : public TIBSRoutine, public virtual IDBW_StoredFunction
{
public:
    explicit TIBSFunction(IDBW_SchemaEx* schema, TDBW_ObjectType type = ObjectTypes::Function);

    IDBW_RoutineParameter* GetReturnParameter() const override;
};

class TIBSModuleProcedure : public TIBSProcedure, public virtual IDBW_ModuleProcedure
{
public:
    TIBSModuleProcedure(IDBW_SchemaEx* schema, TIBSPackage* package);

    IDBW_Module* GetModule() const override;
    bool IsPrivate() const override { return Private; }

    bool Private = false;

private:
    TIBSPackage* FPackage;
};

class TIBSModuleFunction : public TIBSFunction, public virtual IDBW_ModuleFunction
{
public:
    TIBSModuleFunction(IDBW_SchemaEx* schema, TIBSPackage* package);

    IDBW_Module* GetModule() const override;
    bool IsPrivate() const override { return Private; }

    bool Private = false;

private:
    TIBSPackage* FPackage;
};

class TIBSPackage : public TIBSGrantable, public virtual IDBW_Module
{
public:
    explicit TIBSPackage(IDBW_SchemaEx* schema);

    QString GetHeaderSource() const override { return HeaderSource; }
    QString GetBodySource() const override { return BodySource; }
    TDBW_InterfaceList& GetProcedures() override { return FProcedures; }
    TDBW_InterfaceList& GetFunctions() override { return FFunctions; }

    QString HeaderSource;
    QString BodySource;

private:
    TDBW_InterfaceList FProcedures;
    TDBW_InterfaceList FFunctions;
};

// The text of one routine of a package body (the body as the server stores
// it, from AS on): what follows the routine's AS up to its final END, as a
// stand-alone routine's source reads. Empty when the body does not define
// it.
QString ModuleRoutineSource(const QString& body, bool function, const QString& name);
