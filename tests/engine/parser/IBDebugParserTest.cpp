// The routine parser: the tree it builds from a routine body, the variables
// it declares, the lists it fills and the messages it gives, over a table
// schema; and every routine of the example database over the real schema.

#include "../../schema/EmployeeDatabase.h"

#include "engine/DebugCallStatements.h"
#include "engine/DebugConditionalStatements.h"
#include "engine/DebugCursorStatements.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugDynamicStatements.h"
#include "engine/DebugExpressionStatements.h"
#include "engine/DebugForSelectStatement.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugSuspendExitStatements.h"
#include "engine/DebugTransactionalStatements.h"
#include "engine/DebugTrigger.h"
#include "engine/SubRoutines.h"
#include "engine/interbase/IBDebugGDSCode.h"
#include "engine/interbase/IBDebugParser.h"
#include "engine/interbase/IBDebugSources.h"
#include "schema/DBW_DBObjects.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

#include <set>

namespace {

// Features, procedures and exceptions from tables; type codes from the
// schema model's own names.
class TTableSchema : public IDebugParserSchema
{
public:
    // These are the features the parser may rely on. Tests erase entries to see what the parser
    // does without them: with Boolean gone, BOOLEAN is no longer a type, and with only Dialect3
    // left, SAVEPOINT and EXECUTE STATEMENT become unknown commands.
    std::set<TSchemaFeature> Features{TSchemaFeature::Boolean, TSchemaFeature::Savepoints,
                                      TSchemaFeature::ExecuteStatement, TSchemaFeature::Dialect3};
    // "Mixed" is stored in mixed case so that quoted procedure names can be tested against the
    // exact-case rule below.
    QStringList Procedures{QStringLiteral("P"), QStringLiteral("Mixed")};
    QMap<QString, QString> Exceptions{
        {QStringLiteral("OUT_OF_STOCK"), QStringLiteral("No stock.")}};

    bool SupportsFeature(TSchemaFeature feature) const override
    {
        return Features.count(feature) > 0;
    }
    TDBW_DataType DataTypeOfName(const QString& name) const override
    {
        return ::DataTypeOfName(name, nullptr);
    }
    // A quoted name has its quotes stripped and must then match in exact case: "\"Mixed\"" is
    // found, but "\"MIXED\"" is not. An unquoted name matches in any case, so "p" finds P.
    bool StoredProcedureExists(const QString& name) const override
    {
        if (name.startsWith(u'"'))
            return Procedures.contains(name.mid(1, name.size() - 2), Qt::CaseSensitive);
        return Procedures.contains(name, Qt::CaseInsensitive);
    }
    // D_MONEY is the only domain: NUMERIC(12,2) with default text "0" and the last field true.
    // DomainDefaultsAndNotNull reads these back as DefaultValue "0" and NotNull true for a
    // variable declared with the domain.
    bool FindDomainType(const QString& name, TDebugTypeInfo& type) const override
    {
        if (name.compare(QLatin1String("D_MONEY"), Qt::CaseInsensitive) != 0)
            return false;
        type = {DataTypes::Numeric,  12,  2, QStringLiteral("NUMERIC(12,2)"),
                QStringLiteral("0"), true};
        return true;
    }
    // Only column X of relation T has a type (INTEGER), for TYPE OF COLUMN T.X. Every other
    // relation or column is reported as not found.
    bool FindColumnType(const QString& relation, const QString& column,
                        TDebugTypeInfo& type) const override
    {
        if (relation.compare(QLatin1String("T"), Qt::CaseInsensitive) != 0 ||
            column.compare(QLatin1String("X"), Qt::CaseInsensitive) != 0)
            return false;
        type = {DataTypes::Integer, 0, 0, QStringLiteral("INTEGER")};
        return true;
    }
    // Names compare without case, so out_of_stock and Out_Of_Stock both find OUT_OF_STOCK and give
    // back its message.
    bool FindException(const QString& name, QString& message) const override
    {
        for (auto it = Exceptions.begin(); it != Exceptions.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                message = it.value();
                return true;
            }
        return false;
    }
};

// A procedure or trigger whose tree comes only from IBDebug_ParseExecutionTree, because its own
// GenerateExecutionTree does nothing. Exception model 1 and unqualified names are fixed.
// CreateInstance makes a fresh object of the same class.
template <class TBase> class TParsed : public TBase
{
public:
    TParsed() : TBase(QStringLiteral("BEGIN..END BLOCK"), QString(), nullptr) {}
    int GetExceptionModel() const override { return 1; }
    bool UsesSchemaQualifiedNames() const override { return false; }
    void GenerateExecutionTree() override {}

protected:
    std::unique_ptr<TDebugProcedure> CreateInstance() const override
    {
        return TDebugProcedure::CreateRoot<TParsed>();
    }
};
using TProcedure = TParsed<TInterpretedDebugProcedure>;
using TTrigger = TParsed<TInterpretedDebugTrigger>;

// A routine object the parser cannot fill.
class TCompiledRoutine : public TDebugProcedure
{
public:
    // A routine that answers false to IsInterpreted. The Preconditions test expects the parser to
    // refuse it with EDebuggerInternalError. CreateInstance returns null.
    TCompiledRoutine() : TDebugProcedure(QStringLiteral("R"), QString(), nullptr) {}
    int GetExceptionModel() const override { return 1; }
    bool UsesSchemaQualifiedNames() const override { return false; }
    void GenerateExecutionTree() override {}
    bool IsInterpreted() const override { return false; }

protected:
    std::unique_ptr<TDebugProcedure> CreateInstance() const override { return nullptr; }
};

// Maps a node to the short tag used in the expected tree strings. A class that none of the checks
// match gives "?", so an unexpected node kind appears as a visible mismatch in the dump.
QString KindOf(const TInterpretedDebugStatement* node)
{
    // Most derived first.
    if (dynamic_cast<const TDebugExecuteProcedureStatementWithSpecifiedOutputParams*>(node))
        return QStringLiteral("CALL");
    if (dynamic_cast<const TDebugForExecuteDoStatement*>(node))
        return QStringLiteral("FOR-ES");
    if (dynamic_cast<const TDebugForSelectDoStatement*>(node))
        return QStringLiteral("FOR-SELECT");
    if (dynamic_cast<const TDebugExecuteStatement*>(node))
        return QStringLiteral("ES");
    if (dynamic_cast<const TDebugSelectIntoDMLStatement*>(node))
        return QStringLiteral("SELECT");
    if (dynamic_cast<const TDebugInsertDMLStatement*>(node))
        return QStringLiteral("INSERT");
    if (dynamic_cast<const TDebugUpdateDMLStatement*>(node))
        return QStringLiteral("UPDATE");
    if (dynamic_cast<const TDebugDeleteDMLStatement*>(node))
        return QStringLiteral("DELETE");
    if (dynamic_cast<const TDebugAssignmentStatement*>(node))
        return QStringLiteral("SET");
    if (dynamic_cast<const TDebugIfThenStatement*>(node))
        return QStringLiteral("IF");
    if (dynamic_cast<const TDebugWhileDoStatement*>(node))
        return QStringLiteral("WHILE");
    if (dynamic_cast<const TDebugExceptionHandler*>(node))
        return QStringLiteral("WHEN");
    if (dynamic_cast<const TDebugProcedure*>(node))
        return QStringLiteral("ROUTINE");
    if (dynamic_cast<const TDebugBeginEndBlock*>(node))
        return QStringLiteral("BLOCK");
    if (dynamic_cast<const TDebugExitStatement*>(node))
        return QStringLiteral("EXIT");
    if (dynamic_cast<const TDebugSuspendStatement*>(node))
        return QStringLiteral("SUSPEND");
    if (dynamic_cast<const TDebugRaiseExceptionStatement*>(node))
        return QStringLiteral("RAISE");
    if (dynamic_cast<const TDebugReraiseExceptionStatement*>(node))
        return QStringLiteral("RERAISE");
    if (dynamic_cast<const TDebugLeaveStatement*>(node))
        return QStringLiteral("LEAVE");
    if (dynamic_cast<const TDebugCursorStatement*>(node))
        return QStringLiteral("CURSOR");
    if (dynamic_cast<const TDebugAutonomousTransactionStatement*>(node))
        return QStringLiteral("AUTONOMOUS");
    if (dynamic_cast<const TDebugPostEventStatement*>(node))
        return QStringLiteral("EVENT");
    if (dynamic_cast<const TDebugCreateSavepointStatement*>(node))
        return QStringLiteral("SAVEPOINT");
    if (dynamic_cast<const TDebugReleaseSavepointStatement*>(node))
        return QStringLiteral("RELEASE");
    if (dynamic_cast<const TDebugRollbackSavepointStatement*>(node))
        return QStringLiteral("ROLLBACK");
    return QStringLiteral("?");
}

// The tree below node, one line per statement: kind, text in brackets,
// children indented by two blanks.
void Dump(const TInterpretedDebugStatement* node, int depth, QStringList& lines)
{
    // Only nodes that hold children are descended into. A single statement adds nothing beyond the
    // line its caller already wrote for it.
    const auto* multi = dynamic_cast<const TDebugMultiStatement*>(node);
    if (!multi)
        return;
    for (int i = 0; i < multi->StatementCount(); ++i) {
        const TInterpretedDebugStatement* child = multi->Statements(i);
        // Checked for every child visited: the node that lists a statement must also be the one
        // its Parent() returns.
        EXPECT_EQ(child->Parent(), multi) << "parent link of " << child->Text().toStdString();
        // Each line is the indent, the tag and the text in brackets. For example, a SET at depth 1
        // under a WHILE gives "  SET [:A - 1]", two blanks per level.
        lines << QString(depth * 2, u' ') + KindOf(child) + QStringLiteral(" [") + child->Text() +
                     u']';
        Dump(child, depth + 1, lines);
    }
}

// The routine itself gets no line; its top-level statements start at column zero. A body with no
// statements gives an empty string, as the "Empty body" case expects.
QString Tree(const TDebugProcedure& routine)
{
    QStringList lines;
    Dump(&routine, 0, lines);
    return lines.join(u'\n');
}

// Keeps only the message texts and drops the SourcePosition object stored with each entry, so
// messages compare directly with a QStringList.
QStringList Texts(const TStringList& messages)
{
    QStringList texts;
    for (int i = 0; i < messages.Count(); ++i)
        texts << messages.Strings(i);
    return texts;
}

// A null entry is shown as "<null>" instead of being dereferenced, so a missing variable in a list
// still gives a readable comparison.
QStringList Names(const TDebugVariableRefs& variables)
{
    QStringList names;
    for (const TDebugVariable* variable : variables)
        names << (variable ? variable->Name : QStringLiteral("<null>"));
    return names;
}

// Parse fixture: a fresh TProcedure and the message list the parser fills. Parameters must be
// added before Run. Run uses a default TTableSchema unless a test passes one with some features
// removed.
struct TParse
{
    std::unique_ptr<TProcedure> Routine = TDebugProcedure::CreateRoot<TProcedure>();
    TStringList Messages;

