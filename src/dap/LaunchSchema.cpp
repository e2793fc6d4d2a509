/*
 * Builds the JSON Schema of the launch arguments once and checks given arguments against it. Small
 * helpers make property objects: Typed sets a type and a description, Text and Flag narrow it to
 * strings and to booleans that default to false, and Named describes an object whose every key
 * maps to the same entry schema. MakeLaunchSchema puts the properties together. LaunchSchema
 * caches the result for the program's life, and LaunchArgumentsProblem hands it to CheckJsonSchema
 * and turns any complaint into a sentence.
 */
#include "dap/LaunchSchema.h"

#include "session/JsonInputs.h"
#include "support/JsonSchemaCheck.h"

#include <QJsonArray>
#include <QStringList>

namespace {

// The base of every property: the JSON type as given, and the description converted from UTF-8 so
// that non-ASCII text in a description comes through intact.
QJsonObject Typed(const QJsonValue& type, const char* description)
{
    return {{QStringLiteral("type"), type},
            {QStringLiteral("description"), QString::fromUtf8(description)}};
}

QJsonObject Text(const char* description)
{
    return Typed(QStringLiteral("string"), description);
}

QJsonObject Flag(const char* description)
{
    // Booleans default to false, so a configuration that leaves a flag out is shown by editors as
    // having it off.
    QJsonObject property = Typed(QStringLiteral("boolean"), description);
    property.insert(QStringLiteral("default"), false);
    return property;
}

// An object of named entries, each as entry says.
QJsonObject Named(const char* description, const QJsonObject& entry)
{
    // additionalProperties holds the entry schema and no properties are listed, so any key name is
    // accepted and each value is checked against entry; the default is an empty object.
    QJsonObject property = Typed(QStringLiteral("object"), description);
    property.insert(QStringLiteral("additionalProperties"), entry);
    property.insert(QStringLiteral("default"), QJsonObject());
    return property;
}

// The schema has no required list: an argument that is left out always passes the check. Rules
// such as giving either database or alias, or one of procedure, function and trigger, are written
// only in the descriptions, and the schema itself does not enforce them.
QJsonObject MakeLaunchSchema()
{
    // One value schema serves inputs, old and new, so the entries of all three objects are checked
    // the same way.
    const QJsonObject value = JsonInputValueSchema();

    QJsonObject operation =
        Text("What the trigger runs for, which it reads as INSERTING, UPDATING or DELETING; "
             "needed with trigger.");
    // The enum lists the only three strings the schema accepts for operation, in lower case.
    operation.insert(
        QStringLiteral("enum"),
        QJsonArray{QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete")});
    QJsonObject charset = Text("The character set of the connection; a registration's own "
                               "comes first.");
    // The schema advertises UTF8 as the default of charset, which is what an editor offers when it
    // fills in a configuration.
    charset.insert(QStringLiteral("default"), QStringLiteral("UTF8"));

    const QJsonObject properties{
        {QStringLiteral("database"),
         Text("The database as tamrin-cli takes it: a file opened with the embedded engine "
              "(/data/shop.fdb) or one on a server (127.0.0.1:/data/shop.fdb, "
              "db.example.com/3051:/data/shop.fdb). Give either database or alias.")},
        {QStringLiteral("alias"),
         Text("A registered database (\"Demo\" for the demo database): its place, user, "
              "character set, role and client library come from the registration, its "
              "password from the desktop keyring. Give either database or alias.")},
        {QStringLiteral("user"), Text("The user; without it $TAMRIN_USER, else the "
                                      "registration's.")},
        {QStringLiteral("password"),
         Text("The password; without it $TAMRIN_PASSWORD, else the registration's from the "
              "desktop keyring.")},
        {QStringLiteral("charset"), charset},
        {QStringLiteral("role"), Text("The SQL role to connect with; else the registration's.")},
        {QStringLiteral("clientLibrary"),
         Text("The Firebird client library to load instead of the default one; else the "
              "registration's.")},
        {QStringLiteral("procedure"),
         Text("The stored procedure to debug (a package's as PACKAGE.NAME). Give one of "
              "procedure, function and trigger.")},
        {QStringLiteral("function"),
         Text("The stored function to debug (a package's as PACKAGE.NAME); what it returns "
              "comes as output. Give one of procedure, function and trigger.")},
        {QStringLiteral("trigger"),
         Text("The trigger to debug, with operation, old and new. Give one of procedure, "
              "function and trigger.")},
        {QStringLiteral("operation"), operation},
        {QStringLiteral("inputs"),
         Named("The input parameters of the procedure or function, {\"NAME\": value}; one not "
               "given is NULL.",
               value)},
        {QStringLiteral("old"),
         Named("The trigger's OLD row, {\"COLUMN\": value}, for an update or a delete.", value)},
        {QStringLiteral("new"),
         Named("The trigger's NEW row, {\"COLUMN\": value}, for an insert or an update.", value)},
        {QStringLiteral("stopOnEntry"),
         Flag("Stop before the first statement; else run to the first breakpoint.")},
        {QStringLiteral("traceInto"),
         Flag("Runs and Step Over interpret the procedures that are called too, so that their "
              "breakpoints, messages and rows show; else the server runs them.")},
        {QStringLiteral("commit"),
         Flag("Commit the debug transaction when the routine ends without an exception; else "
              "it is rolled back.")},
        {QStringLiteral("noDebug"),
         Flag("Run the routine to its end without stopping (Run Without Debugging sets it).")},
        {QStringLiteral("sourceMap"),
         Named("Routines shown from your own files, {\"ROUTINE\": \"path/to/file.sql\"}. A file "
               "must hold the routine's text as the database has it (a CREATE ... AS around it "
               "is fine); where it does not, you are told so and the database's text is shown.",
               Text("The file that holds the routine's text."))},
    };
    // The top level sets no additionalProperties, so arguments outside this list are never checked
    // against anything.
    return {{QStringLiteral("type"), QStringLiteral("object")},
            {QStringLiteral("properties"), properties}};
}

} // namespace

const QJsonObject& LaunchSchema()
{
    // A function-local static is built on the first call, with its initialisation guarded by the
    // language, and the returned reference stays valid until exit; every later call returns the
    // same object.
    static const QJsonObject schema = MakeLaunchSchema();
    return schema;
}

QString LaunchArgumentsProblem(const QJsonObject& arguments)
{
    const QString problem = CheckJsonSchema(arguments, LaunchSchema());
    // An empty problem is returned unchanged, meaning the arguments fit. Otherwise it is wrapped:
    // if CheckJsonSchema returned "stopOnEntry is not a boolean", the result would be "The launch
    // argument stopOnEntry is not a boolean.".
    return problem.isEmpty() ? problem : QStringLiteral("The launch argument %1.").arg(problem);
}
