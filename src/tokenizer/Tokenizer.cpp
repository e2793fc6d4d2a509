/*
 * Splits text into tokens by looking up each token's first character in a 256-entry table of
 * factories. The chosen factory's Scan moves the tokenizer's shared read position past the rest of
 * the token and returns a kind string. GetNextToken wraps that scan in a new TToken, while
 * ScanNextToken only reports start, length and kind. Both then carry the tokenizer's Line and
 * Column across the scanned characters. TTokenString runs ScanNextToken once to the end of the
 * text, stores the tokens in chunks and answers matching, searching and position queries over
 * them.
 */
#include "tokenizer/Tokenizer.h"

namespace {

const char* const UnitName = "Classes/uTokenizer";

// Folds only ASCII a-z to upper case; other characters, accented letters included, must match
// exactly, and texts of different length never match.
bool AsciiEqualIgnoringCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t ca = pa[i].unicode();
        char16_t cb = pb[i].unicode();
        if (ca == cb)
            continue;
        if (ca >= 'a' && ca <= 'z')
            ca = ca - 'a' + 'A';
        if (cb >= 'a' && cb <= 'z')
            cb = cb - 'a' + 'A';
        if (ca != cb)
            return false;
    }
    return true;
}

bool IsDigit(QChar ch) { return ch >= u'0' && ch <= u'9'; }

bool IsHexDigit(QChar ch)
{
    return IsDigit(ch) || (ch >= u'A' && ch <= u'F') || (ch >= u'a' && ch <= u'f');
}

void SetRange(std::array<bool, 256>& table, QChar first, QChar last, bool value)
{
    for (int c = first.unicode(); c <= last.unicode() && c < 256; ++c)
        table[c] = value;
}

} // namespace

// --- TToken ---------------------------------------------------------------

TToken::TToken(QString value, int column, int line, int offset)
    : TToken(std::move(value), column, line, offset, QString())
{
}

TToken::TToken(QString value, int column, int line, int offset, QString kind)
    : Value(std::move(value)), Kind(std::move(kind)), Column(column), Line(line), Offset(offset)
{
}

bool TToken::SameValue(const QString& text, bool caseSensitive) const
{
    return caseSensitive ? Value == text : AsciiEqualIgnoringCase(Value, text);
}

bool TToken::SameValueAsAny(const QStringList& texts, bool caseSensitive) const
{
    for (const QString& text : texts)
        if (SameValue(text, caseSensitive))
            return true;
    return false;
}

// Number stands for both Int and Float: a Float token is of kind Number but not of kind Int, and
// Hex tokens are not Number.
bool TToken::IsKind(const QString& kind) const
{
    if (Kind == kind)
        return true;
    return kind == TokenKind::Number && (Kind == TokenKind::Int || Kind == TokenKind::Float);
}

bool TToken::IsKind(const QStringList& kinds) const
{
    for (const QString& kind : kinds)
        if (IsKind(kind))
            return true;
    return false;
}

// Every call returns the same static token, with an empty value, -1 for column, line and offset,
// and kind Eof.
TToken* EndOfTextToken()
{
    static TToken token(QString(), -1, -1, -1, TokenKind::Eof);
    return &token;
}

// Unicode letters and digits and both surrogate halves, so characters beyond the Latin-1 tables
// still continue words and end white space.
bool IsWordLetter(QChar ch)
{
    return ch.isLetterOrNumber() || ch.isSurrogate();
}

// --- TTokenFactory --------------------------------------------------------

TTokenFactory::TTokenFactory(TTokenizer* tokenizer) : Tokenizer(tokenizer)
{
    Assert(tokenizer != nullptr, UnitName);
}

TSymbolFactory* TTokenFactory::GetSymbolFactory() const { return Tokenizer->GetSymbolFactory(); }
TNumberFactory* TTokenFactory::GetNumberFactory() const { return Tokenizer->GetNumberFactory(); }
TWordFactory* TTokenFactory::GetWordFactory() const { return Tokenizer->GetWordFactory(); }

