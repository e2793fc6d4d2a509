/*
 * Compiles a debugged routine's expression or condition into nodes and evaluates it on the client
 * from the routine's current variable values. TReader parses the tokens by recursive descent into
 * a flat vector, children before parents, and gives up on any token outside its small grammar;
 * Compile then refuses roots of the wrong kind. TNodeExpression walks the vector from the root
 * with three-valued truth for NULL, raises the server's overflow error, and returns false whenever
 * a variable's current value is not of the kind its node was built for.
 */
#include "engine/ClientEvaluation.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugTrigger.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "tokenizer/IBTokenizer.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

// What a node gives: an integer, a truth value, or a variable of another
// type, which only IS NULL and a plain copy may use.
enum class TValueKind : std::uint8_t
{
    Integer,
    Truth,
    Other
};

enum class TOp : std::uint8_t
{
    Literal,
    Variable,
    Special,
    Flag, // a trigger's INSERTING, UPDATING or DELETING
    Negate,
    Add,
    Subtract,
    Multiply,
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    IsNull,
    IsNotNull,
    Not,
    And,
    Or
};

enum class TTruth : std::uint8_t
{
    False,
    True,
    Unknown
};

struct TNode
{
    TNode(TOp op, TValueKind kind) : Op(op), Kind(kind) {}
    TOp Op;
    TValueKind Kind;
    // Left and Right are indices into the same node vector, -1 where there is no operand; unary
    // nodes use only Left.
    int Left = -1;
    int Right = -1;
    std::int64_t Number = 0;
    // Set only for Variable nodes; evaluation reads its Value afresh each time.
    TDebugVariable* Variable = nullptr;
    QString Name; // a special name
    // The range of the node's integer type. The server gives a sum, a
    // difference or a product the type BIGINT, but a negation its
    // operand's type: -(-32768) of a SMALLINT overflows.
    std::int64_t Low = std::numeric_limits<std::int64_t>::min();
    std::int64_t High = std::numeric_limits<std::int64_t>::max();
};

// The range of a SMALLINT or INTEGER; BIGINT keeps the node's default.
template <class T>
void NarrowTo(TNode& node)
{
    node.Low = std::numeric_limits<T>::min();
    node.High = std::numeric_limits<T>::max();
}

// A value while evaluating: an integer or a truth value, or NULL.
struct TValue
{
    // Null marks a NULL integer; a NULL truth value is carried as Unknown instead, and Truth is
    // only meaningful for truth nodes.
    bool Null = false;
    std::int64_t Number = 0;
    TTruth Truth = TTruth::Unknown;
};

bool IsIntegerVariable(const TDebugVariable& variable)
{
    // Only unscaled integer types count: an INTEGER with a nonzero Scale is Other and can only be
    // copied or tested for NULL.
    return (variable.DataType == DataTypes::SmallInt || variable.DataType == DataTypes::Integer ||
            variable.DataType == DataTypes::BigInt) &&
           variable.Scale == 0;
}

// The server hands a value of these types back as it got it; a text may
// change its character set on the way and a FLOAT its precision.
bool HoldsItsType(const TDebugVariable& variable, const Variant& value)
{
    switch (variable.DataType) {
    case DataTypes::SmallInt:
    case DataTypes::Integer:
    case DataTypes::BigInt:
        // A scaled integer comes back as a decimal whose scale is the magnitude of Scale: Scale -2
        // needs a decimal of scale 2.
        return variable.Scale == 0
                   ? value.IfInteger() != nullptr
                   : value.IfDecimal() && value.IfDecimal()->Scale == std::abs(variable.Scale);
    case DataTypes::Numeric:
    case DataTypes::Decimal:
        return value.IfDecimal() && value.IfDecimal()->Scale == std::abs(variable.Scale);
    case DataTypes::DoublePrecision:
        return value.IfFloat() != nullptr;
    case DataTypes::Date:
        return value.GetType() == Variant::Type::Date;
    case DataTypes::Time:
        return value.GetType() == Variant::Type::Time;
    case DataTypes::DateTime:
    case DataTypes::Timestamp:
        return value.GetType() == Variant::Type::Timestamp;
    case DataTypes::Boolean:
        return value.IfBoolean() != nullptr;
    // Any type not listed, text included, returns false so its value goes to the server.
    default:
        return false;
    }
}

