/*
 * Evaluates expressions and mirrors the server's undo behaviour for procedures and triggers that
 * the client interprets. An expression goes through a chain of steps. SQLCODE, GDSCODE and NULL
 * are answered directly. Sub-function calls are substituted and sent as literal SQL. Then the base
 * class tries, and after that the evaluation cache picks literal SQL, a client-compiled form, a
 * leased typed statement, or a literal fallback. Savepoints are recorded in FSavepoints as scopes
 * are entered and left, and errors, SUSPEND, resuming and the routine's end roll back to or
 * release them through one statement created on first use. Server errors are checked for a lost
 * connection before anything else sees them, and their codes and any user exception name go into
 * the pending exception.
 */
#include "engine/interbase/IBDebugProcedure.h"

#include "db/DB.h"
#include "engine/DebugMessageTexts.h"
#include "engine/DebugRoutines.h"
#include "engine/EvaluationCache.h"
#include "engine/SubRoutines.h"
#include "engine/interbase/IBDebugGDSCode.h"
#include "engine/interbase/IBDebugParser.h"
#include "schema/DBW_DBObjects.h"
#include "support/TextHelpers.h"
#include "tokenizer/SQLTokenizer.h"
#include "engine/DebugDates.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

const char* const IBDebugProcedureUnit = "Classes/uIBDebugProcedure";

// True for the four date and time kinds; EvaluationSQL uses it to decide whether text that looks
// like a date may be cast to TIMESTAMP.
bool IsDateOrTimeType(std::uint8_t dataType)
{
    return dataType == DataTypes::Date || dataType == DataTypes::Time ||
           dataType == DataTypes::DateTime || dataType == DataTypes::Timestamp;
}

bool IsIntegerType(std::uint8_t dataType)
{
    // A range check on the type code, so it depends on those codes being contiguous;
    // EvaluationResult uses it to accept a binary result only for an integer target.
    return dataType >= 19 && dataType <= 26; // TINYINT .. UNSIGNED BIGINT
}

// The one-row query that makes the server compute text: a condition ("?"
// followed by it) gives 1 or 0, anything else its value. rewritten is the
// text (the condition without "?") with its variables rewritten.
QString EvaluationSQL(const QString& text, const QString& rewritten, std::uint8_t dataType,
                      const QString& comment)
{
    if (text.startsWith(QLatin1Char('?'))) {
        // A condition with nothing after the '?' (for example "?" or "?  ") gets the WHERE clause
        // (1 = 0), so it counts 0 rows and evaluates to false; rewritten is not used in that case.
        const QString where =
            text.mid(1).trimmed().isEmpty() ? QStringLiteral("(1 = 0)") : rewritten;
        return QStringLiteral("select count( * ) from RDB$DATABASE ") + comment +
               QStringLiteral(" where ") + where;
    }
    QString expression;
    // Date-looking text is cast only when no type is asked for (0) or a date or time type is; an
    // unquoted date is quoted first, a quoted one is kept, and the original text, not the
    // rewritten one, is used.
    if (IsDateTimeText(text) && (dataType == 0 || IsDateOrTimeType(dataType))) {
        // A date typed without quotes is no SQL expression: quote it.
        const QString literal =
            IsStringLiteral(text.trimmed()) ? text.trimmed() : QuoteText(text.trimmed());
        expression = QStringLiteral("cast(") + literal + QStringLiteral(" as TIMESTAMP)");
    } else {
        // Otherwise the rewritten text is sent. If that text itself looks like an unquoted date,
        // it is quoted. NOW, quoted or bare and in any case, is replaced by CURRENT_TIMESTAMP.
        expression = rewritten;
        if (IsDateTimeText(expression) && !IsStringLiteral(expression.trimmed()))
            expression = QuoteText(expression.trimmed());
        if (expression.compare(QStringLiteral("NOW"), Qt::CaseInsensitive) == 0 ||
            expression.compare(QStringLiteral("'NOW'"), Qt::CaseInsensitive) == 0)
            expression = QStringLiteral("CURRENT_TIMESTAMP");
    }
    // The comment from QueryComment follows the table name, so the query can be told apart in a
    // monitor's log.
    return QStringLiteral("select ") + expression + QStringLiteral(" from RDB$DATABASE ") +
           comment + QLatin1Char(' ');
}