// The caller has already read ch, so the token starts one before the position. Scan moves past the
// token, then CountChars advances column and line over it: "abc" read at column 5 is a token at
// column 5 and leaves column at 8.
TTokenPtr TTokenFactory::GetNextToken(QChar ch, int& column, int& line)
{
    const qsizetype start = Tokenizer->Position() - 1;
    const int tokenColumn = column;
    const int tokenLine = line;
    const QString& kind = Scan(ch);
    const qsizetype end = Tokenizer->Position();
    Tokenizer->CountChars(start, end, column, line);
    return TTokenPtr(new TToken(Tokenizer->Text().mid(start, end - start), tokenColumn, tokenLine,
                                static_cast<int>(start), kind));
}

// --- TSymbolFactory -------------------------------------------------------

void TSymbolFactory::AddSymbol(const QString& symbol)
{
    Symbols.append(symbol);
    if (symbol.size() > MaxLength)
        MaxLength = static_cast<int>(symbol.size());
}

// Tries each length from MaxLength down to 2 at the character already read and skips the rest of
// the first match. With <= added, "<=5" gives <=; any other start gives a one-character symbol.
const QString& TSymbolFactory::Scan(QChar)
{
    const qsizetype start = Tokenizer->Position() - 1;
    const QString& text = Tokenizer->Text();
    // Longest match first; a single character always matches.
    for (int length = MaxLength; length >= 2; --length) {
        if (start + length > text.size())
            continue;
        const QStringView candidate = QStringView(text).mid(start, length);
        for (const QString& symbol : std::as_const(Symbols)) {
            if (symbol.size() == length && candidate == symbol) {
                Tokenizer->Skip(length - 1);
                return TokenKind::Symbol;
            }
        }
    }
    return TokenKind::Symbol;
}

// --- TWordFactory ---------------------------------------------------------

TWordFactory::TWordFactory(TTokenizer* tokenizer) : TTokenFactory(tokenizer)
{
    // Words continue with letters, digits, $, %, _ and Latin-1 192-255, but only ASCII letters are
    // start characters for RouteWordStarts. Other characters reach this factory only through the
    // tokenizer's own table entries.
    SetRange(WordChars, u'a', u'z', true);
    SetRange(WordChars, u'A', u'Z', true);
    SetRange(WordChars, u'0', u'9', true);
    WordChars['$'] = WordChars['%'] = WordChars['_'] = true;
    SetRange(WordChars, QChar(192), QChar(255), true);
    SetRange(StartChars, u'a', u'z', true);
    SetRange(StartChars, u'A', u'Z', true);
    SetQuoteChars(u'"', u'"');
}

bool TWordFactory::IsWordStart(QChar ch) const { return StartChars[TableIndex(ch)]; }

bool TWordFactory::IsWordChar(QChar ch) const { return WordChars[TableIndex(ch)]; }

bool TWordFactory::IsQuoteOpener(QChar ch) const
{
    return IsLatin1(ch) && QuoteChars[ch.unicode()].Open == ch.unicode();
}

void TWordFactory::SetWordChars(QChar first, QChar last, bool isWordChar)
{
    SetRange(WordChars, first, last, isWordChar);
}

void TWordFactory::SetStartChars(QChar first, QChar last, bool startsWord)
{
    SetRange(StartChars, first, last, startsWord);
}

// A non-Latin-1 opener is ignored; setting the same opener again replaces its closer.
void TWordFactory::SetQuoteChars(QChar open, QChar close)
{
    if (IsLatin1(open))
        QuoteChars[open.unicode()] = TQuoteChars{open.unicode(), close.unicode()};
}

// ch is already read. After a quote opener, reading runs through the closer, or to the end of the
// text; otherwise it takes word characters and Unicode letters and digits.
void TWordFactory::ReadWord(QChar ch)
{
    TTokenizer& t = *Tokenizer;
    if (IsQuoteOpener(ch)) {
        const char16_t close = QuoteChars[ch.unicode()].Close;
        while (!t.AtEnd())
            if (t.ReadChar().unicode() == close)
                break;
        return;
    }
    while (!t.AtEnd()) {
        const QChar next = t.PeekChar();
        if (!IsWordChar(next) && !IsWordLetter(next))
            break;
        t.Skip();
    }
}

