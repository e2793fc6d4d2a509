/*
 * Turns the source of a Firebird/InterBase routine into a tree of interpreted statements the
 * debugger steps through, and reports parse errors and warnings into a message list.
 * IBDebug_ParseExecutionTree builds a TParser. Its constructor tokenizes the text, registers a
 * source position for each token and qualifies bare calls of package routines. Run then walks the
 * tokens with one shared index, FIndex: first the declarations before BEGIN, then the statements
 * after it. Each statement is attached to FCurrent, the construct being filled, and the parse
 * methods move FCurrent into a new block, loop, handler or IF and back out to its parent. Schema
 * questions about types, domains, procedures and exceptions go through IDebugParserSchema, which
 * TIBDebugParserSchema answers from the database's object lists.
 */
#include "engine/interbase/IBDebugParser.h"
#include "engine/SubRoutines.h"

#include "engine/DebugCallStatements.h"
#include "engine/DebugConditionalStatements.h"
#include "engine/DebugCursorStatements.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugDynamicStatements.h"
#include "engine/DebugExpressionStatements.h"
#include "engine/DebugForSelectStatement.h"
#include "engine/DebugMessageTexts.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugSuspendExitStatements.h"
#include "engine/DebugTransactionalStatements.h"
#include "engine/interbase/IBDebugGDSCode.h"
#include "engine/interbase/IBDebugSources.h"
#include "schema/DBW_DBObjects.h"
#include "schema/interbase/IBUtil.h"
#include "tokenizer/IBTokenizer.h"

#include <QHash>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <type_traits>
#include <vector>

