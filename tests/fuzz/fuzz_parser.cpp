// Any text must parse as a routine body without a crash or a hang, and the
// tree must hold together: every node is a child of its parent, its position
// lies within the source, and every message is at a position of the source.

#include "engine/DebugBaseInterpreted.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugTrigger.h"
#include "engine/interbase/IBDebugParser.h"
#include "schema/DBW_DBObjects.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Answers the parser's schema questions from the mode bits: 1 Boolean, 2 Savepoints, 4
// ExecuteStatement, 8 Dialect3. Only "P" exists as a procedure and only "E" as an exception, both
// case-insensitive. Any other feature aborts, so an unexpected question is reported by the fuzzer
// as a crash.
class TFuzzSchema : public IDebugParserSchema
{
public:
    explicit TFuzzSchema(unsigned features) : FFeatures(features) {}
    bool SupportsFeature(TSchemaFeature feature) const override
    {
        switch (feature) {
        case TSchemaFeature::Boolean:
            return FFeatures & 1;
        case TSchemaFeature::Savepoints:
            return FFeatures & 2;
        case TSchemaFeature::ExecuteStatement:
            return FFeatures & 4;
        case TSchemaFeature::Dialect3:
            return FFeatures & 8;
        default:
            std::abort(); // the parser asks for no other feature
        }
    }
    TDBW_DataType DataTypeOfName(const QString& name) const override
    {
        return ::DataTypeOfName(name, nullptr);
    }
    bool StoredProcedureExists(const QString& name) const override
    {
        return name.compare(QLatin1String("P"), Qt::CaseInsensitive) == 0;
    }
    bool FindException(const QString& name, QString& message) const override
    {
        if (name.compare(QLatin1String("E"), Qt::CaseInsensitive) != 0)
            return false;
        message = QStringLiteral("message");
        return true;
    }

private:
    unsigned FFeatures;
};

// Makes either interpreted routine base instantiable with fixed answers: exception model 1,
// unqualified names, no execution tree and no instance factory.
template <class TBase> class TFuzzRoutine : public TBase
{
public:
    TFuzzRoutine() : TBase(QStringLiteral("BEGIN..END BLOCK"), QString(), nullptr) {}
    int GetExceptionModel() const override { return 1; }
    bool UsesSchemaQualifiedNames() const override { return false; }
    void GenerateExecutionTree() override {}

protected:
    std::unique_ptr<TDebugProcedure> CreateInstance() const override { return nullptr; }
};

// Aborts so the fuzzer records the current input as a failing case.
[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

// A position must exist and lie within the source: offset in [0, size), line in [0, lines), a
// non-negative column, and a level no higher than Error. On an empty source no offset passes, so
// any position checked there fails.
void CheckPosition(const SourcePosition* position, const QString& source, int lines)
{
    if (!position)
        Broken("statement without position");
    if (position->Offset < 0 || position->Offset >= source.size())
        Broken("position offset outside the source");
    if (position->Line < 0 || position->Line >= lines || position->Column < 0)
        Broken("position line or column outside the source");
    if (position->MessageLevel > TMessageLevel::Error)
        Broken("message level above 2");
}

// Walks the tree recursively, checking that each child links back to its parent and routine and
// sits at its own index. It returns the number of statements below node, which the caller compares
// with the flat list. The depth limit turns a cycle into a reported failure instead of a stack
// overflow.
int CheckTree(const TDebugMultiStatement* node, const TDebugProcedure& routine,
              const QString& source, int lines, int depth)
{
    if (depth > 100000)
        Broken("tree deeper than the source could make it");
    int count = 0;
    for (int i = 0; i < node->StatementCount(); ++i) {
        const TInterpretedDebugStatement* child = node->Statements(i);
        if (child->Parent() != node || child->ParentStatement() != node)
            Broken("child does not name its parent");
        if (child->Routine() != &routine)
            Broken("child of another routine");
        if (node->IndexOfStatement(child) != i)
            Broken("child not found at its index");
        CheckPosition(child->Position(), source, lines);
        ++count;
        if (const auto* multi = dynamic_cast<const TDebugMultiStatement*>(child))
            count += CheckTree(multi, routine, source, lines, depth + 1);
    }
    return count;
}

// Declares A, NEW.X and OLD.X as inputs and R as the output, so generated text can refer to known
// names. Only the parser's own error type is caught; anything else escapes to the fuzzer.
template <class TRoutine> void ParseAndCheck(const QString& source, unsigned features)
{
    auto routine = TDebugProcedure::CreateRoot<TRoutine>();
    routine->RoutineName = QStringLiteral("SELF");
    for (const char* name : {"A", "R", "NEW.X", "OLD.X"}) {
        TDebugVariable* variable = routine->AddVariable();
        variable->Name = QString::fromLatin1(name);
        variable->Kind = name[0] == 'R' ? DebugVariableKind::Output : DebugVariableKind::Input;
    }
    TStringList messages;
    try {
        IBDebug_ParseExecutionTree(TFuzzSchema(features), source, messages, *routine);
    } catch (const EDebuggerParserError&) {
        // A WHILE without its parenthesis ends the parse by design.
    }
    // Counts \n and \r separately, so "a\r\nb" gives 3 lines; the bound is looser than the real
    // line count, never tighter.
    const int lines = static_cast<int>(source.count(u'\n') + source.count(u'\r')) + 1;
    const int statements = CheckTree(routine.get(), *routine, source, lines, 0);
    if (routine->GetAllStatements().size() != static_cast<std::size_t>(statements))
        Broken("pre-order list differs from the tree");
    // Every message must have text. A message without a position object is allowed only when the
    // routine recorded no positions.
    for (int i = 0; i < messages.Count(); ++i) {
        if (messages.Strings(i).isEmpty())
            Broken("empty message");
        if (const auto* position = static_cast<const SourcePosition*>(messages.Objects(i)))
            CheckPosition(position, source, lines);
        else if (routine->PositionCount() > 0)
            Broken("message without position in a source with tokens");
    }
    for (const auto& variable : routine->Variables())
        if (variable->Kind == DebugVariableKind::Local)
            CheckPosition(variable->DeclarationPosition, source, lines);
    if (routine->EndLine >= lines)
        Broken("end line past the source");
}

} // namespace

// Bytes below 0x10 leave only the four feature bits set; 0x0F turns all four on. The control byte
// is removed before the text is decoded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A leading control byte below 0x10 picks the schema's features (and
    // a trigger routine); plain text parses with every feature on.
    unsigned mode = 0x0F;
    if (size > 0 && data[0] < 0x10) {
        mode = data[0];
        ++data;
        --size;
    }
    const QString source =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The length after removing the control byte decides the routine kind: odd parses as a trigger
    // and even as a procedure.
    if (size % 2)
        ParseAndCheck<TFuzzRoutine<TInterpretedDebugTrigger>>(source, mode);
    else
        ParseAndCheck<TFuzzRoutine<TInterpretedDebugProcedure>>(source, mode);
    return 0;
}
