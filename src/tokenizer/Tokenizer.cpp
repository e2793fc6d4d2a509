#include "tokenizer/Tokenizer.h"

namespace {

const char* const UnitName = "Classes/uTokenizer";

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

TToken* EndOfTextToken()
{
    static TToken token(QString(), -1, -1, -1, TokenKind::Eof);
    return &token;
}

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

TTokenPtr TTokenFactory::MakeToken(qsizetype start, const QString& kind, int& column,
                                   int& line) const
{
    const int tokenColumn = column;
    const int tokenLine = line;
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

TTokenPtr TSymbolFactory::GetNextToken(QChar, int& column, int& line)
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
                return MakeToken(start, TokenKind::Symbol, column, line);
            }
        }
    }
    return MakeToken(start, TokenKind::Symbol, column, line);
}

// --- TWordFactory ---------------------------------------------------------

TWordFactory::TWordFactory(TTokenizer* tokenizer) : TTokenFactory(tokenizer)
{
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

void TWordFactory::SetQuoteChars(QChar open, QChar close)
{
    if (IsLatin1(open))
        QuoteChars[open.unicode()] = TQuoteChars{open.unicode(), close.unicode()};
}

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

TTokenPtr TWordFactory::GetNextToken(QChar ch, int& column, int& line)
{
    TTokenizer& t = *Tokenizer;
    const qsizetype start = t.Position() - 1;
    bool dotted = IsQuoteOpener(ch);
    ReadWord(ch);
    // A.B.C and "A"."B" become one token each.
    while (!StopAtDot && t.PeekChar() == u'.' && !t.AtEnd()) {
        dotted = true;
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
    return MakeToken(start, dotted ? TokenKind::Ident : TokenKind::Word, column, line);
}

// --- TNumberFactory -------------------------------------------------------

TTokenPtr TNumberFactory::GetNextToken(QChar ch, int& column, int& line)
{
    TTokenizer& t = *Tokenizer;
    const qsizetype start = t.Position() - 1;
    if (ch == u'0' && (t.PeekChar() == u'x' || t.PeekChar() == u'X') && !t.AtEnd()) {
        t.Skip();
        while (!t.AtEnd() && IsHexDigit(t.PeekChar()))
            t.Skip();
        return MakeToken(start, TokenKind::Hex, column, line);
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
            return words->GetNextToken(ch, column, line);
        } else {
            break;
        }
    }
    if (t.Position() - start == 1 && ch == u'-')
        return GetSymbolFactory()->GetNextToken(ch, column, line);
    return MakeToken(start, hasDot ? TokenKind::Float : TokenKind::Int, column, line);
}

// --- TQuotedFactory -------------------------------------------------------

TTokenPtr TQuotedFactory::GetNextToken(QChar quote, int& column, int& line)
{
    TTokenizer& t = *Tokenizer;
    const qsizetype start = t.Position() - 1;
    while (!t.AtEnd()) {
        if (t.ReadChar() != quote)
            continue;
        if (t.PeekChar() == quote && !t.AtEnd()) {
            t.Skip();  // a doubled quote stands for one quote inside the literal
            continue;
        }
        break;
    }
    return MakeToken(start, TokenKind::Quoted, column, line);
}

// --- TPascalComment -------------------------------------------------------

TTokenPtr TPascalComment::GetNextToken(QChar ch, int& column, int& line)
{
    TTokenizer& t = *Tokenizer;
    const qsizetype start = t.Position() - 1;
    if (ch == u'{') {
        while (!t.AtEnd() && t.ReadChar() != u'}') {
        }
        return MakeToken(start, TokenKind::Comment, column, line);
    }
    if (ch == u'(' && t.PeekChar() == u'*' && !t.AtEnd()) {
        t.Skip();
        while (!t.AtEnd()) {
            if (t.ReadChar() == u'*' && t.PeekChar() == u')' && !t.AtEnd()) {
                t.Skip();
                break;
            }
        }
        return MakeToken(start, TokenKind::Comment, column, line);
    }
    if (ch == u'/' && t.PeekChar() == u'/' && !t.AtEnd()) {
        while (!t.AtEnd() && t.PeekChar() != u'\r' && t.PeekChar() != u'\n')
            t.Skip();
        return MakeToken(start, TokenKind::Comment, column, line);
    }
    return GetSymbolFactory()->GetNextToken(ch, column, line);
}

// --- TWhiteSpaceFactory ---------------------------------------------------

TWhiteSpaceFactory::TWhiteSpaceFactory(TTokenizer* tokenizer) : TTokenFactory(tokenizer)
{
    SetRange(WhiteChars, QChar(0), QChar(32), true);
}

TTokenPtr TWhiteSpaceFactory::GetNextToken(QChar, int& column, int& line)
{
    TTokenizer& t = *Tokenizer;
    const qsizetype start = t.Position() - 1;
    // Characters beyond Latin-1 look up entry 0, which is set: such a
    // character that is no letter or digit continues a run of white space.
    while (!t.AtEnd()) {
        const QChar next = t.PeekChar();
        if (!WhiteChars[TableIndex(next)] || IsWordLetter(next))
            break;
        t.Skip();
    }
    return MakeToken(start, TokenKind::White, column, line);
}

// --- TTokenizer -----------------------------------------------------------

TTokenizer::TTokenizer(const QString& text)
    : TTokenizer(text, &TTokenizer::CreateWordFactory, &TTokenizer::CreateCommentFactory)
{
}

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

void TTokenizer::RouteWordStarts()
{
    for (int c = 0; c < 256; ++c)
        if (FWordFactory->IsWordStart(QChar(c)))
            FFactories[c] = FWordFactory;
}

void TTokenizer::SetText(const QString& text)
{
    FText = text;
    FPos = 0;
    FAfterCR = false;
    Line = 1;
    Column = 1;
}

void TTokenizer::SetFactory(QChar ch, std::shared_ptr<TTokenFactory> factory)
{
    if (IsLatin1(ch))
        FFactories[ch.unicode()] = std::move(factory);
}

void TTokenizer::SetFactoryRange(QChar first, QChar last,
                                 const std::shared_ptr<TTokenFactory>& factory)
{
    for (int c = first.unicode(); c <= last.unicode() && c < 256; ++c)
        FFactories[c] = factory;
}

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

TTokenPtr TTokenizer::GetNextToken()
{
    if (AtEnd())
        return TTokenPtr(EndOfTextToken());
    const QChar ch = ReadChar();
    TTokenFactory* factory = IsLatin1(ch) ? FFactories[ch.unicode()].get() : FSymbolFactory.get();
    if (factory == nullptr)
        factory = FSymbolFactory.get();
    TTokenPtr token = factory->GetNextToken(ch, Column, Line);
    Assert(token != nullptr, UnitName, QStringLiteral("No token result in TTokenizer.GetNextToken: coding error."));
    return token;
}

// --- TTokenString ---------------------------------------------------------

TTokenString::TTokenString(TTokenizer* tokenizer, TTokenOptions options)
    : Options(options), Tokenizer(tokenizer)
{
    if (tokenizer == nullptr)
        return;
    for (;;) {
        TTokenPtr token = tokenizer->GetNextToken();
        if (IsEndOfText(token.get()))
            break;
        if ((options & toIgnoreWhiteSpace) && token->Kind == TokenKind::White)
            continue;
        if ((options & toIgnoreComments) && token->Kind == TokenKind::Comment)
            continue;
        FItems.emplace_back(token.release());
    }
}

TToken* TTokenString::Items(int index) const
{
    if (!IsValidIndex(index))
        throw ETokenIndexOutOfBounds(QStringLiteral("Given index %1 out of bounds, %2 items available.")
                                         .arg(index)
                                         .arg(Count()));
    return FItems[static_cast<size_t>(index)].get();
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

    const TToken* token = FItems[candidate].get();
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
    return index < 0 ? nullptr : FItems[index].get();
}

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
