#pragma once

// The token framework: a tokenizer reads UTF-16 text one character at a time
// and, for the first character of every token, lets the factory registered
// for that character scan the rest. Every routine parse and every expression
// rewrite reads its text through a TTokenString built here.

#include "support/Exceptions.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

// Token kind names.
namespace TokenKind {
inline const QString White = QStringLiteral("WHITE");
inline const QString Comment = QStringLiteral("COMMENT");
inline const QString Word = QStringLiteral("WORD");
inline const QString Ident = QStringLiteral("IDENT");
inline const QString Quoted = QStringLiteral("QUOTED");
inline const QString Symbol = QStringLiteral("SYMBOL");
inline const QString Int = QStringLiteral("INT");
inline const QString Float = QStringLiteral("FLOAT");
inline const QString Hex = QStringLiteral("HEX");
inline const QString Eof = QStringLiteral("EOF");
// Accepted by IsKind only: INT or FLOAT.
inline const QString Number = QStringLiteral("NUMBER");
} // namespace TokenKind

class TToken
{
public:
    TToken(QString value, int column, int line, int offset);
    TToken(QString value, int column, int line, int offset, QString kind);
    virtual ~TToken() = default;

    virtual QString GetKind() const { return Kind; }
    virtual QString GetValue() const { return Value; }

    // Case-insensitive comparison ignores the case of ASCII letters only.
    bool SameValue(const QString& text, bool caseSensitive = false) const;
    bool SameValueAsAny(const QStringList& texts, bool caseSensitive = false) const;
    QString UpperValue() const { return Value.toUpper(); }
    bool IsKind(const QString& kind) const;
    bool IsKind(const QStringList& kinds) const;

    QString Value;
    QString Kind;
    int Column;  // 1-based
    int Line;    // 1-based
    int Offset;  // 0-based character offset in the text
};

// The one end-of-text token: empty value, kind "EOF", positions -1. It is
// never put into a token list and never freed by a consumer.
TToken* EndOfTextToken();
inline bool IsEndOfText(const TToken* token) { return token == EndOfTextToken(); }

// Owns a token unless it is the shared end-of-text token.
struct TTokenDeleter
{
    void operator()(TToken* token) const
    {
        if (!IsEndOfText(token))
            delete token;
    }
};
using TTokenPtr = std::unique_ptr<TToken, TTokenDeleter>;

class TTokenizer;

// --- factories ------------------------------------------------------------

class ITokenFactory
{
public:
    virtual ~ITokenFactory() = default;
    virtual class TSymbolFactory* GetSymbolFactory() const = 0;
    virtual class TNumberFactory* GetNumberFactory() const = 0;
    virtual class TWordFactory* GetWordFactory() const = 0;
    // ch is the token's first character, already consumed. The factory reads
    // the rest, advances the counters and returns a token (never null).
    virtual TTokenPtr GetNextToken(QChar ch, int& column, int& line) = 0;
};

class TTokenFactory : public ITokenFactory
{
public:
    explicit TTokenFactory(TTokenizer* tokenizer);

    TSymbolFactory* GetSymbolFactory() const override;
    TNumberFactory* GetNumberFactory() const override;
    TWordFactory* GetWordFactory() const override;

    // Scans the token and makes it over the characters consumed.
    TTokenPtr GetNextToken(QChar ch, int& column, int& line) override;
    // Consumes the rest of the token that starts with ch (already consumed)
    // and returns its kind. Token lists that drop white space and comments
    // scan without making tokens they would throw away.
    virtual const QString& Scan(QChar ch) = 0;

    TTokenizer* Tokenizer;
};

class ISymbolTokenFactory
{
public:
    virtual ~ISymbolTokenFactory() = default;
    virtual void AddSymbol(const QString& symbol) = 0;
};

class IWordTokenFactory
{
public:
    virtual ~IWordTokenFactory() = default;
    virtual bool IsWordStart(QChar ch) const = 0;
    virtual bool GetStopAtDot() const = 0;
    virtual void SetStopAtDot(bool value) = 0;
    virtual void SetWordChars(QChar first, QChar last, bool isWordChar) = 0;
    virtual void SetStartChars(QChar first, QChar last, bool startsWord) = 0;
};

class TSymbolFactory : public TTokenFactory, public ISymbolTokenFactory
{
public:
    using TTokenFactory::TTokenFactory;
    const QString& Scan(QChar ch) override;
    void AddSymbol(const QString& symbol) override;

    QStringList Symbols;
    int MaxLength = 1;
};

struct TQuoteChars
{
    char16_t Open = 0xFFFF;  // no Latin-1 entry ever equals this
    char16_t Close = 0xFFFF;
};

class TWordFactory : public TTokenFactory, public IWordTokenFactory
{
public:
    explicit TWordFactory(TTokenizer* tokenizer);

