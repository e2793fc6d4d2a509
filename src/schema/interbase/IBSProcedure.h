#pragma once

// A stored procedure with its source and parameters.

#include "schema/interbase/IBSObject.h"
#include "support/StringList.h"

class TIBSProcedure;

class TIBSProcedureParameter : public TIBSTypedObject, public virtual IDBW_RoutineParameter
{
public:
    TIBSProcedureParameter(IDBW_SchemaEx* schema, TIBSProcedure* procedure);

    IDBW_Routine* GetRoutine() const override;
    int GetPosition() const override { return Position; }
    TDBW_ParameterDirection GetDirection() const override { return Direction; }
    QString GetDefaultSource() const override { return DefaultSource; }
    QString GetCollationName() const override { return CollationName; }
    TIBSProcedure* Procedure() const { return FProcedure; }

    int Position = 0;
    TDBW_ParameterDirection Direction = TDBW_ParameterDirection::Input;
    QString DefaultSource;
    QString CollationName;

private:
    TIBSProcedure* FProcedure;
};

class TIBSProcedure : public TIBSGrantable, public virtual IDBW_StoredProcedure
{
public:
    explicit TIBSProcedure(IDBW_SchemaEx* schema);

    QString GetSource() const override { return Source.Text(); }
    TDBW_InterfaceList& GetInputParameters() override { return FInput; }
    TDBW_InterfaceList& GetOutputParameters() override { return FOutput; }
    int GetProcedureId() const override { return ProcedureId; }
    QString GetOwner() const override { return Owner; }
    TIBSProcedureParameter* Parameter(TDBW_ParameterDirection direction, int index) const;
    // Empties both parameter lists before a reload.
    void ClearParameters();

    int ProcedureId = 0;
    QString Owner;
    TStringList Source;

private:
    TDBW_InterfaceList FInput;
    TDBW_InterfaceList FOutput;
};