// A word opened by a quote counts as dotted, so "NAME" is an Ident even without a dot. With
// StopAtDot false, NEW.PRICE is one Ident token; with it true, the word stops at NEW and the dot
// becomes a symbol.
const QString& TWordFactory::Scan(QChar ch)
{
    TTokenizer& t = *Tokenizer;
    bool dotted = IsQuoteOpener(ch);
    ReadWord(ch);
    // A.B.C and "A"."B" become one token each.
    while (!StopAtDot && t.PeekChar() == u'.' && !t.AtEnd()) {
        dotted = true;
        // Runs of dots are skipped together; when no word part follows, the dots stay at the end
        // of the token, so "A." is one Ident.
        while (!t.AtEnd() && t.PeekChar() == u'.')
            t.Skip();
        if (t.AtEnd())
            break;
        const QChar next = t.PeekChar();
        if (!IsWordChar(next) && !IsWordLetter(next) && !IsQuoteOpener(next))
            break;
        t.Skip();
        ReadWord(next);
    }
    return dotted ? TokenKind::Ident : TokenKind::Word;
}

// --- TNumberFactory -------------------------------------------------------

const QString& TNumberFactory::Scan(QChar ch)
{
    TTokenizer& t = *Tokenizer;
    const qsizetype start = t.Position() - 1;
    if (ch == u'0' && (t.PeekChar() == u'x' || t.PeekChar() == u'X') && !t.AtEnd()) {
        t.Skip();
        while (!t.AtEnd() && IsHexDigit(t.PeekChar()))
            t.Skip();
        return TokenKind::Hex;
    }
    bool hasDot = false;
    while (!t.AtEnd()) {
        const QChar next = t.PeekChar();
        if (IsDigit(next)) {
            t.Skip();
        } else if (next == u'.' && !hasDot) {
            hasDot = true;
            t.Skip();
        } else if (next == u'.') {
            // A second dot: this is a dotted name such as 1.2.3, which the
            // word factory scans whatever its own dot setting says.
            t.SetPosition(start + 1);
            TWordFactory* words = GetWordFactory();
            const bool stopAtDot = words->StopAtDot;
            words->StopAtDot = false;
            struct Restore
            {
                TWordFactory* f;
                bool v;
                ~Restore() { f->StopAtDot = v; }
            } restore{words, stopAtDot};
            return words->Scan(ch);
        } else {
            break;
        }
    }
    // Nothing followed the '-', so it is scanned as a symbol instead, which may still match a
    // longer symbol starting with '-'.
    if (t.Position() - start == 1 && ch == u'-')
        return GetSymbolFactory()->Scan(ch);
    return hasDot ? TokenKind::Float : TokenKind::Int;
}

// --- TQuotedFactory -------------------------------------------------------

const QString& TQuotedFactory::Scan(QChar quote)
{
    TTokenizer& t = *Tokenizer;
    while (!t.AtEnd()) {
        if (t.ReadChar() != quote)
            continue;
        if (t.PeekChar() == quote && !t.AtEnd()) {
            t.Skip();  // a doubled quote stands for one quote inside the literal
            continue;
        }
        break;
    }
    return TokenKind::Quoted;
}

// --- TPascalComment -------------------------------------------------------

const QString& TPascalComment::Scan(QChar ch)
{
    TTokenizer& t = *Tokenizer;
    if (ch == u'{') {
        while (!t.AtEnd() && t.ReadChar() != u'}') {
        }
        return TokenKind::Comment;
    }
    if (ch == u'(' && t.PeekChar() == u'*' && !t.AtEnd()) {
        t.Skip();
        while (!t.AtEnd()) {
            if (t.ReadChar() == u'*' && t.PeekChar() == u')' && !t.AtEnd()) {
                t.Skip();
                break;
            }
        }
        return TokenKind::Comment;
    }
    if (ch == u'/' && t.PeekChar() == u'/' && !t.AtEnd()) {
        while (!t.AtEnd() && t.PeekChar() != u'\r' && t.PeekChar() != u'\n')
            t.Skip();
        return TokenKind::Comment;
    }
    return GetSymbolFactory()->Scan(ch);
}