    const QString& Scan(QChar ch) override;
    bool IsWordStart(QChar ch) const override;
    bool GetStopAtDot() const override { return StopAtDot; }
    void SetStopAtDot(bool value) override { StopAtDot = value; }
    void SetWordChars(QChar first, QChar last, bool isWordChar) override;
    void SetStartChars(QChar first, QChar last, bool startsWord) override;
    void SetQuoteChars(QChar open, QChar close);

    bool IsQuoteOpener(QChar ch) const;
    bool IsWordChar(QChar ch) const;

    std::array<bool, 256> WordChars{};
    std::array<bool, 256> StartChars{};
    std::array<TQuoteChars, 256> QuoteChars{};
    bool StopAtDot = false;

private:
    void ReadWord(QChar ch);
};

class TNumberFactory : public TTokenFactory
{
public:
    using TTokenFactory::TTokenFactory;
    const QString& Scan(QChar ch) override;
};

class TQuotedFactory : public TTokenFactory
{
public:
    using TTokenFactory::TTokenFactory;
    const QString& Scan(QChar ch) override;
};

class TCommentFactory : public TTokenFactory
{
public:
    using TTokenFactory::TTokenFactory;
};

// {...}, (*...*) and //... comments.
class TPascalComment : public TCommentFactory
{
public:
    using TCommentFactory::TCommentFactory;
    const QString& Scan(QChar ch) override;
};

class TWhiteSpaceFactory : public TTokenFactory
{
public:
    explicit TWhiteSpaceFactory(TTokenizer* tokenizer);
    const QString& Scan(QChar ch) override;

    std::array<bool, 256> WhiteChars{};
};

// --- character classes ----------------------------------------------------

inline bool IsLatin1(QChar ch) { return ch.unicode() < 256; }
inline int TableIndex(QChar ch) { return IsLatin1(ch) ? ch.unicode() : 0; }
bool IsWordLetter(QChar ch);

// --- tokenizer ------------------------------------------------------------

class TTokenizer
{
public:
    using TWordFactoryCreator = std::shared_ptr<TWordFactory> (*)(TTokenizer*);
    using TCommentFactoryCreator = std::shared_ptr<TCommentFactory> (*)(TTokenizer*);

    explicit TTokenizer(const QString& text = QString());
    virtual ~TTokenizer();
    TTokenizer(const TTokenizer&) = delete;
    TTokenizer& operator=(const TTokenizer&) = delete;

    // A fresh tokenizer of the same class over another text.
    virtual std::unique_ptr<TTokenizer> NewInstance(const QString& text) const;

    void SetText(const QString& text);
    virtual TTokenPtr GetNextToken();
    // The next token's kind, position and extent without making it; false at
    // the end of the text.
    struct TScanned
    {
        const QString* Kind;
        int Column;
        int Line;
        qsizetype Start;
        qsizetype Length;
    };
    bool ScanNextToken(TScanned& scanned);

    void SetFactory(QChar ch, std::shared_ptr<TTokenFactory> factory);
    void SetFactoryRange(QChar first, QChar last, const std::shared_ptr<TTokenFactory>& factory);
    TTokenFactory* Factory(QChar ch) const { return FFactories[TableIndex(ch)]; }

    void SetDotIsSeparator(bool flag);
    bool DotIsSeparator() const { return FDotIsSeparator; }

    TSymbolFactory* GetSymbolFactory() const { return FSymbolFactory.get(); }
    TWordFactory* GetWordFactory() const { return FWordFactory.get(); }
    TNumberFactory* GetNumberFactory() const { return FNumberFactory.get(); }
    const std::shared_ptr<TSymbolFactory>& SymbolFactory() const { return FSymbolFactory; }
    const std::shared_ptr<TWordFactory>& WordFactory() const { return FWordFactory; }
    const std::shared_ptr<TCommentFactory>& CommentFactory() const { return FCommentFactory; }
    const std::shared_ptr<TNumberFactory>& NumberFactory() const { return FNumberFactory; }
    const std::shared_ptr<TQuotedFactory>& QuotedFactory() const { return FQuotedFactory; }
    const std::shared_ptr<TWhiteSpaceFactory>& WhiteSpaceFactory() const { return FWhiteSpaceFactory; }

    static std::shared_ptr<TWordFactory> CreateWordFactory(TTokenizer* tokenizer);
    static std::shared_ptr<TCommentFactory> CreateCommentFactory(TTokenizer* tokenizer);

    // The factory for a token's first character: the table's entry for a
    // Latin-1 character, the symbol factory for any other (or an empty entry).
    TTokenFactory* DispatchFactory(QChar ch) const;

    // Reading primitives for the factories. Positions are in characters.
    bool AtEnd() const { return FPos >= FText.size(); }
    QChar ReadChar()
    {
        return AtEnd() ? QChar() : FText.at(FPos++);
    }
    QChar PeekChar() const { return AtEnd() ? QChar() : FText.at(FPos); }
    QChar PeekChar(qsizetype ahead) const
    {
        return FPos + ahead < FText.size() ? FText.at(FPos + ahead) : QChar();
    }
    void Skip(qsizetype count = 1) { FPos = qMin(FPos + count, FText.size()); }
    void PutBack(qsizetype count) { FPos = qMax<qsizetype>(0, FPos - count); }
    qsizetype Position() const { return FPos; }
    void SetPosition(qsizetype pos) { FPos = pos; }
    const QString& Text() const { return FText; }