bool IsCopyable(const TDebugVariable& variable)
{
    // The types HoldsItsType can confirm; Compile refuses a bare copy of any other type.
    switch (variable.DataType) {
    case DataTypes::SmallInt:
    case DataTypes::Integer:
    case DataTypes::BigInt:
    case DataTypes::Numeric:
    case DataTypes::Decimal:
    case DataTypes::DoublePrecision:
    case DataTypes::Date:
    case DataTypes::Time:
    case DataTypes::DateTime:
    case DataTypes::Timestamp:
    case DataTypes::Boolean:
        return true;
    default:
        return false;
    }
}

// The server's error for an integer result out of its type's range, with
// the codes a handler reads on the server.
[[noreturn]] void IntegerOverflow()
{
    throw EDebuggerServerRuntimeError(
        QStringLiteral("Integer overflow.  The result of an integer operation caused the most "
                       "significant bit of the result to carry."),
        QStringLiteral("-901"), QStringLiteral("335544779"));
}

// Only called with comparison operators; the default branch is GreaterOrEqual.
TTruth Compared(TOp op, std::int64_t left, std::int64_t right)
{
    bool holds = false;
    switch (op) {
    case TOp::Equal:
        holds = left == right;
        break;
    case TOp::NotEqual:
        holds = left != right;
        break;
    case TOp::Less:
        holds = left < right;
        break;
    case TOp::LessOrEqual:
        holds = left <= right;
        break;
    case TOp::Greater:
        holds = left > right;
        break;
    default:
        holds = left >= right;
        break;
    }
    return holds ? TTruth::True : TTruth::False;
}

// Reads the tokens of one text into nodes; any token it does not know
// makes the whole text the server's.
class TReader
{
public:
    // FTrigger is set only when the routine is a trigger, which is what lets INSERTING, UPDATING
    // and DELETING become truth flags.
    TReader(TDebugProcedure* routine, const TTokenString& tokens)
        : FRoutine(routine), FTokens(tokens), FTrigger(dynamic_cast<TDebugTrigger*>(routine))
    {}

    // Each node's operands are added before it, so every index in Left or Right is lower than the
    // node's own.
    std::vector<TNode> Nodes;

    // The root node, or -1.
    int Read()
    {
        const int root = Or();
        // All tokens must be used: in a = b = c the second = is left unread, so the whole text is
        // refused.
        return root >= 0 && FIndex == FTokens.Count() ? root : -1;
    }

private:
    bool At(const char* text) const
    {
        // Compares the whole current token with text through the token's SameValue, never reading
        // past the end.
        return FIndex < FTokens.Count() && FTokens[FIndex]->SameValue(QLatin1String(text));
    }
    bool Take(const char* text)
    {
        if (!At(text))
            return false;
        ++FIndex;
        return true;
    }
    int Add(TNode node)
    {
        Nodes.push_back(std::move(node));
        return static_cast<int>(Nodes.size()) - 1;
    }
    // The -1 of a failed read is never of any kind, so a failure propagates through every caller
    // that checks Is.
    bool Is(int node, TValueKind kind) const { return node >= 0 && Nodes[node].Kind == kind; }
    int Binary(TOp op, TValueKind kind, int left, int right)
    {
        TNode node{op, kind};
        node.Left = left;
        node.Right = right;
        return Add(std::move(node));
    }

    using TRead = int (TReader::*)();
    struct TOperator
    {
        const char* Symbol;
        TOp Op;
    };

    // Operands read by next, joined from the left by any of operators, all
    // of kind.
    int Chain(TRead next, std::initializer_list<TOperator> operators, TValueKind kind)
    {
        int left = (this->*next)();
        for (;;) {
            const TOperator* found = nullptr;
            // The first operator whose symbol is the current token is consumed; the rest are not
            // tried.
            for (const TOperator& candidate : operators)
                if (!found && Take(candidate.Symbol))
                    found = &candidate;
            if (!found)
                return left;
            const int right = (this->*next)();
            // Both operands must be of the chain's kind, so 1 + (a = b), or a variable of another
            // type in a sum, makes the read fail.
            if (!Is(left, kind) || !Is(right, kind))
                return -1;
            left = Binary(found->Op, kind, left, right);
        }
    }