    // Declares a parameter of the routine.
    TDebugVariable* Parameter(const QString& name, std::uint8_t kind = DebugVariableKind::Input)
    {
        // The type text is always INTEGER. Only the name and Kind vary, and Kind matters for
        // checks such as the SUSPEND warning when there are no output parameters.
        TDebugVariable* variable = Routine->AddVariable();
        variable->Name = name;
        variable->Kind = kind;
        variable->TypeText = QStringLiteral("INTEGER");
        return variable;
    }

    void Run(const QString& source, const IDebugParserSchema& schema = TTableSchema())
    {
        IBDebug_ParseExecutionTree(schema, source, Messages, *Routine);
    }

    // Keeps the messages whose attached position has level Error, so warnings such as "SELECT *"
    // do not count as failures.
    QStringList Errors() const
    {
        QStringList errors;
        for (int i = 0; i < Messages.Count(); ++i)
            if (static_cast<SourcePosition*>(Messages.Objects(i))->MessageLevel ==
                TMessageLevel::Error)
                errors << Messages.Strings(i);
        return errors;
    }

    TDebugVariable* Variable(const QString& name) const
    {
        return FindVariableIn(Routine->Variables(), name);
    }

    // Casts the top-level statement at index to T. A wrong kind is reported and null is returned,
    // so callers ASSERT_NE before they use the node.
    template <class T> T* Node(int index) const
    {
        auto* node = dynamic_cast<T*>(Routine->Statements(index));
        EXPECT_NE(node, nullptr) << "statement " << index << " is of another kind";
        return node;
    }
};

// --- tree shapes and messages ------------------------------------------------

struct TCase
{
    const char* Name;
    const char* Source; // parameters: input A, B; output R
    // The expected Dump output: lines joined by "\n", with children two blanks deeper than their
    // parent. It is empty when the parser builds no statement.
    const char* Tree;
    // Every message the parse leaves, errors and warnings alike, in the order reported.
    QStringList Messages;
};

// Each case is parsed with input parameters A and B and output R. The trees show how statement
// text is rewritten: a variable gains a colon (A becomes :A), tokens are rejoined with single
// blanks (MAX(X) becomes MAX ( X )), and a condition is printed as ?( ... ). A statement the
// parser cannot make sense of ("Unknown statement", "ROLLBACK without TO") leaves no node, and
// parsing goes on with the next one. Text after the final END is not read at all.
const TCase Cases[] = {
    {"Empty source", "", "", {R"("BEGIN" expected but "end-of-file" found.)"}},
    {"No BEGIN",
     "DECLARE VARIABLE X INTEGER;\nx = 1;",
     "",
     {R"("DECLARE or BEGIN" expected but "x" found.)",
      R"("DECLARE or BEGIN" expected but "=" found.)",
      R"("DECLARE or BEGIN" expected but "1" found.)",
      R"("BEGIN" expected but "end-of-file" found.)"}},
    {"Only BEGIN", "BEGIN", "", {"Unexpected end of file (routine code)."}},
    {"Empty body", "BEGIN END", "", {}},
    {"Missing final END",
     "BEGIN\n  R = 1;",
     "SET [1]",
     {R"("END" expected but "end-of-file" found.)"}},
    {"Missing END of every open block",
     "BEGIN BEGIN R = 1;",
     "BLOCK [BEGIN..END BLOCK]\n  SET [1]",
     {R"("END" expected but "end-of-file" found.)", R"("END" expected but "end-of-file" found.)"}},
    {"Semicolon after BEGIN",
     "BEGIN BEGIN; R = 1; END END",
     "BLOCK [BEGIN..END BLOCK]\n  SET [1]",
     {R"(";" not allowed after "BEGIN".)"}},
    {"Semicolon after END",
     "BEGIN BEGIN R = 1; END; END",
     "BLOCK [BEGIN..END BLOCK]\n  SET [1]",
     {R"(";" not allowed after "END".)"}},
    {"Assignment marks variables", "BEGIN R = A + :B * 2; END", "SET [:A + :B * 2]", {}},
    {"Assignment without expression",
     "BEGIN R = ; END",
     "SET []",
     {R"(Expression expected but ";" found.)"}},
    {"Undeclared target", "BEGIN y = 1; END", "SET [1]", {R"(Undeclared identifier: "y")"}},
    {"Undeclared colon reference",
     "BEGIN R = :Q; END",
     "SET [:Q]",
     {R"(Undeclared identifier: "Q")"}},
    {"IF ELSE",
     "BEGIN IF (a = 1) THEN R = 2; ELSE R = 3; END",
     "IF [?(:a = 1 )]\n  SET [2]\n  SET [3]",
     {}},
    {"IF closes at the semicolon of its branch",
     "BEGIN IF (A > 0) THEN SUSPEND; R = 1; END",
     "IF [?(:A > 0 )]\n  SUSPEND [SUSPEND;]\nSET [1]",
     {}},
    {"Nested IF takes the ELSE",
     "BEGIN IF (A = 1) THEN IF (B = 1) THEN R = 1; ELSE R = 2; R = 3; END",
     "IF [?(:A = 1 )]\n  IF [?(:B = 1 )]\n    SET [1]\n    SET [2]\nSET [3]",
     {}},
    {"IF without parentheses",
     "BEGIN IF A = 1 THEN R = 2; END",
     "IF []\n  SET [1 THEN :R = 2]",
     {R"("(" expected but A found.)", R"("THEN" expected but "A" found.)"}},
    {"WHILE with block",
     "BEGIN WHILE (A > 0) DO BEGIN A = A - 1; END R = 0; END",
     "WHILE [?(:A > 0 )]\n  BLOCK [BEGIN..END BLOCK]\n    SET [:A - 1]\nSET [0]",
     {}},
    {"FOR SELECT",
     "BEGIN FOR SELECT A FROM T INTO :R DO BEGIN SUSPEND; END END",
     "FOR-SELECT [SELECT A FROM T]\n  BLOCK [BEGIN..END BLOCK]\n    SUSPEND [SUSPEND;]",
     {}},
    {"SELECT keeps colon references only",
     "BEGIN SELECT MAX(X) FROM T WHERE Y = :A AND B = 1 INTO R; END",
     "SELECT [SELECT MAX ( X ) FROM T WHERE Y = :A AND B = 1]",
     {}},
    {"SELECT star",
     "BEGIN SELECT * FROM T INTO :R; END",
     "SELECT [SELECT * FROM T]",
     {R"(Usage of "SELECT *" not recommended - column list in table or view might change.)"}},
    {"SELECT without INTO",
     "BEGIN SELECT 1 FROM T; END",
     "SELECT [SELECT 1 FROM T]",
     {R"("INTO" expected but ";" found.)"}},
    {"DML",
     "BEGIN INSERT INTO T (X) VALUES (:A); UPDATE T SET X = :B; DELETE FROM T; END",
     "INSERT [INSERT INTO T ( X ) VALUES ( :A )]\nUPDATE [UPDATE T SET X = :B]\nDELETE [DELETE "
     "FROM T]",
     {}},
    {"INSERT RETURNING runs as a singleton select",
     "BEGIN INSERT INTO T (X) VALUES (1) RETURNING X INTO :R; END",
     "SELECT [INSERT INTO T ( X ) VALUES ( 1 ) RETURNING X]",
     {}},
    {"RETURNING without INTO",
     "BEGIN DELETE FROM T RETURNING X; END",
     "SELECT [DELETE FROM T RETURNING X]",
     {R"("INTO" expected but ";" found.)"}},
    {"MERGE and UPDATE OR INSERT go to the server",
     "BEGIN MERGE INTO T USING S ON T.X = S.X WHEN MATCHED THEN DELETE; "
     "UPDATE OR INSERT INTO T (X) VALUES (:A) MATCHING (X); END",
     "UPDATE [MERGE INTO T USING S ON T.X = S.X WHEN MATCHED THEN DELETE]\n"
     "UPDATE [UPDATE OR INSERT INTO T ( X ) VALUES ( :A ) MATCHING ( X )]",
     {}},
    {"LEAVE and BREAK end loops",
     "BEGIN WHILE (A > 0) DO BEGIN IF (A = 2) THEN LEAVE; A = A - 1; BREAK; END END",
     "WHILE [?(:A > 0 )]\n  BLOCK [BEGIN..END BLOCK]\n    IF [?(:A = 2 )]\n      LEAVE [LEAVE]\n"
     "    SET [:A - 1]\n    LEAVE [BREAK]",
     {}},
    {"CONTINUE",
     "BEGIN L1: WHILE (A > 0) DO BEGIN A = A - 1; IF (A = 2) THEN CONTINUE L1; END CONTINUE; END",
     "WHILE [?(:A > 0 )]\n  BLOCK [BEGIN..END BLOCK]\n    SET [:A - 1]\n    IF [?(:A = 2 )]\n"
     "      LEAVE [CONTINUE]\nLEAVE [CONTINUE]",
     {"CONTINUE is allowed only inside a loop."}},
    {"Autonomous transaction around one statement",
     "BEGIN IN AUTONOMOUS TRANSACTION DO R = 1; R = 2; END",
     "AUTONOMOUS [IN AUTONOMOUS TRANSACTION]\n  SET [1]\nSET [2]",
     {}},
    {"Autonomous transaction around a block, in a loop",
     "BEGIN WHILE (A > 0) DO IN AUTONOMOUS TRANSACTION DO BEGIN A = A - 1; END R = 2; END",
     "WHILE [?(:A > 0 )]\n  AUTONOMOUS [IN AUTONOMOUS TRANSACTION]\n    BLOCK [BEGIN..END "
     "BLOCK]\n      SET [:A - 1]\nSET [2]",
     {}},
    {"Autonomous transaction without DO",
     "BEGIN IN AUTONOMOUS TRANSACTION R = 1; END",
     "AUTONOMOUS [IN AUTONOMOUS TRANSACTION]\nSET [1]",
     {R"("DO" expected but "R" found.)"}},
    {"Positioned update in FOR SELECT ... AS CURSOR",
     "BEGIN FOR SELECT X FROM T INTO :R AS CURSOR C DO UPDATE T SET X = 1 WHERE CURRENT OF C; END",
     "FOR-SELECT [SELECT X FROM T]\n  UPDATE [UPDATE T SET X = 1 WHERE CURRENT OF C]",
     {}},
    {"Positioned delete through a declared cursor",
     "DECLARE C1 CURSOR FOR (SELECT X FROM T);\n"
     "BEGIN OPEN C1; FETCH C1 INTO :R; DELETE FROM T WHERE CURRENT OF C1; CLOSE C1; END",
     "CURSOR [OPEN C1]\nCURSOR [FETCH C1]\nDELETE [DELETE FROM T WHERE CURRENT OF C1]\n"
     "CURSOR [CLOSE C1]",
     {}},
    {"WHERE CURRENT OF an unknown cursor",
     "BEGIN FOR SELECT X FROM T INTO :R AS CURSOR C DO DELETE FROM T WHERE CURRENT OF D; END",
     "FOR-SELECT [SELECT X FROM T]\n  DELETE [DELETE FROM T WHERE CURRENT OF D]",
     {"Cursor D is not declared."}},
    {"A loop's cursor is not known after the loop",
     "BEGIN FOR SELECT X FROM T INTO :R AS CURSOR C DO R = 1; DELETE FROM T WHERE CURRENT OF C; "
     "END",
     "FOR-SELECT [SELECT X FROM T]\n  SET [1]\nDELETE [DELETE FROM T WHERE CURRENT OF C]",
     {"Cursor C is not declared."}},
    {"WHERE CURRENT OF with RETURNING",
     "DECLARE C1 CURSOR FOR (SELECT X FROM T);\n"
     "BEGIN DELETE FROM T WHERE CURRENT OF C1 RETURNING X INTO :R; END",
     "SELECT [DELETE FROM T WHERE CURRENT OF C1 RETURNING X]",
     {"WHERE CURRENT OF with RETURNING is not supported by the debugger."}},
    {"LEAVE a labelled loop",
     "BEGIN L1: WHILE (A > 0) DO FOR SELECT X FROM T INTO :R DO LEAVE L1; END",
     "WHILE [?(:A > 0 )]\n  FOR-SELECT [SELECT X FROM T]\n    LEAVE [LEAVE]",
     {}},
    {"Cursor statements",
     "DECLARE C1 CURSOR FOR (SELECT X FROM T WHERE X > :A);\n"
     "BEGIN OPEN C1; FETCH C1 INTO :R; CLOSE C1; END",
     "CURSOR [OPEN C1]\nCURSOR [FETCH C1]\nCURSOR [CLOSE C1]",
     {}},
    {"Undeclared cursor", "BEGIN OPEN C9; END", "", {"Cursor C9 is not declared."}},
    {"Scrollable cursor",
     "DECLARE C1 SCROLL CURSOR FOR (SELECT X FROM T);\n"
     "BEGIN FETCH PRIOR FROM C1 INTO :R; FETCH ABSOLUTE A + 1 FROM C1 INTO :R; "
     "FETCH RELATIVE -2 FROM C1 INTO :R; FETCH NEXT FROM C1 INTO :R; FETCH C1 INTO :R; END",
     "CURSOR [FETCH PRIOR FROM C1]\nCURSOR [FETCH ABSOLUTE :A + 1 FROM C1]\n"
     "CURSOR [FETCH RELATIVE -2 FROM C1]\nCURSOR [FETCH NEXT FROM C1]\nCURSOR [FETCH C1]",
     {}},
    {"Scrolling needs a scrollable cursor",
     "DECLARE C1 NO SCROLL CURSOR FOR (SELECT X FROM T);\n"
     "BEGIN FETCH NEXT FROM C1 INTO :R; FETCH LAST FROM C1 INTO :R; END",
     "CURSOR [FETCH NEXT FROM C1]\nCURSOR [FETCH LAST FROM C1]",
     {"FETCH LAST needs a cursor declared SCROLL."}},
    {"WHERE CURRENT OF a scrollable cursor",
     "DECLARE C1 SCROLL CURSOR FOR (SELECT X FROM T);\n"
     "BEGIN FETCH LAST FROM C1 INTO :R; DELETE FROM T WHERE CURRENT OF C1; END",
     "CURSOR [FETCH LAST FROM C1]\nDELETE [DELETE FROM T WHERE CURRENT OF C1]",
     {"WHERE CURRENT OF a scrollable cursor is not supported by the debugger."}},
    {"LEAVE outside a loop",
     "BEGIN LEAVE; END",
     "LEAVE [LEAVE]",
     {"LEAVE is allowed only inside a loop."}},
    {"LEAVE with an unknown label",
     "BEGIN WHILE (A > 0) DO LEAVE L9; END",
     "WHILE [?(:A > 0 )]\n  LEAVE [LEAVE]",
     {"No loop around has the label L9."}},
    {"EXCEPTION with a message of its own",
     "BEGIN EXCEPTION out_of_stock 'only ' || A || ' left'; END",
     "RAISE [out_of_stock]",
     {}},
    {"EXCEPTION ... USING",
     "BEGIN IF (A = 2) THEN EXCEPTION out_of_stock USING (A, 'x'); R = 1; END",
     "IF [?(:A = 2 )]\n  RAISE [out_of_stock]\nSET [1]",
     {"EXCEPTION ... USING is not supported by the debugger."}},
    {"Unknown statement", "BEGIN RETURN 1; R = 1; END", "SET [1]", {"Unknown command 'RETURN'."}},
    {"EXIT", "BEGIN EXIT; END", "EXIT [EXIT]", {}},
    {"EXIT without semicolon",
     "BEGIN EXIT END",
     "EXIT [EXIT]",
     {R"(";" expected but "END" found.)"}},
    {"EXCEPTION", "BEGIN EXCEPTION out_of_stock; END", "RAISE [out_of_stock]", {}},
    {"Unknown EXCEPTION",
     "BEGIN EXCEPTION \"Missing\"; END",
     "RAISE [Missing]",
     {R"(Exception "Missing" not defined in database.)"}},
    {"Re-raise in a handler",
     "BEGIN R = 1; WHEN ANY DO EXCEPTION; END",
     "SET [1]\nWHEN [EXCEPTION HANDLER]\n  RERAISE [EXCEPTION]",
     {}},
    {"Re-raise outside a handler",
     "BEGIN EXCEPTION; END",
     "RERAISE [EXCEPTION]",
     {"EXCEPTION without a name is allowed only in a WHEN handler."}},
    {"POST_EVENT", "BEGIN POST_EVENT 'x' || A; END", "EVENT ['x' || :A]", {}},
    {"Savepoints",
     "BEGIN SAVEPOINT s1; RELEASE SAVEPOINT S1; ROLLBACK TO SAVEPOINT \"S1\"; END",
     "SAVEPOINT [s1]\nRELEASE [S1]\nROLLBACK [\"S1\"]",
     {}},
    {"Savepoint not yet defined",
     "BEGIN ROLLBACK TO SAVEPOINT S; SAVEPOINT S; END",
     "ROLLBACK [S]\nSAVEPOINT [S]",
     {R"(Savepoint "S" not (yet) defined with "SAVEPOINT S".)"}},
    {"ROLLBACK without TO",
     "BEGIN ROLLBACK; R = 1; END",
     "SET [1]",
     {R"(ROLLBACK TO SAVEPOINT savepoint-name expected but ";" found.)"}},
    {"EXECUTE STATEMENT",
     "BEGIN EXECUTE STATEMENT ('select ' || A || ' from t') INTO :R; END",
     "ES ['select ' || :A || ' from t']",
     {}},
    {"EXECUTE STATEMENT keeps partial parentheses",
     "BEGIN EXECUTE STATEMENT ('a') || ('b'); END",
     "ES [( 'a' ) || ( 'b' )]",
     {}},
    {"EXECUTE STATEMENT with arguments",
     "BEGIN EXECUTE STATEMENT ('select X from t where Y = :P') (P := A + 1, Q := 'x') INTO :R; END",
     "ES ['select X from t where Y = :P']",
     {}},
    {"EXECUTE STATEMENT with an argument that is no expression",
     "BEGIN EXECUTE STATEMENT ('select X from t where Y = ?') (,) INTO :R; END",
     "ES ['select X from t where Y = ?']",
     {R"(Expression expected but "," found.)"}},
    {"FOR EXECUTE STATEMENT",
     "BEGIN FOR EXECUTE STATEMENT 'select 1 from t' INTO :R DO SUSPEND; END",
     "FOR-ES ['select 1 from t']\n  SUSPEND [SUSPEND;]",
     {}},
    {"WHEN handlers",
     "BEGIN R = 1; WHEN SQLCODE -803 DO R = 2; WHEN ANY DO BEGIN END END",
     "SET [1]\nWHEN [EXCEPTION HANDLER]\n  SET [2]\nWHEN [EXCEPTION HANDLER]\n  BLOCK [BEGIN..END "
     "BLOCK]",
     {}},
    {"WHEN not at the end",
     "BEGIN WHEN ANY DO R = 2; R = 3; END",
     "WHEN [EXCEPTION HANDLER]\n  SET [2]\nSET [3]",
     {R"("END or WHEN" expected but "R" found.)"}},
    {"WHEN without kind",
     "BEGIN WHEN X DO R = 2; END",
     "",
     {R"("ANY, SQLCODE, GDSCODE or EXCEPTION" expected but "X" found.)", "Unknown command 'X'."}},
    {"WHEN errors",
     "BEGIN WHEN SQLCODE X, GDSCODE no_such_code, GDSCODE 5, EXCEPTION 'x' DO EXIT; END",
     "WHEN [EXCEPTION HANDLER]\n  EXIT [EXIT]",
     {R"(Integer value expected but "X" found.)",
      R"(Valid GDSCODE name expected but "no_such_code" found.)",
      R"(GDSCODE name expected but "5" found.)", R"(exception name expected but "'x'" found.)"}},
    {"Empty THEN branch",
     "BEGIN WHILE (A > 0) DO IF (B > 0) THEN ; R = 1; R = 2; END",
     "WHILE [?(:A > 0 )]\n  IF [?(:B > 0 )]\nSET [1]\nSET [2]",
     {}},
    {"Unexpected end after semicolon",
     "BEGIN R = 1; SUSPEND;",
     "SET [1]\nSUSPEND [SUSPEND;]",
     {"Unexpected end of file (routine code).", R"("END" expected but "end-of-file" found.)"}},
    {"Nothing after the final END is read", "BEGIN R = 1; END garbage here", "SET [1]", {}},
};

// TreeAndMessages runs once for each entry of Cases, named after the case.
class ParserCases : public ::testing::TestWithParam<TCase>
{};

TEST_P(ParserCases, TreeAndMessages)
{
    const TCase& c = GetParam();
    TParse parse;
    parse.Parameter(QStringLiteral("A"));
    parse.Parameter(QStringLiteral("B"));
    parse.Parameter(QStringLiteral("R"), DebugVariableKind::Output);
    parse.Run(QString::fromUtf8(c.Source));
    EXPECT_EQ(Tree(*parse.Routine), QString::fromUtf8(c.Tree));
    EXPECT_EQ(Texts(parse.Messages), c.Messages);
    // A source with any non-blank text must record at least one token position, and an empty or
    // blank one must record none. For "Empty source" both sides are false.
    EXPECT_EQ(parse.Routine->PositionCount() > 0, QString::fromUtf8(c.Source).trimmed().size() > 0);
}

INSTANTIATE_TEST_SUITE_P(Statements, ParserCases, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character becomes '_': "No BEGIN" becomes No_BEGIN.
                             std::string name = info.param.Name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// --- declarations ------------------------------------------------------------

struct TDeclarationCase
{
    // The text placed after "DECLARE VARIABLE V " in the parsed source.
    const char* Declaration;
    // With false, the Dialect3 feature is removed. A bare NUMERIC then defaults to NUMERIC(4,0)
    // instead of NUMERIC(9,0).
    bool Dialect3;
    // The type text as the parser records it. It is normalized (DECIMAL(15, 2) becomes
    // DECIMAL(15,2)), drops the character set and BLOB sub-type, and is empty for an unknown
    // domain.
    const char* TypeText;
    int Size;
    int Scale;
    TDBW_DataType DataType;
    QStringList Messages;
};

// A declaration with a syntax error still records the type parsed so far. "NUMERIC(15,2" gives
// NUMERIC(15,2) plus the ")" error, "VARCHAR" alone gives VARCHAR(0), and "CHAR" with no length
// gives CHAR(1). An initial value given with "=" or DEFAULT is accepted, but a bare value after
// the type is an error.
const TDeclarationCase DeclarationCases[] = {
    {"INTEGER", true, "INTEGER", 0, 0, DataTypes::Integer, {}},
    {"int", true, "int", 0, 0, DataTypes::Integer, {}},
    {"DOUBLE PRECISION", true, "DOUBLE PRECISION", 0, 0, DataTypes::DoublePrecision, {}},
    {"DOUBLE",
     true,
     "DOUBLE",
     0,
     0,
     DataTypes::DoublePrecision,
     {R"("PRECISION" expected but ";" found.)"}},
    {"NUMERIC", true, "NUMERIC(9,0)", 9, 0, DataTypes::Numeric, {}},
    {"NUMERIC", false, "NUMERIC(4,0)", 4, 0, DataTypes::Numeric, {}},
    {"DECIMAL(15, 2)", true, "DECIMAL(15,2)", 15, 2, DataTypes::Decimal, {}},
    {"NUMERIC(15,2",
     true,
     "NUMERIC(15,2)",
     15,
     2,
     DataTypes::Numeric,
     {R"x(")" expected but ";" found.)x"}},
    {"CHAR", true, "CHAR(1)", 1, 0, DataTypes::Char, {}},
    {"VARCHAR(20) CHARACTER SET UTF8", true, "VARCHAR(20)", 20, 0, DataTypes::VarChar, {}},
    {"VARCHAR",
     true,
     "VARCHAR(0)",
     0,
     0,
     DataTypes::VarChar,
     {R"(Lenght specifier expected but ";" found.)"}},
    {"VARCHAR(x)",
     true,
     "VARCHAR(0)",
     0,
     0,
     DataTypes::VarChar,
     {R"(Lenght specifier expected but "x" found.)", R"(";" expected but "x" found.)"}},
    {"CHAR(3) CHARACTER UTF8",
     true,
     "CHAR(3)",
     3,
     0,
     DataTypes::Char,
     {R"(SET <name> expected but "UTF8" found.)", R"(";" expected but "UTF8" found.)"}},
    {"BLOB SUB_TYPE 1 SEGMENT SIZE 80", true, "BLOB", 0, 0, DataTypes::Blob, {}},
    {"BLOB SUB_TYPE TEXT CHARACTER SET UTF8", true, "BLOB", 0, 0, DataTypes::Blob, {}},
    {"BOOLEAN", true, "BOOLEAN", 0, 0, DataTypes::Boolean, {}},
    // Any other name is a domain's.
    {"STRING", true, "", 0, 0, DataTypes::Unknown, {R"(Domain "STRING" not defined in database.)"}},
    {"INTEGER = 5", true, "INTEGER", 0, 0, DataTypes::Integer, {}},
    {"INTEGER NOT NULL DEFAULT 5", true, "INTEGER", 0, 0, DataTypes::Integer, {}},
    {"INTEGER 5", true, "INTEGER", 0, 0, DataTypes::Integer, {R"(";" expected but "5" found.)"}},
    {"D_MONEY", true, "NUMERIC(12,2)", 12, 2, DataTypes::Numeric, {}},
};

class DeclarationCases_ : public ::testing::TestWithParam<TDeclarationCase>
{};

TEST_P(DeclarationCases_, TypeOfVariable)
{
    const TDeclarationCase& c = GetParam();
    TTableSchema schema;
    // Dialect3 off only changes how the parser fills in defaults such as NUMERIC's precision.
    if (!c.Dialect3)
        schema.Features.erase(TSchemaFeature::Dialect3);
    TParse parse;
    parse.Run(QStringLiteral("DECLARE VARIABLE V %1;\nBEGIN V = 1; END")
                  .arg(QString::fromUtf8(c.Declaration)),
              schema);
    TDebugVariable* variable = parse.Variable(QStringLiteral("V"));
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->TypeText, QString::fromUtf8(c.TypeText));
    EXPECT_EQ(variable->Size, c.Size);
    EXPECT_EQ(variable->Scale, c.Scale);
    EXPECT_EQ(variable->DataType, c.DataType);
    EXPECT_EQ(variable->Kind, DebugVariableKind::Local);
    EXPECT_EQ(Texts(parse.Messages), c.Messages);
    // The declaration position is the name's token.
    ASSERT_NE(variable->DeclarationPosition, nullptr);
    // Lines and columns count from zero: V is the eighteenth character of the first line.
    EXPECT_EQ(variable->DeclarationPosition->Line, 0);
    EXPECT_EQ(variable->DeclarationPosition->Column, 17);
}

INSTANTIATE_TEST_SUITE_P(Types, DeclarationCases_, ::testing::ValuesIn(DeclarationCases));

// Without the Boolean feature, BOOLEAN is not taken as a type name. The single message names it as
// the token found where a datatype was expected.
TEST(IBDebugParser, BooleanNeedsTheFeature)
{
    TTableSchema schema;
    schema.Features.erase(TSchemaFeature::Boolean);
    TParse parse;
    parse.Run(QStringLiteral("DECLARE VARIABLE F BOOLEAN;\nBEGIN END"), schema);
    EXPECT_EQ(Texts(parse.Messages), QStringList{R"(datatype expected but "BOOLEAN" found.)"});
}

// A new name is compared without case against the parameters and the variables declared before it:
// "a" clashes with parameter A, and "x" clashes with X. "DECLARE Y" without VARIABLE is accepted
// without a message.
TEST(IBDebugParser, DeclarationErrors)
{
    TParse parse;
    parse.Parameter(QStringLiteral("A"));
    parse.Run(QStringLiteral("DECLARE VARIABLE a INTEGER;\n"
                             "DECLARE VARIABLE X INTEGER;\n"
                             "DECLARE VARIABLE x SMALLINT;\n"
                             "DECLARE Y INTEGER;\n"
                             "BEGIN END"));
    EXPECT_EQ(
        Texts(parse.Messages),
        (QStringList{
            R"(Identifier redeclared: "a", name is already in use as a parameter or variable name.)",
            R"(Identifier redeclared: "x", name is already in use as a parameter or variable name.)"}));
    // Redeclared names exist twice.
    QStringList names;
    // A redeclaration is reported but not refused. Both variables stay in the list, in declaration
    // order after the parameter A.
    for (const auto& variable : parse.Routine->Variables())
        names << variable->Name + u' ' + variable->TypeText;
    EXPECT_EQ(names,
              (QStringList{"A INTEGER", "a INTEGER", "X INTEGER", "x SMALLINT", "Y INTEGER"}));
    // The second redeclaration is reported at the second x: line 2, column 17.
    auto* position = static_cast<SourcePosition*>(parse.Messages.Objects(1));
    EXPECT_EQ(position->Line, 2);
    EXPECT_EQ(position->Column, 17);
    EXPECT_EQ(position->MessageLevel, TMessageLevel::Error);
}

// Firebird's declarations: VARIABLE left out, NOT NULL, character set and
// collation, an initial value (which runs as an assignment where it is
// declared, in declaration order), domains and column types, cursors.
TEST(IBDebugParser, DeclarationsWithInitialValuesAndTypesFromTheDatabase)
{
    TParse parse;
    parse.Parameter(QStringLiteral("R"), DebugVariableKind::Output);
    parse.Run(QStringLiteral(
        "DECLARE VARIABLE A1 INTEGER = 5;\n"
        "DECLARE B1 VARCHAR(10) CHARACTER SET UTF8 NOT NULL COLLATE UNICODE_CI DEFAULT 'x';\n"
        "DECLARE M D_MONEY = A1 * 2;\n"
        "DECLARE N TYPE OF D_MONEY;\n"
        "DECLARE C TYPE OF COLUMN T.X;\n"
        "DECLARE Z NO_SUCH_DOMAIN;\n"
        "DECLARE CU CURSOR FOR (SELECT 1 FROM T WHERE X = 1; );\n"
        "BEGIN R = M + N + C + B1; END"));
    // Initial values, whether given with "=" or DEFAULT, become assignments at the top of the
    // tree, in declaration order: A1 = 5, B1 = 'x', M = A1 * 2. N, C and Z have no value and add
    // nothing, and neither does the cursor declaration. The body's own assignment comes last.
    EXPECT_EQ(Tree(*parse.Routine), QStringLiteral("SET [5]\nSET ['x']\nSET [:A1 * 2]\n"
                                                   "SET [:M + :N + :C + :B1]"));
    QStringList errors;
    for (int i = 0; i < parse.Messages.Count(); ++i)
        if (static_cast<SourcePosition*>(parse.Messages.Objects(i))->MessageLevel ==
            TMessageLevel::Error)
            errors << parse.Messages.Strings(i);
    // The unknown domain is the only error. Any other message at a lower level is left out by the
    // filter.
    EXPECT_EQ(errors, QStringList{R"(Domain "NO_SUCH_DOMAIN" not defined in database.)"});
    ASSERT_EQ(parse.Routine->Cursors().size(), 1u);
    EXPECT_EQ(parse.Routine->Cursors()[0]->CursorName, QStringLiteral("CU"));
    // The cursor's query keeps the semicolon written inside its parentheses, with tokens rejoined
    // by single blanks.
    EXPECT_EQ(parse.Routine->Cursors()[0]->SQLText,
              QStringLiteral("SELECT 1 FROM T WHERE X = 1 ;"));
    QStringList types;
    for (const auto& variable : parse.Routine->Variables())
        types << variable->Name + u' ' + variable->TypeText;
    // D_MONEY and TYPE OF D_MONEY both give NUMERIC(12,2), and TYPE OF COLUMN T.X gives the
    // column's INTEGER. The unknown domain leaves Z with empty type text ("Z "). The parameter R
    // comes first.
    EXPECT_EQ(types, (QStringList{"R INTEGER", "A1 INTEGER", "B1 VARCHAR(10)", "M NUMERIC(12,2)",
                                  "N NUMERIC(12,2)", "C INTEGER", "Z "}));
    // The initial values stand on their declarations' lines.
    EXPECT_EQ(parse.Routine->Statements(0)->Line(), 0);
    EXPECT_EQ(parse.Routine->Statements(2)->Line(), 2);
}

// Sub-routines: their parameters with types and defaults, a function's
// result, the body as their source (a CASE inside it, a cursor before its
// BEGIN), one declared ahead and defined later, with their texts as
// written; a statement the server runs that calls them is marked to run
// inside a block declaring them, unless it returns values (refused); a
// call of a sub-procedure is not "not defined in database".
TEST(IBDebugParser, SubRoutineDeclarations)
{
    TParse parse;
    parse.Parameter(QStringLiteral("R"), DebugVariableKind::Output);
    parse.Run(QStringLiteral(
        "DECLARE X INTEGER;\n"
        "DECLARE PROCEDURE LATER (A INTEGER) RETURNS (B INTEGER);\n"
        "DECLARE FUNCTION TWICE (A NUMERIC(9,2), \"b\" VARCHAR(5) CHARACTER SET UTF8 = 'x')\n"
        "  RETURNS VARCHAR(12) DETERMINISTIC\n"
        "AS\n"
        "DECLARE C CURSOR FOR (SELECT CASE WHEN 1 = 1 THEN 1 END FROM T);\n"
        "BEGIN\n"
        "  RETURN CASE WHEN A > 0 THEN A * 2 ELSE \"b\" END;\n"
        "END\n"
        "DECLARE PROCEDURE LATER (A INTEGER) RETURNS (B INTEGER)\n"
        "AS BEGIN B = A; END\n"
        "BEGIN\n"
        "  R = TWICE(1);\n"
        "  EXECUTE PROCEDURE LATER (TWICE(2)) RETURNING_VALUES :X;\n"
        "  INSERT INTO T (X) VALUES (TWICE(3));\n"
        "  SELECT X FROM LATER(1) WHERE X > 0 INTO :X;\n"
        "  INSERT INTO T (X) VALUES (TWICE(4)) RETURNING X INTO :X;\n"
        "END"));
    // LATER is listed first because it is mentioned first, in its forward declaration. Its entry
    // takes the full definition that comes later and keeps the forward one as AheadText.
    const std::vector<TSubRoutineDeclaration>& subs = parse.Routine->SubRoutines;
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].Name, QStringLiteral("LATER"));
    EXPECT_FALSE(subs[0].Function);
    EXPECT_EQ(subs[0].Source, QStringLiteral("BEGIN B = A; END"));
    EXPECT_EQ(subs[1].Name, QStringLiteral("TWICE"));
    EXPECT_TRUE(subs[1].Function);
    // A sub-routine's Source is everything after its AS, line breaks included. Here that is the
    // cursor declaration and the BEGIN..END body, as written.
    EXPECT_EQ(subs[1].Source,
              QStringLiteral("DECLARE C CURSOR FOR (SELECT CASE WHEN 1 = 1 THEN 1 END FROM T);\n"
                             "BEGIN\n"
                             "  RETURN CASE WHEN A > 0 THEN A * 2 ELSE \"b\" END;\n"
                             "END"));
    // Each line reads sub-routine, parameter name, direction as a number, type text and [default].
    // A function's result is listed as a parameter named RETURN with direction 3. A quoted
    // parameter name keeps its quotes.
    QStringList parameters;
    for (const auto& sub : subs)
        for (const TDebugParameterInfo& parameter : sub.Parameters)
            parameters << QStringLiteral("%1 %2 %3 %4 [%5]")
                              .arg(sub.Name, parameter.Name)
                              .arg(static_cast<int>(parameter.Direction))
                              .arg(parameter.TypeText, parameter.DefaultValue);
    EXPECT_EQ(
        parameters,
        (QStringList{"LATER A 0 INTEGER []", "LATER B 1 INTEGER []", "TWICE A 0 NUMERIC(9,2) []",
                     "TWICE \"b\" 0 VARCHAR(5) ['x']", "TWICE RETURN 3 VARCHAR(12) []"}));
    // TypeText leaves out the character set, which is kept separately in TextType.
    EXPECT_EQ(subs[1].Parameters[1].TextType.CharacterSet, QStringLiteral("UTF8"));
    EXPECT_EQ(subs[0].AheadText,
              QStringLiteral("DECLARE PROCEDURE LATER (A INTEGER) RETURNS (B INTEGER);"));
    EXPECT_EQ(subs[0].Text, QStringLiteral("DECLARE PROCEDURE LATER (A INTEGER) RETURNS (B "
                                           "INTEGER)\nAS BEGIN B = A; END"));
    EXPECT_TRUE(subs[1].AheadText.isEmpty());
    EXPECT_TRUE(subs[1].Text.startsWith(QLatin1String("DECLARE FUNCTION TWICE (A NUMERIC(9,2)")));
    // TextOffset is where a sub-routine's full definition starts in the source. TWICE is defined
    // before LATER even though LATER is listed first.
    EXPECT_LT(subs[1].TextOffset, subs[0].TextOffset);
    // A statement the server runs that uses a sub-routine is flagged RunsInBlock: the INSERT calls
    // TWICE, and the SELECT reads from LATER. The INSERT ... RETURNING that calls TWICE is refused
    // instead, and gives the only error.
    EXPECT_TRUE(parse.Node<TDebugInsertDMLStatement>(2)->RunsInBlock);
    EXPECT_TRUE(parse.Node<TDebugSelectIntoDMLStatement>(3)->RunsInBlock);
    EXPECT_EQ(parse.Errors(), QStringList{"A call of the sub-routine TWICE inside an SQL statement "
                                          "is not supported by the debugger."});
    // The call node's text is always "EXECUTE PROCEDURE". The called name is kept in Name(), as
    // ExecuteProcedureLists checks.
    EXPECT_EQ(Tree(*parse.Routine),
              QStringLiteral("SET [TWICE ( 1 )]\nCALL [EXECUTE PROCEDURE]\n"
                             "INSERT [INSERT INTO T ( X ) VALUES ( TWICE ( 3 ) )]\n"
                             "SELECT [SELECT X FROM LATER ( 1 ) WHERE X > 0]\n"
                             "SELECT [INSERT INTO T ( X ) VALUES ( TWICE ( 4 ) ) RETURNING X]"));
}

