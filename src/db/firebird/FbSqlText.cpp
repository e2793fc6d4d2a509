/*
 * Scans statement texts with the SQL tokenizer and rebuilds them from token positions. Parameter
 * markers become positional and their names are collected, and quoted literals after PASSWORD are
 * masked. Both rewriting functions copy the untouched stretches between tokens straight from the
 * source text. The variable copied tracks how far the output has caught up, and the remainder is
 * appended at the end.
 */
#include "db/firebird/FbSqlText.h"

#include "tokenizer/IBTokenizer.h"

namespace {

// Kind is compared by dereferencing it against the TokenKind texts; Start and Length index into
// the scanned text.
struct TScannedToken
{
    const QString* Kind;
    qsizetype Start;
    qsizetype Length;
};

std::vector<TScannedToken> Scan(const QString& sql)
{
    // Every statement text is scanned, and making a tokenizer (factories and
    // routing table) costs more than scanning a short text: each thread
    // keeps one and hands it the next text.
    thread_local TIBSQLTokenizer tokenizer;
    tokenizer.SetText(sql);
    std::vector<TScannedToken> tokens;
    TTokenizer::TScanned scanned;
    while (tokenizer.ScanNextToken(scanned))
        tokens.push_back(TScannedToken{scanned.Kind, scanned.Start, scanned.Length});
    return tokens;
}

bool IsSymbol(const QString& sql, const TScannedToken& token, QChar symbol)
{
    // Length 1 keeps out symbol tokens made of several characters.
    return *token.Kind == TokenKind::Symbol && token.Length == 1 && sql.at(token.Start) == symbol;
}

bool IsName(const TScannedToken& token)
{
    return *token.Kind == TokenKind::Word || *token.Kind == TokenKind::Ident;
}

QString MarkerName(const QString& word)
{
    // A quoted name keeps its case; only the quotes are removed.
    if (word.startsWith(u'"'))
        return DequoteText(word);
    return word;
}

} // namespace

TFbParsedSql FbParseSqlParams(const QString& sql)
{
    TFbParsedSql parsed;
    // Without a colon or a question mark there is no marker to find.
    if (!sql.contains(u':') && !sql.contains(u'?')) {
        parsed.Text = sql;
        return parsed;
    }
    const auto tokens = Scan(sql);
    qsizetype copied = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TScannedToken& token = tokens[i];
        // A plain "?" stays in the text as it is, and an empty name is recorded for it.
        if (IsSymbol(sql, token, u'?')) {
            parsed.Markers << QString();
            continue;
        }
        if (!IsSymbol(sql, token, u':') || i + 1 >= tokens.size())
            continue;
        const TScannedToken& name = tokens[i + 1];
        // The name must follow the colon with no gap, so ": NAME" stays plain text.
        if (!IsName(name) || name.Start != token.Start + 1)
            continue;
        parsed.Text += QStringView(sql).mid(copied, token.Start - copied);
        parsed.Text += u'?';
        parsed.Markers << MarkerName(sql.mid(name.Start, name.Length));
        copied = name.Start + name.Length;
        // Skips the name token that was just consumed.
        ++i;
    }
    parsed.Text += QStringView(sql).mid(copied);
    return parsed;
}

QString FbMaskPasswords(const QString& sql)
{
    const auto tokens = Scan(sql);
    QString masked;
    qsizetype copied = 0;
    bool afterPassword = false;
    for (const TScannedToken& token : tokens) {
        if (*token.Kind == TokenKind::White || *token.Kind == TokenKind::Comment)
            continue;
        if (afterPassword && *token.Kind == TokenKind::Quoted) {
            masked += QStringView(sql).mid(copied, token.Start - copied);
            masked += QLatin1String("'***'");
            copied = token.Start + token.Length;
        }
        // The flag is recomputed on every token except blanks and comments. So only a literal that
        // is the next such token after PASSWORD is masked, even with blanks or comments between
        // them.
        afterPassword = *token.Kind == TokenKind::Word &&
                        QStringView(sql)
                                .mid(token.Start, token.Length)
                                .compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0;
    }
    masked += QStringView(sql).mid(copied);
    return masked;
}
