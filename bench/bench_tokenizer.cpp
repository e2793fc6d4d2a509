// Tokenizer throughput on about 10 MB of realistic PSQL: the routines of the
// example database's script and our sample routines, repeated. Reports MB/s
// (10^6 bytes of the UTF-8 source a second).
//
//   bench_tokenizer [google-benchmark flags]

#include "tokenizer/IBTokenizer.h"

#include <QFile>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

QString ReadFile(const char* path)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    return QString::fromUtf8(file.readAll());
}

// The CREATE PROCEDURE and CREATE TRIGGER statements of a script, each up to
// its terminator.
QStringList Routines(const QString& script)
{
    static const QRegularExpression routine(
        QStringLiteral(R"(CREATE\s+(PROCEDURE|TRIGGER)\b.*?\^)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QStringList result;
    for (const auto& match : routine.globalMatch(script))
        result << match.captured(0);
    return result;
}

const QString& Corpus()
{
    static const QString corpus = [] {
        QStringList routines = Routines(ReadFile(TAMRIN_EMPLOYEE_SQL));
        routines += Routines(ReadFile(TAMRIN_SOURCE_DIR "/samples/order_routines.sql"));
        if (routines.isEmpty()) {
            std::fprintf(stderr, "no routines found\n");
            std::exit(1);
        }
        const QString block = routines.join(QStringLiteral("\r\n\r\n")) + QStringLiteral("\r\n");
        const qint64 blockBytes = block.toUtf8().size();
        QString text;
        for (qint64 bytes = 0; bytes < 10'000'000; bytes += blockBytes)
            text += block;
        return text;
    }();
    return corpus;
}

qint64 CorpusBytes()
{
    static const qint64 bytes = Corpus().toUtf8().size();
    return bytes;
}

// What the routine parser does: white space and comments dropped, dotted
// names joined.
void BM_TokenString(benchmark::State& state)
{
    const QString& text = Corpus();
    qint64 tokens = 0;
    for (auto _ : state) {
        TIBSQLTokenizer tokenizer(text);
        tokenizer.GetWordFactory()->SetStopAtDot(false);
        TTokenString list(&tokenizer, toIgnoreWhiteSpace | toIgnoreComments);
        tokens = list.Count();
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * CorpusBytes());
    state.counters["tokens"] = static_cast<double>(tokens);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * CorpusBytes()) / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenString)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The tokenizer alone, every token made and dropped.
void BM_TokenizerOnly(benchmark::State& state)
{
    const QString& text = Corpus();
    for (auto _ : state) {
        TIBSQLTokenizer tokenizer(text);
        tokenizer.GetWordFactory()->SetStopAtDot(false);
        qint64 count = 0;
        for (TTokenPtr token = tokenizer.GetNextToken(); !IsEndOfText(token.get());
             token = tokenizer.GetNextToken())
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * CorpusBytes()) / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenizerOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