// A FOR SELECT that reads only a procedure's rows names the procedure, the
// outputs its columns read and its arguments; any other query (a table,
// DISTINCT, an expression, WHERE, a join, AS CURSOR) names none.
TEST(IBDebugParser, LoopsReadingAProcedure)
{
    // The cases show how a loop reading one procedure is described. SELECT * gives an empty column
    // list. An alias is resolved, so Q.Y AS W reads Y. Arguments are rewritten like other
    // expressions, with A becoming :A.
    const struct
    {
        const char* Query;
        const char* Selected; // "name | columns | arguments"; empty for none
    } cases[] = {
        {"SELECT X, Y FROM P(1, :A + 2)", "P | X,Y | 1;:A + 2"},
        {"SELECT * FROM P", "P |  | "},
        {"SELECT Q.Y AS W, X FROM P(A) AS Q", "P | Y,X | :A"},
        {"SELECT \"y\" FROM \"Mixed\"(COALESCE(:A, 0), 'a,b') M", "\"Mixed\" | y | "
                                                                  "COALESCE (:A, 0);'a,b'"},
        {"SELECT X FROM T", ""},
        {"SELECT DISTINCT X FROM P(1)", ""},
        {"SELECT X + 1 FROM P(1)", ""},
        {"SELECT X FROM P(1) WHERE X > 0", ""},
        {"SELECT X FROM P(1) ORDER BY 1", ""},
        {"SELECT X FROM P(1) JOIN T ON 1 = 1", ""},
        {"SELECT FIRST 1 X FROM P(1)", ""},
        {"SELECT COUNT(*) FROM P(1)", ""},
        {"SELECT X FROM NOT_A_PROCEDURE(1)", ""},
    };
    // Each query is wrapped as "BEGIN FOR <query> INTO :R DO R = 1; END", so statement 0 is always
    // the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Query);
        TParse parse;
        parse.Parameter(QStringLiteral("A"));
        parse.Parameter(QStringLiteral("R"), DebugVariableKind::Output);
        parse.Run(QStringLiteral("BEGIN FOR %1 INTO :R DO R = 1; END").arg(c.Query));
        auto* loop = parse.Node<TDebugForSelectDoStatement>(0);
        ASSERT_NE(loop, nullptr);
        QString selected;
        // Selected is null when the query is not a plain read of one procedure, and the expected
        // string is then empty. Arguments are joined with ';' because an argument may itself
        // contain a comma, as in 'a,b'.
        if (loop->Selected)
            selected = QStringLiteral("%1 | %2 | %3")
                           .arg(loop->Selected->Name, loop->Selected->Columns.join(u','),
                                loop->Selected->InputParams.join(u';'));
        EXPECT_EQ(selected, QString::fromUtf8(c.Selected));
    }
    // A cursor WHERE CURRENT OF may name stays the server's.
    TParse parse;
    parse.Parameter(QStringLiteral("R"), DebugVariableKind::Output);
    // AS CURSOR alone makes the query ineligible, even though it reads only P.
    parse.Run(QStringLiteral("BEGIN FOR SELECT X FROM P INTO :R AS CURSOR C DO R = 1; END"));
    EXPECT_EQ(parse.Node<TDebugForSelectDoStatement>(0)->Selected, nullptr);
    // A singleton select reads a procedure the same way; a sub-procedure may
    // be read by either, and by a query the server runs inside a block.
    TParse sub;
    sub.Parameter(QStringLiteral("R"), DebugVariableKind::Output);
    sub.Run(QStringLiteral("DECLARE PROCEDURE GEN RETURNS (G INTEGER) AS BEGIN G = 1; SUSPEND; "
                           "END\n"
                           "BEGIN FOR SELECT G FROM GEN INTO :R DO R = 1; "
                           "SELECT G FROM GEN INTO :R; "
                           "SELECT G FROM GEN WHERE G > 0 INTO :R; END"));
    // GEN exists only as a sub-procedure, yet none of the three reads gives an error.
    EXPECT_EQ(sub.Errors(), QStringList());
    auto* single = sub.Node<TDebugSelectIntoDMLStatement>(1);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(single->Selected, nullptr);
    EXPECT_EQ(single->Selected->Name, QStringLiteral("GEN"));
    // The plain singleton select reads GEN as a loop would and needs no block. The one with WHERE
    // is not eligible, so it goes to the server and runs inside a block declaring GEN.
    EXPECT_FALSE(single->RunsInBlock);
    EXPECT_EQ(sub.Node<TDebugSelectIntoDMLStatement>(2)->Selected, nullptr);
    EXPECT_TRUE(sub.Node<TDebugSelectIntoDMLStatement>(2)->RunsInBlock);
}