// The text with the current values written in, as every evaluation once
// made it.
QString LiteralEvaluationSQL(TDebugProcedure* routine, const QString& text, std::uint8_t dataType,
                             const QString& comment)
{
    const bool condition = text.startsWith(QLatin1Char('?'));
    const QString body = condition ? text.mid(1) : text;
    QString rewritten;
    // Variables are rewritten only when the result will be used: for a non-empty condition, or for
    // anything that is not a date to be cast. Otherwise rewritten stays empty, and EvaluationSQL
    // ignores it in exactly those cases.
    if (condition ? !body.trimmed().isEmpty()
                  : !(IsDateTimeText(text) && (dataType == 0 || IsDateOrTimeType(dataType))))
        ReplaceVariables(routine, body, true, rewritten);
    return EvaluationSQL(text, rewritten, dataType, comment);
}

// Opens query (with sql as its text, unless empty), reads the first column
// of its row as the engine's value and closes it again, also on an error.
Variant OpenEvaluation(TDBW_Dataset& query, const QString& sql, std::uint8_t dataType);

// The first column of the query's current row as the engine's value.
Variant EvaluationResult(TDBW_Dataset& query, std::uint8_t dataType)
{
    // No row, no columns, or a NULL first column each give Null, so an empty result never throws
    // here.
    if (query.GetEof() || query.GetFieldCount() == 0 || query.FieldIsNull(0))
        return Variant::Null();
    const TFieldType fieldType = query.GetFieldDataType(0);
    // A binary result is accepted only for an integer target. Its bytes are read as a 64-bit
    // number, kept whole for BIGINT, and for other integer types narrowed to 32 bits and widened
    // back.
    if (IsBinaryFieldType(fieldType)) {
        if (!IsIntegerType(dataType))
            throw EDebuggerInternalError(
                QStringLiteral("Blob datatype not supported during debugging."));
        const std::int64_t number = BytesToInt64(query.FieldAsBytes(0));
        if (dataType == DataTypes::BigInt)
            return Variant(number);
        return Variant(static_cast<std::int64_t>(static_cast<std::int32_t>(number)));
    }
    // Numbers keep what the server computed: integers stay integers and
    // NUMERIC results keep their exact scale.
    return query.FieldValue(0);
}

Variant OpenEvaluation(TDBW_Dataset& query, const QString& sql, std::uint8_t dataType)
{
    // Closed first so the SQL text can be replaced even if a query was left open. An empty sql
    // keeps the text already set, which is how a leased prepared statement is run.
    query.Close();
    if (!sql.isEmpty()) {
        query.SQL.Clear();
        query.SQL.Add(sql);
    }
    Variant value;
    // The error path closes the query before rethrowing, so the next evaluation finds it closed
    // either way.
    try {
        query.Open();
        value = EvaluationResult(query, dataType);
    } catch (...) {
        query.Close();
        throw;
    }
    query.Close();
    return value;
}

// Status codes that say the attachment is gone rather than that a statement
// failed.
bool IsConnectionLoss(const QString& gdscode)
{
    // Built once, on first use, by looking up each status name's numeric code. The gdscode
    // argument arrives as text, so the codes are compared as decimal strings.
    static const QStringList codes = [] {
        QStringList list;
        for (const char* name : {"network_error", "net_read_err", "net_write_err",
                                 "lost_db_connection", "conn_lost", "shutdown", "att_shutdown"})
            list << QString::number(GDSCodeByName(QString::fromLatin1(name)));
        return list;
    }();
    // An empty code, meaning no status was read, never counts as a lost connection.
    return !gdscode.isEmpty() && codes.contains(gdscode);
}

bool HasHandlers(TDebugBeginEndBlock* block)
{
    return !block->Handlers().empty();
}

// Savepoint names unique in the process: routines of several debuggers may
// share a transaction's savepoint stack.
QString NextSavepointName()
{
    // Atomic, so concurrent debuggers still draw distinct numbers; the first name ends in 1.
    static std::atomic<int> counter{0};
    return QStringLiteral("TAMRIN_UNDO_%1").arg(++counter);
}

} // namespace

// ---------------------------------------------------------------------------
// TIBDebugRoutineOf

template <class TBase> TIBDebugRoutineOf<TBase>::~TIBDebugRoutineOf() = default;