namespace {

// The unit name passed to Assert with the checks this file makes.
inline constexpr const char* IBDebugParserUnit = "Classes/uIBDebugParser";

// Parse errors at this many positions end the parse.
constexpr int MaxErrors = 26;

constexpr TMessageLevel LevelWarning = TMessageLevel::Warning;
constexpr TMessageLevel LevelError = TMessageLevel::Error;

QString UnknownCommand(const QString& token)
{
    return QStringLiteral("Unknown command '%1'.").arg(token);
}

QString TooManyErrors()
{
    return QStringLiteral("Too many errors - aborting.");
}

// Its text goes into the EDebuggerParserError that ParseExpression throws. ParseIf catches it and
// turns it into a message; from ParseWhile it leaves the parse.
QString ParenthesisExpected(const QString& found)
{
    return QStringLiteral("\"(\" expected but %1 found.").arg(found);
}

// True for a name of two or more characters that starts and ends with a double quote, so a lone
// quote character is not a quoted name.
bool IsQuotedName(const QString& name)
{
    return name.size() > 1 && name.front() == u'"' && name.back() == u'"';
}

// The lines of text; LF, CR LF and CR each end a line, as for the tokenizer.
// The token at index calls one of names (stored names of a module's
// routines) by its bare name: NAME ( or EXECUTE PROCEDURE NAME.
bool IsBareModuleCall(const TTokenString& tokens, int index, const QStringList& names)
{
    // Compares the token at a position ignoring case. A position off either end of the list
    // answers false, so asking about index - 2 near the start just gives false.
    const auto is = [&tokens](int at, QStringView text) {
        return tokens.IsValidIndex(at) &&
               tokens.Items(at)->Value.compare(text, Qt::CaseInsensitive) == 0;
    };
    const TToken* token = tokens.Items(index);
    // A word that contains a dot is already qualified. A name after ':' is a variable reference,
    // and a name after '.' is the second part of a qualified name, so none of these is a bare
    // call.
    if ((token->Kind != TokenKind::Word && token->Kind != TokenKind::Ident) ||
        token->Value.contains(u'.') || is(index - 1, u":") || is(index - 1, u"."))
        return false;
    // Example: in EXECUTE PROCEDURE P the token P has PROCEDURE and EXECUTE before it; in X = F(1)
    // the token F is followed by '('.
    const bool called =
        is(index + 1, u"(") || (is(index - 1, u"PROCEDURE") && is(index - 2, u"EXECUTE"));
    // The written name is turned into its stored form before it is looked up among names, so the
    // comparison is made on stored names.
    return called && names.contains(StoredNameOf(token->Value));
}

// Example: "a\r\nb\rc\n" gives a, b, c and an empty last line. The views point into text, so text
// must stay alive for as long as they are used.
std::vector<QStringView> SplitLines(const QString& text)
{
    std::vector<QStringView> lines;
    const QStringView view(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QChar ch = view[i];
        if (ch == u'\n' || ch == u'\r') {
            lines.push_back(view.mid(start, i - start));
            // A CR directly followed by an LF is one line end, so the LF is stepped over instead
            // of starting an empty line.
            if (ch == u'\r' && i + 1 < view.size() && view[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // The text after the last line end is always added as a line; it is empty when the text ends
    // with a line end or is empty.
    lines.push_back(view.mid(start));
    return lines;
}

// A recursive-descent parser used once: construct it for one routine and its source, then call
// Run. All parse methods share FIndex, the token being read, and FCurrent, the node that new
// statements join. Messages go to FMessages together with the source position of the token
// concerned.
class TParser
{
public:
    // Clears the routine's sub-routines left from an earlier parse. It then tokenizes the source,
    // skipping blanks and comments, and registers one source position in the routine for each
    // token. The tokenizer's line and column are lowered by one when stored.
    TParser(const IDebugParserSchema& schema, const QString& source, TStringList& messages,
            TDebugProcedure& routine)
        : FSchema(schema), FMessages(messages), FRoutine(routine), FSource(source),
          FLines(SplitLines(source))
    {
        FRoutine.SubRoutines.clear();
        FTokenizer = std::make_unique<TIBSQLTokenizer>();
        // Words keep their dots, so a qualified name such as PKG.PROC is one token. This is why
        // several checks below look for '.' inside a token's value.
        FTokenizer->GetWordFactory()->SetStopAtDot(false);
        FTokenizer->SetText(source);
        FTokens =
            std::make_unique<TTokenString>(FTokenizer.get(), toIgnoreWhiteSpace | toIgnoreComments);
        // FInfos[i] is the position of token i; InfoAt depends on this one-to-one match.
        FInfos.reserve(static_cast<std::size_t>(FTokens->Count()));
        for (int i = 0; i < FTokens->Count(); ++i) {
            const TToken* token = FTokens->Items(i);
            SourcePosition position;
            position.Line = token->Line - 1;
            position.Column = token->Column - 1;
            position.Offset = token->Offset;
            FInfos.push_back(FRoutine.AddPosition(position));
        }
        // FHasOutputParameters is read only by ParseSuspend, to decide its warning.
        for (const auto& variable : FRoutine.Variables())
            if (variable->Kind == DebugVariableKind::Output) {
                FHasOutputParameters = true;
                break;
            }
        // Runs after the tokens exist and before any parsing, so every later step already sees the
        // qualified names.
        QualifyModuleCalls();
    }

    // Parses the declarations up to BEGIN, then the routine's statement list. The routine's
    // closing END sets FCurrent to null through ParseEnd, and that ends the list.
    void Run()
    {
        FIndex = 0;
        // Set before the declarations because a declaration with an initial value already creates
        // an assignment statement, and that statement needs the routine as its parent.
        FCurrent = &FRoutine;
        ParseDeclarations();
        if (Is(FIndex, u"BEGIN")) {
            ++FIndex;
            if (Valid(FIndex)) {
                ParseStatementList(&FRoutine);
                // The routine's own block, left open at the end of the text.
                if (!FAborting && FCurrent == &FRoutine)
                    Expected(QStringLiteral("\"END\""), FIndex);
            } else {
                // BEGIN is the last token, so there is no body to parse.
                AddMessage(LevelError, InfoAt(FIndex), DebugMessages::UnexpectedEndOfFile());
            }
        } else {
            Expected(QStringLiteral("\"BEGIN\""), FIndex);
        }
    }

private:
    // A routine of a package calls the package's own routines by their bare
    // names, which the server resolves inside the package. The debugger
    // runs those calls from outside, so they get the package's name (the
    // source shown keeps its text).
    void QualifyModuleCalls()
    {
        // Only a routine whose source object belongs to a module has calls to qualify.
        if (!FRoutine.HasSourceObject())
            return;
        const QString module = FRoutine.GetSourceObject()->ModuleName();
        if (module.isEmpty())
            return;
        const QStringList names = FSchema.ModuleRoutineNames(module);
        for (int i = 0; i < FTokens->Count(); ++i)
            if (IsBareModuleCall(*FTokens, i, names)) {
                TToken* token = FTokens->Items(i);
                // Only the token's Value changes; its Offset and line stay as written, so
                // positions still point into the text the user sees. Example: for module PKG, a
                // call F( gets the value SQLIdentifier(PKG) followed by ".F".
                token->Value = SQLIdentifier(module) + u'.' + token->Value;
            }
    }

    // --- token access -------------------------------------------------------

    bool Valid(int index) const { return FTokens->IsValidIndex(index); }
    // Null for any index off either end. The helpers below build on it, so they can be asked about
    // FIndex + n without checking bounds first.
    const TToken* Token(int index) const { return Valid(index) ? FTokens->Items(index) : nullptr; }
    bool Is(int index, QStringView text) const
    {
        const TToken* token = Token(index);
        return token && token->Value.compare(text, Qt::CaseInsensitive) == 0;
    }
    bool IsAny(int index, const QStringList& texts) const
    {
        const TToken* token = Token(index);
        if (!token)
            return false;
        for (const QString& text : texts)
            if (token->Value.compare(text, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    // A word or identifier token. Keywords can pass this test as well, which is why callers such
    // as skipAlias still exclude FROM.
    bool IsName(int index) const
    {
        const TToken* token = Token(index);
        return token && (token->Kind == TokenKind::Word || token->Kind == TokenKind::Ident);
    }
    bool IsKind(int index, const QString& kind) const
    {
        const TToken* token = Token(index);
        return token && token->Kind == kind;
    }
    // Past the end it gives the text end-of-file, which Expected then shows as what was found.
    QString TokenTextAt(int index) const
    {
        const TToken* token = Token(index);
        return token ? token->Value : QStringLiteral("end-of-file");
    }
    // Clamps index into range, so a message about a position past the end points at the last token
    // and one before the start at the first token. The result is null only when the text has no
    // tokens.
    SourcePosition* InfoAt(int index) const
    {
        if (FInfos.empty())
            return nullptr;
        if (index < 0)
            index = 0;
        if (index >= static_cast<int>(FInfos.size()))
            index = static_cast<int>(FInfos.size()) - 1;
        return FInfos[static_cast<std::size_t>(index)];
    }
    // The trimmed source line of the token at index, or of the last token when index is past the
    // end. Create stores it as the line text of each statement.
    QString LineText(int index) const
    {
        const TToken* token = Token(index);
        if (!token)
            token = Token(FTokens->Count() - 1);
        if (!token)
            return QString();
        const int line = token->Line - 1;
        if (line < 0 || line >= static_cast<int>(FLines.size()))
            return QString();
        return FLines[static_cast<std::size_t>(line)].trimmed().toString();
    }
    // Steps past the next ";" (to the end when there is none).
    void SkipPastSemicolon()
    {
        while (Valid(FIndex) && !Is(FIndex, u";"))
            ++FIndex;
        if (Valid(FIndex))
            ++FIndex;
    }

    // --- messages -----------------------------------------------------------

    void AddMessage(TMessageLevel level, SourcePosition* info, const QString& text)
    {
        // FQuiet drops every message, errors included, so a quiet pass never changes FErrorCount.
        if (FQuiet)
            return;
        if (info) {
            // The error count is the number of messages whose position
            // shows an error; raising a position to an error counts its
            // earlier messages as well.
            int& atInfo = FMessagesAt[info];
            const bool wasError = info->MessageLevel >= LevelError;
            if (info->MessageLevel < level)
                info->MessageLevel = level;
            if (info->MessageLevel >= LevelError)
                FErrorCount += (wasError ? 0 : atInfo) + 1;
            ++atInfo;
        }
        // A message without a position is still listed; it is only left out of the count.
        FMessages.AddObject(text, info);
    }
    // what is written as the message shows it ("\"END\"", "Expression").
    void Expected(const QString& what, int index)
    {
        AddMessage(LevelError, InfoAt(index), DebugMessages::Expected(what, TokenTextAt(index)));
    }
    // Only reports the missing ';'. It does not step past a ';' that is there, because the next
    // ParseStatement skips it.
    void ExpectSemicolon()
    {
        if (!Is(FIndex, u";"))
            Expected(QStringLiteral("\";\""), FIndex);
    }

    // --- variables ----------------------------------------------------------

    TDebugVariable* FindVariable(const QString& name) { return FRoutine.FindVariable(name); }

    // --- nodes --------------------------------------------------------------

    // The node that new statements go to. A loop or handler holds one body
    // and an IF two branches; a statement that would be one too many (after
    // an empty branch has closed the construct early) belongs to the
    // construct's parent.
    TDebugMultiStatement* Parent()
    {
        // Climbs one level for each full construct, so several nested full constructs close in one
        // call. It moves FCurrent as it climbs, so the statements that follow also go to the outer
        // node. The routine, which has no parent, is returned even when full.
        for (;;) {
            TDebugMultiStatement* parent = FCurrent;
            const int count = parent->StatementCount();
            const bool full = (dynamic_cast<TDebugIfThenStatement*>(parent) && count >= 2) ||
                              ((dynamic_cast<TDebugLoopingStatement*>(parent) ||
                                dynamic_cast<TDebugExceptionHandler*>(parent)) &&
                               count >= 1);
            if (!full || !parent->Parent())
                return parent;
            FCurrent = parent->Parent();
        }
    }

    // Each node is created under Parent(), with the source line and the position of the token at
    // index. A loop type takes the pending label and clears it, so the label belongs only to the
    // first loop made after it.
    template <class T, class... Args> T* Create(int index, const QString& text, Args&&... extra)
    {
        T* node = TInterpretedDebugStatement::Create<T>(
            Parent(), LineText(index), text, InfoAt(index), std::forward<Args>(extra)...);
        if constexpr (std::is_base_of_v<TDebugLoopingStatement, T>) {
            node->Label = FPendingLabel;
            FPendingLabel.clear();
        }
        return node;
    }

    // These constructs have a one-statement body or branch that a ';' ends. A BEGIN..END block is
    // not among them because only its END closes it.
    static bool ClosesOnSemicolon(TDebugMultiStatement* statement)
    {
        return dynamic_cast<TDebugIfThenStatement*>(statement) ||
               dynamic_cast<TDebugLoopingStatement*>(statement) ||
               dynamic_cast<TDebugExceptionHandler*>(statement);
    }

    // --- expressions and lists ----------------------------------------------

    // Tokens up to a terminator at parenthesis depth 0, joined by blanks.
    // With markVariables every bare variable name gets a colon; a colon
    // reference to no variable is an error. Parenthesized expressions end
    // after the parenthesis that closes the first one.
    void ParseExpression(const QStringList& terminators, QString& text, bool parenthesized,
                         bool markVariables, int* closingIndex = nullptr)
    {
        text.clear();
        int depth = 0;
        if (parenthesized) {
            if (!Is(FIndex, u"("))
                throw EDebuggerParserError(ParenthesisExpected(TokenTextAt(FIndex)));
            text = QStringLiteral("(");
            ++FIndex;
            depth = 1;
        }
        bool closed = false;
        // Terminators count only at depth 0 or below, so a ';' or THEN inside parentheses stays in
        // the text.
        while (Valid(FIndex) && !(depth <= 0 && IsAny(FIndex, terminators))) {
            const TToken* token = FTokens->Items(FIndex);
            if (token->Value == u"(")
                ++depth;
            else if (token->Value == u")")
                --depth;
            // A bare name that is a variable gets the ':' of a parameter reference and counts as
            // read. A name already written after ':' is handled further down instead.
            if (markVariables &&
                (token->Kind == TokenKind::Word || token->Kind == TokenKind::Ident) &&
                !Is(FIndex - 1, u":"))
                if (TDebugVariable* variable = FindVariable(token->Value)) {
                    text += u':';
                    variable->AssignedNotRead = false;
                }
            text += token->Value;
            // closingIndex receives the first token after which the depth is 0. For (A) + B that
            // is the ')' after A; for A + B it is A itself. ParseExecuteStatement compares it with
            // the end of the expression.
            if (depth == 0 && !closed) {
                closed = true;
                if (closingIndex)
                    *closingIndex = FIndex;
            }
            // A parenthesized expression stops right after its closing ')' and steps past it, so
            // IF (A) THEN leaves FIndex on THEN.
            if (parenthesized && depth == 0) {
                ++FIndex;
                break;
            }
            // A ':' and the name after it are copied together, and the name is checked here. An
            // undeclared name after ':' is an error even when markVariables is off.
            if (token->Value == u":" && Valid(FIndex + 1)) {
                ++FIndex;
                const QString& name = FTokens->Items(FIndex)->Value;
                if (TDebugVariable* variable = FindVariable(name))
                    variable->AssignedNotRead = false;
                else
                    AddMessage(LevelError, InfoAt(FIndex),
                               DebugMessages::UndeclaredIdentifier(name));
                text += name;
            }
            // Tokens are joined with single blanks, so A+B becomes A + B while a ':' and its name
            // stay together as :NAME.
            text += u' ';
            ++FIndex;
        }
        text = text.trimmed();
    }

    // Argument and target lists: every variable named in them is handed to
    // statement, and for an input list each top-level item becomes one
    // argument expression.
    template <class TStatement>
    void ParseParamList(TStatement* statement, const QStringList& terminators, QString& text,
                        int& depth, bool nested, bool isOutput)
    {
        // The statement must expose the interfaces the list feeds: output variables for a target
        // list, or input params and input variables for an argument list.
        IDebugStatementOutputVariables* outputs = nullptr;
        IDebugStatementInputParams* inputParams = nullptr;
        IDebugStatementInputVariables* inputVariables = nullptr;
        if (isOutput) {
            outputs = dynamic_cast<IDebugStatementOutputVariables*>(statement);
            Assert(outputs != nullptr, IBDebugParserUnit);
        } else {
            inputParams = dynamic_cast<IDebugStatementInputParams*>(statement);
            inputVariables = dynamic_cast<IDebugStatementInputVariables*>(statement);
            Assert(inputParams != nullptr && inputVariables != nullptr, IBDebugParserUnit);
        }
        text.clear();
        QString item;
        // Stops at a terminator or at a ')' at any depth and leaves that ')' for the caller; a
        // nested '(' is handled by recursion.
        while (Valid(FIndex) && !IsAny(FIndex, terminators) && !Is(FIndex, u")")) {
            const TToken* token = FTokens->Items(FIndex);
            if (token->Value == u"(") {
                ++depth;
                ++FIndex;
                QString inner;
                // The recursive call passes nested = true, so commas inside F(A, B) do not split
                // the outer argument. Variables inside the parentheses still reach statement.
                ParseParamList(statement, terminators, inner, depth, true, isOutput);
                item += QStringLiteral(" (") + inner;
                if (Is(FIndex, u")")) {
                    item += u')';
                    ++FIndex;
                    --depth;
                }
            } else if (token->Value == u":") {
                // The ':' itself is dropped. The name after it is handled like any other name, and
                // a ':' before an unknown name produces the error below.
                ++FIndex;
            } else if (token->Value == u",") {
                const QString trimmed = item.trimmed();
                // Example: for the arguments :A + 1, F(:B, 2) the two input params are ":A + 1"
                // and "F (:B, 2)". The inner list builds ":B, 2", and its ')' is added back.
                if (!isOutput && !nested)
                    inputParams->AddInputParam(trimmed);
                text += trimmed + QStringLiteral(", ");
                item.clear();
                ++FIndex;
            } else {
                // A name that is a variable becomes a target or an input; in a target list it
                // counts as assigned, in an argument list as read. Any other token, such as a
                // function name or a literal, is copied as it is.
                if (TDebugVariable* variable = FindVariable(token->Value)) {
                    if (isOutput) {
                        outputs->AddOutputVariable(variable);
                        variable->ReadBeforeAssigned = false;
                    } else {
                        inputVariables->AddInputVariable(variable);
                        variable->AssignedNotRead = false;
                    }
                    item += QStringLiteral(" :") + token->Value;
                } else {
                    if (Is(FIndex - 1, u":"))
                        AddMessage(LevelError, InfoAt(FIndex - 1),
                                   DebugMessages::UndeclaredIdentifier(token->Value));
                    item += u' ' + token->Value;
                }
                ++FIndex;
            }
        }
        const QString trimmed = item.trimmed();
        // The last item has no ',' after it. An empty list adds no argument.
        if (!isOutput && !nested && !trimmed.isEmpty())
            inputParams->AddInputParam(trimmed);
        text = (text + trimmed).trimmed();
    }

    // --- declarations -------------------------------------------------------

    void ParseDeclarations()
    {
        // A trigger's source as the server keeps it starts with the AS of
        // its header.
        if (FIndex == 0 && Is(FIndex, u"AS"))
            ++FIndex;
        // Each pass handles one DECLARE. Anything else before BEGIN is reported and skipped one
        // token at a time.
        while (Valid(FIndex) && !Is(FIndex, u"BEGIN")) {
            if (Is(FIndex, u"DECLARE")) {
                // VARIABLE may be left out (Firebird).
                FIndex += Is(FIndex + 1, u"VARIABLE") ? 2 : 1;
                // FIndex is now on the declared name, so the cursor forms are recognized by the
                // words after it: CURSOR, SCROLL CURSOR or NO SCROLL CURSOR.
                if (Is(FIndex + 1, u"CURSOR") ||
                    (Is(FIndex + 1, u"SCROLL") && Is(FIndex + 2, u"CURSOR")) ||
                    (Is(FIndex + 1, u"NO") && Is(FIndex + 2, u"SCROLL") &&
                     Is(FIndex + 3, u"CURSOR"))) {
                    ParseCursorDeclaration();
                } else if (Is(FIndex, u"PROCEDURE") || Is(FIndex, u"FUNCTION")) {
                    ParseSubRoutineDeclaration();
                } else {
                    ParseVariableDeclaration();
                }
            }
            // The declaration parsers stop on the ';' that ends a declaration, and it is stepped
            // over here.
            if (Is(FIndex, u";"))
                ++FIndex;
            // Each stray token before BEGIN gets its own error, because each pass skips only one
            // token.
            if (Valid(FIndex) && !Is(FIndex, u"DECLARE") && !Is(FIndex, u"BEGIN")) {
                Expected(QStringLiteral("\"DECLARE or BEGIN\""), FIndex);
                ++FIndex;
            }
        }
    }

    // TEXT, BINARY or a number.
    static int BlobSubType(const QString& text)
    {
        // TEXT gives 1, and any other text that is not a number, BINARY included, gives 0 through
        // IntegerValue.
        if (text.compare(QLatin1String("TEXT"), Qt::CaseInsensitive) == 0)
            return 1;
        return IntegerValue(text);
    }

    // 0 for text that is not a whole number.
    static int IntegerValue(const QString& text)
    {
        bool ok = false;
        const int value = text.toInt(&ok);
        return ok ? value : 0;
    }

    // A redeclared name is reported, and the variable is still added.
    void ParseVariableDeclaration()
    {
        if (!Valid(FIndex))
            return;
        const int nameIndex = FIndex;
        const QString name = FTokens->Items(FIndex)->Value;
        if (FindVariable(name))
            AddMessage(LevelError, InfoAt(FIndex), DebugMessages::IdentifierRedeclared(name));
        TDebugVariable* variable = FRoutine.AddVariable();
        variable->Name = name;
        variable->Kind = DebugVariableKind::Local;
        // A new local starts both assigned-but-not-read and read-before-assigned. The parse clears
        // each flag when it meets a read or an assignment of the variable.
        variable->AssignedNotRead = true;
        variable->ReadBeforeAssigned = true;
        variable->DeclarationPosition = InfoAt(FIndex);
        ++FIndex;
        ParseDataType(*variable);
        ParseDeclarationTail(*variable, nameIndex);
        ExpectSemicolon();
        // Skips whatever is left of a malformed declaration up to its ';', or up to BEGIN when the
        // ';' is missing, so the next declaration starts cleanly.
        while (Valid(FIndex) && !Is(FIndex, u";") && !Is(FIndex, u"BEGIN"))
            ++FIndex;
    }

    // A variable's or parameter's data type, from the current token on.
    void ParseDataType(TDebugVariable& declared)
    {
        TDebugVariable* const variable = &declared;
        // The type word is upper-cased for comparison, while TypeText keeps it as written.
        const QString type = TokenTextAt(FIndex).toUpper();
        static const QStringList simpleTypes = {
            QStringLiteral("INTEGER"), QStringLiteral("INT"),  QStringLiteral("SMALLINT"),
            QStringLiteral("BIGINT"),  QStringLiteral("DATE"), QStringLiteral("TIMESTAMP"),
            QStringLiteral("TIME"),    QStringLiteral("FLOAT")};
        if (!Valid(FIndex)) {
            Expected(QStringLiteral("datatype"), FIndex);
        } else if (simpleTypes.contains(type) ||
                   (type == u"BOOLEAN" && FSchema.SupportsFeature(TSchemaFeature::Boolean))) {
            variable->TypeText = TokenTextAt(FIndex);
            // INT is the short form of INTEGER, which names its code.
            variable->DataType =
                FSchema.DataTypeOfName(type == u"INT" ? QStringLiteral("INTEGER") : type);
            ++FIndex;
        } else if (type == u"DOUBLE") {
            // Without PRECISION the error is given, but the type is still DOUBLE PRECISION, so
            // parsing goes on.
            if (Is(FIndex + 1, u"PRECISION")) {
                variable->TypeText = TokenTextAt(FIndex) + u' ' + TokenTextAt(FIndex + 1);
                FIndex += 2;
            } else {
                variable->TypeText = TokenTextAt(FIndex);
                Expected(QStringLiteral("\"PRECISION\""), FIndex + 1);
                ++FIndex;
            }
            variable->DataType = FSchema.DataTypeOfName(QStringLiteral("DOUBLE PRECISION"));
        } else if (type == u"NUMERIC" || type == u"DECIMAL") {
            const QString typeName = TokenTextAt(FIndex);
            variable->DataType = FSchema.DataTypeOfName(type);
            ++FIndex;
            if (Is(FIndex, u"(")) {
                ++FIndex;
                if (IsKind(FIndex, TokenKind::Int)) {
                    variable->Size = IntegerValue(TokenTextAt(FIndex));
                    ++FIndex;
                    if (Is(FIndex, u",") && IsKind(FIndex + 1, TokenKind::Int)) {
                        variable->Scale =
                            static_cast<std::int16_t>(IntegerValue(TokenTextAt(FIndex + 1)));
                        FIndex += 2;
                    }
                }
                if (Is(FIndex, u")"))
                    ++FIndex;
                else
                    Expected(QStringLiteral("\")\""), FIndex);
            } else {
                // Example: NUMERIC without (p,s) gets size 9 in a dialect-3 schema and 4
                // otherwise, with scale 0, so TypeText becomes NUMERIC(9,0) or NUMERIC(4,0).
                variable->Size = FSchema.SupportsFeature(TSchemaFeature::Dialect3) ? 9 : 4;
                variable->Scale = 0;
            }
            // TypeText is rebuilt from the parsed numbers, so DECIMAL ( 18 , 4 ) as written gives
            // DECIMAL(18,4).
            variable->TypeText =
                QStringLiteral("%1(%2,%3)").arg(typeName).arg(variable->Size).arg(variable->Scale);
        } else if (type == u"CHAR" || type == u"VARCHAR") {
            const QString typeName = TokenTextAt(FIndex);
            variable->DataType = FSchema.DataTypeOfName(type);
            ++FIndex;
            if (Is(FIndex, u"(")) {
                ++FIndex;
                if (IsKind(FIndex, TokenKind::Int)) {
                    variable->Size = IntegerValue(TokenTextAt(FIndex));
                    ++FIndex;
                    if (Is(FIndex, u")"))
                        ++FIndex;
                    else
                        Expected(QStringLiteral("\")\""), FIndex);
                } else {
                    Expected(QStringLiteral("Lenght specifier"), FIndex);
                }
            } else if (type == u"CHAR") {
                // CHAR alone has length 1; VARCHAR without a length is an error.
                variable->Size = 1;
            } else {
                Expected(QStringLiteral("Lenght specifier"), FIndex);
            }
            // Text types start with the database's default character set, which an explicit
            // CHARACTER SET name replaces.
            variable->TextType.CharacterSet = FSchema.DefaultCharacterSet();
            if (Is(FIndex, u"CHARACTER")) {
                if (!Is(FIndex + 1, u"SET")) {
                    Expected(QStringLiteral("SET <name>"), FIndex + 1);
                    ++FIndex;
                } else if (!IsName(FIndex + 2)) {
                    Expected(QStringLiteral("Character set name"), FIndex + 2);
                    FIndex += 2;
                } else {
                    variable->TextType.CharacterSet = TokenTextAt(FIndex + 2);
                    FIndex += 3;
                }
            }
            // Example: varchar(20) character set UTF8 gives TypeText varchar(20), with the set
            // kept apart in TextType.
            variable->TypeText = QStringLiteral("%1(%2)").arg(typeName).arg(variable->Size);
        } else if (type == u"BLOB") {
            // TypeText stays the bare BLOB word. The loop below picks out only SUB_TYPE and
            // CHARACTER SET and steps over every other token until one of ends.
            variable->TypeText = TokenTextAt(FIndex);
            variable->DataType = FSchema.DataTypeOfName(type);
            ++FIndex;
            // Sub-type, segment size and character set, in any form.
            static const QStringList ends = {
                QStringLiteral(";"),   QStringLiteral("="),       QStringLiteral("DEFAULT"),
                QStringLiteral("NOT"), QStringLiteral("COLLATE"), QStringLiteral("BEGIN"),
                QStringLiteral(","),   QStringLiteral(")"),       QStringLiteral("AS")};
            variable->TextType.CharacterSet = FSchema.DefaultCharacterSet();
            while (Valid(FIndex) && !IsAny(FIndex, ends)) {
                if (Is(FIndex, u"SUB_TYPE") && Valid(FIndex + 1))
                    variable->TextType.BlobSubType = BlobSubType(TokenTextAt(FIndex + 1));
                if (Is(FIndex, u"CHARACTER") && Is(FIndex + 1, u"SET") && IsName(FIndex + 2))
                    variable->TextType.CharacterSet = TokenTextAt(FIndex + 2);
                ++FIndex;
            }
        } else if (type == u"TYPE" && Is(FIndex + 1, u"OF")) {
            ParseTypeOf(*variable);
        } else if (IsName(FIndex) && type != u"BOOLEAN") {
            ParseDomainType(*variable, true);
        } else {
            // Neither a type nor a name: the token is skipped so the declaration parse can go on.
            Expected(QStringLiteral("datatype"), FIndex);
            ++FIndex;
        }
    }

    // Copies the type only; the default value and NOT NULL are left to the caller, and
    // ParseDomainType takes them only with withRules.
    static void TakeType(TDebugVariable& variable, const TDebugTypeInfo& type)
    {
        variable.DataType = type.DataType;
        variable.Size = type.Size;
        variable.Scale = type.Scale;
        variable.TypeText = type.TypeText;
        variable.TextType = type.TextType;
    }

    // TYPE OF domain, TYPE OF COLUMN relation.column.
    void ParseTypeOf(TDebugVariable& variable)
    {
        // Steps over TYPE OF.
        FIndex += 2;
        TDebugTypeInfo type;
        if (Is(FIndex, u"COLUMN")) {
            ++FIndex;
            QString relation;
            QString column;
            const int at = FIndex;
            const QString first = TokenTextAt(FIndex);
            // The relation and column come either as three tokens (name, '.', name), as for quoted
            // names, or as one word with a dot, since words keep their dots.
            if (Is(FIndex + 1, u".") && IsName(FIndex + 2)) {
                relation = first;
                column = TokenTextAt(FIndex + 2);
                FIndex += 3;
            } else if (first.contains(u'.')) {
                // Example: EMP.SALARY splits at its first dot into EMP and SALARY.
                const qsizetype dot = first.indexOf(u'.');
                relation = first.left(dot);
                column = first.mid(dot + 1);
                ++FIndex;
            } else {
                Expected(QStringLiteral("relation.column"), FIndex);
                ++FIndex;
                return;
            }
            // When the column is not found, only the error is given and the variable's type is
            // left as it was.
            if (FSchema.FindColumnType(relation, column, type))
                TakeType(variable, type);
            else
                AddMessage(LevelError, InfoAt(at),
                           DebugMessages::NotDefinedInDatabase(QStringLiteral("Column"),
                                                               DequoteText(relation) + u'.' +
                                                                   DequoteText(column)));
            return;
        }
        // TYPE OF domain takes the domain's type without its default or NOT NULL.
        if (!IsName(FIndex)) {
            Expected(QStringLiteral("Domain name"), FIndex);
            return;
        }
        ParseDomainType(variable, false);
    }

    // The domain named at the current token gives variable its type, and
    // with withRules (a declaration with the domain, not TYPE OF) its
    // default and NOT NULL as well, as the server gives them.
    void ParseDomainType(TDebugVariable& variable, bool withRules)
    {
        TDebugTypeInfo type;
        if (FSchema.FindDomainType(TokenTextAt(FIndex), type)) {
            TakeType(variable, type);
            if (withRules) {
                variable.DefaultValue = type.DefaultValue;
                variable.NotNull = type.NotNull;
                // A default from the domain counts as a first assignment, so the variable is not
                // reported as read before it is assigned.
                if (!type.DefaultValue.isEmpty())
                    variable.ReadBeforeAssigned = false;
            }
        } else
            AddMessage(LevelError, InfoAt(FIndex),
                       DebugMessages::NotDefinedInDatabase(QStringLiteral("Domain"),
                                                           DequoteText(TokenTextAt(FIndex))));
        // The domain name is stepped over whether or not it was found.
        ++FIndex;
    }

    // What may follow a variable's type: NOT NULL, COLLATE, and the initial
    // value after "=" or DEFAULT, which becomes an assignment that runs when
    // the routine starts, where the declaration is.
    void ParseDeclarationTail(TDebugVariable& variable, int nameIndex)
    {
        if (Is(FIndex, u"NOT") && Is(FIndex + 1, u"NULL")) {
            variable.NotNull = true;
            FIndex += 2;
        }
        if (Is(FIndex, u"COLLATE")) {
            if (IsName(FIndex + 1))
                variable.TextType.Collation = TokenTextAt(FIndex + 1);
            // COLLATE without a name after it is stepped over by itself.
            FIndex += IsName(FIndex + 1) ? 2 : 1;
        }
        if (!Is(FIndex, u"=") && !Is(FIndex, u"DEFAULT"))
            return;
        // The declaration's own value replaces its domain's default.
        variable.DefaultValue.clear();
        // Steps over '=' or DEFAULT.
        ++FIndex;
        if (Is(FIndex, u";")) {
            Expected(QStringLiteral("Expression"), FIndex);
            return;
        }
        QString text;
        // The value runs to ';' with variable names marked, so it can refer to variables declared
        // earlier.
        ParseExpression({QStringLiteral(";")}, text, false, true);
        variable.ReadBeforeAssigned = false;
        // The assignment is placed at the variable's name token and its line, inside the routine,
        // ahead of the body's statements.
        Create<TDebugAssignmentStatement>(nameIndex, text, &variable);
    }

    // DECLARE name [SCROLL | NO SCROLL] CURSOR FOR (select);
    void ParseCursorDeclaration()
    {
        // Cursors are keyed by their dequoted, upper-cased name, and a cursor may not share its
        // name with a variable.
        const QString name = DequoteText(TokenTextAt(FIndex));
        if (FCursors.contains(name.toUpper()) || FindVariable(TokenTextAt(FIndex)))
            AddMessage(LevelError, InfoAt(FIndex), DebugMessages::IdentifierRedeclared(name));
        const bool scrollable = Is(FIndex + 1, u"SCROLL");
        // Example: counting from the name, SCROLL CURSOR takes 3 tokens to reach FOR, NO SCROLL
        // CURSOR takes 4 and CURSOR takes 2.
        FIndex += scrollable ? 3 : Is(FIndex + 1, u"NO") ? 4 : 2;
        if (!Is(FIndex, u"FOR")) {
            Expected(QStringLiteral("\"FOR\""), FIndex);
            SkipDeclaration();
            return;
        }
        ++FIndex;
        if (!Is(FIndex, u"(")) {
            Expected(QStringLiteral("\"(\""), FIndex);
            SkipDeclaration();
            return;
        }
        QString text;
        const int query = FIndex;
        // The select is read as a parenthesized expression, without marking variables, and the
        // read ends after its closing ')'.
        ParseExpression({QStringLiteral(";")}, text, true, false);
        // The cursor's select goes to the server whole, so it may call no sub-routine.
        RefuseSubRoutinesIn(query, FIndex);
        text = text.trimmed();
        // The outer parentheses are removed: ( SELECT A FROM T ) gives SELECT A FROM T.
        if (text.startsWith(u'(') && text.endsWith(u')'))
            text = text.mid(1, text.size() - 2).trimmed();
        TCursorInfo* cursor = FRoutine.AddCursor();
        cursor->CursorName = name;
        cursor->SQLText = text;
        cursor->Scrollable = scrollable;
        // Only a cursor declaration that reaches this point is registered, so an OPEN of one that
        // failed earlier reports the cursor as undeclared.
        FCursors.insert(name.toUpper(), cursor);
    }

    // DECLARE PROCEDURE name [(inputs)] [RETURNS (outputs)] {; | AS body}
    // DECLARE FUNCTION name [(inputs)] RETURNS type [DETERMINISTIC] {; | AS body}
    // The header gives the sub-routine's parameters; the body, from the
    // declarations after AS to the END of its block, is its source. One
    // declared ahead (ending with ";") is defined later.
    void ParseSubRoutineDeclaration()
    {
        const bool function = Is(FIndex, u"FUNCTION");
        ++FIndex;
        if (!IsName(FIndex)) {
            Expected(function ? QStringLiteral("Function name") : QStringLiteral("Procedure name"),
                     FIndex);
            SkipDeclaration();
            return;
        }
        const int nameIndex = FIndex;
        // A DECLARE two tokens before the name, with PROCEDURE or FUNCTION between them, starts
        // the declaration's text; otherwise the text starts at the name.
        const int declareIndex = Is(nameIndex - 2, u"DECLARE") ? nameIndex - 2 : nameIndex;
        // The source from the declaration's first token through the token at last, cut from
        // FSource by offsets so the original spacing and comments are kept.
        const auto textUpTo = [this, declareIndex](int last) {
            const TToken* start = Token(declareIndex);
            const TToken* end = Token(last);
            return FSource.mid(start->Offset, end->Offset + end->Value.size() - start->Offset);
        };
        TSubRoutineDeclaration declaration;
        declaration.Name = TokenTextAt(FIndex);
        declaration.Function = function;
        ++FIndex;
        if (Is(FIndex, u"(")) {
            ++FIndex;
            ParseSubRoutineParameters(declaration, TDebugParameterDirection::Input);
        }
        if (Is(FIndex, u"RETURNS")) {
            ++FIndex;
            // A function's RETURNS type becomes an extra parameter named RETURN with the Result
            // direction, added after the inputs.
            if (function) {
                TDebugVariable result;
                ParseDataType(result);
                declaration.Parameters.push_back(ParameterOf(result, QStringLiteral("RETURN"),
                                                             TDebugParameterDirection::Result));
                if (Is(FIndex, u"DETERMINISTIC"))
                    ++FIndex;
            } else if (Is(FIndex, u"(")) {
                ++FIndex;
                ParseSubRoutineParameters(declaration, TDebugParameterDirection::Output);
            } else {
                Expected(QStringLiteral("\"(\""), FIndex);
            }
        } else if (function) {
            Expected(QStringLiteral("\"RETURNS\""), FIndex);
        }

        // earlier is a declaration of the same name and kind made before this one, such as one
        // declared ahead.
        const TSubRoutineDeclaration* earlier =
            FindSubRoutine(FRoutine.SubRoutines, declaration.Name, function);
        // Declared ahead: only the header text is kept, and Source stays empty until the body
        // comes.
        if (Is(FIndex, u";")) {
            declaration.AheadText = textUpTo(FIndex);
            // Two ahead declarations of one name are an error, and the second is dropped.
            if (earlier)
                AddMessage(LevelError, InfoAt(nameIndex),
                           DebugMessages::IdentifierRedeclared(DequoteText(declaration.Name)));
            else
                FRoutine.SubRoutines.push_back(std::move(declaration));
            return;
        }
        if (!Is(FIndex, u"AS")) {
            Expected(QStringLiteral("\"AS\""), FIndex);
            SkipDeclaration();
            return;
        }
        // A body may follow one ahead declaration, but a second body for one name is an error. The
        // later body still replaces the earlier one below.
        if (earlier && !earlier->Source.isEmpty())
            AddMessage(LevelError, InfoAt(nameIndex),
                       DebugMessages::IdentifierRedeclared(DequoteText(declaration.Name)));
        ++FIndex;
        // The body ends with the END that closes its first BEGIN; a CASE
        // ends with an END of its own.
        const int first = FIndex;
        int depth = 0;
        bool entered = false;
        int last = -1;
        // Example: for AS BEGIN Y = CASE WHEN A THEN 1 END; END, the BEGIN makes depth 1, CASE
        // makes 2 and its END brings it back to 1, so only the last END, at depth 0, ends the
        // body. Because entered is false until a BEGIN, a CASE in a declaration before the BEGIN
        // can return to depth 0 without ending the body.
        for (int i = first; Valid(i) && last < 0; ++i) {
            if (Is(i, u"BEGIN") || Is(i, u"CASE")) {
                entered = entered || Is(i, u"BEGIN");
                ++depth;
            } else if (Is(i, u"END") && --depth == 0 && entered) {
                last = i;
            }
        }
        // A body with no closing END is reported, and parsing jumps to the end of the tokens.
        if (last < 0) {
            AddMessage(LevelError, InfoAt(first), DebugMessages::UnexpectedEndOfFile());
            FIndex = FTokens->Count();
            return;
        }
        const TToken* start = Token(first);
        const TToken* end = Token(last);
        // Source runs from the first token after AS through the closing END; Text runs from the
        // declaration's start through that END; TextOffset is where Text starts in the source.
        declaration.Source =
            FSource.mid(start->Offset, end->Offset + end->Value.size() - start->Offset);
        declaration.Text = textUpTo(last);
        declaration.TextOffset = Token(declareIndex)->Offset;
        FIndex = last + 1;
        // A body for a name declared ahead completes that entry in place, so the entry keeps its
        // place in SubRoutines and its AheadText. The const_cast is needed because FindSubRoutine
        // returns a const pointer into FRoutine.SubRoutines.
        if (earlier) {
            auto& kept = const_cast<TSubRoutineDeclaration&>(*earlier);
            kept.Parameters = std::move(declaration.Parameters);
            kept.Source = std::move(declaration.Source);
            kept.Text = std::move(declaration.Text);
            kept.TextOffset = declaration.TextOffset;
        } else {
            FRoutine.SubRoutines.push_back(std::move(declaration));
        }
    }

    // name type [NOT NULL] [COLLATE c] [= | DEFAULT value], ... )
    void ParseSubRoutineParameters(TSubRoutineDeclaration& declaration,
                                   TDebugParameterDirection direction)
    {
        // Each pass reads one parameter: its name, its type, then the optional NOT NULL, COLLATE
        // and default.
        while (Valid(FIndex) && !Is(FIndex, u")")) {
            if (!IsName(FIndex)) {
                Expected(QStringLiteral("Parameter name"), FIndex);
                break;
            }
            const QString name = TokenTextAt(FIndex);
            ++FIndex;
            TDebugVariable parameter;
            ParseDataType(parameter);
            if (Is(FIndex, u"NOT") && Is(FIndex + 1, u"NULL"))
                FIndex += 2;
            if (Is(FIndex, u"COLLATE") && IsName(FIndex + 1)) {
                parameter.TextType.Collation = TokenTextAt(FIndex + 1);
                FIndex += 2;
            }
            if (Is(FIndex, u"=") || Is(FIndex, u"DEFAULT")) {
                ++FIndex;
                QString value;
                // A default ends at ',' or ')' at depth 0 and is kept as text, without variables
                // marked.
                ParseExpression({QStringLiteral(","), QStringLiteral(")")}, value, false, false);
                parameter.DefaultValue = value;
            }
            declaration.Parameters.push_back(ParameterOf(parameter, name, direction));
            // After each parameter comes ',' or the closing ')'; anything else is reported and the
            // loop goes on from there.
            if (Is(FIndex, u","))
                ++FIndex;
            else if (!Is(FIndex, u")"))
                Expected(QStringLiteral("\")\""), FIndex);
        }
        // Steps past the ')' that closes the list, which leaves FIndex on RETURNS, AS or ';'.
        if (Is(FIndex, u")"))
            ++FIndex;
    }

    // Turns a parsed type and its default into a parameter with the given name and direction.
    static TDebugParameterInfo ParameterOf(const TDebugVariable& variable, const QString& name,
                                           TDebugParameterDirection direction)
    {
        TDebugParameterInfo parameter;
        parameter.Name = name;
        parameter.Direction = direction;
        parameter.DataType = variable.DataType;
        parameter.Size = variable.Size;
        parameter.Scale = variable.Scale;
        parameter.TypeText = variable.TypeText;
        parameter.DefaultValue = variable.DefaultValue;
        parameter.TextType = variable.TextType;
        return parameter;
    }

    // OPEN, FETCH ... INTO and CLOSE of a declared cursor.
    void ParseCursorStatement()
    {
        const int keyword = FIndex;
        const QString command = TokenTextAt(keyword).toUpper();
        ++FIndex;
        // FETCH NEXT | PRIOR | FIRST | LAST | ABSOLUTE n | RELATIVE n FROM name
        TFetchDirection direction = TFetchDirection::Next;
        QString offset;
        int directionAt = -1;
        static const std::pair<const char16_t*, TFetchDirection> directions[] = {
            {u"NEXT", TFetchDirection::Next},         {u"PRIOR", TFetchDirection::Prior},
            {u"FIRST", TFetchDirection::First},       {u"LAST", TFetchDirection::Last},
            {u"ABSOLUTE", TFetchDirection::Absolute}, {u"RELATIVE", TFetchDirection::Relative}};
        // A direction word is looked for only when the token after the next one is not INTO, so in
        // FETCH C INTO the name C is not taken for a direction.
        if (command == QLatin1String("FETCH") && !Is(FIndex + 1, u"INTO"))
            for (const auto& [word, kind] : directions)
                if (Is(FIndex, word)) {
                    directionAt = FIndex;
                    direction = kind;
                    ++FIndex;
                    // ABSOLUTE and RELATIVE take an expression up to FROM, with variables marked:
                    // FETCH ABSOLUTE N + 1 FROM C gives the offset :N + 1.
                    if (kind == TFetchDirection::Absolute || kind == TFetchDirection::Relative)
                        ParseExpression({QStringLiteral("FROM"), QStringLiteral(";")}, offset,
                                        false, true);
                    if (Is(FIndex, u"FROM"))
                        ++FIndex;
                    else
                        Expected(QStringLiteral("\"FROM\""), FIndex);
                    break;
                }
        const QString name = DequoteText(TokenTextAt(FIndex));
        TCursorInfo* cursor = FCursors.value(name.toUpper());
        // An undeclared cursor gives no statement, and the rest of the statement up to its ';' is
        // skipped.
        if (!cursor) {
            AddMessage(LevelError, InfoAt(FIndex),
                       QStringLiteral("Cursor %1 is not declared.").arg(name));
            SkipPastSemicolon();
            return;
        }
        ++FIndex;
        // The text names the cursor as it was declared, for example OPEN C.
        const QString text = command + u' ' + cursor->CursorName;
        if (command == QLatin1String("OPEN")) {
            Create<TDebugOpenCursorStatement>(keyword, text, cursor);
        } else if (command == QLatin1String("CLOSE")) {
            Create<TDebugCloseCursorStatement>(keyword, text, cursor);
        } else {
            // Only NEXT may fetch from a cursor not declared SCROLL. After the error the statement
            // is still created with its direction.
            if (direction != TFetchDirection::Next && !cursor->Scrollable)
                AddMessage(LevelError, InfoAt(directionAt),
                           QStringLiteral("FETCH %1 needs a cursor declared SCROLL.")
                               .arg(TokenTextAt(directionAt).toUpper()));
            // A fetch with a direction gets text such as FETCH ABSOLUTE :N FROM C, while the plain
            // form keeps FETCH C.
            auto* statement = Create<TDebugFetchCursorStatement>(
                keyword,
                directionAt < 0
                    ? text
                    : QStringLiteral("FETCH %1 FROM %2")
                          .arg(TokenTextAt(directionAt).toUpper() +
                                   (offset.isEmpty() ? QString() : u' ' + offset.trimmed()),
                               cursor->CursorName),
                cursor);
            statement->Direction = direction;
            statement->Offset = offset.trimmed();
            // A FETCH must be followed by INTO and its targets.
            ParseIntoTargets(statement);
        }
        ExpectSemicolon();
    }

    // The index of the ";" that ends the statement at index (parentheses may
    // hold semicolons of their own), or the end of the text.
    int StatementEnd(int index) const
    {
        // Returns Count() when no ';' ends the statement; callers use the result as an exclusive
        // end.
        int depth = 0;
        for (; Valid(index); ++index) {
            if (Is(index, u"("))
                ++depth;
            else if (Is(index, u")"))
                --depth;
            else if (Is(index, u";") && depth <= 0)
                break;
        }
        return index;
    }

    // A statement the server runs whole, between from and to, may not call
    // a sub-routine: the server knows it only inside the routine, and the
    // debugger runs the statement outside it.
    void RefuseSubRoutinesIn(int from, int to, bool functionsEvaluated = false)
    {
        // One error for each call site, each placed at the sub-routine's name.
        for (int i : SubRoutinesIn(from, to, functionsEvaluated))
            AddMessage(LevelError, InfoAt(i),
                       QStringLiteral("A call of the sub-routine %1 inside an SQL statement is "
                                      "not supported by the debugger.")
                           .arg(DequoteText(TokenTextAt(i))));
    }

    // Where a sub-routine is called (or a sub-procedure read) between from
    // and to; without the sub-functions called when functionsEvaluated (the
    // debugger evaluates those texts itself).
    std::vector<int> SubRoutinesIn(int from, int to, bool functionsEvaluated = false)
    {
        std::vector<int> found;
        const std::vector<TSubRoutineDeclaration>& declared = VisibleSubRoutines(FRoutine);
        // With no visible sub-routines there is nothing to look for.
        if (declared.empty())
            return found;
        for (int i = from; i < to; ++i) {
            // A name after '.' is part of a qualified name and a name after ':' is a variable, so
            // neither can be a sub-routine.
            if (!IsName(i) || Is(i - 1, u".") || Is(i - 1, u":"))
                continue;
            // A procedure without arguments is read without parentheses.
            const bool called = Is(i + 1, u"(");
            const bool read = Is(i - 1, u"FROM") || Is(i - 1, u"JOIN");
            if (!called && !read)
                continue;
            const QString name = TokenTextAt(i);
            // A name followed by '(' is checked as a sub-function unless functionsEvaluated is
            // set, and any called or read name is checked as a sub-procedure. Example: in SELECT
            // F(1) FROM P, both F and P are found when F is a sub-function and P a sub-procedure.
            if ((called && !functionsEvaluated && FindSubRoutine(declared, name, true)) ||
                FindSubRoutine(declared, name, false))
                found.push_back(i);
        }
        return found;
    }

    // Skips a declaration the debugger does not take, to its semicolon
    // (parentheses may hold semicolons of their own).
    void SkipDeclaration() { FIndex = StatementEnd(FIndex); }

    // --- statement lists and blocks -----------------------------------------

    // Returns whether the list stopped at the error limit.
    bool ParseStatementList(TDebugMultiStatement* parent)
    {
        // Runs until a statement moves FCurrent away from parent, for example the END of a block,
        // or until the tokens run out.
        while (FCurrent == parent && Valid(FIndex)) {
            const int before = FIndex;
            TDebugMultiStatement* const current = FCurrent;
            ParseStatement();
            // Once FAborting is set, ParseStatement and the construct parsers return early, so
            // every enclosing list stops as well.
            if (FErrorCount >= MaxErrors) {
                AddMessage(LevelWarning, InfoAt(FIndex), TooManyErrors());
                FAborting = true;
                return true;
            }
            // A statement that neither consumed a token nor closed a
            // construct would be met again: take its first token as done.
            if (FIndex == before && FCurrent == current)
                ++FIndex;
        }
        return false;
    }

    void ParseBlock()
    {
        const int begin = FIndex;
        // The block is created under the current node before it becomes FCurrent, so it nests
        // there.
        auto* block = Create<TDebugBeginEndBlock>(begin, QStringLiteral("BEGIN..END BLOCK"));
        FCurrent = block;
        // BEGIN followed by ';' is reported; ParseStatement then steps over that ';' as an empty
        // statement.
        if (Is(begin + 1, u";"))
            AddMessage(
                LevelError, InfoAt(begin + 1),
                DebugMessages::NotAllowedAfter(QStringLiteral(";"), QStringLiteral("BEGIN")));
        ++FIndex;
        // The list returns after END has moved FCurrent to the block's parent. ParseEnd leaves
        // FIndex on the END, and it is stepped over here.
        if (ParseStatementList(block) || FAborting)
            return;
        if (Is(FIndex, u"END")) {
            ++FIndex;
        } else {
            Expected(QStringLiteral("\"END\""), FIndex);
            // The block ends with the text.
            if (FCurrent == block)
                FCurrent = block->Parent();
        }
    }

    // Only closes the current node and leaves FIndex on END. ParseBlock steps over an END that
    // closes a block.
    void ParseEnd()
    {
        if (Is(FIndex + 1, u";"))
            AddMessage(LevelError, InfoAt(FIndex + 1),
                       DebugMessages::NotAllowedAfter(QStringLiteral(";"), QStringLiteral("END")));
        // The routine's own END ends the parse: a null FCurrent stops every statement list and
        // ParseStatement, and EndLine records the zero-based line of that END.
        if (FCurrent == &FRoutine) {
            FCurrent = nullptr;
            FRoutine.EndLine = FTokens->Items(FIndex)->Line - 1;
        } else {
            FCurrent = FCurrent->Parent();
        }
    }

    // --- statements ---------------------------------------------------------

    void ParseStatement()
    {
        if (!Valid(FIndex) || FAborting)
            return;
        // A ';' before a statement ends an IF branch, loop body or handler body that is still
        // open, so that construct closes before the next statement is parsed.
        if (Is(FIndex, u";")) {
            ++FIndex;
            if (!Valid(FIndex)) {
                AddMessage(LevelError, InfoAt(FIndex), DebugMessages::UnexpectedEndOfFile());
                return;
            }
            if (FCurrent && ClosesOnSemicolon(FCurrent))
                FCurrent = FCurrent->Parent();
        }
        // After the routine's END nothing more is parsed.
        if (!FCurrent)
            return;

        // Any statement whose second token is '=' is an assignment. This test comes first, so a
        // variable whose name is a keyword can still be assigned.
        if (Is(FIndex + 1, u"=")) {
            ParseAssignment();
        } else if (IsName(FIndex) && Is(FIndex + 1, u":") &&
                   (Is(FIndex + 2, u"WHILE") || Is(FIndex + 2, u"FOR"))) {
            // A loop's label; the loop made next takes it.
            FPendingLabel = TokenTextAt(FIndex);
            FIndex += 2;
            ParseStatement();
            FPendingLabel.clear();
        } else if (Is(FIndex, u"LEAVE") || Is(FIndex, u"BREAK") || Is(FIndex, u"CONTINUE")) {
            ParseLeave();
        } else if ((Is(FIndex, u"OPEN") || Is(FIndex, u"FETCH") || Is(FIndex, u"CLOSE")) &&
                   IsName(FIndex + 1)) {
            ParseCursorStatement();
        } else if (Is(FIndex, u"BEGIN")) {
            ParseBlock();
        } else if (Is(FIndex, u"END")) {
            ParseEnd();
        } else if (Is(FIndex, u"EXIT")) {
            ParseExit();
        } else if (Is(FIndex, u"RETURN") && ResultVariable()) {
            ParseReturn();
        } else if (Is(FIndex, u"SUSPEND")) {
            ParseSuspend();
        } else if (Is(FIndex, u"EXCEPTION")) {
            ParseException();
        } else if (Is(FIndex, u"POST_EVENT")) {
            ParsePostEvent();
        } else if (Is(FIndex, u"EXECUTE") && Is(FIndex + 1, u"PROCEDURE")) {
            ParseExecuteProcedure();
        } else if (((Is(FIndex, u"EXECUTE") && Is(FIndex + 1, u"STATEMENT")) ||
                    (Is(FIndex, u"FOR") && Is(FIndex + 1, u"EXECUTE") &&
                     Is(FIndex + 2, u"STATEMENT"))) &&
                   FSchema.SupportsFeature(TSchemaFeature::ExecuteStatement)) {
            ParseExecuteStatement();
        } else if ((Is(FIndex, u"SAVEPOINT") || Is(FIndex, u"RELEASE") ||
                    Is(FIndex, u"ROLLBACK")) &&
                   FSchema.SupportsFeature(TSchemaFeature::Savepoints)) {
            if (Is(FIndex, u"SAVEPOINT"))
                ParseSavepoint();
            else if (Is(FIndex, u"RELEASE"))
                ParseReleaseSavepoint();
            else
                ParseRollbackSavepoint();
        } else if (Is(FIndex, u"WHEN")) {
            ParseWhen();
        } else if (Is(FIndex, u"IF")) {
            ParseIf();
        } else if (Is(FIndex, u"WHILE")) {
            ParseWhile();
        } else if (Is(FIndex, u"INSERT")) {
            ParseDML<TDebugInsertDMLStatement>();
        } else if (Is(FIndex, u"UPDATE") || Is(FIndex, u"MERGE")) {
            // UPDATE OR INSERT and MERGE go to the server as they are.
            ParseDML<TDebugUpdateDMLStatement>();
        } else if (Is(FIndex, u"DELETE")) {
            ParseDML<TDebugDeleteDMLStatement>();
        } else if (Is(FIndex, u"SELECT") || Is(FIndex, u"WITH") ||
                   (Is(FIndex, u"FOR") && (Is(FIndex + 1, u"SELECT") || Is(FIndex + 1, u"WITH")))) {
            // WITH: a select with common table expressions.
            ParseSelect();
        } else if (Is(FIndex, u"IN") && Is(FIndex + 1, u"AUTONOMOUS")) {
            ParseAutonomousTransaction();
        } else {
            // An unknown statement gets one error and is skipped up to and past its ';'.
            AddMessage(LevelError, InfoAt(FIndex), UnknownCommand(TokenTextAt(FIndex)));
            SkipPastSemicolon();
        }
    }

    // Parses one statement as the body of construct, then leaves it.
    void ParseBody(TDebugMultiStatement* construct)
    {
        // TRestore closes the construct on every way out of this method, including an exception
        // from ParseStatement. It does so only when FCurrent is still the construct, because a
        // body that ended a block may already have moved FCurrent.
        FCurrent = construct;
        struct TRestore
        {
            TParser& Parser;
            TDebugMultiStatement* Construct;
            ~TRestore()
            {
                if (Parser.FCurrent == Construct)
                    Parser.FCurrent = Construct->Parent();
            }
        } restore{*this, construct};
        ParseStatement();
    }

    void ParseAssignment()
    {
        const int target = FIndex;
        const QString name = TokenTextAt(target);
        ++FIndex;
        if (!Is(FIndex, u"="))
            Expected(QStringLiteral("\"=\""), FIndex);
        // Steps one token even when the '=' is missing, so the expression starts where the value
        // would be.
        ++FIndex;
        if (Is(FIndex, u";"))
            Expected(QStringLiteral("Expression"), FIndex);
        QString text;
        ParseExpression({QStringLiteral(";")}, text, false, true);
        // The target is looked up after its value is parsed; once found, it counts as assigned.
        TDebugVariable* variable = FindVariable(name);
        if (variable)
            variable->ReadBeforeAssigned = false;
        else
            AddMessage(LevelError, InfoAt(target),
                       DebugMessages::UndeclaredIdentifier(DequoteText(name)));
        Create<TDebugAssignmentStatement>(target, text, variable);
        if (Is(FIndex, u";"))
            ++FIndex;
    }

    void ParseExit()
    {
        Create<TDebugExitStatement>(FIndex, QStringLiteral("EXIT"));
        ++FIndex;
        if (Is(FIndex, u";"))
            ++FIndex;
        else
            Expected(QStringLiteral("\";\""), FIndex);
    }

    // A function's variable for the value it returns; none in a procedure
    // or trigger, where RETURN is no statement.
    TDebugVariable* ResultVariable() const
    {
        // Looks through all variables on each call and returns the first one with the Result kind.
        for (const auto& variable : FRoutine.Variables())
            if (variable->Kind == DebugVariableKind::Result)
                return variable.get();
        return nullptr;
    }

    // RETURN expression: in a function, the value it returns; it ends the
    // function.
    void ParseReturn()
    {
        const int keyword = FIndex;
        TDebugVariable* result = ResultVariable();
        ++FIndex;
        if (Is(FIndex, u";"))
            Expected(QStringLiteral("Expression"), FIndex);
        QString text;
        // The value is parsed with variables marked: RETURN A + 1 gives :A + 1.
        ParseExpression({QStringLiteral(";")}, text, false, true);
        Create<TDebugReturnStatement>(keyword, text, result);
        ExpectSemicolon();
    }

    void ParseSuspend()
    {
        // SUSPEND without output parameters gets only a warning; the statement is still created.
        if (!FHasOutputParameters)
            AddMessage(LevelWarning, InfoAt(FIndex),
                       DebugMessages::NotRecommended(
                           QStringLiteral("SUSPEND"),
                           QStringLiteral(" when there are no output parameters")));
        // The text is the keyword as written followed by ';'.
        Create<TDebugSuspendStatement>(FIndex, TokenTextAt(FIndex) + u';');
        ++FIndex;
        ExpectSemicolon();
    }

    void ParseException()
    {
        const int keyword = FIndex;
        // EXCEPTION is the last token.
        if (!Valid(keyword + 1)) {
            Expected(QStringLiteral("Exception name"), keyword + 1);
            ++FIndex;
            return;
        }
        if (Is(keyword + 1, u";")) {
            // EXCEPTION; raises the error being handled again.
            if (!InsideHandler())
                AddMessage(LevelError, InfoAt(keyword),
                           QStringLiteral("EXCEPTION without a name is allowed only in a WHEN "
                                          "handler."));
            // FIndex moves onto the ';', which ParseStatement then skips.
            Create<TDebugReraiseExceptionStatement>(keyword, QStringLiteral("EXCEPTION"));
            ++FIndex;
            return;
        }
        const QString written = TokenTextAt(keyword + 1);
        QString message;
        // An exception the database lacks is reported; the statement is still made, with an empty
        // message.
        if (!FSchema.FindException(written, message))
            AddMessage(LevelError, InfoAt(keyword + 1),
                       DebugMessages::NotDefinedInDatabase(QStringLiteral("Exception"),
                                                           DequoteText(written)));
        auto* statement = Create<TDebugRaiseExceptionStatement>(keyword, DequoteText(written));
        // ExceptionName holds the stored form of the written name, and the statement's text holds
        // the dequoted name.
        statement->ExceptionName = StoredNameOf(written);
        statement->ExceptionMessage = message;
        // Steps over EXCEPTION and the exception's name.
        FIndex += 2;
        if (Is(FIndex, u"USING")) {
            AddMessage(LevelError, InfoAt(FIndex),
                       QStringLiteral("EXCEPTION ... USING is not supported by the debugger."));
            // The rest of the statement is skipped up to its ';'.
            SkipDeclaration();
        } else if (Valid(FIndex) && !Is(FIndex, u";")) {
            // A message of its own: EXCEPTION name 'text' || :VALUE.
            QString text;
            ParseExpression({QStringLiteral(";")}, text, false, true);
            statement->MessageExpression = text;
        }
        ExpectSemicolon();
    }

    // Walks up from FCurrent through its parents, so a raise in a block nested inside a handler's
    // body counts as inside the handler.
    bool InsideHandler() const
    {
        for (TDebugMultiStatement* node = FCurrent; node; node = node->Parent())
            if (dynamic_cast<TDebugExceptionHandler*>(node))
                return true;
        return false;
    }

    // LEAVE [label]; CONTINUE [label]; BREAK;
    void ParseLeave()
    {
        const int keyword = FIndex;
        ++FIndex;
        QString label;
        // BREAK takes no label; a name after LEAVE or CONTINUE is its label.
        if (!Is(keyword, u"BREAK") && IsName(FIndex) && !Is(FIndex, u";")) {
            label = TokenTextAt(FIndex);
            ++FIndex;
        }
        auto* statement = Create<TDebugLeaveStatement>(keyword, TokenTextAt(keyword).toUpper());
        statement->Label = label;
        statement->Continue = Is(keyword, u"CONTINUE");
        // The error names the label when one was given and otherwise the keyword.
        if (!FindEnclosingLoop(statement, label))
            AddMessage(LevelError, InfoAt(keyword),
                       label.isEmpty()
                           ? QStringLiteral("%1 is allowed only inside a loop.")
                                 .arg(TokenTextAt(keyword).toUpper())
                           : QStringLiteral("No loop around has the label %1.").arg(label));
        ExpectSemicolon();
    }

    void ParsePostEvent()
    {
        const int keyword = FIndex;
        ++FIndex;
        QString text;
        // The event name is parsed as an expression, so a variable can supply it.
        ParseExpression({QStringLiteral(";")}, text, false, true);
        Create<TDebugPostEventStatement>(keyword, text);
        ExpectSemicolon();
    }

    void ParseExecuteProcedure()
    {
        const int keyword = FIndex;
        // The statement is created before its name is checked, so a call with a missing name still
        // leaves a node in the tree.
        auto* statement = Create<TDebugExecuteProcedureStatementWithSpecifiedOutputParams>(
            keyword, QStringLiteral("EXECUTE PROCEDURE"));
        FIndex += 2;
        if (!IsName(FIndex)) {
            Expected(QStringLiteral("Procedure name"), FIndex);
            return;
        }
        QString name = TokenTextAt(FIndex);
        // A package's procedure named in quotes, "PACKAGE"."NAME", comes
        // in three tokens.
        if (Is(FIndex + 1, u".") && IsName(FIndex + 2)) {
            name += u'.' + TokenTextAt(FIndex + 2);
            FIndex += 2;
        }
        statement->SetName(name);
        // The name is looked up among the visible sub-procedures first. A sub-procedure call skips
        // both the refusal of sub-routines in its arguments and the check that a stored procedure
        // of that name exists.
        const bool subProcedure = FindSubRoutine(VisibleSubRoutines(FRoutine), name, false);
        // The debugger evaluates the arguments of a call itself, sub-functions
        // and all.
        if (!subProcedure)
            RefuseSubRoutinesIn(FIndex + 1, StatementEnd(FIndex), true);
        // A call of the routine's own name, dequoted and compared ignoring case, is not reported
        // even when the database has no such procedure.
        if (!subProcedure && !FSchema.StoredProcedureExists(name) &&
            DequoteText(name).compare(FRoutine.RoutineName, Qt::CaseInsensitive) != 0)
            AddMessage(LevelError, InfoAt(FIndex),
                       DebugMessages::NotDefinedInDatabase(QStringLiteral("Stored Procedure"),
                                                           DequoteText(name)));
        ++FIndex;

        // The arguments are in parentheses when the first one closes just
        // before the end of the list.
        bool parenthesized = false;
        if (Is(FIndex, u"(")) {
            int end = FIndex;
            while (Valid(end) && !Is(end, u";") && !Is(end, u"RETURNING_VALUES"))
                ++end;
            if (Is(end - 1, u")")) {
                int depth = 0;
                int closing = -1;
                for (int i = FIndex; i < end && closing < 0; ++i) {
                    if (Is(i, u"("))
                        ++depth;
                    else if (Is(i, u")") && --depth == 0)
                        closing = i;
                }
                // Example: for EXECUTE PROCEDURE P (A) + 1, (B); the first group closes after A,
                // not at the last ')', so the list is not parenthesized and its two arguments are
                // ( A) + 1 and ( B).
                parenthesized = closing == end - 1;
            }
        }
        static const QStringList inputEnds = {QStringLiteral(";"),
                                              QStringLiteral("RETURNING_VALUES")};
        if (parenthesized)
            ++FIndex;
        int depth = 0;
        QString text;
        // When the list is parenthesized its opening '(' has been stepped over, so ParseParamList
        // stops at the matching ')'.
        ParseParamList(statement, inputEnds, text, depth, false, false);
        if (parenthesized && Is(FIndex, u")"))
            ++FIndex;
        // depth is back at 0 when every '(' inside the arguments found its ')'.
        if (depth != 0)
            Expected(QStringLiteral("\")\""), FIndex);

        // The targets may be written in parentheses or bare, as in RETURNING_VALUES :A, :B.
        if (Is(FIndex, u"RETURNING_VALUES")) {
            ++FIndex;
            if (Is(FIndex, u"("))
                ++FIndex;
            static const QStringList outputEnds = {QStringLiteral(")"), QStringLiteral(";")};
            int outputDepth = 0;
            QString targets;
            ParseParamList(statement, outputEnds, targets, outputDepth, false, true);
            if (Is(FIndex, u")"))
                ++FIndex;
            if (targets.isEmpty())
                Expected(QStringLiteral("variable names"), FIndex);
        }
        // Whatever is left up to the ';' is skipped, and the ';' as well.
        SkipPastSemicolon();
    }

    void ParseExecuteStatement()
    {
        const int keyword = FIndex;
        const bool isFor = Is(FIndex, u"FOR");
        if (isFor)
            ++FIndex;
        // Steps over EXECUTE STATEMENT.
        FIndex += 2;
        const int first = FIndex;
        const bool parenthesized = Is(FIndex, u"(");
        static const QStringList ends = {QStringLiteral("DO"), QStringLiteral("INTO"),
                                         QStringLiteral(";")};
        QString text;
        int closing = -1;
        std::vector<std::pair<QString, QString>> arguments;
        // Text and arguments each in their own parentheses, as in EXECUTE STATEMENT (:SQL) (A :=
        // 1).
        if (parenthesized && Is(MatchingParenthesis(first) + 1, u"(")) {
            // EXECUTE STATEMENT (text) (arguments): the text, then its
            // parameters' values, by name (NAME := value) or in order.
            ParseExpression(ends, text, true, true);
            // The text's own parentheses are removed: ( 'SELECT 1' ) is built as ('SELECT 1' ) and
            // gives 'SELECT 1'.
            text = text.mid(1, text.size() - 2).trimmed();
            ParseDynamicArguments(arguments);
        } else {
            // Example: ('a' || :B) INTO sets closing to its ')' just before FIndex, so the
            // parentheses are removed; ('a') || :B keeps them because closing is earlier.
            ParseExpression(ends, text, false, true, &closing);
            // Outer parentheses go only when they enclose the whole expression.
            if (parenthesized && closing == FIndex - 1 && closing > first)
                text = text.mid(1, text.size() - 2).trimmed();
        }
        // An empty text gives no statement.
        if (text.isEmpty())
            return;
        TInterpretedDebugStatement* statement = nullptr;
        TDebugForExecuteDoStatement* loop = nullptr;
        IDynamicDebugStatementOptions* options = nullptr;
        if (isFor) {
            loop = Create<TDebugForExecuteDoStatement>(keyword, text);
            options = loop->GetOptions();
            statement = loop;
        } else {
            auto* single = Create<TDebugExecuteStatement>(keyword, text);
            options = single->GetOptions();
            statement = single;
        }
        // Both statement kinds are expected to expose options, so a null here is an internal error
        // rather than a parse error.
        if (!options)
            throw EDebuggerInternalError(
                QStringLiteral("ExecuteStatement object does not support "
                               "IDynamicDebugStatementOptions interface."));
        options->SetArguments(arguments);
        // A ')' left after the arguments is stepped over.
        if (Is(FIndex, u")"))
            ++FIndex;
        // The INTO targets end at DO for the FOR form, or at ';'.
        if (Is(FIndex, u"INTO")) {
            ++FIndex;
            static const QStringList intoEnds = {QStringLiteral("DO"), QStringLiteral(";")};
            int depth = 0;
            QString targets;
            ParseParamList(statement, intoEnds, targets, depth, false, true);
        }
        // Only FOR EXECUTE STATEMENT has a DO body; the single form leaves its ';' to
        // ParseStatement.
        if (loop) {
            if (!Is(FIndex, u"DO")) {
                Expected(QStringLiteral("\"DO\""), FIndex);
                return;
            }
            ++FIndex;
            ParseBody(loop);
        }
    }

    // The index of the parenthesis that closes the one at open; -1 when the
    // text ends first.
    int MatchingParenthesis(int open) const
    {
        // Example: for ( A ( B ) ), starting at the first '(', the depth goes 1, 2, 1, 0 and the
        // last ')' is returned.
        int depth = 0;
        for (int i = open; Valid(i); ++i) {
            if (Is(i, u"("))
                ++depth;
            else if (Is(i, u")") && --depth == 0)
                return i;
        }
        return -1;
    }

    // (NAME := value, ...) or (value, ...) after a dynamic statement's text.
    void ParseDynamicArguments(std::vector<std::pair<QString, QString>>& arguments)
    {
        ++FIndex; // "("
        static const QStringList ends = {QStringLiteral(","), QStringLiteral(")")};
        while (Valid(FIndex) && !Is(FIndex, u")")) {
            QString name;
            // A ':=' token, or ':' followed by '=', marks a named argument; the name is stored
            // dequoted.
            if (IsName(FIndex) && Is(FIndex + 1, u":=")) {
                name = DequoteText(TokenTextAt(FIndex));
                FIndex += 2;
            } else if (IsName(FIndex) && Is(FIndex + 1, u":") && Is(FIndex + 2, u"=")) {
                name = DequoteText(TokenTextAt(FIndex));
                FIndex += 3;
            }
            QString value;
            ParseExpression(ends, value, false, true);
            if (value.isEmpty())
                Expected(QStringLiteral("Expression"), FIndex);
            // A positional argument has an empty name.
            arguments.emplace_back(name, value);
            if (Is(FIndex, u","))
                ++FIndex;
            else if (!Is(FIndex, u")"))
                break;
        }
        if (Is(FIndex, u")"))
            ++FIndex;
        else
            Expected(QStringLiteral("\")\""), FIndex);
    }

    void ParseSavepoint()
    {
        const int keyword = FIndex;
        ++FIndex;
        if (!IsName(FIndex)) {
            Expected(QStringLiteral("Savepoint name"), FIndex);
            return;
        }
        const QString name = TokenTextAt(FIndex);
        Create<TDebugCreateSavepointStatement>(keyword, name);
        // Names are recorded dequoted and upper-cased in text order, so a RELEASE or ROLLBACK TO
        // is checked only against SAVEPOINT statements earlier in the text.
        FSavepoints << DequoteText(name).toUpper();
        ++FIndex;
        ExpectSemicolon();
    }

    // At the name of a RELEASE or ROLLBACK TO savepoint: the error when no
    // SAVEPOINT statement before it declares the name.
    void CheckSavepointDeclared()
    {
        const QString name = TokenTextAt(FIndex);
        if (!FSavepoints.contains(DequoteText(name).toUpper()))
            AddMessage(LevelError, InfoAt(FIndex), DebugMessages::SavepointNotDefined(name));
    }

    void ParseReleaseSavepoint()
    {
        ++FIndex;
        // keyword is the SAVEPOINT token after RELEASE, and the statement is placed there.
        const int keyword = FIndex;
        if (Is(FIndex, u"SAVEPOINT"))
            ++FIndex;
        else
            Expected(QStringLiteral("\"SAVEPOINT\""), FIndex);
        if (!IsName(FIndex)) {
            Expected(QStringLiteral("Savepoint name"), FIndex);
            return;
        }
        CheckSavepointDeclared();
        Create<TDebugReleaseSavepointStatement>(keyword, TokenTextAt(FIndex));
        ++FIndex;
        ExpectSemicolon();
    }

    void ParseRollbackSavepoint()
    {
        static const QStringList sequence = {QStringLiteral("ROLLBACK"), QStringLiteral("TO"),
                                             QStringLiteral("SAVEPOINT")};
        // Checks that TO and SAVEPOINT follow ROLLBACK. A plain ROLLBACK fails here and is skipped
        // up to its ';'.
        for (int i = 1; i < sequence.size(); ++i)
            if (!Is(FIndex + i, sequence[i])) {
                Expected(QStringLiteral("ROLLBACK TO SAVEPOINT savepoint-name"), FIndex + i);
                SkipPastSemicolon();
                return;
            }
        FIndex += 3;
        if (!IsName(FIndex)) {
            Expected(QStringLiteral("Savepoint name"), FIndex);
            return;
        }
        CheckSavepointDeclared();
        // The statement is placed at the SAVEPOINT token just before the name.
        Create<TDebugRollbackSavepointStatement>(FIndex - 1, TokenTextAt(FIndex));
        ++FIndex;
        ExpectSemicolon();
    }

    void ParseWhen()
    {
        static const QStringList kinds = {QStringLiteral("ANY"), QStringLiteral("SQLCODE"),
                                          QStringLiteral("GDSCODE"), QStringLiteral("EXCEPTION")};
        // A handler is made only when a condition kind follows WHEN; otherwise only the WHEN token
        // is skipped.
        if (!IsAny(FIndex + 1, kinds)) {
            Expected(QStringLiteral("\"ANY, SQLCODE, GDSCODE or EXCEPTION\""), FIndex + 1);
            ++FIndex;
            return;
        }
        auto* handler = Create<TDebugExceptionHandler>(FIndex, QStringLiteral("EXCEPTION HANDLER"));
        ++FIndex;
        // Reads the condition list up to DO. Each item ends with one step forward, followed by an
        // optional ','.
        while (Valid(FIndex) && !Is(FIndex, u"DO") && !Is(FIndex, u";")) {
            if (Is(FIndex, u"ANY")) {
                handler->IsAny = true;
            } else if (Is(FIndex, u"SQLCODE")) {
                if (IsKind(FIndex + 1, TokenKind::Int)) {
                    ++FIndex;
                    handler->SQLCodes.Add(TokenTextAt(FIndex));
                } else {
                    Expected(QStringLiteral("Integer value"), FIndex + 1);
                }
            } else if (Is(FIndex, u"GDSCODE")) {
                // A named code such as lock_conflict is turned into its number by GDSCodeByName
                // and stored as text. An unknown name is reported and adds nothing.
                if (IsKind(FIndex + 1, TokenKind::Word)) {
                    const std::int64_t code = GDSCodeByName(TokenTextAt(FIndex + 1));
                    if (code < 0) {
                        Expected(QStringLiteral("Valid GDSCODE name"), FIndex + 1);
                    } else {
                        ++FIndex;
                        handler->GDSCodes.Add(QString::number(code));
                    }
                } else {
                    Expected(QStringLiteral("GDSCODE name"), FIndex + 1);
                }
            } else if (Is(FIndex, u"EXCEPTION")) {
                if (IsName(FIndex + 1)) {
                    ++FIndex;
                    handler->ExceptionNames.Add(StoredNameOf(TokenTextAt(FIndex)));
                } else {
                    Expected(QStringLiteral("exception name"), FIndex + 1);
                }
            }
            ++FIndex;
            if (Is(FIndex, u","))
                ++FIndex;
        }
        if (!Is(FIndex, u"DO")) {
            Expected(QStringLiteral("\"DO\""), FIndex);
            return;
        }
        ++FIndex;
        // The handler's body is the one statement after DO.
        ParseBody(handler);
        if (FAborting)
            return;
        // After its body a handler must be followed by another WHEN or by the END of the enclosing
        // block; both are left for the statement list.
        if (Is(FIndex, u";"))
            ++FIndex;
        if (!Is(FIndex, u"END") && !Is(FIndex, u"WHEN"))
            Expected(QStringLiteral("\"END or WHEN\""), FIndex);
    }

    void ParseIf()
    {
        const int keyword = FIndex;
        ++FIndex;
        QString text;
        // A missing '(' becomes a message here instead of ending the parse, and the IF is then
        // created with an empty text.
        try {
            QString condition;
            ParseExpression({QStringLiteral("THEN"), QStringLiteral(";")}, condition, true, true);
            // The condition text starts with '?': IF (A > 1) gives ?(:A > 1 ).
            text = u'?' + condition;
        } catch (const EDebuggerParserError& error) {
            AddMessage(LevelError, InfoAt(FIndex), error.Message());
        }
        auto* statement = Create<TDebugIfThenStatement>(keyword, text);
        // The IF becomes FCurrent so that the THEN statement becomes its first child.
        FCurrent = statement;
        if (Is(FIndex, u"THEN"))
            ++FIndex;
        else
            Expected(QStringLiteral("\"THEN\""), FIndex);
        ParseStatement();
        if (FAborting)
            return;
        // A ';' after the THEN statement closes the IF for now, and an ELSE reopens it for the
        // second branch.
        if (Is(FIndex, u";")) {
            ++FIndex;
            FCurrent = statement->Parent();
        }
        if (Is(FIndex, u"ELSE")) {
            ++FIndex;
            FCurrent = statement;
            ParseStatement();
            if (Is(FIndex, u";"))
                ++FIndex;
        }
        // Closes the IF when no ';' has closed it, for example after a THEN block with no ELSE.
        if (FCurrent == statement)
            FCurrent = statement->Parent();
    }

    void ParseWhile()
    {
        const int keyword = FIndex;
        ++FIndex;
        QString condition;
        // A missing "(" is not a message here: it ends the parse.
        ParseExpression({QStringLiteral("DO"), QStringLiteral(";")}, condition, true, true);
        // The loop is created under the current node before ParseDoBody makes it FCurrent.
        ParseDoBody(Create<TDebugWhileDoStatement>(keyword, u'?' + condition));
    }

    // DO and the one statement that is construct's body.
    void ParseDoBody(TDebugMultiStatement* construct)
    {
        FCurrent = construct;
        if (Is(FIndex, u"DO")) {
            ++FIndex;
            ParseBody(construct);
        } else {
            Expected(QStringLiteral("\"DO\""), FIndex);
            // Without DO the construct is closed with an empty body.
            if (FCurrent == construct)
                FCurrent = construct->Parent();
        }
    }

    // IN AUTONOMOUS TRANSACTION DO statement
    void ParseAutonomousTransaction()
    {
        const int keyword = FIndex;
        // Steps over IN AUTONOMOUS.
        FIndex += 2;
        if (Is(FIndex, u"TRANSACTION"))
            ++FIndex;
        else
            Expected(QStringLiteral("\"TRANSACTION\""), FIndex);
        ParseDoBody(Create<TDebugAutonomousTransactionStatement>(
            keyword, QStringLiteral("IN AUTONOMOUS TRANSACTION")));
    }

    // The cursor WHERE CURRENT OF names in the statement ending before end
    // (null when it names none), marked as positioned; an error when it
    // names no cursor the debugger can position on.
    TCursorInfo* PositionedCursor(int keyword, int end)
    {
        int at = -1;
        // The last CURRENT OF in the statement is the one used.
        for (int i = keyword; i + 1 < end; ++i)
            if (Is(i, u"CURRENT") && Is(i + 1, u"OF"))
                at = i;
        if (at < 0)
            return nullptr;
        const int nameAt = at + 2;
        // The cursor name must be the statement's last token, with end at the ';' after it.
        if (nameAt + 1 != end || !IsName(nameAt)) {
            AddMessage(LevelError, InfoAt(at),
                       QStringLiteral("WHERE CURRENT OF must end the statement with a cursor "
                                      "name."));
            return nullptr;
        }
        const QString key = DequoteText(TokenTextAt(nameAt)).toUpper();
        // A cursor of an enclosing FOR SELECT ... AS CURSOR loop is found before a declared cursor
        // of the same name.
        TCursorInfo* cursor = FLoopCursors.value(key, FCursors.value(key));
        if (!cursor) {
            AddMessage(
                LevelError, InfoAt(nameAt),
                QStringLiteral("Cursor %1 is not declared.").arg(DequoteText(TokenTextAt(nameAt))));
            return nullptr;
        }
        if (cursor->Scrollable) {
            AddMessage(LevelError, InfoAt(at),
                       QStringLiteral("WHERE CURRENT OF a scrollable cursor is not supported by "
                                      "the debugger."));
            return nullptr;
        }
        cursor->Positioned = true;
        return cursor;
    }

    template <class T> void ParseDML()
    {
        const int keyword = FIndex;
        // end is the ';' that ends the whole statement, found before ParseExpression moves FIndex.
        const int end = StatementEnd(keyword);
        // A statement calling sub-routines is sent inside an EXECUTE BLOCK
        // that declares them, unless it writes a cursor's row or returns
        // values.
        const bool inBlock = !SubRoutinesIn(keyword, end).empty();
        QString text;
        // The statement is read up to ';' or RETURNING with variables left as written.
        ParseExpression({QStringLiteral(";"), QStringLiteral("RETURNING")}, text, false, false);
        if (!Is(FIndex, u"RETURNING")) {
            TCursorInfo* cursor = PositionedCursor(keyword, FIndex);
            T* statement = Create<T>(keyword, text);
            if constexpr (std::is_base_of_v<TDebugDMLCommandStatement, T>)
                statement->CurrentOf = cursor;
            // A statement that writes through a cursor cannot go into a block, so its sub-routine
            // calls are refused; any other statement runs in the block when it calls sub-routines.
            if (inBlock && cursor)
                RefuseSubRoutinesIn(keyword, end);
            else
                statement->RunsInBlock = inBlock;
            return;
        }
        // With RETURNING the statement goes to the server whole as a select, so sub-routine calls
        // in it are refused.
        RefuseSubRoutinesIn(keyword, end);
        for (int i = keyword; i + 1 < FIndex; ++i)
            if (Is(i, u"CURRENT") && Is(i + 1, u"OF"))
                AddMessage(LevelError, InfoAt(i),
                           QStringLiteral("WHERE CURRENT OF with RETURNING is not supported by the "
                                          "debugger."));
        // INSERT/UPDATE/DELETE ... RETURNING ... INTO :variables runs as a
        // singleton select: the server answers with the row.
        QString returning;
        ParseExpression({QStringLiteral(";"), QStringLiteral("INTO")}, returning, false, false);
        // Example: INSERT INTO T (A) VALUES (1) RETURNING ID INTO :X gives the text INSERT INTO T
        // ( A ) VALUES ( 1 ) RETURNING ID, with X as its target.
        auto* statement = Create<TDebugSelectIntoDMLStatement>(keyword, text + u' ' + returning);
        ParseIntoTargets(statement);
    }

    // INTO :a, :b up to the semicolon, the statement's output variables.
    void ParseIntoTargets(TInterpretedDebugStatement* statement)
    {
        if (!Is(FIndex, u"INTO")) {
            Expected(QStringLiteral("\"INTO\""), FIndex);
            return;
        }
        ++FIndex;
        int depth = 0;
        QString targets;
        // The list ends at ';', which is left for the caller.
        ParseParamList(statement, {QStringLiteral(";")}, targets, depth, false, true);
    }

    // SELECT columns FROM procedure [(arguments)] [[AS] alias] between from
    // and to, nothing more, each column an output of the procedure: the
    // procedure a select reads. Null for any other query.
    std::unique_ptr<TSelectedProcedure> SelectedProcedure(int from, int to)
    {
        static const QStringList notColumns = {QStringLiteral("DISTINCT"), QStringLiteral("ALL"),
                                               QStringLiteral("FIRST"), QStringLiteral("SKIP"),
                                               QStringLiteral("FROM")};
        // A name, or the last part of a qualified one ("P.A", "P"."A"),
        // leaving index after it.
        const auto lastPart = [this](int& index) {
            // Example: P.A as one word and "P" . "A" as three tokens both give the stored form of
            // A; a quoted name keeps the dots inside it.
            QString name = TokenTextAt(index++);
            while (Is(index, u".") && IsName(index + 1)) {
                name = TokenTextAt(index + 1);
                index += 2;
            }
            if (!name.startsWith(u'"') && name.contains(u'.'))
                name = name.mid(name.lastIndexOf(u'.') + 1);
            return StoredNameOf(name);
        };
        // An alias is any name before FROM, or the name after AS: in SELECT A X, B FROM P the X is
        // skipped.
        const auto skipAlias = [this](int& index, int end) {
            if (Is(index, u"AS") && IsName(index + 1))
                index += 2;
            else if (index < end && IsName(index) && !Is(index, u"FROM"))
                ++index;
        };
        int i = from;
        if (!Is(i, u"SELECT"))
            return nullptr;
        ++i;
        auto selected = std::make_unique<TSelectedProcedure>();
        // SELECT * leaves Columns empty.
        if (Is(i, u"*")) {
            ++i;
        } else {
            for (;;) {
                // A column that is not a plain name, a quantifier such as DISTINCT, or a function
                // call means the query does not just read a procedure.
                if (!IsName(i) || IsAny(i, notColumns) || Is(i + 1, u"("))
                    return nullptr;
                selected->Columns << lastPart(i);
                skipAlias(i, to);
                if (!Is(i, u","))
                    break;
                ++i;
            }
        }
        if (!Is(i, u"FROM") || !IsName(i + 1))
            return nullptr;
        ++i;
        QString name = TokenTextAt(i);
        // A package procedure written as three tokens is joined into one name.
        if (Is(i + 1, u".") && IsName(i + 2)) {
            name += u'.' + TokenTextAt(i + 2);
            i += 2;
        }
        ++i;
        int open = -1;
        if (Is(i, u"(")) {
            open = i;
            const int close = MatchingParenthesis(i);
            // The arguments must close inside the query.
            if (close < 0 || close >= to)
                return nullptr;
            i = close + 1;
        }
        skipAlias(i, to);
        // Anything after the alias, such as WHERE or ORDER BY, makes the query an ordinary one.
        if (i != to)
            return nullptr;
        // The name must be a visible sub-procedure or a stored procedure; any other source gives
        // null.
        if (!FindSubRoutine(VisibleSubRoutines(FRoutine), name, false) &&
            !FSchema.StoredProcedureExists(name))
            return nullptr;
        selected->Name = name;
        if (open >= 0) {
            // The arguments as a call's: each top-level item one expression.
            const int after = FIndex;
            FIndex = open + 1;
            FQuiet = true;
            int depth = 0;
            QString text;
            ParseParamList(selected.get(), {QStringLiteral(")")}, text, depth, false, false);
            FQuiet = false;
            FIndex = after;
        }
        return selected;
    }

    void ParseSelect()
    {
        const int keyword = FIndex;
        const bool isFor = Is(FIndex, u"FOR");
        if (isFor)
            ++FIndex;
        // SELECT * draws only a warning.
        if (Is(FIndex, u"SELECT") && Is(FIndex + 1, u"*"))
            AddMessage(LevelWarning, InfoAt(FIndex),
                       DebugMessages::NotRecommended(
                           QStringLiteral("SELECT *"),
                           QStringLiteral(" - column list in table or view might change")));
        static const QStringList ends = {QStringLiteral(";"), QStringLiteral("INTO"),
                                         QStringLiteral("DO"), QStringLiteral("BEGIN")};
        const int query = FIndex;
        QString text;
        // The query runs to ';', INTO, DO or BEGIN at depth 0, with variables left as written.
        ParseExpression(ends, text, false, false);
        std::unique_ptr<TSelectedProcedure> selected = SelectedProcedure(query, FIndex);
        // A sub-procedure read by a select runs in the debugger, its
        // arguments evaluated as an interpreted call's are. Any other query
        // calling sub-routines is sent inside an EXECUTE BLOCK that declares
        // them.
        const int queryEnd = FIndex;
        // Example: SELECT X FROM SUBP(:A) INTO :B, where SUBP is a sub-procedure, is run by the
        // debugger and not in a block. SELECT F(:A) FROM T INTO :B, where F is a sub-function,
        // runs in a block.
        const bool inBlock =
            (!selected || !FindSubRoutine(VisibleSubRoutines(FRoutine), selected->Name, false)) &&
            !SubRoutinesIn(query, queryEnd).empty();
        TInterpretedDebugStatement* statement = nullptr;
        TDebugForSelectDoStatement* loop = nullptr;
        if (isFor) {
            // A FOR SELECT loop gets Selected only after it is known whether AS CURSOR follows.
            statement = loop = Create<TDebugForSelectDoStatement>(keyword, text);
        } else {
            auto* single = Create<TDebugSelectIntoDMLStatement>(keyword, text);
            single->Selected = std::move(selected);
            single->RunsInBlock = inBlock;
            statement = single;
        }
        // The INTO targets end at DO, at ';' or at the AS of AS CURSOR.
        if (Is(FIndex, u"INTO")) {
            ++FIndex;
            static const QStringList intoEnds = {QStringLiteral("DO"), QStringLiteral(";"),
                                                 QStringLiteral("AS")};
            int depth = 0;
            QString targets;
            ParseParamList(statement, intoEnds, targets, depth, false, true);
        } else {
            Expected(QStringLiteral("\"INTO\""), FIndex);
        }
        // The AS CURSOR cursor is added to the routine but not to FCursors, so OPEN and FETCH
        // cannot name it. WHERE CURRENT OF can see it only while the loop's body is parsed.
        if (loop && Is(FIndex, u"AS") && Is(FIndex + 1, u"CURSOR")) {
            if (IsName(FIndex + 2)) {
                TCursorInfo* cursor = FRoutine.AddCursor();
                cursor->CursorName = DequoteText(TokenTextAt(FIndex + 2));
                cursor->SQLText = text;
                loop->AsCursor = cursor;
                FIndex += 3;
            } else {
                Expected(QStringLiteral("Cursor name"), FIndex + 2);
                FIndex += 2;
            }
        }
        // Selected is kept only for a loop without AS CURSOR.
        if (loop && !loop->AsCursor)
            loop->Selected = std::move(selected);
        // A loop's cursor named AS CURSOR is written through by name, which
        // no cursor inside a block can be.
        if (loop && inBlock && loop->AsCursor)
            RefuseSubRoutinesIn(query, queryEnd);
        else if (loop)
            loop->RunsInBlock = inBlock;
        if (loop) {
            if (!Is(FIndex, u"DO")) {
                Expected(QStringLiteral("\"DO\""), FIndex);
                return;
            }
            ++FIndex;
            // The body names the loop's cursor; it hides a declared cursor
            // or an outer loop's of the same name.
            const QString key = loop->AsCursor ? loop->AsCursor->CursorName.toUpper() : QString();
            TCursorInfo* hidden = key.isEmpty() ? nullptr : FLoopCursors.value(key);
            if (!key.isEmpty())
                FLoopCursors.insert(key, loop->AsCursor);
            ParseBody(loop);
            // The earlier entry is put back after the body, so a name hidden by a nested loop is
            // visible again once that loop ends.
            if (hidden)
                FLoopCursors.insert(key, hidden);
            else if (!key.isEmpty())
                FLoopCursors.remove(key);
        }
    }

    const IDebugParserSchema& FSchema;
    TStringList& FMessages;
    TDebugProcedure& FRoutine;
    // A copy of the source; sub-routine Source and Text are cut from it by token offsets.
    const QString FSource;
    // Views into the source passed to the constructor, one for each line, read by LineText.
    std::vector<QStringView> FLines;
    std::unique_ptr<TIBSQLTokenizer> FTokenizer;
    std::unique_ptr<TTokenString> FTokens;
    std::vector<SourcePosition*> FInfos;
    // The token being read, shared by all parse methods.
    int FIndex = 0;
    // The node that new statements go to; null after the routine's END.
    TDebugMultiStatement* FCurrent = nullptr;
    // Savepoint names met so far in text order, dequoted and upper-cased.
    QStringList FSavepoints;
    bool FHasOutputParameters = false;
    // The number of messages at positions that show an error, compared with MaxErrors after each
    // statement.
    int FErrorCount = 0;
    // Tokens read a second time: their messages have been given.
    bool FQuiet = false;
    // How many messages each position has had, so that raising a position to an error can count
    // all of them.
    QHash<SourcePosition*, int> FMessagesAt;
    // Set at the error limit; ParseStatement and the construct parsers then return early.
    bool FAborting = false;
    QString FPendingLabel;                 // the label the next loop takes
    QHash<QString, TCursorInfo*> FCursors; // declared cursors by upper-case name
    // The cursors of the FOR SELECT ... AS CURSOR loops being parsed.
    QHash<QString, TCursorInfo*> FLoopCursors;
};

} // namespace

// ---------------------------------------------------------------------------

namespace {

// A quoted name is looked up dequoted and a plain one as written; the two lookups differ in the
// last argument passed to FindByName.
IDBW_BaseInterface* FindNamed(TDBW_InterfaceList& list, const QString& name)
{
    return IsQuotedName(name) ? list.FindByName(DequoteText(name), QString(), false)
                              : list.FindByName(name, QString(), true);
}

// Only an object that is an IDBW_Parameter gives a type, so null or any other object gives false.
// A domain also supplies its default and NOT NULL.
bool TypeOf(IDBW_BaseInterface* object, TDebugTypeInfo& type)
{
    auto* typed = dynamic_cast<IDBW_Parameter*>(object);
    if (!typed)
        return false;
    type.DataType = typed->GetDataType();
    type.Size = typed->GetLength();
    type.Scale = static_cast<std::int16_t>(typed->GetScale());
    type.TypeText = typed->GetTypeText();
    type.TextType = TextTypeOf(*typed);
    if (auto* domain = dynamic_cast<IDBW_Domain*>(object)) {
        type.DefaultValue = DefaultValueOf(domain->GetDefaultSource());
        type.NotNull = domain->GetNotNull();
    }
    return true;
}

} // namespace

bool TIBDebugParserSchema::SupportsFeature(TSchemaFeature feature) const
{
    return FSchema.GetSchemaOptions().SupportsFeature(feature);
}

TDBW_DataType TIBDebugParserSchema::DataTypeOfName(const QString& name) const
{
    return ::DataTypeOfName(name, &FSchema);
}

// When SplitQualifiedName gives a module, the procedure is looked for among that package's
// procedures; otherwise it is looked for among the stored procedures under the whole name.
bool TIBDebugParserSchema::StoredProcedureExists(const QString& name) const
{
    QString module;
    QString procedure;
    SplitQualifiedName(name, module, procedure);
    if (module.isEmpty())
        return dynamic_cast<IDBW_StoredProcedure*>(
                   FindNamed(FSchema.GetObjectList(ObjectTypes::Procedure), name)) != nullptr;
    auto* package =
        dynamic_cast<IDBW_Module*>(FSchema.GetObjectList(ObjectTypes::Module).FindByName(module));
    return package && package->GetProcedures().FindByName(procedure);
}

// Procedure names come first, then function names; the list is empty for an unknown module.
QStringList TIBDebugParserSchema::ModuleRoutineNames(const QString& module) const
{
    QStringList names;
    auto* package =
        dynamic_cast<IDBW_Module*>(FSchema.GetObjectList(ObjectTypes::Module).FindByName(module));
    if (!package)
        return names;
    for (TDBW_InterfaceList* list : {&package->GetProcedures(), &package->GetFunctions()})
        for (int i = 0; i < list->Count(); ++i)
            names << list->GetItem(i)->GetName();
    return names;
}

// message is set only when the exception is found.
bool TIBDebugParserSchema::FindException(const QString& name, QString& message) const
{
    auto* exception = dynamic_cast<IDBW_Exception*>(
        FindNamed(FSchema.GetObjectList(ObjectTypes::Exception), name));
    if (!exception)
        return false;
    message = exception->GetMessage();
    return true;
}

bool TIBDebugParserSchema::FindDomainType(const QString& name, TDebugTypeInfo& type) const
{
    return TypeOf(FindNamed(FSchema.GetObjectList(ObjectTypes::Domain), name), type);
}

// Tables are searched before views, and the first relation found decides the result even when it
// lacks the column.
bool TIBDebugParserSchema::FindColumnType(const QString& relation, const QString& column,
                                          TDebugTypeInfo& type) const
{
    for (TDBW_ObjectType kind : {ObjectTypes::Table, ObjectTypes::View}) {
        auto* found =
            dynamic_cast<IDBW_Relation*>(FindNamed(FSchema.GetObjectList(kind), relation));
        if (found)
            return TypeOf(FindNamed(found->GetColumns(), column), type);
    }
    return false;
}

QString TIBDebugParserSchema::DefaultCharacterSet() const
{
    // A database created without a default character set stores text of
    // its variables as NONE.
    IDBW_DatabaseEx* database = FSchema.GetDatabaseEx();
    const QString set = database ? database->GetCharacterSet() : QString();
    return set.isEmpty() ? QStringLiteral("NONE") : set;
}

// Does on plain text what TParser::QualifyModuleCalls does to tokens. Before each bare call of a
// module routine it inserts SQLIdentifier(module) and a dot, and copies everything else unchanged
// by offsets. Example: with module PKG and F among names, X = F(1) becomes X = followed by
// SQLIdentifier(PKG), ".F(1)".
QString QualifyModuleCalls(const QString& text, const QString& module, const QStringList& names)
{
    if (module.isEmpty() || names.isEmpty())
        return text;
    TIBSQLTokenizer tokenizer;
    tokenizer.GetWordFactory()->SetStopAtDot(false);
    tokenizer.SetText(text);
    const TTokenString tokens(&tokenizer, toIgnoreWhiteSpace | toIgnoreComments);
    QString qualified;
    qsizetype copied = 0;
    for (int i = 0; i < tokens.Count(); ++i)
        if (IsBareModuleCall(tokens, i, names)) {
            const qsizetype at = tokens.Items(i)->Offset;
            qualified += text.mid(copied, at - copied) + SQLIdentifier(module) + u'.';
            copied = at;
        }
    return qualified + text.mid(copied);
}

// Requires a routine that has no source positions yet and that is an IInterpretedDebugRoutine; the
// parse fills in routine and messages.
void IBDebug_ParseExecutionTree(const IDebugParserSchema& schema, const QString& source,
                                TStringList& messages, TDebugProcedure& routine)
{
    Assert(routine.PositionCount() == 0, IBDebugParserUnit,
           QStringLiteral("SourceInfoList has not been cleared before calling "
                          "IBDebug_ParseExecutionTree."));
    if (!dynamic_cast<IInterpretedDebugRoutine*>(&routine))
        throw EDebuggerInternalError(
            QStringLiteral("DebugRoutine doesn't support IInterpretedDebugRoutine interface."));
    TParser parser(schema, source, messages, routine);
    parser.Run();
}