// A declaration with a domain takes its default and NOT NULL; TYPE OF takes
// the type alone; a declaration's own value replaces the default.
TEST(IBDebugParser, DomainDefaultsAndNotNull)
{
    TParse parse;
    parse.Run(QStringLiteral("DECLARE P D_MONEY;\n"
                             "DECLARE T TYPE OF D_MONEY;\n"
                             "DECLARE O D_MONEY = 1;\n"
                             "BEGIN P = T + O; END"));
    EXPECT_EQ(Texts(parse.Messages), QStringList());
    const struct
    {
        const char* Name;
        const char* DefaultValue;
        bool NotNull;
    } cases[] = {{"P", "0", true}, {"T", "", false}, {"O", "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDebugVariable* variable = parse.Variable(QString::fromLatin1(c.Name));
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(variable->DefaultValue, QString::fromLatin1(c.DefaultValue));
        EXPECT_EQ(variable->NotNull, c.NotNull);
    }
}

// The arguments of a dynamic statement keep their names and become
// expressions of the routine's variables.
TEST(IBDebugParser, DynamicStatementArguments)
{
    TParse parse;
    parse.Parameter(QStringLiteral("A"));
    parse.Parameter(QStringLiteral("R"), DebugVariableKind::Output);
    parse.Run(
        QStringLiteral("BEGIN EXECUTE STATEMENT ('select X from t where Y = :P') (P := A + 1, 'x', "
                       "\"Q\" := (A)) INTO :R; END"));
    // The message texts are joined into the failure output so that an unexpected message shows up
    // in full.
    EXPECT_TRUE(parse.Messages.Count() == 0) << Texts(parse.Messages).join(u'\n').toStdString();
    auto* statement = dynamic_cast<TDebugExecuteStatement*>(parse.Routine->Statements(0));
    ASSERT_NE(statement, nullptr);
    // An argument without a name gets an empty name. A quoted name loses its quotes ("Q" becomes
    // Q). Values are rewritten with colons and blanks, so (A) becomes ( :A ).
    const std::vector<std::pair<QString, QString>> expected = {
        {"P", ":A + 1"}, {"", "'x'"}, {"Q", "( :A )"}};
    EXPECT_EQ(statement->Options->Arguments, expected);
}

// --- positions, names and the routine's fields --------------------------------

TEST(IBDebugParser, PositionsNamesAndEndLine)
{
    TParse parse;
    parse.Parameter(QStringLiteral("R"), DebugVariableKind::Output);
    const QString source = QStringLiteral("BEGIN\r\n"
                                          "  /* comment */ R = 1;\r\n"
                                          "\n"
                                          "  IF (R = 1) THEN\r"
                                          "    R = 2;\n"
                                          "  NoSuch = 3;\n"
                                          "END");
    parse.Run(source);
    // One position per token, white space and comments left out.
    EXPECT_EQ(parse.Routine->PositionCount(), 21);
    // EndLine is the line of the final END. It is 6 here, and -1 when the parse stops before
    // reaching it.
    EXPECT_EQ(parse.Routine->EndLine, 6);

    auto* assignment = parse.Node<TDebugAssignmentStatement>(0);
    ASSERT_NE(assignment, nullptr);
    EXPECT_EQ(assignment->Name(), QStringLiteral("/* comment */ R = 1;"));
    EXPECT_EQ(assignment->Line(), 1);
    EXPECT_EQ(assignment->Column(), 16);
    // Offset counts characters from the start of the whole source, line ends included, so it must
    // equal the index where "R = 1" is found.
    EXPECT_EQ(assignment->Position()->Offset, source.indexOf(QLatin1String("R = 1")));
    // An assignment is linked to the variable it writes. For the undeclared NoSuch the link is
    // null, as checked at the end.
    EXPECT_EQ(assignment->Variable, parse.Variable(QStringLiteral("R")));

    auto* condition = parse.Node<TDebugIfThenStatement>(1);
    ASSERT_NE(condition, nullptr);
    // An IF's name runs up to THEN. Its branch is a child statement with a line of its own.
    EXPECT_EQ(condition->Name(), QStringLiteral("IF (R = 1) THEN"));
    EXPECT_EQ(condition->Line(), 3);
    EXPECT_EQ(condition->Column(), 2);
    ASSERT_EQ(condition->StatementCount(), 1);
    EXPECT_EQ(condition->Statements(0)->Line(), 4);
    EXPECT_EQ(condition->Statements(0)->Name(), QStringLiteral("R = 2;"));

    // The message is attached to the token it is about.
    ASSERT_EQ(Texts(parse.Messages), QStringList{R"(Undeclared identifier: "NoSuch")"});
    auto* position = static_cast<SourcePosition*>(parse.Messages.Objects(0));
    EXPECT_EQ(position->Line, 5);
    EXPECT_EQ(position->Column, 2);
    EXPECT_EQ(position->MessageLevel, TMessageLevel::Error);
    EXPECT_EQ(parse.Node<TDebugAssignmentStatement>(2)->Variable, nullptr);
}

TEST(IBDebugParser, WarningsDoNotLowerAnError)
{
    TParse parse; // no output parameters: SUSPEND is not recommended
    parse.Run(QStringLiteral("BEGIN SUSPEND END"));
    ASSERT_EQ(
        Texts(parse.Messages),
        (QStringList{R"(Usage of "SUSPEND" not recommended when there are no output parameters.)",
                     R"(";" expected but "END" found.)"}));
    auto* warning = static_cast<SourcePosition*>(parse.Messages.Objects(0));
    EXPECT_EQ(warning->MessageLevel, TMessageLevel::Warning);
    // Column 6 is the SUSPEND token, just after "BEGIN ". The missing ';' is reported separately,
    // as an error.
    EXPECT_EQ(warning->Column, 6);

    // An error and then a warning at the same token: the token shows the error.
    TParse same;
    same.Parameter(QStringLiteral("A"));
    same.Run(QStringLiteral("BEGIN IF (A = 1) SUSPEND; END"));
    ASSERT_EQ(Texts(same.Messages),
              (QStringList{
                  R"("THEN" expected but "SUSPEND" found.)",
                  R"(Usage of "SUSPEND" not recommended when there are no output parameters.)"}));
    // Both messages hold the same SourcePosition object, the one for the SUSPEND token. Its level
    // stays Error even though the warning about the same token was reported after the error.
    EXPECT_EQ(same.Messages.Objects(0), same.Messages.Objects(1));
    EXPECT_EQ(static_cast<SourcePosition*>(same.Messages.Objects(1))->MessageLevel,
              TMessageLevel::Error);
}

TEST(IBDebugParser, TooManyErrorsAbortsOnce)
{
    QString source = QStringLiteral("BEGIN\n");
    for (int i = 0; i < 30; ++i)
        source += QStringLiteral("  RETURN c%1;\n").arg(i);
    source += QStringLiteral("END");
    TParse parse;
    parse.Run(source);
    const QStringList messages = Texts(parse.Messages);
    ASSERT_EQ(messages.size(), 27);
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(messages[i], QStringLiteral("Unknown command 'RETURN'."));
    EXPECT_EQ(messages[26], QStringLiteral("Too many errors - aborting."));
    auto* position = static_cast<SourcePosition*>(parse.Messages.Objects(26));
    EXPECT_EQ(position->MessageLevel, TMessageLevel::Warning);
    EXPECT_EQ(position->Line, 27); // the 27th RETURN
    // The abort stops the parse before the final END is read, so EndLine keeps -1.
    EXPECT_EQ(parse.Routine->EndLine, -1);
}

// With two open blocks, the abort is reported once for each block being left: 26 errors plus 2
// abort warnings make 28 messages.
TEST(IBDebugParser, TooManyErrorsUnwindsEveryBlock)
{
    QString source = QStringLiteral("BEGIN\n BEGIN\n");
    for (int i = 0; i < 30; ++i)
        source += QStringLiteral("  x = 1;\n");
    source += QStringLiteral(" END\nEND");
    TParse parse;
    parse.Run(source);
    QStringList messages = Texts(parse.Messages);
    EXPECT_EQ(messages.count(QStringLiteral(R"(Undeclared identifier: "x")")), 26);
    EXPECT_EQ(messages.count(QStringLiteral("Too many errors - aborting.")), 2);
    EXPECT_EQ(messages.size(), 28);
}

// --- lists of the statements ---------------------------------------------------

TEST(IBDebugParser, ExecuteProcedureLists)
{
    // Inputs are the argument texts as rewritten. InputVariables lists every variable read by the
    // arguments, repeats included. Outputs lists the RETURNING_VALUES targets.
    struct TCallCase
    {
        const char* Source;
        QString Name;
        QStringList Inputs;
        QStringList InputVariables;
        QStringList Outputs;
        QStringList Messages;
    };
    // Arguments and targets are accepted with or without parentheses and colons. Self_Call matches
    // the routine's own name SELF_CALL in any case, so it is not reported as undefined even though
    // the schema does not list it. A quoted, dotted name keeps its quotes. An undeclared :Nope
    // stays among the inputs without its colon but is left out of the variable list.
    const TCallCase cases[] = {
        {"EXECUTE PROCEDURE P (1, :A) RETURNING_VALUES :B;", "P", {"1", ":A"}, {"A"}, {"B"}, {}},
        {"execute procedure p :A, B + 1, f(A, 2) returning_values (:R, B);",
         "p",
         {":A", ":B + 1", "f (:A, 2)"},
         {"A", "B", "A"},
         {"R", "B"},
         {}},
        {"EXECUTE PROCEDURE \"Mixed\";", "\"Mixed\"", {}, {}, {}, {}},
        {"EXECUTE PROCEDURE \"MIXED\";",
         "\"MIXED\"",
         {},
         {},
         {},
         {R"(Stored Procedure "MIXED" not defined in database.)"}},
        {"EXECUTE PROCEDURE Self_Call (A);", "Self_Call", {":A"}, {"A"}, {}, {}},
        {"EXECUTE PROCEDURE \"Pkg\".\"Proc\" (A) RETURNING_VALUES :B;",
         "\"Pkg\".\"Proc\"",
         {":A"},
         {"A"},
         {"B"},
         {R"(Stored Procedure "Pkg"."Proc" not defined in database.)"}},
        {"EXECUTE PROCEDURE P (A + 1) * 2;", "P", {"(:A + 1) * 2"}, {"A"}, {}, {}},
        {"EXECUTE PROCEDURE P :Nope RETURNING_VALUES :Gone;",
         "P",
         {"Nope"},
         {},
         {},
         {R"(Undeclared identifier: "Nope")", R"(Undeclared identifier: "Gone")"}},
        {"EXECUTE PROCEDURE P (A RETURNING_VALUES R;",
         "P",
         {"(:A"},
         {"A"},
         {"R"},
         {R"x(")" expected but "RETURNING_VALUES" found.)x"}},
        {"EXECUTE PROCEDURE P RETURNING_VALUES;",
         "P",
         {},
         {},
         {},
         {R"(variable names expected but ";" found.)"}},
    };
    for (const TCallCase& c : cases) {
        SCOPED_TRACE(c.Source);
        TParse parse;
        // The routine's own name, so a call of itself is recognized in the Self_Call case.
        parse.Routine->RoutineName = QStringLiteral("SELF_CALL");
        parse.Parameter(QStringLiteral("A"));
        parse.Parameter(QStringLiteral("B"));
        parse.Parameter(QStringLiteral("R"), DebugVariableKind::Output);
        // Every call is followed by "R = 0;", so a well-formed call leaves exactly two top-level
        // statements. A call that swallows the next statement fails the count.
        parse.Run(QStringLiteral("BEGIN %1 R = 0; END").arg(QString::fromUtf8(c.Source)));
        EXPECT_EQ(Texts(parse.Messages), c.Messages);
        ASSERT_EQ(parse.Routine->StatementCount(), 2) << Tree(*parse.Routine).toStdString();
        auto* call = parse.Node<TDebugExecuteProcedureStatementWithSpecifiedOutputParams>(0);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->Name(), c.Name);
        EXPECT_EQ(call->Text(), QStringLiteral("EXECUTE PROCEDURE"));
        EXPECT_EQ(call->InputParams, c.Inputs);
        EXPECT_EQ(Names(call->InputVariables), c.InputVariables);
        EXPECT_EQ(Names(call->OutputVariables), c.Outputs);
    }
}