    // An operand read by next, after any number of symbol.
    int Prefixed(const char* symbol, TOp op, TValueKind kind, TRead next)
    {
        if (!Take(symbol))
            return (this->*next)();
        // Recursion handles repeats: NOT NOT x builds two Not nodes, the inner one applied first.
        const int operand = Prefixed(symbol, op, kind, next);
        if (!Is(operand, kind))
            return -1;
        const int result = Binary(op, kind, operand, -1);
        // The result keeps its operand's range, which is what makes a negation overflow within
        // SMALLINT or INTEGER.
        Nodes[result].Low = Nodes[operand].Low;
        Nodes[result].High = Nodes[operand].High;
        return result;
    }

    // Precedence, lowest first: OR, AND, NOT, a single comparison or IS test, + and -, *, unary
    // minus, then a primary.
    int Or() { return Chain(&TReader::And, {{"OR", TOp::Or}}, TValueKind::Truth); }
    int And() { return Chain(&TReader::Not, {{"AND", TOp::And}}, TValueKind::Truth); }
    int Not() { return Prefixed("NOT", TOp::Not, TValueKind::Truth, &TReader::Predicate); }

    int Predicate()
    {
        const int left = Sum();
        if (left < 0)
            return -1;
        static const TOperator comparisons[] = {
            {"=", TOp::Equal},        {"<>", TOp::NotEqual},       {"!=", TOp::NotEqual},
            {"<=", TOp::LessOrEqual}, {">=", TOp::GreaterOrEqual}, {"<", TOp::Less},
            {">", TOp::Greater}};
        // At most one comparison is read, and both sides must be integers; a truth value cannot be
        // compared.
        for (const TOperator& comparison : comparisons)
            if (Take(comparison.Symbol)) {
                const int right = Sum();
                if (!Is(left, TValueKind::Integer) || !Is(right, TValueKind::Integer))
                    return -1;
                return Binary(comparison.Op, TValueKind::Truth, left, right);
            }
        if (Take("IS")) {
            const bool negated = Take("NOT");
            // IS NULL takes an integer or an Other variable but not a truth value: (a = b) IS NULL
            // is refused.
            if (!Take("NULL") || Is(left, TValueKind::Truth))
                return -1;
            return Binary(negated ? TOp::IsNotNull : TOp::IsNull, TValueKind::Truth, left, -1);
        }
        // With no comparison the operand comes back as it is, and the caller's kind checks decide
        // whether it may stand there.
        return left;
    }

    int Sum()
    {
        return Chain(&TReader::Product, {{"+", TOp::Add}, {"-", TOp::Subtract}},
                     TValueKind::Integer);
    }
    int Product() { return Chain(&TReader::Unary, {{"*", TOp::Multiply}}, TValueKind::Integer); }
    int Unary() { return Prefixed("-", TOp::Negate, TValueKind::Integer, &TReader::Primary); }

    int Primary()
    {
        if (FIndex >= FTokens.Count())
            return -1;
        if (Take("(")) {
            const int inner = Or();
            // A missing closing parenthesis fails the read.
            return Take(")") ? inner : -1;
        }
        const TToken* token = FTokens[FIndex];
        if (token->IsKind(TokenKind::Int)) {
            bool ok = false;
            // A literal beyond the 64-bit range fails to convert and the read fails.
            const qlonglong number = token->Value.toLongLong(&ok);
            if (!ok)
                return -1;
            ++FIndex;
            TNode node{TOp::Literal, TValueKind::Integer};
            node.Number = number;
            // Literals are never negative here, since a minus sign is its own Negate node; up to
            // 2147483647 a literal gets the INTEGER range, larger ones the BIGINT range, so
            // -2147483648 is 2147483648 negated within BIGINT.
            if (number <= std::numeric_limits<std::int32_t>::max())
                NarrowTo<std::int32_t>(node);
            return Add(std::move(node));
        }
        // A leading colon is optional, so :X and X name the same variable.
        Take(":");
        if (FIndex >= FTokens.Count())
            return -1;
        token = FTokens[FIndex];
        if (!token->IsKind(TokenKind::Word) && !token->IsKind(TokenKind::Ident))
            return -1;
        ++FIndex;
        // A declared variable wins over a special name; a name that is neither fails the read.
        if (TDebugVariable* variable = FRoutine->FindVariable(token->Value)) {
            TNode node{TOp::Variable,
                       IsIntegerVariable(*variable) ? TValueKind::Integer : TValueKind::Other};
            node.Variable = variable;
            if (variable->DataType == DataTypes::SmallInt)
                NarrowTo<std::int16_t>(node);
            else if (variable->DataType == DataTypes::Integer)
                NarrowTo<std::int32_t>(node);
            return Add(std::move(node));
        }
        if (!FRoutine->HasSpecialVariable(token->Value))
            return -1;
        // In a trigger INSERTING, UPDATING and DELETING are truth flags; any other special name,
        // or these outside a trigger, is an integer in the INTEGER range.
        const bool flag = FTrigger && token->SameValueAsAny({QStringLiteral("INSERTING"),
                                                             QStringLiteral("UPDATING"),
                                                             QStringLiteral("DELETING")});
        TNode node{flag ? TOp::Flag : TOp::Special, flag ? TValueKind::Truth : TValueKind::Integer};
        node.Name = token->Value;
        NarrowTo<std::int32_t>(node);
        return Add(std::move(node));
    }

