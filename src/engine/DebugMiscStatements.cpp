#include "engine/DebugMiscStatements.h"

#include "engine/DebugProcedure.h"

void TDebugSuspendStatement::Execute()
{
    Routine()->ReportMessage(this, QStringLiteral("Suspend"),
                             QStringLiteral("Returning output parameters to the client."));
}
