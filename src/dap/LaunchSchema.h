#pragma once

// The arguments of a launch of tamrin-dap, written down once as a JSON
// Schema: editors show and check launch configurations with it (tamrin-dap
// --print-launch-schema prints it; the VS Code extension in editors/vscode
// carries a copy that a test compares), and the launch checks the JSON types
// of the arguments it is given against it.

#include <QJsonObject>
#include <QString>

// The schema of the launch arguments: an object with their properties.
const QJsonObject& LaunchSchema();

// Why arguments do not fit the types of the schema, naming the argument
// ("inputs.ORDER_ID" inside an object), or an empty text when they do.
// Arguments the schema does not know are not looked at: editors add their
// own (type, request, name, __sessionId, ...).
QString LaunchArgumentsProblem(const QJsonObject& arguments);