TEST(IBDebugParser, IntoListsNameTheTargets)
{
    TParse parse;
    parse.Parameter(QStringLiteral("A"));
    parse.Parameter(QStringLiteral("R"), DebugVariableKind::Output);
    parse.Run(QStringLiteral("DECLARE VARIABLE X INTEGER;\n"
                             "BEGIN\n"
                             "  FOR SELECT A, B FROM T WHERE C = :A INTO :X, R DO SUSPEND;\n"
                             "  SELECT 1 FROM T INTO :Y;\n"
                             "  EXECUTE STATEMENT 'select 1 from t' INTO :X;\n"
                             "END"));
    EXPECT_EQ(Texts(parse.Messages), QStringList{R"(Undeclared identifier: "Y")"});
    auto* loop = parse.Node<TDebugForSelectDoStatement>(0);
    ASSERT_NE(loop, nullptr);
    // The loop's text is the query alone, with INTO and DO dropped and tokens rejoined with
    // blanks. Targets are found whether they are written :X or R.
    EXPECT_EQ(loop->Text(), QStringLiteral("SELECT A , B FROM T WHERE C = :A"));
    EXPECT_EQ(Names(loop->OutputVariables), (QStringList{"X", "R"}));
    auto* single = parse.Node<TDebugSelectIntoDMLStatement>(1);
    ASSERT_NE(single, nullptr);
    // The undeclared :Y leaves the list empty rather than holding a null entry.
    EXPECT_TRUE(single->OutputVariables.empty());
    auto* dynamic = parse.Node<TDebugExecuteStatement>(2);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(Names(dynamic->OutputVariables), QStringList{"X"});
    // The undeclared target is reported at its colon.
    auto* position = static_cast<SourcePosition*>(parse.Messages.Objects(0));
    EXPECT_EQ(position->Line, 3);
    EXPECT_EQ(position->Column, 23);
}

