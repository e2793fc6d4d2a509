#include "schema/interbase/IBSProcedure.h"

TIBSProcedureParameter::TIBSProcedureParameter(IDBW_SchemaEx* schema, TIBSProcedure* procedure)
    : TIBSTypedObject(ObjectTypes::Parameter, schema), FProcedure(procedure)
{}

IDBW_Routine* TIBSProcedureParameter::GetRoutine() const
{
    return FProcedure;
}

TIBSProcedure::TIBSProcedure(IDBW_SchemaEx* schema)
    : TIBSGrantable(ObjectTypes::Procedure, schema), FInput(ObjectTypes::Parameter),
      FOutput(ObjectTypes::Parameter)
{}

TIBSProcedureParameter* TIBSProcedure::Parameter(TDBW_ParameterDirection direction, int index) const
{
    const TDBW_InterfaceList& list = direction == TDBW_ParameterDirection::Input ? FInput : FOutput;
    return dynamic_cast<TIBSProcedureParameter*>(list.GetObject(index));
}

void TIBSProcedure::ClearParameters()
{
    while (FInput.Count() > 0)
        FInput.Remove(FInput.GetItem(FInput.Count() - 1));
    while (FOutput.Count() > 0)
        FOutput.Remove(FOutput.GetItem(FOutput.Count() - 1));
}