template <class TBase> bool TIBDebugRoutineOf<TBase>::Savepoint(const QString& command)
{
    try {
        // The undo statement is created on the first call and then kept. With no source connection
        // or no Transaction, nothing runs and false is returned.
        if (!FUndoStatement) {
            TDBW_Connection* connection =
                this->HasSourceObject() ? this->GetSourceObject()->Connection() : nullptr;
            if (!connection || !this->Transaction)
                return false;
            FUndoStatement = connection->CreateStatement();
        }
        // Rebound whenever the running transaction differs from the one the statement holds, so
        // each command runs where the routine's work is.
        if (FUndoStatement->GetTransaction() != this->RunningTransaction())
            FUndoStatement->SetTransaction(this->RunningTransaction());
        FUndoStatement->SQL.Clear();
        FUndoStatement->SQL.Add(command);
        FUndoStatement->Execute();
        return true;
    } catch (const std::exception& error) {
        // A routine evaluated in the client may meet the lost connection
        // first here, at the end of a block.
        ThrowIfConnectionLost(error);
        // The Exception type's Message is preferred over what(). Either way, a failure that is not
        // a lost connection becomes a warning and false, and callers carry on without that
        // savepoint.
        const auto* ours = dynamic_cast<const Exception*>(&error);
        this->ReportMessage(
            nullptr, QStringLiteral("Warning"),
            QStringLiteral("%1 failed, the database may keep work the server would "
                           "undo: %2")
                .arg(command, ours ? ours->Message() : QString::fromUtf8(error.what())));
        return false;
    }
}

template <class TBase>
bool TIBDebugRoutineOf<TBase>::HasSavepoint(TInterpretedDebugStatement* scope)
{
    // The routine itself stands for the call, which always has a savepoint. A block with handlers
    // has one wherever it sits.
    if (scope == this)
        return true;
    auto* block = dynamic_cast<TDebugBeginEndBlock*>(scope);
    if (block && HasHandlers(block))
        return true;
    // A scope that is neither a block nor marked HasOwnSavepoint never gets one. Blocks without
    // handlers and such scopes get one only when some enclosing block has handlers.
    if (!block && !scope->HasOwnSavepoint())
        return false;
    // Nested blocks and FOR loops have savepoints of their own only inside
    // a block with handlers: elsewhere an error ends the call anyway.
    for (TDebugMultiStatement* node = scope->Parent(); node; node = node->Parent())
        if (auto* above = dynamic_cast<TDebugBeginEndBlock*>(node); above && HasHandlers(above))
            return true;
    return false;
}

template <class TBase>
void TIBDebugRoutineOf<TBase>::ScopeEntered(TInterpretedDebugStatement* scope)
{
    // Only scopes the server would protect get a savepoint, and it is recorded only when the
    // SAVEPOINT command succeeded, so FSavepoints names only savepoints that exist.
    if (!HasSavepoint(scope))
        return;
    const QString name = NextSavepointName();
    if (Savepoint(QStringLiteral("SAVEPOINT ") + name))
        FSavepoints.emplace_back(scope, name);
}