// --- TWhiteSpaceFactory ---------------------------------------------------

TWhiteSpaceFactory::TWhiteSpaceFactory(TTokenizer* tokenizer) : TTokenFactory(tokenizer)
{
    SetRange(WhiteChars, QChar(0), QChar(32), true);
}

const QString& TWhiteSpaceFactory::Scan(QChar)
{
    TTokenizer& t = *Tokenizer;
    // Characters beyond Latin-1 look up entry 0, which is set: such a
    // character that is no letter or digit continues a run of white space.
    while (!t.AtEnd()) {
        const QChar next = t.PeekChar();
        if (!WhiteChars[TableIndex(next)] || IsWordLetter(next))
            break;
        t.Skip();
    }
    return TokenKind::White;
}

// --- TTokenizer -----------------------------------------------------------

TTokenizer::TTokenizer(const QString& text)
    : TTokenizer(text, &TTokenizer::CreateWordFactory, &TTokenizer::CreateCommentFactory)
{
}

// Creators are passed as functions because virtual calls made in this constructor would not reach
// a derived class. The table is filled from general to specific, each call overriding earlier
// entries; RouteWordStarts comes last so word starts always win.
TTokenizer::TTokenizer(const QString& text, TWordFactoryCreator wordCreator,
                       TCommentFactoryCreator commentCreator)
    : FText(text)
{
    FSymbolFactory = std::make_shared<TSymbolFactory>(this);
    for (const char* symbol : {"<=", ">=", "<>", "!=", "||"})
        FSymbolFactory->AddSymbol(QString::fromLatin1(symbol));
    FWhiteSpaceFactory = std::make_shared<TWhiteSpaceFactory>(this);
    FWordFactory = wordCreator(this);
    FNumberFactory = std::make_shared<TNumberFactory>(this);
    FQuotedFactory = std::make_shared<TQuotedFactory>(this);
    FCommentFactory = commentCreator(this);

    SetFactoryRange(QChar(0), QChar(255), FSymbolFactory);
    SetFactoryRange(QChar(0), QChar(32), FWhiteSpaceFactory);
    SetFactoryRange(u'a', u'z', FWordFactory);
    SetFactoryRange(u'A', u'Z', FWordFactory);
    SetFactoryRange(QChar(192), QChar(255), FWordFactory);
    SetFactoryRange(u'0', u'9', FNumberFactory);
    SetFactory(u'-', FNumberFactory);
    SetFactory(u'"', FQuotedFactory);
    SetFactory(u'\'', FQuotedFactory);
    SetFactory(u'{', FCommentFactory);
    SetFactory(u'(', FCommentFactory);
    SetFactory(u'/', FCommentFactory);
    RouteWordStarts();
}

TTokenizer::~TTokenizer() = default;

std::unique_ptr<TTokenizer> TTokenizer::NewInstance(const QString& text) const
{
    return std::make_unique<TTokenizer>(text);
}

std::shared_ptr<TWordFactory> TTokenizer::CreateWordFactory(TTokenizer* tokenizer)
{
    return std::make_shared<TWordFactory>(tokenizer);
}

std::shared_ptr<TCommentFactory> TTokenizer::CreateCommentFactory(TTokenizer* tokenizer)
{
    return std::make_shared<TPascalComment>(tokenizer);
}

// Only sets entries and never clears them, so a character that stops being a word start keeps its
// word routing until SetFactory changes it.
void TTokenizer::RouteWordStarts()
{
    for (int c = 0; c < 256; ++c)
        if (FWordFactory->IsWordStart(QChar(c)))
            FFactories[c] = FWordFactory.get();
}

void TTokenizer::SetText(const QString& text)
{
    FText = text;
    FPos = 0;
    FAfterCR = false;
    Line = 1;
    Column = 1;
}

