/*
 * Rewrites the text of debugger expressions and statements so that a routine's variables and
 * special names can be evaluated by the server. Text is tokenized by a tokenizer shared per
 * thread, and TSqlTemplateCompiler walks the tokens into a TSqlTemplate. The template holds a list
 * of slots, one per variable or special name, and levels of parts; each part carries text, then an
 * optional slot index, then an optional nested level index. The template renders the same parts
 * three ways: Literal with values written in, Named with ":name" references, and Typed with
 * "CAST(? AS type)" markers whose values Values returns in slot order. Finish records the
 * routine's variable count and special-name state so IsCurrent can tell whether a kept template
 * has gone stale. The free functions at the end delegate to one static TGDSDebugRoutines, which
 * builds a fresh template on each call.
 */
#include "engine/DebugRoutines.h"

#include "db/DB.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugTrigger.h"
#include "engine/DebugValueTexts.h"
#include "engine/DebugValues.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "support/TextHelpers.h"
#include "tokenizer/IBTokenizer.h"

#include <QRegularExpression>

using namespace DebugValueTexts;

namespace {

// ---------------------------------------------------------------------------
// Tokens

// Every evaluation tokenizes its text, and making a tokenizer (its factories
// and routing table) costs more than reading a short expression; so each
// thread keeps one and hands it the next text. A token list reads its whole
// text when it is made and needs the tokenizer no more.
TIBSQLTokenizer& SharedTokenizer(const QString& text)
{
    // Built once per thread with empty text. The returned reference is only good until the next
    // call on the same thread, because that call replaces its text.
    thread_local const std::unique_ptr<TIBSQLTokenizer> tokenizer =
        TDebugRoutines::CreateTokenizer(QString());
    tokenizer->SetText(text);
    return *tokenizer;
}

struct TTokenList
{
    // Whitespace and comments are dropped, so the compiler sees only meaningful tokens and puts in
    // single spaces itself.
    explicit TTokenList(const QString& text)
        : Tokens(&SharedTokenizer(text), toIgnoreWhiteSpace | toIgnoreComments)
    {}
    TTokenString Tokens;
};

bool IsNameToken(const TToken* token)
{
    return token->IsKind(TokenKind::Word) || token->IsKind(TokenKind::Ident);
}

bool IsTypedLiteralPrefix(const TToken* token)
{
    return token->SameValueAsAny({QStringLiteral("X"), QStringLiteral("DATE"),
                                  QStringLiteral("TIME"), QStringLiteral("TIMESTAMP")});
}

// The variable a name token refers to, or null.
TDebugVariable* VariableOf(TDebugProcedure* routine, const TToken* token)
{
    // Operators, literals and punctuation never reach the variable lookup.
    if (!IsNameToken(token))
        return nullptr;
    return routine->FindVariable(token->Value);
}

// The value of variable as it is appended to a rewritten expression.
QString SubstitutedValue(TDebugProcedure* routine, const TDebugVariable& variable)
{
    const Variant& value = variable.Value;
    // An unset value keeps the variable's type, e.g. " cast(null as INTEGER)"; a blob is written
    // as a bare NULL instead.
    if (value.IsEmpty()) {
        if (variable.DataType == DataTypes::Blob)
            return QStringLiteral(" NULL");
        return QStringLiteral(" cast(null as ") + variable.TypeText + u')';
    }
    if (const double* number = value.IfFloat()) {
        const QString text = FormatFloatForSQL(*number);
        // A float held by a DECIMAL or NUMERIC variable is cast back to the declared type text,
        // e.g. " cast(<text> as NUMERIC(9,2))"; any other float becomes double precision.
        if (variable.DataType == DataTypes::Decimal || variable.DataType == DataTypes::Numeric)
            return QStringLiteral(" cast(") + text + QStringLiteral(" as ") + variable.TypeText +
                   u')';
        return QStringLiteral(" cast(") + text + QStringLiteral(" as double precision)");
    }
    if (const TDecimal* decimal = value.IfDecimal()) {
        // Exact, and with the variable's own type so that arithmetic on it
        // has the scale the server would give it.
        if (variable.TypeText.isEmpty())
            return u' ' + decimal->ToString();
        return QStringLiteral(" cast(") + decimal->ToString() + QStringLiteral(" as ") +
               variable.TypeText + u')';
    }
    if (IsDateTimeValue(value)) {
        // Outside dialect 3 every date or time value is written as a TIMESTAMP. In dialect 3 the
        // checks run TIME first, then DATE, then TIMESTAMP. A value or a variable of either type
        // selects that type, so a Time value held in a Date variable becomes TIME.
        if (!IsDialect3(routine))
            return QStringLiteral(" cast(") + Quoted(TimestampText(value.AsTimestamp())) +
                   QStringLiteral(" as TIMESTAMP )");
        if (value.GetType() == Variant::Type::Time || variable.DataType == DataTypes::Time)
            return QStringLiteral(" cast(") + Quoted(TimeText(value.AsTime())) +
                   QStringLiteral(" as TIME )");
        if (value.GetType() == Variant::Type::Date || variable.DataType == DataTypes::Date)
            return QStringLiteral(" cast(") + Quoted(DateText(value.AsDate())) +
                   QStringLiteral(" as DATE )");
        return QStringLiteral(" cast(") + Quoted(TimestampText(value.AsTimestamp())) +
               QStringLiteral(" as TIMESTAMP )");
    }
    if (const QString* text = value.IfString())
        return Quoted(*text);
    if (const QByteArray* bytes = value.IfBytes())
        return u' ' + BinaryLiteral(*bytes);
    // Any other kind of value is written as its plain text after a space.
    return u' ' + PlainText(value);
}

bool IsTrigger(TDebugProcedure* routine)
{
    // Decided by dynamic type. Only triggers treat context fields as bare variables and compare
    // INSERTING, UPDATING and DELETING with one.
    return dynamic_cast<TDebugTrigger*>(routine) != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Templates

namespace {

// The names a routine may hold as special variables, as bits of a set.
const char* const SpecialNameCandidates[] = {"SQLCODE",   "GDSCODE",  "ROW_COUNT",
                                             "INSERTING", "UPDATING", "DELETING"};

// Bit i stands for candidate i. For example, ROW_COUNT gives 1 << 2 = 4 and DELETING gives 32. Any
// other name gives 0, so OR-ing the result is harmless.
int SpecialNameBit(const TToken* token)
{
    for (int i = 0; i < static_cast<int>(std::size(SpecialNameCandidates)); ++i)
        if (token->SameValue(QLatin1String(SpecialNameCandidates[i])))
            return 1 << i;
    return 0;
}

bool IsTriggerFlag(const TToken* token)
{
    // These flags are given " = 1" in triggers, so that their integer value reads as a condition.
    return token->SameValueAsAny(
        {QStringLiteral("INSERTING"), QStringLiteral("UPDATING"), QStringLiteral("DELETING")});
}

// Where only a parenthesised expression may follow.
bool WantsParentheses(const TToken* token)
{
    // A null token (no previous token) gives false.
    return token && token->SameValueAsAny({QStringLiteral("FIRST"), QStringLiteral("SKIP"),
                                           QStringLiteral("ROWS"), QStringLiteral("TO")});
}

// The token is appended right after the one before it.
bool IsAttached(const TToken* previous, const TToken* token)
{
    // Two cases are glued without a space: a string literal after X, DATE, TIME or TIMESTAMP, and
    // a name right after ':'. So ":A" stays ":A" rather than ": A".
    return previous && ((IsTypedLiteralPrefix(previous) && IsStringLiteral(token->Value)) ||
                        (previous->SameValue(QStringLiteral(":")) && IsNameToken(token)));
}

// The value of the special variable name as written into a literal form. A
// negative code in parentheses: after || or another operator the minus
// would be read as applying to what stands before.
QString SpecialValueText(TDebugProcedure* routine, const TSqlTemplate::TSlot& slot)
{
    const std::int64_t value = routine->GetSpecialVariable(slot.Name);
    // For example, -1 becomes " (-1)" and 5 becomes " 5". A trigger flag whose value is 1 is
    // written as " 1 = 1".
    QString text = value < 0 ? QStringLiteral(" (%1)").arg(value) : u' ' + QString::number(value);
    if (slot.ComparedWithOne)
        text += QStringLiteral(" = 1");
    return text;
}

// A variable of a statement in its literal form.
QString StatementVariableText(const TSqlTemplate::TSlot& slot)
{
    const TDebugVariable& variable = *slot.Variable;
    const bool isBlob = variable.DataType == DataTypes::Blob;
    // A null non-blob is cast to its type in any position. Inline slots carry their literal with
    // the type. The rest stay ":name" parameters for the server to bind. The trailing space keeps
    // the next token apart from the closing parenthesis.
    if (variable.Value.IsEmpty() && !isBlob)
        return QStringLiteral(" cast(null as ") + variable.TypeText + QStringLiteral(") ");
    if (slot.Inline)
        return QStringLiteral(" cast(") + ValueToSQLLiteral(variable) + QStringLiteral(" as ") +
               variable.TypeText + QStringLiteral(") ");
    return QStringLiteral(" :") + variable.Name;
}

// The typed marker of a slot; empty when the variable's type cannot be named.
QString MarkerText(const TSqlTemplate::TSlot& slot)
{
    // A slot without a variable is a special name, whose value is an integer. An empty result from
    // this function makes the whole template untypable in Finish.
    if (!slot.Variable)
        return QStringLiteral(" CAST(? AS INTEGER)") +
               (slot.ComparedWithOne ? QStringLiteral(" = 1") : QString());
    const QString type = ServerTypeText(*slot.Variable);
    if (type.isEmpty())
        return QString();
    QString text = QStringLiteral(" CAST(? AS ") + type + u')';
    const TDebugTextType& textType = slot.Variable->TextType;
    // A set's default collation has the set's name: it need not be named.
    if (!textType.Collation.isEmpty() &&
        textType.Collation.compare(textType.CharacterSet, Qt::CaseInsensitive) != 0)
        text += QStringLiteral(" COLLATE ") + textType.Collation;
    return text;
}

} // namespace

// Reads a text into a template: the walks of ReplaceVariables and
// PrepareStatementText, recording what they would write.
class TSqlTemplateCompiler
{
public:
    // Whether the routine is a trigger is worked out once, because both walks consult it for every
    // token.
    TSqlTemplateCompiler(TSqlTemplate& target, const TTokenString& tokens)
        : FTarget(target), FTokens(tokens), FTrigger(IsTrigger(target.FRoutine))
    {}

    // Flat walk for an expression. Parentheses are ordinary text here, so everything lands in
    // level 0, the only level of a new template.
    void Expression(const QString& stopAt)
    {
        TDebugProcedure* routine = FTarget.FRoutine;
        FTarget.FLevels.emplace_back();
        QString text;
        for (int i = 0; i < FTokens.Count(); ++i) {
            const TToken* token = FTokens[i];
            // The walk ends at the first token matching stopAt, and the tokens after it are
            // dropped. An empty stopAt reads to the end.
            if (!stopAt.isEmpty() && token->SameValue(stopAt))
                break;
            const TToken* previous = i > 0 ? FTokens[i - 1] : nullptr;
            if (TDebugVariable* variable = VariableOf(routine, token)) {
                // The variable counts as read once it appears in an expression.
                variable->AssignedNotRead = false;
                // Both ":A" and "A" become the same slot. The colon already appended by Append is
                // removed so that no rendering writes it twice.
                if (text.endsWith(u':'))
                    text.chop(1);
                Add(0, text, TSqlTemplate::TSlot{variable, token->Value});
                continue;
            }
            if (IsNameToken(token)) {
                // The bit is recorded even when the routine does not hold this name as a special
                // variable now. SpecialState can then notice if it becomes one later.
                FTarget.FSpecialNames |= SpecialNameBit(token);
                if (routine->HasSpecialVariable(token->Value)) {
                    TSqlTemplate::TSlot slot;
                    slot.Name = token->Value;
                    slot.ComparedWithOne = FTrigger && IsTriggerFlag(token);
                    // Without values the name is written as any token is.
                    slot.Attached = IsAttached(previous, token);
                    Add(0, text, std::move(slot));
                    continue;
                }
            }
            Append(text, previous, token);
        }
        // The text after the last slot closes level 0 as a part with no slot.
        FTarget.FLevels[0].push_back({text});
    }

    // The tokens [first, last) of one parenthesis level of a statement; the
    // index of the level made for them.
    int Level(int first, int last)
    {
        // The index is taken before any recursion, so a nested level always gets a higher index
        // than the level containing it.
        const int level = static_cast<int>(FTarget.FLevels.size());
        FTarget.FLevels.emplace_back();
        QString text;
        bool isStatement = false;
        bool afterFromOrWhere = false;
        int index = first;
        while (index < last) {
            const TToken* token = FTokens[index];
            if (token->SameValue(QStringLiteral("("))) {
                // The nested level covers the tokens strictly inside the parentheses. An
                // unbalanced "(" gets last back, so index then passes last and the loop ends.
                const int close = MatchingParenthesis(index, last);
                const int inner = Level(index + 1, close);
                FTarget.FLevels[static_cast<std::size_t>(level)].push_back({text, -1, inner});
                text.clear();
                index = close + 1;
                continue;
            }
            // These flags are local to this level, so a subquery in parentheses starts fresh.
            // UNION clears them, so each branch must see its own statement word before FROM or
            // WHERE counts.
            if (token->SameValueAsAny({QStringLiteral("SELECT"), QStringLiteral("UPDATE"),
                                       QStringLiteral("INSERT"), QStringLiteral("DELETE"),
                                       QStringLiteral("PROCEDURE")}))
                isStatement = true;
            else if (token->SameValue(QStringLiteral("UNION"))) {
                isStatement = false;
                afterFromOrWhere = false;
            } else if (isStatement &&
                       token->SameValueAsAny({QStringLiteral("FROM"), QStringLiteral("WHERE")}))
                afterFromOrWhere = true;

            int nameIndex = -1;
            TDebugVariable* variable = nullptr;
            // ":name" becomes one slot covering both tokens when the name is a variable. In a
            // trigger, a bare name becomes a slot only if it is a context field; other bare names
            // stay text.
            if (token->SameValue(QStringLiteral(":")) && index + 1 < last) {
                variable = VariableOf(FTarget.FRoutine, FTokens[index + 1]);
                if (variable)
                    nameIndex = index + 1;
            } else if (FTrigger && IsNameToken(token)) {
                variable = VariableOf(FTarget.FRoutine, token);
                if (variable && variable->IsContextField)
                    nameIndex = index;
                else
                    variable = nullptr;
            }

            const TToken* previous = index > first ? FTokens[index - 1] : nullptr;
            if (variable) {
                variable->AssignedNotRead = false;
                TSqlTemplate::TSlot slot{variable, variable->Name};
                // Non-blob variables are written in before FROM and WHERE, and so are context
                // fields and operands of IS [NOT] NULL. Otherwise the variable stays a parameter.
                // For example, in "SELECT :A FROM T WHERE F = :B", A is cast in place and B stays
                // ":B" unless it is null.
                slot.Inline = (variable->DataType != DataTypes::Blob && !afterFromOrWhere) ||
                              variable->IsContextField || FollowedByIsNull(nameIndex, last);
                // After FIRST, SKIP, ROWS or TO the slot is rendered inside parentheses.
                slot.Parenthesised = WantsParentheses(previous);
                Add(level, text, std::move(slot));
                // The index skips the ':' and the name together.
                index = nameIndex + 1;
                continue;
            }
            Append(text, previous, token);
            ++index;
        }
        FTarget.FLevels[static_cast<std::size_t>(level)].push_back({text});
        return level;
    }

private:
    // The pending text is closed into a part pointing at the new slot, and the text starts empty
    // for what follows.
    void Add(int level, QString& text, TSqlTemplate::TSlot slot)
    {
        FTarget.FSlots.push_back(std::move(slot));
        FTarget.FLevels[static_cast<std::size_t>(level)].push_back(
            {text, static_cast<int>(FTarget.FSlots.size()) - 1});
        text.clear();
    }

    // A marker already in the text leaves the typed form without a way to
    // number its own.
    void Append(QString& text, const TToken* previous, const TToken* token)
    {
        // A ":name" that reaches this point does not name a variable, because variable names were
        // taken as slots earlier.
        if (token->SameValue(QStringLiteral("?")) ||
            (previous && previous->SameValue(QStringLiteral(":")) && IsNameToken(token)))
            FHasMarkers = true;
        if (IsAttached(previous, token))
            text += token->Value;
        else
            text += u' ' + token->Value;
    }

    int MatchingParenthesis(int open, int last) const
    {
        // The walk starts on the opening parenthesis itself, so depth is 1 right away. For "( a (
        // b ) )" at indices 0 to 5, the result is 5.
        int depth = 0;
        for (int i = open; i < last; ++i) {
            if (FTokens[i]->SameValue(QStringLiteral("(")))
                ++depth;
            else if (FTokens[i]->SameValue(QStringLiteral(")")) && --depth == 0)
                return i;
        }
        return last; // unbalanced: the rest of the level is the inner part
    }

    bool FollowedByIsNull(int nameIndex, int last) const
    {
        const auto is = [&](int i, const char* word) {
            return i < last && FTokens[i]->SameValue(QString::fromLatin1(word));
        };
        // The match is IS NULL or IS NOT NULL directly after the name, and never reads at or past
        // last.
        return is(nameIndex + 1, "IS") && (is(nameIndex + 2, "NULL") ||
                                           (is(nameIndex + 2, "NOT") && is(nameIndex + 3, "NULL")));
    }

public:
    // Ends the reading: what the template checks its currency with, and the
    // typed form.
    void Finish()
    {
        // The count and special state taken now are what IsCurrent compares against later.
        FTarget.FVariableCount = FTarget.FRoutine->Variables().size();
        FTarget.FSpecialState = FTarget.SpecialState();
        // The typed form is built only when the text had no markers of its own and every slot has
        // a marker. It is rendered once here and kept.
        bool typed = !FHasMarkers;
        for (const TSqlTemplate::TSlot& slot : FTarget.FSlots)
            typed = typed && !MarkerText(slot).isEmpty();
        FTarget.FTypable = typed;
        if (typed)
            FTarget.FTyped = FTarget.Render(TSqlTemplate::TRender::Typed);
    }

private:
    TSqlTemplate& FTarget;
    const TTokenString& FTokens;
    bool FTrigger;
    bool FHasMarkers = false;
};

// The statement flag selects the rendering: statement levels are trimmed, while an expression
// loses only its leading whitespace.
TSqlTemplate::TSqlTemplate(TDebugProcedure* routine, bool statement)
    : FRoutine(routine), FStatement(statement)
{}

TSqlTemplate::~TSqlTemplate() = default;

std::unique_ptr<TSqlTemplate> TSqlTemplate::Expression(TDebugProcedure* routine,
                                                       const QString& text, const QString& stopAt)
{
    // The template keeps the routine pointer and calls it whenever it renders, lists values or
    // checks currency, so the routine must outlive the template.
    AssertInterpreted(routine);
    std::unique_ptr<TSqlTemplate> result(new TSqlTemplate(routine, false));
    // The token list lives only while the template is being compiled. The template keeps texts and
    // slots, not tokens.
    const TTokenList list(text);
    TSqlTemplateCompiler compiler(*result, list.Tokens);
    compiler.Expression(stopAt);
    compiler.Finish();
    return result;
}

std::unique_ptr<TSqlTemplate> TSqlTemplate::Statement(TDebugProcedure* routine, const QString& text)
{
    AssertInterpreted(routine);
    std::unique_ptr<TSqlTemplate> result(new TSqlTemplate(routine, true));
    const TTokenList list(text);
    TSqlTemplateCompiler compiler(*result, list.Tokens);
    // Statements are read as nested levels, starting with level 0 for the whole token range.
    compiler.Level(0, list.Tokens.Count());
    compiler.Finish();
    return result;
}

QString TSqlTemplate::Literal() const
{
    return Render(TRender::Literal);
}

QString TSqlTemplate::Named() const
{
    return Render(TRender::Named);
}

QString TSqlTemplate::Render(TRender how) const
{
    QString text = RenderLevel(0, how);
    if (FStatement)
        return text;
    qsizetype start = 0;
    // Almost every part and slot begins with a space, so an expression would otherwise start with
    // one.
    while (start < text.size() && text[start].isSpace())
        ++start;
    return text.mid(start);
}

QString TSqlTemplate::RenderLevel(int level, TRender how) const
{
    QString text;
    // Within each part the order is text, then slot, then nested level. The nested level is
    // rendered in parentheses.
    for (const TPart& part : FLevels[static_cast<std::size_t>(level)]) {
        text += part.Text;
        if (part.Slot >= 0)
            text += SlotText(FSlots[static_cast<std::size_t>(part.Slot)], how);
        if (part.Level >= 0)
            text += QStringLiteral(" (") + RenderLevel(part.Level, how) + u')';
    }
    // Trimming each statement level turns a nested " a " into " (a)".
    return FStatement ? text.trimmed() : text;
}

QString TSqlTemplate::SlotText(const TSlot& slot, TRender how) const
{
    QString text;
    switch (how) {
    // In statements a space follows the marker so that the next text cannot touch the closing
    // parenthesis.
    case TRender::Typed:
        text = MarkerText(slot);
        if (FStatement)
            text += u' ';
        break;
    case TRender::Named:
        // A special name keeps its spacing, with no space when glued after ':'. A variable becomes
        // ":name".
        if (!slot.Variable)
            return (slot.Attached ? QString() : QStringLiteral(" ")) + slot.Name;
        return u':' + slot.Name;
    case TRender::Literal:
        if (!slot.Variable)
            return SpecialValueText(FRoutine, slot);
        // Expression variables use the full value substitution. Statement variables may stay as
        // parameters.
        if (!FStatement)
            return SubstitutedValue(FRoutine, *slot.Variable);
        text = StatementVariableText(slot);
        break;
    }
    // Named and expression-literal slots have already returned. Here text is a typed marker or a
    // statement literal, e.g. " (cast(… as INTEGER)) " after FIRST.
    if (slot.Parenthesised)
        return QStringLiteral(" (") + text.trimmed() + QStringLiteral(") ");
    return text;
}

std::vector<Variant> TSqlTemplate::Values() const
{
    std::vector<Variant> values;
    // There is one value per slot in slot order, matching the "?" markers of the typed form.
    // Unassigned values become Null, and special names give their current integer.
    values.reserve(FSlots.size());
    for (const TSlot& slot : FSlots) {
        if (!slot.Variable)
            values.emplace_back(FRoutine->GetSpecialVariable(slot.Name));
        else if (slot.Variable->Value.IsUnassigned())
            values.push_back(Variant::Null());
        else
            values.push_back(slot.Variable->Value);
    }
    return values;
}

int TSqlTemplate::SpecialState() const
{
    int state = 0;
    // A bit is set only for a name that the text contains and that the routine currently holds as
    // a special variable.
    for (int i = 0; i < static_cast<int>(std::size(SpecialNameCandidates)); ++i)
        if ((FSpecialNames & (1 << i)) &&
            FRoutine->HasSpecialVariable(QLatin1String(SpecialNameCandidates[i])))
            state |= 1 << i;
    return state;
}

bool TSqlTemplate::IsCurrent() const
{
    // The template is stale when the routine's variable count changes or when a special name in
    // the text gains or loses its special status.
    return FRoutine->Variables().size() == FVariableCount && SpecialState() == FSpecialState;
}

std::size_t TSqlTemplate::Footprint() const
{
    // QString capacity is counted in UTF-16 units, two bytes each. The variables and routine the
    // template points to are not counted.
    std::size_t bytes = sizeof(*this) + static_cast<std::size_t>(FTyped.capacity()) * 2;
    for (const TLevel& level : FLevels) {
        bytes += sizeof(TLevel) + level.capacity() * sizeof(TPart);
        for (const TPart& part : level)
            bytes += static_cast<std::size_t>(part.Text.capacity()) * 2;
    }
    for (const TSlot& slot : FSlots)
        bytes += sizeof(TSlot) + static_cast<std::size_t>(slot.Name.capacity()) * 2;
    return bytes;
}

namespace {

const QStringList& BuiltInWords()
{
    // Entries are upper case because IsPlainWord uppercases the name before looking it up. 'NOW'
    // is listed with its quotes.
    static const QStringList words{
        QStringLiteral("AVG"),     QStringLiteral("CAST"),       QStringLiteral("COUNT"),
        QStringLiteral("EXTRACT"), QStringLiteral("GEN_ID"),     QStringLiteral("MAX"),
        QStringLiteral("MIN"),     QStringLiteral("SUM"),        QStringLiteral("UPPER"),
        QStringLiteral("EXISTS"),  QStringLiteral("BETWEEN"),    QStringLiteral("FOR"),
        QStringLiteral("'NOW'"),   QStringLiteral("CONTAINING"), QStringLiteral("LIKE"),
        QStringLiteral("STARTS"),  QStringLiteral("WITH"),       QStringLiteral("NULL")};
    return words;
}

} // namespace

// ---------------------------------------------------------------------------
// TDebugRoutines

void TDebugRoutines::FormatValueForType(const QString& text, const TDebugVariable&,
                                        QString& result) const
{
    // The base form returns the text unchanged. TGDSDebugRoutines pads CHAR values.
    result = text;
}

std::unique_ptr<TIBSQLTokenizer> TDebugRoutines::CreateTokenizer(const QString& text)
{
    auto tokenizer = std::make_unique<TIBSQLTokenizer>(text);
    tokenizer->GetWordFactory()->SetStopAtDot(false);
    return tokenizer;
}

// ---------------------------------------------------------------------------
// TGDSDebugRoutines

void TGDSDebugRoutines::ReplaceVariables(TDebugProcedure* routine, const QString& expression,
                                         bool substituteValues, QString& result,
                                         const QString& stopAt) const
{
    // A template is compiled and thrown away on each call. substituteValues chooses values written
    // in over ":name" references.
    const std::unique_ptr<TSqlTemplate> compiled =
        TSqlTemplate::Expression(routine, expression, stopAt);
    result = substituteValues ? compiled->Literal() : compiled->Named();
}

void TGDSDebugRoutines::PrepareStatementText(TDebugProcedure* routine, const QString& statement,
                                             QString& result) const
{
    // Statements are always rendered in literal form.
    result = TSqlTemplate::Statement(routine, statement)->Literal();
}

void TGDSDebugRoutines::FormatValueForType(const QString& text, const TDebugVariable& variable,
                                           QString& result) const
{
    // A CHAR of positive size is padded with spaces to that size, e.g. "ab" at size 5 becomes "ab
    // ". Longer text is left whole.
    if (variable.DataType == DataTypes::Char && variable.Size > 0)
        result = text.leftJustified(variable.Size, u' ');
    else
        result = text;
}

const TDebugRoutines& DebugRoutinesClass()
{
    // A single instance, built on first use, serves every free function below.
    static const TGDSDebugRoutines routines;
    return routines;
}

void ReplaceVariables(TDebugProcedure* routine, const QString& expression, bool substituteValues,
                      QString& result, const QString& stopAt)
{
    DebugRoutinesClass().ReplaceVariables(routine, expression, substituteValues, result, stopAt);
}

void PrepareStatementText(TDebugProcedure* routine, const QString& statement, QString& result)
{
    DebugRoutinesClass().PrepareStatementText(routine, statement, result);
}

void FormatValueForType(const QString& text, const TDebugVariable& variable, QString& result)
{
    DebugRoutinesClass().FormatValueForType(text, variable, result);
}

bool EvaluateCondition(TDebugProcedure* routine, const QString& condition, Variant& value)
{
    // The status is not examined. The result comes from the value alone.
    int status = 0;
    routine->EvaluateExpression(condition, value, 0, status);
    if (const bool* flag = value.IfBoolean())
        return *flag;
    // A non-boolean value is true only when its text is exactly "1". An integer 1 passes, 2 fails,
    // and an empty value is false.
    return !value.IsEmpty() && value.AsString() == u"1";
}

QString ConditionValueText(const Variant& value)
{
    return value.IsEmpty() ? QStringLiteral("NULL") : value.AsString();
}

QString ErrorMessageText(const std::exception& error)
{
    // The message of the program's own Exception type is preferred. Any other exception gives
    // what() read as UTF-8.
    if (const auto* ours = dynamic_cast<const Exception*>(&error))
        return ours->Message();
    return QString::fromUtf8(error.what());
}

bool IsPlainWord(TDebugProcedure* routine, const QString& name)
{
    AssertInterpreted(routine);
    // A name absent from the built-in list is a plain word. A built-in word such as "count" is
    // plain only when the routine lists it among its known names.
    if (!BuiltInWords().contains(name.toUpper()))
        return true;
    auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(routine);
    return interpreted->GetKnownNames().IndexOf(name) >= 0;
}
