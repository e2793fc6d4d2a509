/*
 * Sets the base tokenizer up for SQL. Its comment factory takes '/' and '-' and passes anything
 * that is not a comment on to the symbol or number factory. Its constructor rebuilds the routing
 * table for SQL. Free functions convert identifiers between their written and stored forms, and
 * text to and from string literals.
 */
#include "tokenizer/SQLTokenizer.h"

// Only reached for '/' and '-', the two characters the constructor routes here; an unclosed
// comment runs to the end of the text.
const QString& TSQLCommentFactory::Scan(QChar ch)
{
    TTokenizer& t = *Tokenizer;
    if (ch == u'/') {
        if (t.AtEnd() || t.PeekChar() != u'*')
            return GetSymbolFactory()->Scan(ch);
        // The '*' right after the opening '/' may already close the comment:
        // "/*/" is a whole comment.
        while (!t.AtEnd()) {
            if (t.ReadChar() == u'*' && !t.AtEnd() && t.PeekChar() == u'/') {
                t.Skip();
                break;
            }
        }
        return TokenKind::Comment;
    }
    if (ch == u'-') {
        // A single '-' goes to the number factory, which scans -5 as a number and a lone minus as
        // a symbol.
        if (t.AtEnd() || t.PeekChar() != u'-')
            return GetNumberFactory()->Scan(ch);
        // The line end that closes the comment belongs to it.
        while (!t.AtEnd()) {
            // Only the first line-end character is consumed, so the LF of a CR LF pair starts the
            // next token.
            const QChar c = t.ReadChar();
            if (c == u'\r' || c == u'\n')
                break;
        }
        return TokenKind::Comment;
    }
    throw Exception(QStringLiteral("Unhandled comment case in TSQLCommentFactory.GetNextToken"));
}

TSQLTokenizer::TSQLTokenizer(const QString& text)
    : TSQLTokenizer(text, &TTokenizer::CreateWordFactory)
{
}

TSQLTokenizer::TSQLTokenizer(const QString& text, TWordFactoryCreator wordCreator)
    : TTokenizer(text, wordCreator, &TSQLTokenizer::CreateCommentFactory)
{
    SymbolFactory()->AddSymbol(QStringLiteral(":="));
    WordFactory()->SetStopAtDot(true);

    // Every Latin-1 character is reset to the symbol factory first. This undoes the base routing
    // of '{' and '(' to the comment factory, whose Scan would throw for them; later calls override
    // earlier ones.
    SetFactoryRange(QChar(0), QChar(255), SymbolFactory());
    SetFactoryRange(QChar(0), QChar(32), WhiteSpaceFactory());
    SetFactoryRange(u'a', u'z', WordFactory());
    SetFactoryRange(u'A', u'Z', WordFactory());
    SetFactory(u'_', WordFactory());
    SetFactoryRange(QChar(192), QChar(255), WordFactory());
    SetFactoryRange(u'0', u'9', NumberFactory());
    SetFactory(u'"', WordFactory());
    SetFactory(u'\'', QuotedFactory());
    SetFactory(u'/', CommentFactory());
    SetFactory(u'-', CommentFactory());
    RouteWordStarts();
}

std::unique_ptr<TTokenizer> TSQLTokenizer::NewInstance(const QString& text) const
{
    return std::make_unique<TSQLTokenizer>(text);
}

std::shared_ptr<TCommentFactory> TSQLTokenizer::CreateCommentFactory(TTokenizer* tokenizer)
{
    return std::make_shared<TSQLCommentFactory>(tokenizer);
}

void SetCommentsAsSymbols(TTokenizer& tokenizer, bool asSymbols)
{
    tokenizer.SetFactory(u'/', nullptr);
    tokenizer.SetFactory(u'-', nullptr);
    std::shared_ptr<TTokenFactory> factory;
    if (asSymbols)
        factory = tokenizer.SymbolFactory();
    else
        factory = tokenizer.CommentFactory();
    tokenizer.SetFactory(u'/', factory);
    tokenizer.SetFactory(u'-', factory);
}

// Example: 'it''s' gives it's, and an unclosed 'abc gives abc.
QString DequoteText(const QString& s)
{
    if (s.isEmpty())
        return s;
    const QChar q = s.front();
    if (q != u'\'' && q != u'"')
        return s;
    const QString doubled(2, q);
    if (s == doubled)
        return QString();
    QString result = s;
    result.remove(0, 1);
    if (result.endsWith(q))
        result.chop(1);
    if (s.contains(doubled))
        result.replace(doubled, QString(q));
    return result;
}

QString StoredNameOf(const QString& written)
{
    const QString name = written.trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        return DequoteText(name);
    return name.toUpper();
}

void SplitQualifiedName(const QString& written, QString& module, QString& name)
{
    const QString text = written.trimmed();
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'"')
            quoted = !quoted;
        else if (text[i] == u'.' && !quoted) {
            module = StoredNameOf(text.left(i));
            name = StoredNameOf(text.mid(i + 1));
            return;
        }
    }
    module.clear();
    name = StoredNameOf(text);
}

QString QuoteText(const QString& s)
{
    QString result = s;
    result.replace(u'\'', QStringLiteral("''"));
    return u'\'' + result + u'\'';
}