// The table holds raw pointers, so any factory that is not one of the tokenizer's own is kept here
// once for the tokenizer's lifetime; null is ignored.
void TTokenizer::KeepFactory(const std::shared_ptr<TTokenFactory>& factory)
{
    if (!factory)
        return;
    for (const auto* own : {static_cast<TTokenFactory*>(FSymbolFactory.get()),
                            static_cast<TTokenFactory*>(FWordFactory.get()),
                            static_cast<TTokenFactory*>(FCommentFactory.get()),
                            static_cast<TTokenFactory*>(FNumberFactory.get()),
                            static_cast<TTokenFactory*>(FQuotedFactory.get()),
                            static_cast<TTokenFactory*>(FWhiteSpaceFactory.get())})
        if (own == factory.get())
            return;
    for (const auto& kept : FKeptFactories)
        if (kept == factory)
            return;
    FKeptFactories.push_back(factory);
}

// Characters beyond Latin-1 are ignored, since they always dispatch to the symbol factory; null
// clears the entry, which then falls back to the symbol factory too.
void TTokenizer::SetFactory(QChar ch, std::shared_ptr<TTokenFactory> factory)
{
    if (!IsLatin1(ch))
        return;
    KeepFactory(factory);
    FFactories[ch.unicode()] = factory.get();
}

void TTokenizer::SetFactoryRange(QChar first, QChar last,
                                 const std::shared_ptr<TTokenFactory>& factory)
{
    KeepFactory(factory);
    for (int c = first.unicode(); c <= last.unicode() && c < 256; ++c)
        FFactories[c] = factory.get();
}

// When the dot is no separator it becomes a word character, so ReadWord takes A.B as one Word
// token whatever StopAtDot says.
void TTokenizer::SetDotIsSeparator(bool flag)
{
    FWordFactory->SetWordChars(u'.', u'.', !flag);
    FDotIsSeparator = flag;
}

void TTokenizer::CountChars(qsizetype from, qsizetype to, int& column, int& line)
{
    const QChar* data = FText.constData();
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'\n') {
            if (!FAfterCR)
                ++line;
            column = 1;
            FAfterCR = false;
        } else if (c == u'\r') {
            ++line;
            column = 1;
            FAfterCR = true;
        } else {
            ++column;
            FAfterCR = false;
        }
    }
}

// Characters beyond Latin-1 and unset entries go to the symbol factory, so such a character
// starting a token becomes a one-character symbol unless a symbol matches.
TTokenFactory* TTokenizer::DispatchFactory(QChar ch) const
{
    TTokenFactory* factory = IsLatin1(ch) ? FFactories[ch.unicode()] : nullptr;
    return factory != nullptr ? factory : FSymbolFactory.get();
}

// At the end the shared end-of-text token comes back; otherwise the first character is read here
// and the dispatched factory scans the rest.
TTokenPtr TTokenizer::GetNextToken()
{
    if (AtEnd())
        return TTokenPtr(EndOfTextToken());
    const QChar ch = ReadChar();
    TTokenPtr token = DispatchFactory(ch)->GetNextToken(ch, Column, Line);
    Assert(token != nullptr, UnitName,
           QStringLiteral("No token result in TTokenizer.GetNextToken: coding error."));
    return token;
}

// The same scan as GetNextToken, without building a token; Kind points at the string the factory
// returns. At the end it returns false and leaves scanned as it was.
bool TTokenizer::ScanNextToken(TScanned& scanned)
{
    if (AtEnd())
        return false;
    scanned.Start = FPos;
    scanned.Column = Column;
    scanned.Line = Line;
    const QChar ch = ReadChar();
    scanned.Kind = &DispatchFactory(ch)->Scan(ch);
    scanned.Length = FPos - scanned.Start;
    CountChars(scanned.Start, FPos, Column, Line);
    return true;
}

// --- TTokenString ---------------------------------------------------------

TTokenString::TTokenString(TTokenizer* tokenizer, TTokenOptions options)
    : Options(options), Tokenizer(tokenizer)
{
    if (tokenizer == nullptr)
        return;
    // Dropped tokens are scanned but never made.
    const bool ignoreWhite = options & toIgnoreWhiteSpace;
    const bool ignoreComments = options & toIgnoreComments;
    const QString& text = tokenizer->Text();
    TTokenizer::TScanned scanned;
    while (tokenizer->ScanNextToken(scanned)) {
        if ((ignoreWhite && *scanned.Kind == TokenKind::White) ||
            (ignoreComments && *scanned.Kind == TokenKind::Comment))
            continue;
        // FItems holds addresses of tokens in the store, which stay valid because a chunk never
        // grows past its reserved size.
        FItems.push_back(&FStore.Make(text.mid(scanned.Start, scanned.Length), scanned.Column,
                                      scanned.Line, static_cast<int>(scanned.Start),
                                      *scanned.Kind));
    }
}

