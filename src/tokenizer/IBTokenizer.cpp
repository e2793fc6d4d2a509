/*
 * Builds SQL tokenizers whose word factory comes from CreateWordFactory: a TIBWordFactory, where a
 * double quote opens and closes a quoted word. NewInstance makes the same kind of tokenizer for
 * other text.
 */
#include "tokenizer/IBTokenizer.h"

TIBWordFactory::TIBWordFactory(TTokenizer* tokenizer) : TWordFactory(tokenizer)
{
    SetQuoteChars(u'"', u'"');
}

TIBSQLTokenizer::TIBSQLTokenizer(const QString& text)
    : TSQLTokenizer(text, &TIBSQLTokenizer::CreateWordFactory)
{
    SetFactory(u'"', WordFactory());
    RouteWordStarts();
}

std::unique_ptr<TTokenizer> TIBSQLTokenizer::NewInstance(const QString& text) const
{
    return std::make_unique<TIBSQLTokenizer>(text);
}

std::shared_ptr<TWordFactory> TIBSQLTokenizer::CreateWordFactory(TTokenizer* tokenizer)
{
    return std::make_shared<TIBWordFactory>(tokenizer);
}
