#pragma once

// The tokenizer configured for SQL text: -- and /* */ comments, single-quoted
// string literals, double-quoted identifiers and the := symbol.

#include "tokenizer/Tokenizer.h"

class TSQLCommentFactory : public TCommentFactory
{
public:
    using TCommentFactory::TCommentFactory;
    const QString& Scan(QChar ch) override;
};

class TSQLTokenizer : public TTokenizer
{
public:
    explicit TSQLTokenizer(const QString& text = QString());
    std::unique_ptr<TTokenizer> NewInstance(const QString& text) const override;

    static std::shared_ptr<TCommentFactory> CreateCommentFactory(TTokenizer* tokenizer);

protected:
    TSQLTokenizer(const QString& text, TWordFactoryCreator wordCreator);
};

// Routes '/' and '-' to the symbol factory (no comments are recognised and a
// minus is always a symbol) or back to the comment factory.
void SetCommentsAsSymbols(TTokenizer& tokenizer, bool asSymbols);

// The text without its enclosing single or double quotes, doubled quotes
// undoubled. A text that does not start with a quote is returned as it is.
QString DequoteText(const QString& s);

// The name the server stores for an identifier as written in SQL: a quoted
// name exactly as quoted, a plain one in upper case.
QString StoredNameOf(const QString& written);

// A name as written, MODULE.NAME or NAME, into the stored names of its
// parts (each as StoredNameOf gives it); module is empty for a plain name.
void SplitQualifiedName(const QString& written, QString& module, QString& name);

// The SQL string literal for s.
QString QuoteText(const QString& s);