    TDebugProcedure* FRoutine;
    const TTokenString& FTokens;
    bool FTrigger;
    int FIndex = 0;
};

class TNodeExpression : public TClientExpression
{
public:
    TNodeExpression(TDebugProcedure* routine, std::vector<TNode> nodes, int root, bool condition)
        : FRoutine(routine), FNodes(std::move(nodes)), FRoot(root), FCondition(condition)
    {}

    bool Evaluate(Variant& value) const override
    {
        const TNode& root = FNodes[static_cast<std::size_t>(FRoot)];
        // A bare variable of another type skips the node walk: empty gives NULL, and a value not
        // of its declared type gives false.
        if (root.Kind == TValueKind::Other) {
            // A copy: the value as the server hands it back.
            const Variant& held = root.Variable->Value;
            if (held.IsEmpty()) {
                value = Variant::Null();
                return true;
            }
            if (!HoldsItsType(*root.Variable, held))
                return false;
            value = held;
            return true;
        }
        TValue result;
        if (!Eval(FRoot, result))
            return false;
        // A condition gives 1 only for True; False and Unknown both give 0.
        if (FCondition)
            value = Variant(static_cast<std::int64_t>(result.Truth == TTruth::True ? 1 : 0));
        else if (root.Kind == TValueKind::Truth)
            value = result.Truth == TTruth::Unknown ? Variant::Null()
                                                    : Variant(result.Truth == TTruth::True);
        else
            value = result.Null ? Variant::Null() : Variant(result.Number);
        return true;
    }

private:
    bool Eval(int index, TValue& out) const
    {
        const TNode& node = FNodes[static_cast<std::size_t>(index)];
        switch (node.Op) {
        case TOp::Literal:
            out.Number = node.Number;
            return true;
        // An empty value is NULL; an Other node or a non-integer value returns false, leaving the
        // answer to the server.
        case TOp::Variable: {
            const Variant& held = node.Variable->Value;
            if (held.IsEmpty()) {
                out.Null = true;
                return true;
            }
            if (node.Kind != TValueKind::Integer || !held.IfInteger())
                return false;
            out.Number = *held.IfInteger();
            return true;
        }
        case TOp::Special:
            out.Number = FRoutine->GetSpecialVariable(node.Name);
            return true;
        case TOp::Flag:
            // A flag is true only when the special variable is exactly 1.
            out.Truth = FRoutine->GetSpecialVariable(node.Name) == 1 ? TTruth::True : TTruth::False;
            return true;
        case TOp::IsNull:
        case TOp::IsNotNull: {
            const TNode& operand = FNodes[static_cast<std::size_t>(node.Left)];
            bool isNull = false;
            // An Other operand is tested for emptiness directly, since Eval cannot read its value.
            if (operand.Kind == TValueKind::Other) {
                isNull = operand.Variable->Value.IsEmpty();
            } else {
                TValue inner;
                if (!Eval(node.Left, inner))
                    return false;
                isNull = inner.Null;
            }
            out.Truth = isNull == (node.Op == TOp::IsNull) ? TTruth::True : TTruth::False;
            return true;
        }
        case TOp::Not: {
            TValue inner;
            if (!Eval(node.Left, inner))
                return false;
            // NOT keeps Unknown as Unknown and swaps the two known values.
            out.Truth = inner.Truth == TTruth::Unknown ? TTruth::Unknown
                        : inner.Truth == TTruth::True  ? TTruth::False
                                                       : TTruth::True;
            return true;
        }
        case TOp::And:
        case TOp::Or:
            return Logical(node, out);
        case TOp::Negate: {
            TValue inner;
            if (!Eval(node.Left, inner))
                return false;
            out.Null = inner.Null;
            // Subtracting from zero fails for the 64-bit minimum; the Low and High check catches a
            // result outside a narrower operand type.
            if (!inner.Null &&
                (__builtin_sub_overflow(std::int64_t{0}, inner.Number, &out.Number) ||
                 out.Number < node.Low || out.Number > node.High))
                IntegerOverflow();
            return true;
        }
        default:
            return Arithmetic(node, out);
        }
    }

