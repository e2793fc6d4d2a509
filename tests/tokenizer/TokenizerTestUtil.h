#pragma once

#include "tokenizer/Tokenizer.h"

#include <QString>
#include <QStringList>

#include <string>

// "KIND:value" for each token, white space shown as its kind alone, so a
// whole token stream compares as one readable string.
inline std::string Describe(const TTokenString& tokens)
{
    QStringList parts;
    for (int i = 0; i < tokens.Count(); ++i) {
        const TToken* t = tokens[i];
        if (t->Kind == TokenKind::White)
            parts << t->Kind;
        else
            parts << t->Kind + u':' + t->Value;
    }
    return parts.join(u' ').toStdString();
}

// The position every character should have: 1-based line and column, where
// LF, CR and CR LF each end one line.
struct CharPosition
{
    int Line;
    int Column;
};

inline std::vector<CharPosition> ReferencePositions(const QString& text)
{
    std::vector<CharPosition> result;
    result.reserve(text.size() + 1);
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.push_back({line, column});
        const QChar c = text[i];
        if (c == u'\r' || (c == u'\n' && (i == 0 || text[i - 1] != u'\r'))) {
            ++line;
            column = 1;
        } else if (c == u'\n') {
            column = 1;
        } else {
            ++column;
        }
    }
    result.push_back({line, column});
    return result;
}

// Checks what must hold for any input: the tokens spell the text exactly, in
// order, each at its offset and at the line and column of its first character.
// Returns an empty string when all holds, else what broke.
inline std::string CheckTokenInvariants(const QString& text, const TTokenString& tokens)
{
    const std::vector<CharPosition> expected = ReferencePositions(text);
    qsizetype offset = 0;
    for (int i = 0; i < tokens.Count(); ++i) {
        const TToken* t = tokens[i];
        if (t->Value.isEmpty())
            return "empty token at index " + std::to_string(i);
        if (t->Offset != offset)
            return "token " + std::to_string(i) + " at offset " + std::to_string(t->Offset) +
                   ", expected " + std::to_string(offset);
        if (QStringView(text).mid(offset, t->Value.size()) != t->Value)
            return "token " + std::to_string(i) + " does not spell the text at its offset";
        const CharPosition& p = expected[static_cast<size_t>(offset)];
        if (t->Line != p.Line || t->Column != p.Column)
            return "token " + std::to_string(i) + " at " + std::to_string(t->Line) + ":" +
                   std::to_string(t->Column) + ", expected " + std::to_string(p.Line) + ":" +
                   std::to_string(p.Column);
        offset += t->Value.size();
    }
    if (offset != text.size())
        return "tokens cover " + std::to_string(offset) + " of " + std::to_string(text.size()) +
               " characters";
    return {};
}
