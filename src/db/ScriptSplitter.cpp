/*
 * Cuts an SQL script into statements in one pass with a cursor that counts lines and columns as it
 * moves. SkipQuotedOrComment steps over literals, quoted identifiers and comments whole, so the
 * current terminator is only looked for in plain text. For each statement SplitScript records
 * where it starts, walks a second cursor to its last non-blank character for the end position, and
 * then either takes it as a SET TERM command that changes the terminator or keeps it unless it
 * holds only comments. StripLeadingComments is used both here and by callers to see what kind of
 * statement a text is.
 */
#include "db/ScriptSplitter.h"

#include <QRegularExpression>

namespace {

// Text is held by reference, so the string must outlive the cursor; Pos is an index into it, Line
// and Column are 1-based.
struct TCursor
{
    const QString& Text;
    qsizetype Pos = 0;
    int Line = 1;
    int Column = 1;

    bool AtEnd() const { return Pos >= Text.size(); }
    QChar Peek(qsizetype ahead = 0) const
    {
        // Past the end a null QChar comes back, so lookahead such as Peek(1) never reads out of
        // range.
        return Pos + ahead < Text.size() ? Text[Pos + ahead] : QChar();
    }
    void Advance()
    {
        const QChar c = Text[Pos++];
        if (c == u'\n' || (c == u'\r' && Peek() != u'\n')) {
            ++Line;
            Column = 1;
        } else if (c != u'\r') {
            ++Column;
        }
    }
    void AdvanceBy(qsizetype count)
    {
        // Stops at the end, so advancing past an unterminated comment is harmless.
        for (qsizetype i = 0; i < count && !AtEnd(); ++i)
            Advance();
    }
    bool StartsWith(const QString& s) const
    {
        // An empty terminator never matches, so a statement then runs to the end of the script.
        return !s.isEmpty() && QStringView(Text).mid(Pos).startsWith(s);
    }
};

// Skips a literal, quoted identifier or comment starting at the cursor;
// false when none starts there.
bool SkipQuotedOrComment(TCursor& c)
{
    const QChar ch = c.Peek();
    if (ch == u'\'' || ch == u'"') {
        c.Advance();
        while (!c.AtEnd()) {
            // A doubled quote is an escaped quote: in 'it''s' the first inner quote is seen, the
            // next char is also a quote, and the loop goes on past both. An unterminated literal
            // runs to the end of the script.
            if (c.Peek() == ch) {
                c.Advance();
                if (c.Peek() != ch)
                    return true;
            }
            c.Advance();
        }
        return true;
    }
    // A line comment stops before its line break, which the caller then treats as blank.
    if (ch == u'-' && c.Peek(1) == u'-') {
        while (!c.AtEnd() && c.Peek() != u'\n' && c.Peek() != u'\r')
            c.Advance();
        return true;
    }
    if (ch == u'/' && c.Peek(1) == u'*') {
        c.AdvanceBy(2);
        while (!c.AtEnd() && !(c.Peek() == u'*' && c.Peek(1) == u'/'))
            c.Advance();
        c.AdvanceBy(2);
        return true;
    }
    return false;
}

} // namespace

QString StripLeadingComments(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral(R"(^(\s+|--[^\r\n]*|/\*.*?\*/)*)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return text.mid(leading.match(text).capturedLength());
}

std::vector<TScriptStatement> SplitScript(const QString& script)
{
    // Only a whole statement of the form "SET TERM <token>" matches; the token may be several
    // characters, such as "^" or "!!".
    static const QRegularExpression setTerm(QStringLiteral(R"(^SET\s+TERM\s+(\S+)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    std::vector<TScriptStatement> result;
    QString terminator = QStringLiteral(";");
    TCursor c{script};
    while (true) {
        // Blanks between statements are skipped so a statement's start position is its first real
        // character.
        while (!c.AtEnd() && c.Peek().isSpace())
            c.Advance();
        if (c.AtEnd())
            break;
        TScriptStatement statement;
        statement.StartLine = c.Line;
        statement.StartColumn = c.Column;
        const qsizetype start = c.Pos;
        qsizetype end = start;
        int endLine = 0;
        int endColumn = 0;
        bool terminated = false;
        while (!c.AtEnd()) {
            // The terminator is tested before literals and comments, but those are consumed whole
            // by SkipQuotedOrComment, so a terminator inside them is never seen here.
            if (c.StartsWith(terminator)) {
                terminated = true;
                break;
            }
            if (!SkipQuotedOrComment(c))
                c.Advance();
        }
        end = c.Pos;
        // The position of the statement's last non-blank character.
        {
            // When the statement is empty (two terminators in a row) last falls before start,
            // AdvanceBy gets a negative count and does nothing, and the end position equals the
            // start.
            qsizetype last = end - 1;
            while (last > start && script[last].isSpace())
                --last;
            TCursor walk{script, start, statement.StartLine, statement.StartColumn};
            walk.AdvanceBy(last - start);
            endLine = walk.Line;
            endColumn = walk.Column;
        }
        // The terminator is skipped only after the end position was taken, so it is never part of
        // the statement's range.
        if (terminated)
            c.AdvanceBy(terminator.size());
        const QString text = script.mid(start, end - start).trimmed();
        // The statement text excludes its terminator, so "SET TERM ^ ;" arrives as "SET TERM ^"
        // and the new terminator "^" applies from the next statement on.
        const QRegularExpressionMatch term = setTerm.match(StripLeadingComments(text));
        if (term.hasMatch()) {
            terminator = term.captured(1);
            continue;
        }
        // A piece holding only comments, such as a comment after the last terminator, yields no
        // statement.
        if (StripLeadingComments(text).trimmed().isEmpty())
            continue;
        statement.Text = text;
        statement.EndLine = endLine;
        statement.EndColumn = endColumn;
        result.push_back(statement);
    }
    return result;
}