    // Advances the counters over the characters [from, to). Any line end
    // (LF, CR or CR LF) moves to column 1 of the next line.
    void CountChars(qsizetype from, qsizetype to, int& column, int& line);

    int Column = 1;
    int Line = 1;

protected:
    TTokenizer(const QString& text, TWordFactoryCreator wordCreator,
               TCommentFactoryCreator commentCreator);
    // Routes every Latin-1 code that starts a word to the word factory; each
    // constructor calls it last so that subclasses' tables are honoured.
    void RouteWordStarts();

private:
    void KeepFactory(const std::shared_ptr<TTokenFactory>& factory);

    QString FText;
    qsizetype FPos = 0;
    bool FAfterCR = false;
    bool FDotIsSeparator = false;
    // The dispatch table holds plain pointers, so that configuring it (which
    // every tokenizer does in its constructor) costs no reference counting;
    // FKeptFactories keeps factories alive that came from outside.
    std::array<TTokenFactory*, 256> FFactories{};
    std::vector<std::shared_ptr<TTokenFactory>> FKeptFactories;
    std::shared_ptr<TSymbolFactory> FSymbolFactory;
    std::shared_ptr<TWordFactory> FWordFactory;
    std::shared_ptr<TCommentFactory> FCommentFactory;
    std::shared_ptr<TNumberFactory> FNumberFactory;
    std::shared_ptr<TQuotedFactory> FQuotedFactory;
    std::shared_ptr<TWhiteSpaceFactory> FWhiteSpaceFactory;
};

// --- token lists ----------------------------------------------------------

class ETokenString : public Exception
{
public:
    using Exception::Exception;
};

class ETokenIndexOutOfBounds : public ETokenString
{
public:
    using ETokenString::ETokenString;
};

enum TTokenOption : unsigned { toIgnoreWhiteSpace = 1, toIgnoreComments = 2 };
using TTokenOptions = unsigned;

enum class TTokenMatch { tmNone, tmFound, tmStart, tmEnd };

class TTokenString
{
public:
    TTokenString() = default;
    // Reads the tokenizer to its end. The list does not own the tokenizer.
    TTokenString(TTokenizer* tokenizer, TTokenOptions options);
    virtual ~TTokenString() = default;
    TTokenString(const TTokenString&) = delete;
    TTokenString& operator=(const TTokenString&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    TToken* Items(int index) const;
    TToken* operator[](int index) const { return Items(index); }
    void Add(std::unique_ptr<TToken> token);

    bool IsValidIndex(int index) const { return index >= 0 && index < Count(); }
    bool TokenIs(int index, const QString& text, bool caseSensitive = false) const;
    bool TokenIsNot(int index, const QString& text, bool caseSensitive = false) const
    {
        return !TokenIs(index, text, caseSensitive);
    }
    bool TokenIsAny(int index, const QStringList& texts, bool caseSensitive = false) const;
    bool MatchesAt(int index, const QStringList& texts, bool caseSensitive = false) const;
    bool FindSequence(int startIndex, const QStringList& texts, bool caseSensitive,
                      int& index) const;
    bool FindTokens(int startIndex, const TTokenString& other, bool caseSensitive,
                    int& index) const;
    bool FindText(int startIndex, const QString& text, bool caseSensitive, bool tokenize,
                  int& index) const;
    TTokenMatch Accept(int& index, const QString& text, bool caseSensitive = false,
                       bool backwards = false) const;
    TTokenMatch SkipToAny(int& index, const QStringList& texts, bool stepPast = false,
                          bool backwards = false) const;
    TTokenMatch SkipTo(int& index, const QString& text, bool stepPast = false,
                       bool backwards = false) const
    {
        return SkipToAny(index, QStringList{text}, stepPast, backwards);
    }
    int IndexAt(int column, int line) const;
    TToken* TokenAt(int column, int line) const;

    virtual QString GetText() const;
    virtual void DeleteFirst();
    virtual void DeleteLast();

    TTokenOptions Options = 0;
    TTokenizer* Tokenizer = nullptr;

private:
    // Tokens of a source are made by the million: they live in chunks that
    // are freed together rather than one allocation each.
    struct TTokenStore
    {
        static constexpr size_t ChunkSize = 4096;
        std::vector<std::vector<TToken>> Chunks;
        std::vector<std::unique_ptr<TToken>> Adopted;
        template <class... Args> TToken& Make(Args&&... args);
        void Adopt(std::unique_ptr<TToken> token);
    };
    TTokenStore FStore;
    std::vector<TToken*> FItems;
};