// Out-of-range indexes throw here, while TokenIs and TokenIsAny answer false for them.
TToken* TTokenString::Items(int index) const
{
    if (!IsValidIndex(index))
        throw ETokenIndexOutOfBounds(QStringLiteral("Given index %1 out of bounds, %2 items available.")
                                         .arg(index)
                                         .arg(Count()));
    return FItems[static_cast<size_t>(index)];
}

bool TTokenString::TokenIs(int index, const QString& text, bool caseSensitive) const
{
    return IsValidIndex(index) && FItems[index]->SameValue(text, caseSensitive);
}

bool TTokenString::TokenIsAny(int index, const QStringList& texts, bool caseSensitive) const
{
    return IsValidIndex(index) && FItems[index]->SameValueAsAny(texts, caseSensitive);
}

bool TTokenString::MatchesAt(int index, const QStringList& texts, bool caseSensitive) const
{
    Assert(!texts.isEmpty() && index >= 0, UnitName);
    if (index + texts.size() > Count())
        return false;
    for (int i = 0; i < texts.size(); ++i)
        if (!FItems[index + i]->SameValue(texts[i], caseSensitive))
            return false;
    return true;
}

// Each start from startIndex up to the last one that leaves room for all texts is tried in order;
// index is set only on success.
bool TTokenString::FindSequence(int startIndex, const QStringList& texts, bool caseSensitive,
                                int& index) const
{
    const int last = Count() - static_cast<int>(texts.size());
    for (int i = startIndex; i <= last; ++i) {
        if (MatchesAt(i, texts, caseSensitive)) {
            index = i;
            return true;
        }
    }
    return false;
}

bool TTokenString::FindTokens(int startIndex, const TTokenString& other, bool caseSensitive,
                              int& index) const
{
    Assert(other.Count() > 0 && startIndex >= 0, UnitName);
    QStringList texts;
    texts.reserve(other.Count());
    for (const auto& token : other.FItems)
        texts.append(token->Value);
    return FindSequence(startIndex, texts, caseSensitive, index);
}

// With tokenize, text is scanned by a new tokenizer of the same type, dot setting and options,
// then matched token by token; text giving no tokens finds nothing.
bool TTokenString::FindText(int startIndex, const QString& text, bool caseSensitive, bool tokenize,
                            int& index) const
{
    Assert(!text.isEmpty() && startIndex >= 0, UnitName);
    if (tokenize) {
        Assert(Tokenizer != nullptr, UnitName);
        std::unique_ptr<TTokenizer> other = Tokenizer->NewInstance(text);
        other->SetDotIsSeparator(Tokenizer->DotIsSeparator());
        const TTokenString otherTokens(other.get(), Options);
        if (otherTokens.Count() == 0)
            return false;
        return FindTokens(startIndex, otherTokens, caseSensitive, index);
    }
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Without tokenize, consecutive token values from i must spell text exactly. Tokens A, ., BC
    // do not match A.B, and with white space dropped, AB matches the tokens A B.
    for (int i = startIndex; i < Count(); ++i) {
        QStringView rest(text);
        for (int j = i; j < Count() && !rest.isEmpty(); ++j) {
            const QString& value = FItems[j]->Value;
            if (rest.size() < value.size() || !rest.startsWith(value, cs))
                break;
            rest = rest.mid(value.size());
        }
        if (rest.isEmpty()) {
            index = i;
            return true;
        }
    }
    return false;
}

