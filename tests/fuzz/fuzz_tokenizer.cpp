// Any text must tokenize without a crash, and the tokens must spell it exactly
// at their offsets and positions, whatever the tokenizer configuration.

#include "../tokenizer/TokenizerTestUtil.h"
#include "tokenizer/IBTokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

void Check(const QString& text, const TTokenString& tokens, const char* what)
{
    const std::string broken = CheckTokenInvariants(text, tokens);
    if (!broken.empty()) {
        std::fprintf(stderr, "%s: %s\n", what, broken.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the rest is read, so the fuzzer reaches raw
    // UTF-16 (lone surrogates, NUL) as well as UTF-8 text.
    const std::uint8_t mode = data[0];
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = static_cast<qsizetype>(size - 1);
    const QString text = (mode & 1) ? QString(reinterpret_cast<const QChar*>(bytes), length / 2)
                                    : QString::fromUtf8(bytes, length);

    TIBSQLTokenizer ib(text);
    ib.GetWordFactory()->SetStopAtDot((mode & 2) != 0);
    if (mode & 4)
        SetCommentsAsSymbols(ib, true);
    const TTokenString ibTokens(&ib, 0);
    Check(text, ibTokens, "TIBSQLTokenizer");

    TTokenizer base(text);
    base.SetDotIsSeparator((mode & 8) != 0);
    const TTokenString baseTokens(&base, 0);
    Check(text, baseTokens, "TTokenizer");

    TIBSQLTokenizer again(text);
    const TTokenString filtered(&again, toIgnoreWhiteSpace | toIgnoreComments);
    // IndexAt walks along a line, so a sample of tokens keeps long lines cheap.
    const int step = filtered.Count() / 64 + 1;
    for (int i = 0; i < filtered.Count(); ++i) {
        if (filtered[i]->Kind == TokenKind::White || filtered[i]->Kind == TokenKind::Comment)
            std::abort();
        if (i % step == 0 && filtered.IndexAt(filtered[i]->Column, filtered[i]->Line) != i)
            std::abort();
    }
    if (filtered.Count() > 0) {
        int index = -1;
        if (!filtered.FindText(0, filtered[filtered.Count() - 1]->Value, true, false, index))
            std::abort();
    }
    (void)DequoteText(text);
    if (DequoteText(QuoteText(text)) != text)
        std::abort();
    return 0;
}