TEST(IBDebugParser, ExceptionHandlerCodes)
{
    TParse parse;
    parse.Run(QStringLiteral(
        "BEGIN EXIT; WHEN SQLCODE -803, GDSCODE lock_conflict, EXCEPTION out_of_stock,"
        " ANY DO EXIT; END"));
    EXPECT_EQ(Texts(parse.Messages), QStringList());
    // Statement 0 is the EXIT before the WHEN, so the handler is statement 1.
    auto* handler = parse.Node<TDebugExceptionHandler>(1);
    ASSERT_NE(handler, nullptr);
    // One handler may combine every kind: ANY, an SQLCODE, a GDSCODE and an exception name.
    EXPECT_TRUE(handler->IsAny);
    ASSERT_EQ(handler->SQLCodes.Count(), 1);
    EXPECT_EQ(handler->SQLCodes.Strings(0), QStringLiteral("-803"));
    ASSERT_EQ(handler->GDSCodes.Count(), 1);
    // A GDSCODE name is stored as its code number in text, looked up without case like
    // GDSCodeByName.
    EXPECT_EQ(handler->GDSCodes.Strings(0), QStringLiteral("335544345"));
    EXPECT_EQ(handler->GDSCodes.Strings(0),
              QString::number(GDSCodeByName(QStringLiteral("LOCK_CONFLICT"))));
    ASSERT_EQ(handler->ExceptionNames.Count(), 1);
    // An unquoted exception name is stored upper-case.
    EXPECT_EQ(handler->ExceptionNames.Strings(0), QStringLiteral("OUT_OF_STOCK"));
    EXPECT_EQ(handler->Body(), handler->Statements(0));
}