// Index 0 and below gives tmStart, and Count and above gives tmEnd, without comparing; a match
// moves index one step in the chosen direction.
TTokenMatch TTokenString::Accept(int& index, const QString& text, bool caseSensitive,
                                 bool backwards) const
{
    if (index >= Count())
        return TTokenMatch::tmEnd;
    if (index <= 0)
        return TTokenMatch::tmStart;
    if (!TokenIs(index, text, caseSensitive))
        return TTokenMatch::tmNone;
    index += backwards ? -1 : 1;
    return TTokenMatch::tmFound;
}

// A forward search from before 0 starts at 0, and a backward one from past the end starts at the
// last token. Texts are compared ignoring case. Over a ; b from 0 with stepPast, index ends at 2;
// stepPast at the last token leaves it there.
TTokenMatch TTokenString::SkipToAny(int& index, const QStringList& texts, bool stepPast,
                                    bool backwards) const
{
    const int step = backwards ? -1 : 1;
    if (!backwards && index < 0)
        index = 0;
    if (backwards && index >= Count())
        index = Count() - 1;
    for (; IsValidIndex(index); index += step) {
        if (FItems[index]->SameValueAsAny(texts, false)) {
            if (stepPast && IsValidIndex(index + step))
                index += step;
            return TTokenMatch::tmFound;
        }
    }
    if (backwards) {
        index = -1;
        return TTokenMatch::tmStart;
    }
    index = Count();
    return TTokenMatch::tmEnd;
}

// Gives the last token starting at or before the given line and column, or -1; tokens are taken to
// be in text order. A binary search finds the line, then the search walks along it. With SELECT at
// column 1 and x at column 8, column 10 gives x.
int TTokenString::IndexAt(int column, int line) const
{
    const int count = Count();
    if (count == 0)
        return -1;
    // First token whose line is not before `line`; the last token when none is.
    int lo = 0;
    int hi = count - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (FItems[mid]->Line >= line)
            hi = mid;
        else
            lo = mid + 1;
    }
    const int bound = lo;
    int candidate;
    if (FItems[bound]->Line == line)
        candidate = bound;
    else if (FItems[bound]->Line < line)
        candidate = bound;  // the position lies after the last token
    else if (bound == 0)
        return -1;
    else
        candidate = bound - 1;

    const TToken* token = FItems[candidate];
    if (token->Line != line || token->Column == column)
        return candidate;
    if (token->Column < column) {
        int answer = candidate;
        while (answer + 1 < count && FItems[answer + 1]->Line == line &&
               FItems[answer + 1]->Column <= column)
            ++answer;
        return answer;
    }
    int answer = candidate;
    while (answer >= 0 && FItems[answer]->Line == line && FItems[answer]->Column > column)
        --answer;
    return answer;
}

TToken* TTokenString::TokenAt(int column, int line) const
{
    const int index = IndexAt(column, line);
    return index < 0 ? nullptr : FItems[index];
}

// With white space dropped, tokens are joined by single spaces, so a.b scanned as three tokens
// comes back as a . b; otherwise values are joined directly.
QString TTokenString::GetText() const
{
    QString result;
    const bool spaced = Options & toIgnoreWhiteSpace;
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (spaced && i > 0)
            result += u' ';
        result += FItems[i]->Value;
    }
    return result;
}

void TTokenString::Add(std::unique_ptr<TToken> token)
{
    FItems.push_back(token.get());
    FStore.Adopt(std::move(token));
}

// A removed token is freed with the list.
void TTokenString::DeleteFirst()
{
    if (!FItems.empty())
        FItems.erase(FItems.begin());
}

void TTokenString::DeleteLast()
{
    if (!FItems.empty())
        FItems.pop_back();
}

// A new chunk starts only when the last one is full, and each reserves ChunkSize first, so
// emplace_back never reallocates and token addresses in FItems stay valid.
template <class... Args>
TToken& TTokenString::TTokenStore::Make(Args&&... args)
{
    if (Chunks.empty() || Chunks.back().size() == Chunks.back().capacity()) {
        Chunks.emplace_back();
        Chunks.back().reserve(ChunkSize);
    }
    return Chunks.back().emplace_back(std::forward<Args>(args)...);
}

void TTokenString::TTokenStore::Adopt(std::unique_ptr<TToken> token)
{
    Adopted.push_back(std::move(token));
}
