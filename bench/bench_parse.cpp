// Parse time of a 10,000-line routine body: declarations, then a mix of
// assignments, conditions, loops, singleton and looping selects, DML,
// procedure calls and handlers, nested in blocks as real routines are.
// Reports milliseconds per parse (aim: under 100 ms in a Release build).
//
//   bench_parse [google-benchmark flags]

#include "engine/DebugProcedure.h"
#include "engine/interbase/IBDebugParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Schema handed to the parser. Every feature is reported as supported, and data types come from
// the global DataTypeOfName with no connection. SUB_TOTAL is the only stored procedure that
// exists, matched case-insensitively, so the unit's "EXECUTE PROCEDURE sub_total" finds it.
class TBenchSchema : public IDebugParserSchema
{
public:
    bool SupportsFeature(TSchemaFeature) const override { return true; }
    TDBW_DataType DataTypeOfName(const QString& name) const override
    {
        return ::DataTypeOfName(name, nullptr);
    }
    bool StoredProcedureExists(const QString& name) const override
    {
        return name.compare(QLatin1String("SUB_TOTAL"), Qt::CaseInsensitive) == 0;
    }
    // Any exception name is found, always with the same message, so "EXCEPTION no_items" in the
    // unit names a known exception.
    bool FindException(const QString&, QString& message) const override
    {
        message = QStringLiteral("failed");
        return true;
    }
};

// Routine the parser fills. GenerateExecutionTree does nothing here and CreateInstance returns
// null, so IBDebug_ParseExecutionTree builds the only tree the benchmark sees.
class TBenchRoutine : public TInterpretedDebugProcedure
{
public:
    TBenchRoutine()
        : TInterpretedDebugProcedure(QStringLiteral("BEGIN..END BLOCK"), QString(), nullptr)
    {}
    int GetExceptionModel() const override { return 1; }
    bool UsesSchemaQualifiedNames() const override { return false; }
    void GenerateExecutionTree() override {}

protected:
    std::unique_ptr<TDebugProcedure> CreateInstance() const override { return nullptr; }
};

constexpr int TargetLines = 10'000;

// One unit of 25 lines.
const char* const Unit = R"(  BEGIN
    counter = counter + 1;
    total = total + :amount * 2;
    IF (counter > 100 AND total IS NOT NULL) THEN
      note = 'many ' || counter;
    ELSE
    BEGIN
      note = NULL;
      flag = 0;
    END
    WHILE (counter > 0) DO
      counter = counter - 1;
    FOR SELECT id, price FROM items WHERE owner = :owner_id INTO :item_id, :price DO
    BEGIN
      EXECUTE PROCEDURE sub_total (:item_id, price * 2) RETURNING_VALUES :amount;
      UPDATE items SET price = :price WHERE id = :item_id;
    END
    SELECT COUNT(*) FROM items WHERE owner = :owner_id INTO :counter;
    INSERT INTO log (message, amount) VALUES (:note, :amount);
    IF (counter = 0) THEN
      EXCEPTION no_items;
    WHEN SQLCODE -803, GDSCODE lock_conflict DO
      flag = 1;
  END
)";

// Builds seven declarations and BEGIN, then whole units, then END. The loop appends a unit while
// newlines + 1 < TargetLines. The header leaves the count at 9, and each unit adds 25 lines, so it
// stops after 400 units at 10,009. With the final END that gives 10,009 newlines in total.
QString Source(int& lines)
{
    QString text = QStringLiteral("DECLARE VARIABLE counter INTEGER;\n"
                                  "DECLARE VARIABLE total NUMERIC(18, 2);\n"
                                  "DECLARE VARIABLE amount NUMERIC(18, 2);\n"
                                  "DECLARE VARIABLE price NUMERIC(18, 2);\n"
                                  "DECLARE VARIABLE item_id BIGINT;\n"
                                  "DECLARE VARIABLE note VARCHAR(200);\n"
                                  "DECLARE VARIABLE flag SMALLINT;\n"
                                  "BEGIN\n");
    const QString unit = QString::fromUtf8(Unit);
    while (text.count(u'\n') + 1 < TargetLines)
        text += unit;
    text += QStringLiteral("END\n");
    // The text ends with a newline, so its count is the number of lines: 10,009 with these
    // constants.
    lines = static_cast<int>(text.count(u'\n'));
    return text;
}

// The source and schema are built once. Each iteration makes a fresh routine outside the timed
// region, so only IBDebug_ParseExecutionTree is measured; freeing the tree is also left out of the
// timing.
void BM_ParseRoutine(benchmark::State& state)
{
    int lines = 0;
    const QString source = Source(lines);
    const TBenchSchema schema;
    std::size_t statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto routine = TDebugProcedure::CreateRoot<TBenchRoutine>();
        // :owner_id is read by the unit but not declared in the source, so it is added here as an
        // input variable before each parse.
        for (const char* name : {"OWNER_ID"}) {
            TDebugVariable* variable = routine->AddVariable();
            variable->Name = QString::fromLatin1(name);
            variable->Kind = DebugVariableKind::Input;
        }
        TStringList messages;
        state.ResumeTiming();
        IBDebug_ParseExecutionTree(schema, source, messages, *routine);
        state.PauseTiming();
        // Any message ends the whole run with exit code 1 rather than reporting a time for a parse
        // that reported a problem.
        if (messages.Count() != 0) {
            std::fprintf(stderr, "unexpected message: %s\n", qPrintable(messages.Strings(0)));
            std::exit(1);
        }
        // Only the last iteration's statement count survives; it becomes the "statements" counter.
        statements = routine->GetAllStatements().size();
        routine.reset(); // freeing the tree is not part of the parse
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
    state.counters["statements"] = static_cast<double>(statements);
}
// Iterations run for at least three seconds of measured time, and times are reported in
// milliseconds.
BENCHMARK(BM_ParseRoutine)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