TEST(IBDebugParser, RaisedExceptionCarriesItsMessage)
{
    TParse parse;
    parse.Run(QStringLiteral("BEGIN EXCEPTION Out_Of_Stock; EXCEPTION other; END"));
    auto* known = parse.Node<TDebugRaiseExceptionStatement>(0);
    auto* unknown = parse.Node<TDebugRaiseExceptionStatement>(1);
    ASSERT_TRUE(known && unknown);
    // A known exception takes its message from the schema. An unknown one gets an empty message
    // and an error, but the RAISE node is still built.
    EXPECT_EQ(known->ExceptionMessage, QStringLiteral("No stock."));
    EXPECT_EQ(unknown->ExceptionMessage, QString());
    // Named as the server stores them.
    EXPECT_EQ(known->ExceptionName, QStringLiteral("OUT_OF_STOCK"));
    EXPECT_EQ(unknown->ExceptionName, QStringLiteral("OTHER"));
    EXPECT_EQ(Texts(parse.Messages), QStringList{R"(Exception "other" not defined in database.)"});
}

TEST(IBDebugParser, HandlersNameExceptionsAsStored)
{
    TParse parse;
    parse.Run(QStringLiteral(
        "BEGIN EXIT; WHEN EXCEPTION \"Mixed_Case\", EXCEPTION out_of_stock DO EXIT; END"));
    auto* handler = parse.Node<TDebugExceptionHandler>(1);
    ASSERT_NE(handler, nullptr);
    ASSERT_EQ(handler->ExceptionNames.Count(), 2);
    // A quoted exception name keeps its exact case, while an unquoted one is upper-cased.
    EXPECT_EQ(handler->ExceptionNames.Strings(0), QStringLiteral("Mixed_Case"));
    EXPECT_EQ(handler->ExceptionNames.Strings(1), QStringLiteral("OUT_OF_STOCK"));
}

TEST(IBDebugParser, FeaturesOffAreUnknownCommands)
{
    TTableSchema schema;
    // Dialect3 is the only feature left, so savepoints and dynamic statements are switched off.
    schema.Features = {TSchemaFeature::Dialect3};
    TParse parse;
    parse.Run(QStringLiteral("BEGIN\n"
                             "  SAVEPOINT S;\n"
                             "  RELEASE SAVEPOINT S;\n"
                             "  ROLLBACK TO SAVEPOINT S;\n"
                             "  EXECUTE STATEMENT 'delete from t';\n"
                             "  FOR EXECUTE STATEMENT 'select 1 from t' INTO :X DO EXIT;\n"
                             "END"),
              schema);
    // Each statement gives one unknown-command message for its first word, and none of them leaves
    // a node.
    EXPECT_EQ(Texts(parse.Messages),
              (QStringList{"Unknown command 'SAVEPOINT'.", "Unknown command 'RELEASE'.",
                           "Unknown command 'ROLLBACK'.", "Unknown command 'EXECUTE'.",
                           "Unknown command 'FOR'."}));
    EXPECT_EQ(parse.Routine->StatementCount(), 0);
}