    bool Logical(const TNode& node, TValue& out) const
    {
        TValue left;
        TValue right;
        // Both sides are always evaluated, so an overflow on either side raises even when the
        // other side decides the result.
        if (!Eval(node.Left, left) || !Eval(node.Right, right))
            return false;
        // The decisive value settles the result whatever the other side is: False AND Unknown is
        // False, True OR Unknown is True; otherwise any Unknown gives Unknown, and two equal known
        // values give that value.
        const TTruth decisive = node.Op == TOp::And ? TTruth::False : TTruth::True;
        if (left.Truth == decisive || right.Truth == decisive)
            out.Truth = decisive;
        else if (left.Truth == TTruth::Unknown || right.Truth == TTruth::Unknown)
            out.Truth = TTruth::Unknown;
        else
            out.Truth = left.Truth;
        return true;
    }

    bool Arithmetic(const TNode& node, TValue& out) const
    {
        TValue left;
        TValue right;
        if (!Eval(node.Left, left) || !Eval(node.Right, right))
            return false;
        // A NULL operand makes a sum NULL and a comparison Unknown; both fields are set because
        // this path serves both.
        if (left.Null || right.Null) {
            out.Null = true;
            out.Truth = TTruth::Unknown;
            return true;
        }
        bool overflow = false;
        switch (node.Op) {
        case TOp::Add:
            // Sums, differences and products are checked only against the 64-bit range, as their
            // type is BIGINT.
            overflow = __builtin_add_overflow(left.Number, right.Number, &out.Number);
            break;
        case TOp::Subtract:
            overflow = __builtin_sub_overflow(left.Number, right.Number, &out.Number);
            break;
        case TOp::Multiply:
            overflow = __builtin_mul_overflow(left.Number, right.Number, &out.Number);
            break;
        default:
            // Any other operator here is a comparison.
            out.Truth = Compared(node.Op, left.Number, right.Number);
            return true;
        }
        if (overflow)
            IntegerOverflow();
        return true;
    }

    TDebugProcedure* FRoutine;
    std::vector<TNode> FNodes;
    int FRoot;
    bool FCondition;
};

} // namespace

TClientExpression::~TClientExpression() = default;

std::unique_ptr<TClientExpression> TClientExpression::Compile(TDebugProcedure* routine,
                                                              const QString& text, bool condition)
{
    const std::unique_ptr<TIBSQLTokenizer> tokenizer = TDebugRoutines::CreateTokenizer(text);
    // Whitespace and comments are dropped, so the reader sees only meaningful tokens.
    const TTokenString tokens(tokenizer.get(), toIgnoreWhiteSpace | toIgnoreComments);
    TReader reader(routine, tokens);
    const int root = reader.Read();
    if (root < 0)
        return nullptr;
    const TNode& top = reader.Nodes[static_cast<std::size_t>(root)];
    // A condition must have a truth root, so x + 1 as a condition is refused; an expression may be
    // of any kind, but a bare variable only of a copyable type.
    if (condition ? top.Kind != TValueKind::Truth
                  : top.Kind == TValueKind::Other && !IsCopyable(*top.Variable))
        return nullptr;
    return std::make_unique<TNodeExpression>(routine, std::move(reader.Nodes), root, condition);
}
