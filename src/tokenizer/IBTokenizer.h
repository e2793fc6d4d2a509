#pragma once

// The tokenizer of routine sources and expressions. Callers that want dotted
// names such as NEW.PRICE as one token set the word factory's StopAtDot to
// false right after creating it.

#include "tokenizer/SQLTokenizer.h"

class TIBWordFactory : public TWordFactory
{
public:
    explicit TIBWordFactory(TTokenizer* tokenizer);
};

class TIBSQLTokenizer : public TSQLTokenizer
{
public:
    explicit TIBSQLTokenizer(const QString& text = QString());
    std::unique_ptr<TTokenizer> NewInstance(const QString& text) const override;

    static std::shared_ptr<TWordFactory> CreateWordFactory(TTokenizer* tokenizer);
};