TEST(IBDebugParser, TriggerContextVariables)
{
    // Context variables are added by hand as input variables marked IsContextField, named
    // OLD./NEW. plus the column, one of them quoted.
    auto trigger = TDebugProcedure::CreateRoot<TTrigger>();
    for (const char* name : {"OLD.PRICE", "NEW.PRICE", "NEW.\"Created At\""}) {
        TDebugVariable* variable = trigger->AddVariable();
        variable->Name = QString::fromUtf8(name);
        variable->Kind = DebugVariableKind::Input;
        variable->IsContextField = true;
    }
    TStringList messages;
    // The source starts with AS, as a trigger body does. The context names resolve in any case
    // (new.price finds NEW.PRICE), and so does the quoted column after NEW.
    IBDebug_ParseExecutionTree(
        TTableSchema(),
        QStringLiteral("AS\nBEGIN\n"
                       "  IF (new.price IS NULL) THEN NEW.PRICE = OLD.PRICE * 2;\n"
                       "  NEW.\"Created At\" = CURRENT_TIMESTAMP;\n"
                       "END"),
        messages, *trigger);
    EXPECT_EQ(Texts(messages), QStringList());
    QStringList lines;
    Dump(trigger.get(), 0, lines);
    // The condition keeps the spelling as written, with a colon added (:new.price). The assignment
    // of CURRENT_TIMESTAMP shows the quoted target resolves, since an undeclared one would give a
    // message.
    EXPECT_EQ(lines, (QStringList{"IF [?(:new.price IS NULL )]", "  SET [:OLD.PRICE * 2]",
                                  "SET [CURRENT_TIMESTAMP]"}));
}

// --- usage of variables ----------------------------------------------------------

TEST(IBDebugParser, UsageFlagsAndCounts)
{
    TParse parse;
    TDebugVariable* input = parse.Parameter(QStringLiteral("A"));
    TDebugVariable* unused = parse.Parameter(QStringLiteral("UNUSED"));
    parse.Run(QStringLiteral("DECLARE VARIABLE W INTEGER;\n"  // written only
                             "DECLARE VARIABLE RD INTEGER;\n" // read only
                             "DECLARE VARIABLE RW INTEGER;\n" // both
                             "DECLARE VARIABLE N INTEGER;\n"  // neither
                             "BEGIN\n"
                             "  W = 1;\n"
                             "  RW = RD + :A;\n"
                             "  IF (RW > 0) THEN EXIT;\n"
                             "END"));
    EXPECT_EQ(Texts(parse.Messages), QStringList());
    struct TExpected
    {
        const char* Name;
        bool AssignedNotRead;
        bool ReadBeforeAssigned;
        int UseCount;
    };
    // N, neither written nor read, has both flags set. RW is written before it is read, so it has
    // neither. UseCount counts every reference, reads and writes alike: RW is written once and
    // read once, giving 2.
    const TExpected expected[] = {{"W", true, false, 1},
                                  {"RD", false, true, 1},
                                  {"RW", false, false, 2},
                                  {"N", true, true, 0}};
    for (const TExpected& e : expected) {
        SCOPED_TRACE(e.Name);
        TDebugVariable* variable = parse.Variable(QString::fromUtf8(e.Name));
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(variable->AssignedNotRead, e.AssignedNotRead);
        EXPECT_EQ(variable->ReadBeforeAssigned, e.ReadBeforeAssigned);
        EXPECT_EQ(variable->UseCount, e.UseCount);
    }
    // The parameter A is counted for its one read (:A). UNUSED, never mentioned, stays at 0.
    EXPECT_EQ(input->UseCount, 1);
    EXPECT_EQ(unused->UseCount, 0);
}

// --- preconditions -----------------------------------------------------------------

TEST(IBDebugParser, Preconditions)
{
    TParse used;
    // A position left over in the routine makes the parser throw EAssertionFailed before it parses
    // anything. Each parse must start from a routine with no positions.
    used.Routine->AddPosition(SourcePosition());
    try {
        used.Run(QStringLiteral("BEGIN END"));
        FAIL() << "positions left from an earlier parse are accepted";
    } catch (const EAssertionFailed& error) {
        EXPECT_EQ(
            error.Message(),
            QStringLiteral(
                "SourceInfoList has not been cleared before calling IBDebug_ParseExecutionTree."));
    }

    auto compiled = TDebugProcedure::CreateRoot<TCompiledRoutine>();
    TStringList messages;
    try {
        IBDebug_ParseExecutionTree(TTableSchema(), QStringLiteral("BEGIN END"), messages,
                                   *compiled);
        FAIL() << "a routine that is not interpreted is parsed";
    } catch (const EDebuggerInternalError& error) {
        EXPECT_EQ(
            error.Message(),
            QStringLiteral("DebugRoutine doesn't support IInterpretedDebugRoutine interface."));
    }
    // The routine that is not interpreted is refused before a single position is recorded.
    EXPECT_EQ(compiled->PositionCount(), 0);
}

TEST(IBDebugParser, WhileWithoutParenthesisEndsTheParse)
{
    TParse parse;
    try {
        // A WHILE without a parenthesis throws EDebuggerParserError and ends the parse. An IF in
        // the same state only adds messages (see "IF without parentheses").
        parse.Run(QStringLiteral("BEGIN WHILE 1 = 1 DO EXIT; END"));
        FAIL() << "no parser error";
    } catch (const EDebuggerParserError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral(R"("(" expected but 1 found.)"));
    }
}

// --- the example database ------------------------------------------------------------

TEST(IBDebugParserEmployee, EveryRoutineParsesWithoutErrors)
{
    using namespace SchemaTest;
    // Runs over TCP only. TIBDebugParserSchema answers the parser's questions from the real schema
    // of the example database.
    TConnectedSchema db(TAccess::Tcp, TEmployeeDatabase::Get(TAccess::Tcp).Path());
    TIBDebugParserSchema schema(*db.Schema);
    EXPECT_TRUE(schema.SupportsFeature(TSchemaFeature::Savepoints));
    EXPECT_TRUE(schema.SupportsFeature(TSchemaFeature::Dialect3));
    EXPECT_TRUE(schema.StoredProcedureExists(QStringLiteral("dept_budget")));
    // A quoted name needs the stored case exactly: "DEPT_BUDGET" is found and "dept_budget" is
    // not. Unquoted, any case is found.
    EXPECT_TRUE(schema.StoredProcedureExists(QStringLiteral("\"DEPT_BUDGET\"")));
    EXPECT_FALSE(schema.StoredProcedureExists(QStringLiteral("\"dept_budget\"")));
    QString message;
    EXPECT_TRUE(schema.FindException(QStringLiteral("unknown_emp_id"), message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(schema.FindException(QStringLiteral("no_such_exception"), message));
    EXPECT_EQ(schema.DataTypeOfName(QStringLiteral("varchar")), DataTypes::VarChar);

    int procedures = 0;
    int triggers = 0;
    TDBW_InterfaceList& procedureList = db.Schema->GetObjectList(ObjectTypes::Procedure);
    for (int i = 0; i < procedureList.Count(); ++i) {
        auto* procedure = procedureList.ItemAs<IDBW_StoredProcedure>(i);
        ASSERT_NE(procedure, nullptr);
        SCOPED_TRACE(procedure->GetName().toStdString());
        TIBDebugProcedureSource source(*procedure);
        auto routine = TDebugProcedure::CreateRoot<TProcedure>();
        routine->RoutineName = source.Name();
        // Each procedure is set up as the debugger sets it up: name, then parameters from the
        // schema, then its source is parsed. Only errors fail the test, and warnings are allowed.
        routine->LoadRoutineVariables(&source);
        TStringList messages;
        IBDebug_ParseExecutionTree(schema, source.DebugSource(), messages, *routine);
        QStringList errors;
        for (int m = 0; m < messages.Count(); ++m)
            if (static_cast<SourcePosition*>(messages.Objects(m))->MessageLevel ==
                TMessageLevel::Error)
                errors << messages.Strings(m);
        EXPECT_EQ(errors, QStringList()) << source.DebugSource().toStdString();
        EXPECT_GT(routine->StatementCount(), 0);
        // A positive EndLine shows the parse reached the routine's final END.
        EXPECT_GT(routine->EndLine, 0);
        ++procedures;
    }
    TDBW_InterfaceList& triggerList = db.Schema->GetObjectList(ObjectTypes::Trigger);
    for (int i = 0; i < triggerList.Count(); ++i) {
        auto* trigger = triggerList.ItemAs<IDBW_Trigger>(i);
        ASSERT_NE(trigger, nullptr);
        SCOPED_TRACE(trigger->GetName().toStdString());
        TIBDebugTriggerSource source(*trigger);
        // The server keeps a trigger's body with the AS of its header.
        EXPECT_TRUE(
            source.DebugSource().trimmed().startsWith(QLatin1String("AS"), Qt::CaseInsensitive));
        auto routine = TDebugProcedure::CreateRoot<TTrigger>();
        routine->RoutineName = source.Name();
        // The OLD/NEW context variables are created before parsing, so column references in the
        // body resolve.
        routine->CreateContextVariables(source);
        TStringList messages;
        IBDebug_ParseExecutionTree(schema, source.DebugSource(), messages, *routine);
        QStringList errors;
        for (int m = 0; m < messages.Count(); ++m)
            if (static_cast<SourcePosition*>(messages.Objects(m))->MessageLevel ==
                TMessageLevel::Error)
                errors << messages.Strings(m);
        EXPECT_EQ(errors, QStringList()) << source.DebugSource().toStdString();
        EXPECT_GT(routine->StatementCount(), 0);
        ++triggers;
    }
    // Lower bounds on the counts, so that empty object lists cannot let the loops pass without
    // parsing anything.
    EXPECT_GE(procedures, 10);
    EXPECT_GE(triggers, 4);
}

} // namespace