template <class TBase> void TIBDebugRoutineOf<TBase>::ScopeLeft(TInterpretedDebugStatement* scope)
{
    const auto found = std::find_if(FSavepoints.begin(), FSavepoints.end(),
                                    [scope](const auto& entry) { return entry.first == scope; });
    // A scope without a recorded savepoint is ignored.
    if (found == FSavepoints.end())
        return;
    const QString name = found->second;
    // Erasing from the found entry to the end also drops any entries recorded after it. Releasing
    // this savepoint releases the later ones on the server too.
    FSavepoints.erase(found, FSavepoints.end());
    Savepoint(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

template <class TBase> void TIBDebugRoutineOf<TBase>::BlockCaughtError(TDebugBeginEndBlock* block)
{
    const auto found = std::find_if(FSavepoints.begin(), FSavepoints.end(),
                                    [block](const auto& entry) { return entry.first == block; });
    // A block entered before a SUSPEND has lost its savepoint: only the
    // blocks and loops entered inside it since then have one.
    const auto inside =
        std::find_if(FSavepoints.begin(), FSavepoints.end(), [block](const auto& entry) {
            for (TDebugMultiStatement* node = entry.first->Parent(); node; node = node->Parent())
                if (node == block)
                    return true;
            return false;
        });
    // left is the first savepoint set after the block's own or, when the block has none (after a
    // SUSPEND), the first one set inside it. For example, with entries [call, block B, loop L,
    // block C] and B catching, left is L, and rolling back to L undoes the work of L and C.
    const auto left = found != FSavepoints.end() ? found + 1 : inside;
    if (left != FSavepoints.end()) {
        // The savepoints after the block's are those of the blocks and
        // loops the error has left: all their work is undone.
        const QString name = left->second;
        // The entries are dropped before the commands run, so the list no longer names the scopes
        // the error left even if a command fails.
        FSavepoints.erase(left, FSavepoints.end());
        if (Savepoint(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name))
            this->ReportMessage(nullptr, QStringLiteral("Savepoint"),
                                QStringLiteral("Work of the blocks the error left undone."));
        // The release runs whether or not the rollback succeeded.
        Savepoint(QStringLiteral("RELEASE SAVEPOINT ") + name);
        // In this branch the catching block's own savepoint is not rolled back, so its earlier
        // work stays.
        return;
    }
    // With no savepoint for the block and none inside it, there is nothing to undo.
    if (found == FSavepoints.end())
        return;
    const auto* raising =
        dynamic_cast<const TInterpretedDebugStatement*>(this->PendingException().Statement);
    // Only an error raised by a statement without a savepoint of its own rolls the catching block
    // back; otherwise the block keeps its work.
    if (raising && raising->HasOwnSavepoint())
        return;
    // Rolling back to a savepoint keeps it for the rest of the block.
    if (Savepoint(QStringLiteral("ROLLBACK TO SAVEPOINT ") + found->second))
        this->ReportMessage(nullptr, QStringLiteral("Savepoint"),
                            QStringLiteral("Work of the block undone before its handler runs."));
}

template <class TBase> void TIBDebugRoutineOf<TBase>::RoutineEnded()
{
    // Ending with a pending exception rolls back to the outermost savepoint, so the call leaves
    // nothing. A normal end only releases it.
    EndUndoPoints(this->HasPendingException() ? QStringLiteral("it ended with an exception")
                                              : QString());
}

template <class TBase> void TIBDebugRoutineOf<TBase>::Abandoned()
{
    // A failed SELECT over the routine always undoes the routine's work, with this text as the
    // reason.
    EndUndoPoints(QStringLiteral("the SELECT reading it failed"));
}

template <class TBase> void TIBDebugRoutineOf<TBase>::EndUndoPoints(const QString& undoneBecause)
{
    if (FSavepoints.empty())
        return;
    // The front entry is the outermost. Rolling back to it and releasing it covers every later
    // savepoint, so one name is enough and the list is cleared up front.
    const QString name = FSavepoints.front().second;
    FSavepoints.clear();
    if (!undoneBecause.isEmpty() && Savepoint(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name))
        this->ReportMessage(
            nullptr, QStringLiteral("Savepoint"),
            QStringLiteral("Work of %1 undone: %2.").arg(this->RoutineName, undoneBecause));
    // Released whether or not a rollback was asked for or succeeded.
    Savepoint(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

template <class TBase> void TIBDebugRoutineOf<TBase>::Suspended()
{
    // Inside IN AUTONOMOUS TRANSACTION the savepoints are that transaction's.
    if (FSavepoints.empty() || this->AutonomousTransaction)
        return;
    // Releasing the first savepoint releases every later one: the blocks
    // entered so far undo nothing any more, and an error that ends the
    // routine undoes only what is done after this row.
    EndUndoPoints(QString());
    // Read by Resumed, which sets a fresh savepoint when the routine goes on after the row.
    FUndoAfterSuspend = true;
}

template <class TBase> void TIBDebugRoutineOf<TBase>::Resumed()
{
    // std::exchange clears the flag while testing it, so each SUSPEND leads to at most one new
    // savepoint.
    if (!std::exchange(FUndoAfterSuspend, false))
        return;
    const QString name = NextSavepointName();
    if (Savepoint(QStringLiteral("SAVEPOINT ") + name))
        FSavepoints.emplace_back(this, name);
}

template <class TBase> IDBW_SchemaEx* TIBDebugRoutineOf<TBase>::Schema() const
{
    // Null when no source object is attached; every caller here checks for it.
    return this->HasSourceObject() ? this->GetSourceObject()->Schema() : nullptr;
}

template <class TBase> void TIBDebugRoutineOf<TBase>::GenerateExecutionTree()
{
    const QString text = this->GetDebugSource();
    // Positions and messages are cleared before parsing, so a regenerated tree carries no stale
    // diagnostics.
    this->ClearPositions();
    TStringList& messages = this->GetMessages();
    messages.Clear();
    IDBW_SchemaEx* schema = Schema();
    // Parsing needs the schema's names, so a routine without a schema throws before the parser
    // runs.
    if (!schema)
        throw EDebuggerError(QStringLiteral("No schema: the routine's database is not connected."));
    const TIBDebugParserSchema parserSchema(*schema);
    IBDebug_ParseExecutionTree(parserSchema, text, messages, *this);

    // After parsing, each variable's counters decide its hints.
    for (const auto& variable : this->Variables()) {
        const auto hint = [this, &variable](TMessageLevel level, const QString& message) {
            this->AddMessage(level, variable->DeclarationPosition, message);
        };
        // An unused variable gets one hint worded by its kind unless ReportsUnused says no; kinds
        // other than these three get none.
        if (variable->UseCount == 0) {
            if (!ReportsUnused(*variable))
                continue;
            switch (variable->Kind) {
            case DebugVariableKind::Local:
                hint(TMessageLevel::Hint, DebugMessages::DeclaredButNeverUsed(
                                              QStringLiteral("Variable"), variable->Name));
                break;
            case DebugVariableKind::Input:
                hint(TMessageLevel::Hint, DebugMessages::DeclaredButNeverUsed(
                                              QStringLiteral("Input parameter"), variable->Name));
                break;
            case DebugVariableKind::Output:
                hint(TMessageLevel::Hint, DebugMessages::DeclaredButNeverUsed(
                                              QStringLiteral("Output parameter"), variable->Name));
                break;
            default:
                break;
            }
            continue;
        }
        // Assigned-but-unread and read-before-assigned are checked only for locals, and the second
        // is raised as a warning.
        if (variable->Kind != DebugVariableKind::Local)
            continue;
        if (variable->AssignedNotRead)
            hint(TMessageLevel::Hint, DebugMessages::AssignedButNeverUsed(variable->Name));
        if (variable->ReadBeforeAssigned)
            hint(TMessageLevel::Warning, DebugMessages::UsedButNeverInitialized(variable->Name));
    }
    // Set only when parsing and the checks finish; an exception from the schema check or the
    // parser leaves it unchanged.
    this->TreeGenerated = true;
}

template <class TBase> bool TIBDebugRoutineOf<TBase>::ReportsUnused(const TDebugVariable&) const
{
    return true;
}

template <class TBase>
void TIBDebugRoutineOf<TBase>::EvaluateExpression(const QString& written, Variant& value,
                                                  std::uint8_t dataType, int& status)
{
    // Starts from Null and status 0, so every early return below leaves a defined result.
    value = Variant::Null();
    status = 0;
    // What a user types in a routine of a package calls the package's
    // routines by their bare names, as the routine's own text does.
    const QString text = this->EvaluatesUserText() ? QualifiedUserText(written) : written;
    const QString upper = text.trimmed().toUpper();
    // SQLCODE and GDSCODE come from the values HandleException stores, with no query.
    if (upper == QLatin1String("SQLCODE") || upper == QLatin1String("GDSCODE")) {
        value = Variant(this->GetSpecialVariable(upper));
        return;
    }
    // NULL returns the Null already set.
    if (upper == QLatin1String("NULL"))
        return;
    // Sub-functions run first, interpreted; their results go to the server
    // as literals, which no statement kept for the text could take.
    if (QString substituted; SubstituteSubFunctionCalls(*this, text, substituted)) {
        value = OpenEvaluation(this->GetEvalQuery(),
                               LiteralEvaluationSQL(this, substituted, dataType, QueryComment()),
                               dataType);
        return;
    }
    // The base class gets the first try. A non-Null result, or blank text, ends here, so only text
    // the base could not compute reaches the server paths.
    TBase::EvaluateExpression(text, value, dataType, status);
    if (!value.IsNull() || text.trimmed().isEmpty())
        return;

    TEvaluationCache& cache = this->EvaluationCache();
    // Literal mode skips the template cache and sends the text with the current values written in.
    if (cache.Mode == TEvaluationMode::Literal) {
        value =
            OpenEvaluation(this->GetEvalQuery(),
                           LiteralEvaluationSQL(this, text, dataType, QueryComment()), dataType);
        return;
    }
    const bool user = this->EvaluatesUserText();
    // The template entry for this text keeps, across evaluations, the client form, the typed
    // statement's state and the generated SQL.
    TTemplateCache::TEntry& entry = this->Templates().Expression(this, text, user);
    if (cache.Mode == TEvaluationMode::ClientSide && EvaluatesInClient(entry, text)) {
        // A client form that fails to evaluate falls through to the server paths; only a success
        // is counted in the statistics.
        if (entry.Client->Evaluate(value)) {
            ++cache.Statistics().Client;
            return;
        }
    }
    const TSqlTemplate& compiled = *entry.Template;
    if (!entry.Typed.Refused && compiled.HasTypedForm()) {
        // The typed SQL is rebuilt only on first use or when the requested type changes, since
        // EvaluationSQL's output depends on the type.
        if (!entry.SqlMade || entry.DataType != dataType) {
            entry.Sql = EvaluationSQL(text, compiled.Typed(), dataType, QueryComment());
            entry.SqlMade = true;
            entry.DataType = dataType;
        }
        // A lease runs the kept statement with the template's values. An empty sql tells
        // OpenEvaluation to keep the statement's text.
        if (TStatementLease lease =
                AcquireTyped(this, entry.Typed, entry.Sql, true, user, compiled.Values())) {
            value = OpenEvaluation(*lease, QString(), dataType);
            return;
        }
    }
    // Reached when the typed form is refused, absent or cannot be leased; the literal form then
    // runs on the evaluation query.
    RunLiteralInstead(this, nullptr, entry.Typed, [&] {
        value = OpenEvaluation(this->GetEvalQuery(),
                               EvaluationSQL(text, compiled.Literal(), dataType, QueryComment()),
                               dataType);
    });
}

template <class TBase>
QString TIBDebugRoutineOf<TBase>::QualifiedUserText(const QString& text) const
{
    const QString module =
        this->HasSourceObject() ? this->GetSourceObject()->ModuleName() : QString();
    IDBW_SchemaEx* schema = Schema();
    // Without a module or a schema, the text is left as typed.
    if (module.isEmpty() || !schema)
        return text;
    return QualifyModuleCalls(text, module,
                              TIBDebugParserSchema(*schema).ModuleRoutineNames(module));
}

template <class TBase>
bool TIBDebugRoutineOf<TBase>::EvaluatesInClient(TTemplateCache::TEntry& entry, const QString& text)
{
    // Compiled at most once per entry, because ClientRead records the attempt. Text that does not
    // compile, and any text under dialect 1, stays on the server from then on; with no source
    // object, dialect 3 is assumed.
    if (!entry.ClientRead) {
        entry.ClientRead = true;
        // Dialect 1 gives integer arithmetic other types.
        const bool dialect3 = !this->HasSourceObject() || this->GetSourceObject()->DialectFlag();
        const bool condition = text.startsWith(QLatin1Char('?'));
        if (dialect3)
            entry.Client =
                TClientExpression::Compile(this, condition ? text.mid(1) : text, condition);
    }
    return entry.Client != nullptr;
}

template <class TBase>
void TIBDebugRoutineOf<TBase>::ReadErrorInfo(const std::exception& error, QString& sqlcode,
                                             QString& gdscode, QString& message) const
{
    TDBW_Connection* connection =
        this->HasSourceObject() ? this->GetSourceObject()->Connection() : nullptr;
    // Errors raised as EDebuggerServerRuntimeError, or any error when there is no connection, are
    // decoded by the base class. All others are read from the connection by field name.
    if (!connection || dynamic_cast<const EDebuggerServerRuntimeError*>(&error)) {
        TBase::ReadErrorInfo(error, sqlcode, gdscode, message);
        return;
    }
    sqlcode = connection->GetErrorInfo(error, QStringLiteral("SQLCODE"));
    gdscode = connection->GetErrorInfo(error, QStringLiteral("GDSCODE"));
    message = connection->GetErrorInfo(error, QStringLiteral("MESSAGE"));
}

template <class TBase>
void TIBDebugRoutineOf<TBase>::ThrowIfConnectionLost(const std::exception& error) const
{
    // Found lost already, where the routine's statement ran.
    if (const auto* lost = dynamic_cast<const EDebuggerConnectionLost*>(&error))
        throw *lost;
    QString sqlcode;
    QString gdscode;
    QString message;
    // A status that IsConnectionLoss lists becomes EDebuggerConnectionLost carrying the server's
    // trimmed message; any other error returns normally.
    ReadErrorInfo(error, sqlcode, gdscode, message);
    if (IsConnectionLoss(gdscode))
        throw EDebuggerConnectionLost(
            QStringLiteral("The connection to the database was lost; reset the debugger and "
                           "connect again.\n%1")
                .arg(message.trimmed()));
}

template <class TBase>
void TIBDebugRoutineOf<TBase>::HandleException(const std::exception& error,
                                               TDebugStatement* statement)
{
    // Checked first, so a lost attachment never reaches the base class or a WHEN handler.
    ThrowIfConnectionLost(error);
    TBase::HandleException(error, statement);
    TExceptionInfo& pending = this->PendingException();
    bool ok = false;
    // Codes that do not parse as numbers are stored as 0.
    const int sqlcode = pending.SQLCODE.toInt(&ok);
    this->SetSpecialVariable(QStringLiteral("SQLCODE"), ok ? sqlcode : 0);
    const qlonglong gdscode = pending.GDSCODE.toLongLong(&ok);
    this->SetSpecialVariable(QStringLiteral("GDSCODE"), ok ? gdscode : 0);
    // Only SQLCODE -836 goes on to look up an exception number and name.
    if (sqlcode != -836)
        return;
    TDBW_Connection* connection =
        this->HasSourceObject() ? this->GetSourceObject()->Connection() : nullptr;
    IDBW_SchemaEx* schema = Schema();
    if (!connection || !schema)
        return;
    const int number =
        connection->GetErrorInfo(error, QStringLiteral("EXCEPTION_NUMBER")).toInt(&ok);
    // A missing or non-positive number leaves the pending exception's name as the base class set
    // it.
    if (!ok || number <= 0)
        return;
    // The number is matched against the schema's exceptions, and the name is set only when the
    // object found is a schema object.
    if (IDBW_BaseInterface* found =
            schema->GetObjectList(ObjectTypes::Exception).FindByNumber(number))
        if (auto* exception = dynamic_cast<IDBW_SchemaObject*>(found))
            pending.ExceptionName = exception->GetName();
}

template <class TBase> void TIBDebugRoutineOf<TBase>::LoadKnownNames()
{
    IDBW_SchemaEx* schema = Schema();
    IDBW_DatabaseEx* database = schema ? schema->GetDatabaseEx() : nullptr;
    if (!database)
        return;
    // Appends the database's names to the existing list without clearing it.
    TStringList& names = this->GetKnownNames();
    for (const QString& name : database->GetKnownNames())
        names.Add(name);
}

template <class TBase> bool TIBDebugRoutineOf<TBase>::IsKnownName(const QString& name) const
{
    // The database's reserved words count as known names, in addition to the base class's own.
    if (TBase::IsKnownName(name))
        return true;
    IDBW_SchemaEx* schema = Schema();
    IDBW_DatabaseEx* database = schema ? schema->GetDatabaseEx() : nullptr;
    return database && database->IsReservedWord(name);
}

// Explicit instantiations for the two bases; the header declares them extern, so other files use
// these.
template class TIBDebugRoutineOf<TInterpretedDebugProcedure>;
template class TIBDebugRoutineOf<TInterpretedDebugTrigger>;

// ---------------------------------------------------------------------------

std::unique_ptr<TDebugProcedure> TDebugProcedureIB::CreateInstance() const
{
    // Creates a fresh object of the same concrete class.
    return CreateRoot<TDebugProcedureIB>();
}

std::unique_ptr<TDebugProcedure> TDebugTriggerIB::CreateInstance() const
{
    return CreateRoot<TDebugTriggerIB>();
}

TDebugVariable* TDebugTriggerIB::FindVariable(const QString& name)
{
    // A leading colon is stripped only when a name follows it, so ':' alone is looked up as it is.
    if (name.size() > 1 && name.startsWith(QLatin1Char(':')))
        return TIBDebugRoutineOf<TInterpretedDebugTrigger>::FindVariable(name.mid(1));
    return TIBDebugRoutineOf<TInterpretedDebugTrigger>::FindVariable(name);
}

bool TDebugTriggerIB::ReportsUnused(const TDebugVariable& variable) const
{
    // Trigger context fields never get the "declared but never used" hint.
    return !variable.IsContextField;
}
