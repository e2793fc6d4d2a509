/*
 * Builds routines with input and output parameter lists, functions whose return value is the first
 * output, package routines and packages. It also cuts one routine's definition out of a package
 * body. The body search tokenizes without whitespace and comments and tracks BEGIN/CASE ... END
 * depth to find the routine at the body's top level. It skips forward declarations and returns the
 * text from after AS to the END that closes the routine's first BEGIN.
 */
#include "schema/interbase/IBSProcedure.h"

#include "tokenizer/IBTokenizer.h"
#include "tokenizer/Tokenizer.h"

TIBSProcedureParameter::TIBSProcedureParameter(IDBW_SchemaEx* schema, TIBSRoutine* routine)
    : TIBSTypedObject(ObjectTypes::Parameter, schema), FRoutine(routine)
{}

IDBW_Routine* TIBSProcedureParameter::GetRoutine() const
{
    return FRoutine;
}

TIBSRoutine::TIBSRoutine(TDBW_ObjectType type, IDBW_SchemaEx* schema)
    : TIBSGrantable(type, schema), FInput(ObjectTypes::Parameter), FOutput(ObjectTypes::Parameter)
{}

// Returns null when the item at index is not a procedure parameter.
TIBSProcedureParameter* TIBSRoutine::Parameter(TDBW_ParameterDirection direction, int index) const
{
    const TDBW_InterfaceList& list = direction == TDBW_ParameterDirection::Input ? FInput : FOutput;
    return dynamic_cast<TIBSProcedureParameter*>(list.GetObject(index));
}

void TIBSRoutine::ClearParameters()
{
    // Removes from the end until each list is empty.
    while (FInput.Count() > 0)
        FInput.Remove(FInput.GetItem(FInput.Count() - 1));
    while (FOutput.Count() > 0)
        FOutput.Remove(FOutput.GetItem(FOutput.Count() - 1));
}

TIBSProcedure::TIBSProcedure(IDBW_SchemaEx* schema, TDBW_ObjectType type)
    : TIBSRoutine(type, schema)
{}

TIBSFunction::TIBSFunction(IDBW_SchemaEx* schema, TDBW_ObjectType type) : TIBSRoutine(type, schema)
{}

IDBW_RoutineParameter* TIBSFunction::GetReturnParameter() const
{
    // Returns null for a function without outputs.
    return OutputCount() > 0 ? Parameter(TDBW_ParameterDirection::Output, 0) : nullptr;
}

TIBSModuleProcedure::TIBSModuleProcedure(IDBW_SchemaEx* schema, TIBSPackage* package)
    : TIBSProcedure(schema, ObjectTypes::ModuleProcedure), FPackage(package)
{}

IDBW_Module* TIBSModuleProcedure::GetModule() const
{
    return FPackage;
}

TIBSModuleFunction::TIBSModuleFunction(IDBW_SchemaEx* schema, TIBSPackage* package)
    : TIBSFunction(schema, ObjectTypes::ModuleFunction), FPackage(package)
{}

IDBW_Module* TIBSModuleFunction::GetModule() const
{
    return FPackage;
}

TIBSPackage::TIBSPackage(IDBW_SchemaEx* schema)
    : TIBSGrantable(ObjectTypes::Module, schema), FProcedures(ObjectTypes::ModuleProcedure),
      FFunctions(ObjectTypes::ModuleFunction)
{}

namespace {

// Whether token names the routine whose stored name is name: a quoted name
// exactly, a plain one as the server stores it, in upper case.
bool SameName(const TToken& token, const QString& name)
{
    // A quoted token matches after its quotes are stripped and doubled quotes are undone, so the
    // token "A""B" matches the name A"B. A lone quote never matches.
    if (token.Value.startsWith(u'"'))
        return token.Value.size() >= 2 &&
               token.Value.mid(1, token.Value.size() - 2)
                       .replace(QStringLiteral("\"\""), QStringLiteral("\"")) == name;
    return token.Value.toUpper() == name;
}

} // namespace

// Take the name F and the body BEGIN FUNCTION F(A INT) RETURNS INT AS DECLARE V INT; BEGIN RETURN
// A; END END. The first BEGIN makes the depth 1 and FUNCTION F matches. The header scan stops at
// AS, and the text DECLARE V INT; BEGIN RETURN A; END is returned.
QString ModuleRoutineSource(const QString& body, bool function, const QString& name)
{
    TIBSQLTokenizer tokenizer;
    tokenizer.SetText(body);
    TTokenString tokens(&tokenizer, toIgnoreWhiteSpace | toIgnoreComments);
    const QString keyword = function ? QStringLiteral("FUNCTION") : QStringLiteral("PROCEDURE");
    // Depth of BEGIN or CASE ... END; the body's own BEGIN makes it 1, where
    // the routines are defined.
    int depth = 0;
    for (int i = 0; i < tokens.Count(); ++i) {
        const TToken& token = *tokens.Items(i);
        // CASE is counted because it also closes with END.
        if (token.SameValue(QStringLiteral("BEGIN")) || token.SameValue(QStringLiteral("CASE"))) {
            ++depth;
            continue;
        }
        if (token.SameValue(QStringLiteral("END"))) {
            --depth;
            continue;
        }
        // Routines nested deeper, and routines of the other kind, are passed over.
        if (depth != 1 || !token.SameValue(keyword) || i + 1 >= tokens.Count() ||
            !SameName(*tokens.Items(i + 1), name))
            continue;
        // The header up to AS, outside the parameters' parentheses.
        int j = i + 2;
        int parentheses = 0;
        bool declaredOnly = false;
        for (; j < tokens.Count(); ++j) {
            const TToken& next = *tokens.Items(j);
            if (next.Value == QLatin1String("("))
                ++parentheses;
            else if (next.Value == QLatin1String(")"))
                --parentheses;
            else if (parentheses == 0 && next.SameValue(QStringLiteral("AS")))
                break;
            else if (parentheses == 0 && next.Value == QLatin1String(";")) {
                // A forward declaration: the definition follows.
                declaredOnly = true;
                break;
            }
        }
        if (declaredOnly) {
            // Resumes after the semicolon, so the definition further on can match.
            i = j;
            continue;
        }
        // AS as the last token leaves no body to return.
        if (j + 1 >= tokens.Count())
            return QString();
        // The text starts after AS and so keeps the local declarations.
        const int start = tokens.Items(j + 1)->Offset;
        // The routine's body ends with the END that closes its first BEGIN.
        int inner = 0;
        bool entered = false;
        for (int k = j + 1; k < tokens.Count(); ++k) {
            const TToken& next = *tokens.Items(k);
            if (next.SameValue(QStringLiteral("BEGIN")) || next.SameValue(QStringLiteral("CASE"))) {
                // A cursor's query may hold a CASE before the body begins.
                if (next.SameValue(QStringLiteral("BEGIN")))
                    entered = true;
                ++inner;
            } else if (next.SameValue(QStringLiteral("END"))) {
                --inner;
                // Without entered, a CASE ... END in a declaration would end the body early.
                if (entered && inner == 0)
                    return body.mid(start, next.Offset + next.Value.size() - start);
            }
        }
        // Returns empty when the closing END is missing.
        return QString();
    }
    // Returns empty when no definition of the name is found.
    return QString();
}
