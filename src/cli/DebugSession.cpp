/*
 * Holds one database connection for debugging, with at most one prepared procedure or trigger at a
 * time. Open connects and builds the routine catalog from the InterBase schema. PrepareProcedure
 * or PrepareTrigger then creates a fresh transaction and debugger, and parses the routine. Inputs
 * are set with SetProcedureInput or SetTriggerValue, and RunToEnd executes the routine.
 * EndTransaction commits or rolls back, and EndDebugging clears the routine so another can be
 * prepared. The debugger's callbacks fill FMessages and FRows and also forward them to the
 * optional OnMessage, OnRow and OnRoutineFinished hooks. Close tears everything down in dependency
 * order.
 */
#include "cli/DebugSession.h"

#include "app/DBRegistration.h"
#include "app/InputValues.h"

#include "db/ConnectivityFactory.h"
#include "db/DBSession.h"
#include "db/firebird/DBW_InterBase.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/interbase/IBDebugSources.h"
#include "engine/interbase/IBDebugger.h"
#include "schema/DBW_DBObjects.h"
#include "schema/interbase/IBDatabase.h"
#include "schema/interbase/IBSSchema.h"

#include <QRegularExpression>

namespace {

// Level 0 is a hint and 1 a warning; any other level, including the 2 used when a message has no
// position, is an error.
QString LevelCategory(std::uint8_t level)
{
    switch (level) {
    case 0:
        return QStringLiteral("Parser hint");
    case 1:
        return QStringLiteral("Parser warning");
    default:
        return QStringLiteral("Parser error");
    }
}

// OperationName gives the text used in messages. OperationBit gives the TriggerOperation mask bit
// that PrepareTrigger tests against the trigger's operations.
QString OperationName(TTriggerOperation operation)
{
    switch (operation) {
    case TTriggerOperation::Insert:
        return QStringLiteral("insert");
    case TTriggerOperation::Update:
        return QStringLiteral("update");
    case TTriggerOperation::Delete:
        return QStringLiteral("delete");
    }
    return QString();
}

unsigned OperationBit(TTriggerOperation operation)
{
    switch (operation) {
    case TTriggerOperation::Insert:
        return TriggerOperation::Insert;
    case TTriggerOperation::Update:
        return TriggerOperation::Update;
    case TTriggerOperation::Delete:
        return TriggerOperation::Delete;
    }
    return 0;
}

// Because it is marked [[noreturn]], callers can fail after a check without writing a return.
[[noreturn]] void Fail(TDebugSessionFailure failure, const QString& message)
{
    throw EDebugSessionError(failure, message);
}

} // namespace

// --- values and messages ------------------------------------------------------

TSessionValue SessionValueOf(const TDebugVariable& variable, const QString& name)
{
    // A variable that was never assigned is reported as Null, not as an unassigned value.
    return TSessionValue{name, variable.DataType, variable.Scale,
                         variable.Value.IsUnassigned() ? Variant::Null() : variable.Value};
}

// Collects the output and input-output variables of one runtime, skipping trigger context fields.
// It serves both each suspended row and Outputs.
TSessionValues OutputValuesOf(TDebugProcedure& runtime)
{
    TSessionValues values;
    for (const auto& variable : runtime.Variables())
        if (!variable->IsContextField && (variable->Kind == DebugVariableKind::Output ||
                                          variable->Kind == DebugVariableKind::InputOutput))
            values.push_back(SessionValueOf(*variable, variable->Name));
    return values;
}

std::vector<TSessionMessage> ParserMessagesOf(IInterpretedDebugRoutine& routine,
                                              const QString& prefix)
{
    std::vector<TSessionMessage> result;
    const TStringList& messages = routine.GetMessages();
    for (int i = 0; i < messages.Count(); ++i) {
        const auto* position = static_cast<const SourcePosition*>(messages.Objects(i));
        // The level is kept on the message's position, which shows the worst
        // message at that token.
        const std::uint8_t level = position ? position->MessageLevel : 2;
        result.push_back(TSessionMessage{LevelCategory(level), position ? position->Line : -1,
                                         prefix + messages.Strings(i)});
    }
    return result;
}

// --- literals ---------------------------------------------------------------

bool IsSqlLiteral(const QString& text)
{
    // The patterns are anchored to the whole text. "12", "-7.50", "1." and ".5e3" match; "abc" and
    // "12 apples" do not.
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
    static const QRegularExpression keyword(QStringLiteral("^(TRUE|FALSE|NULL)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A quote inside the text is doubled; the text ends with the closing one.
    static const QRegularExpression string(QStringLiteral("^'([^']|'')*'$"));
    // Keywords match in any case, and "'it''s'" matches as a string.
    return number.match(text).hasMatch() || keyword.match(text).hasMatch() ||
           string.match(text).hasMatch();
}

void AssignLiteralToInput(TDebugProcedure* routine, TDebugVariable* variable,
                          const QString& literal)
{
    // Leading and trailing spaces are ignored both for the check and for the assignment.
    const QString text = literal.trimmed();
    if (!IsSqlLiteral(text))
        Fail(TDebugSessionFailure::BadInput,
             QStringLiteral("%1 is not an SQL literal (value for %2); write numbers as 12 or "
                            "-7.50, texts and dates in single quotes, TRUE, FALSE or NULL.")
                 .arg(literal, variable->Name));
    // NULL in any case is stored directly, without going through the server conversion.
    if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        variable->Value = Variant::Null();
        return;
    }
    // Converted as the server converts it: numbers exactly, dates through
    // the server, texts that do not fit refused.
    try {
        // Conversion errors are reported as bad input under the session's failure kind.
        AssignInputText(routine, *variable, text);
    } catch (const EInputValueError& error) {
        Fail(TDebugSessionFailure::BadInput, error.Message());
    }
}

// --- session ----------------------------------------------------------------

TDebugSession::TDebugSession() = default;

// Close handles members that are already empty, so destroying a session that is already closed, or
// was never opened, does no harm.
TDebugSession::~TDebugSession()
{
    Close();
}

void TDebugSession::Close()
{
    // The debugger's routines use the transaction, which uses the
    // connection: end them in that order. Uncommitted work is rolled back.
    try {
        if (FTransaction)
            FTransaction->RollbackQuietly();
    } catch (const std::exception&) {
        // Closing must not fail; the server rolls back a lost transaction.
    }
    // The debugger goes first, then the transaction, catalog and schema pointer, and the
    // connection last. FSchema points into the connection's schema, so it is cleared before the
    // connection is released.
    FDebugger.reset();
    FTransaction.reset();
    FCatalog.reset();
    FSchema = nullptr;
    FConnected.reset();
}

// The connection settings override whatever the parsed database string holds for user, password,
// charset, role and client library.
void TDebugSession::Open(const TConnectionSettings& settings)
{
    Assert(!FConnected, "cli/DebugSession", QStringLiteral("The session is open already."));
    try {
        TDBConnectionSpec spec = TDBConnectionSpec::Parse(settings.Database);
        spec.UserName = settings.User;
        spec.Password = settings.Password;
        spec.CharacterSet = settings.Charset;
        spec.Role = settings.Role;
        spec.ClientLibrary = settings.ClientLibrary;
        FConnected = TDBConnectedDatabase::Open(spec);
        FSchema = dynamic_cast<TIBSSchema*>(FConnected->Schema());
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const std::exception& error) {
        // The message is taken before Close, so that the partly opened state is cleared while the
        // text is kept.
        const QString message = ErrorMessageText(error);
        Close();
        Fail(TDebugSessionFailure::Connection,
             QStringLiteral("Cannot connect to %1: %2").arg(settings.Database, message));
    }
    // A schema that is not an InterBase schema casts to null and cannot be debugged.
    if (!FSchema)
        Fail(TDebugSessionFailure::Debugger,
             QStringLiteral("The database %1 has no InterBase schema.").arg(settings.Database));
    // The catalog is what PrepareProcedure and PrepareTrigger look routines up in.
    FCatalog = std::make_unique<TIBDebugRoutineCatalog>(*FSchema);
}

namespace {

// Produces "NAME TYPE" items joined by ", ", such as "A INTEGER, B VARCHAR(10)". Items that are
// not parameters are skipped.
QString ParameterList(TDBW_InterfaceList& parameters)
{
    QStringList items;
    for (int i = 0; i < parameters.Count(); ++i)
        if (const auto* parameter = parameters.ItemAs<IDBW_Parameter>(i))
            items << parameter->GetName() + u' ' + parameter->GetTypeText();
    return items.join(QStringLiteral(", "));
}

} // namespace

// Procedures come first, then triggers named RELATION.TRIGGER with their type text as the
// signature.
std::vector<TRoutineListing> TDebugSession::ListRoutines() const
{
    Assert(FSchema != nullptr, "cli/DebugSession", QStringLiteral("The session is not open."));
    std::vector<TRoutineListing> result;
    TDBW_InterfaceList& procedures = FSchema->GetObjectList(ObjectTypes::Procedure);
    for (int i = 0; i < procedures.Count(); ++i) {
        auto* procedure = procedures.ItemAs<IDBW_StoredProcedure>(i);
        if (!procedure)
            continue;
        // Without parameters the signature is empty. With outputs only it is "returns (...)" with
        // no leading space; with both it looks like "(A INTEGER) returns (B INTEGER)".
        QString signature;
        if (procedure->GetInputParameters().Count() > 0)
            signature = QStringLiteral("(%1)").arg(ParameterList(procedure->GetInputParameters()));
        if (procedure->GetOutputParameters().Count() > 0)
            signature += (signature.isEmpty() ? QString() : QStringLiteral(" ")) +
                         QStringLiteral("returns (%1)")
                             .arg(ParameterList(procedure->GetOutputParameters()));
        result.push_back({QStringLiteral("procedure"), procedure->GetName(), signature});
    }
    TDBW_InterfaceList& triggers = FSchema->GetObjectList(ObjectTypes::Trigger);
    for (int i = 0; i < triggers.Count(); ++i)
        if (auto* trigger = triggers.ItemAs<IDBW_Trigger>(i))
            result.push_back({QStringLiteral("trigger"),
                              trigger->GetRelationName() + u'.' + trigger->GetName(),
                              trigger->GetTriggerTypeText()});
    return result;
}

void TDebugSession::PrepareProcedure(const QString& name)
{
    Assert(FCatalog != nullptr, "cli/DebugSession", QStringLiteral("The session is not open."));
    // An unknown name fails as UnknownRoutine before anything is created.
    IDebugRoutineSource* source = FCatalog->FindRoutine(name, DebugObjectKind::StoredProcedure);
    if (!source)
        Fail(TDebugSessionFailure::UnknownRoutine,
             QStringLiteral("The database has no procedure %1.").arg(name));
    Prepare(source, false);
}

void TDebugSession::PrepareTrigger(const QString& name, TTriggerOperation operation)
{
    Assert(FCatalog != nullptr, "cli/DebugSession", QStringLiteral("The session is not open."));
    IDebugRoutineSource* source = FCatalog->FindTrigger(name);
    if (!source)
        Fail(TDebugSessionFailure::UnknownRoutine,
             QStringLiteral("The database has no trigger %1.").arg(name));
    // The trigger is looked up again in the schema to read its operations mask. If it is not found
    // there, the check is skipped.
    auto* trigger = dynamic_cast<IDBW_Trigger*>(
        FSchema->GetObjectList(ObjectTypes::Trigger).FindByName(source->Name(), QString(), false));
    // A trigger that never fires on the operation would be debugged for
    // something the server never does.
    if (trigger && (trigger->GetOperations() & OperationBit(operation)) == 0)
        Fail(TDebugSessionFailure::BadInput,
             QStringLiteral("Trigger %1 (%2) does not fire on %3.")
                 .arg(source->Name(), trigger->GetTriggerTypeText(), OperationName(operation)));
    Prepare(source, true);
    // This only works after Prepare, because the outer procedure exists only once the debugger is
    // set up. If Prepare fails on parser errors, this line is never reached.
    dynamic_cast<TDebugTrigger&>(*FDebugger->OuterProcedure).SetOperation(operation);
}

void TDebugSession::Prepare(IDebugRoutineSource* source, bool isTrigger)
{
    // Only one routine can be prepared at a time; EndDebugging has to come before the next
    // Prepare.
    Assert(!FDebugger, "cli/DebugSession", QStringLiteral("A routine is prepared already."));
    FSource = source;
    FIsTrigger = isTrigger;
    // Each prepared routine gets a transaction of its own, so that EndTransaction commits or rolls
    // back only that routine's work.
    FTransaction = FConnected->Connection()->CreateTransaction();
    FDebugger = std::make_unique<TIBDebugger>();
    FDebugger->Transaction = FTransaction.get();
    FDebugger->Catalog = FCatalog.get();
    if (isTrigger)
        FDebugger->SetDebuggedTrigger(source);
    else
        FDebugger->SetDebuggedRoutine(source);

    // Every message is kept in FMessages before it is forwarded to the optional hook.
    FDebugger->OnMessage = [this](TDebugProcedure*, TDebugStatement* statement,
                                  const QString& category, const QString& text) {
        TSessionMessage message{category, statement ? statement->Line() : -1, text};
        FMessages.push_back(message);
        if (OnMessage)
            OnMessage(message);
    };
    // Each time the outermost routine suspends, it adds one row built from its current output
    // values.
    FDebugger->OnSuspend = [this](TDebugProcedure*, TDebugProcedure* runtime) {
        // Only the debugged routine's rows are its result; a called
        // procedure's rows go to the statement that called it.
        if (runtime != FDebugger->OutermostRuntime)
            return;
        FRows.push_back(OutputValuesOf(*runtime));
        if (OnRow)
            OnRow(FRows.back());
    };
    FDebugger->OnRoutineFinished = [this](TDebugProcedure*, TDebugProcedure* runtime) {
        if (OnRoutineFinished)
            OnRoutineFinished(runtime->RoutineName);
    };

    // Assertion failures pass through unchanged; any other preparation error becomes a Debugger
    // failure.
    try {
        FDebugger->PrepareInternals();
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const std::exception& error) {
        Fail(TDebugSessionFailure::Debugger, ErrorMessageText(error));
    }
    CollectParserMessages();
    // When there are parser errors, FDebugger stays set with FHasParserErrors true. CheckPrepared
    // then refuses every step, and a new Prepare is refused too, until EndDebugging.
    if (FHasParserErrors)
        Fail(TDebugSessionFailure::ParserErrors,
             QStringLiteral("Parser found errors, this routine cannot be debugged."));

    // An input the command line does not give is NULL.
    for (const auto& variable : FDebugger->InitialValues()->Variables())
        if (variable->Kind == DebugVariableKind::Input ||
            variable->Kind == DebugVariableKind::InputOutput)
            variable->Value = Variant::Null();
}

// An outer procedure that is not interpreted yields no messages and no errors. Level 2 counts as
// an error.
void TDebugSession::CollectParserMessages()
{
    FParserMessages.clear();
    FHasParserErrors = false;
    auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(FDebugger->OuterProcedure);
    if (!interpreted)
        return;
    AddParserMessages(*interpreted, QString());
    FHasParserErrors = interpreted->HasMessages({2});
}

void TDebugSession::AddParserMessages(IInterpretedDebugRoutine& routine, const QString& prefix)
{
    for (TSessionMessage& message : ParserMessagesOf(routine, prefix))
        FParserMessages.push_back(std::move(message));
}

// A routine counts as prepared only when it exists and parsed without errors.
void TDebugSession::CheckPrepared() const
{
    Assert(FDebugger != nullptr && !FHasParserErrors, "cli/DebugSession",
           QStringLiteral("No routine is prepared."));
}

void TDebugSession::SetProcedureInput(const QString& name, const QString& literal)
{
    CheckPrepared();
    // Only the routine's own input and input-output variables can be set.
    TDebugVariable* variable = FDebugger->InitialValues()->FindOwnVariable(
        name, {DebugVariableKind::Input, DebugVariableKind::InputOutput});
    if (!variable)
        Fail(TDebugSessionFailure::BadInput,
             QStringLiteral("Procedure %1 has no input parameter %2.").arg(RoutineName(), name));
    AssignLiteralToInput(FDebugger->OuterProcedure, variable, literal);
}

void TDebugSession::SetTriggerValue(TTriggerContext context, const QString& column,
                                    const QString& literal)
{
    CheckPrepared();
    auto* source = dynamic_cast<IDebugTriggerSource*>(FSource);
    Assert(FIsTrigger && source != nullptr, "cli/DebugSession",
           QStringLiteral("The routine is no trigger."));
    // With context Old and a column AMOUNT, the names tried are PREFIX.AMOUNT, PREFIX."AMOUNT" and
    // PREFIX.`AMOUNT`, where PREFIX is the trigger's old prefix.
    const QString prefix =
        (context == TTriggerContext::Old ? source->OldPrefix() : source->NewPrefix()) + u'.';
    TDebugVariable* variable = nullptr;
    // The column as written, then as an exact name in double quotes, then in
    // back quotes, as the context variables may be named either way.
    for (const QString& candidate : {column, u'"' + column + u'"', u'`' + column + u'`'}) {
        variable = FDebugger->InitialValues()->FindOwnVariable(prefix + candidate);
        if (variable)
            break;
    }
    // chopped(1) removes the trailing dot, so the message names the context without it.
    if (!variable)
        Fail(TDebugSessionFailure::BadInput,
             QStringLiteral("Trigger %1 has no %2 value for column %3.")
                 .arg(RoutineName(), prefix.chopped(1), column));
    AssignLiteralToInput(FDebugger->OuterProcedure, variable, literal);
}

// StartExecute is followed by steps until the routine finishes. With traceInto it steps into
// called routines statement by statement; otherwise it runs freely.
void TDebugSession::RunToEnd(bool traceInto)
{
    CheckPrepared();
    try {
        FDebugger->StartExecute();
        if (traceInto) {
            while (!FDebugger->IsFinished())
                FDebugger->TraceInto();
        } else {
            while (!FDebugger->IsFinished())
                FDebugger->Run(RunTarget::Run);
        }
    } catch (const EDebuggerConnectionLost& error) {
        // Every failure path rolls back quietly first, so a failed run leaves no open work.
        FTransaction->RollbackQuietly();
        Fail(TDebugSessionFailure::Connection, error.Message());
    } catch (const EAssertionFailed&) {
        FTransaction->RollbackQuietly();
        throw;
    } catch (const std::exception& error) {
        FTransaction->RollbackQuietly();
        // Trace Into refuses to enter a called routine with parser errors.
        for (const auto& routine : FDebugger->OpenObjects()) {
            auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(routine.get());
            if (routine.get() == FDebugger->OuterProcedure || !interpreted ||
                !interpreted->HasMessages({2}))
                continue;
            AddParserMessages(*interpreted, routine->RoutineName + QStringLiteral(": "));
            Fail(TDebugSessionFailure::ParserErrors, ErrorMessageText(error));
        }
        Fail(TDebugSessionFailure::Debugger, ErrorMessageText(error));
    }
}

// Returns true only when a commit was actually made.
bool TDebugSession::EndTransaction(bool commit)
{
    CheckPrepared();
    bool committed = false;
    try {
        // What a routine did before it was aborted is undone, as the server
        // undoes it.
        if (commit && !EndedWithException()) {
            FTransaction->Commit();
            committed = true;
        } else {
            FTransaction->Rollback();
        }
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const std::exception& error) {
        // If ending the transaction fails, it is still rolled back quietly before the Connection
        // failure is raised.
        FTransaction->RollbackQuietly();
        Fail(TDebugSessionFailure::Connection,
             QStringLiteral("Cannot end the debug transaction: %1").arg(ErrorMessageText(error)));
    }
    // The debugger keeps its runtime state, so that the results stay
    // readable; it goes with the session.
    return committed;
}

// This works with nothing prepared as well. It keeps the connection and catalog, so another
// routine can be prepared afterwards.
void TDebugSession::EndDebugging()
{
    if (FTransaction)
        FTransaction->RollbackQuietly();
    if (FDebugger) {
        FDebugger->ResetExecute();
        FDebugger->StopDebugger();
    }
    FDebugger.reset();
    FTransaction.reset();
    FSource = nullptr;
    FIsTrigger = false;
    FHasParserErrors = false;
    FParserMessages.clear();
    FMessages.clear();
    FRows.clear();
}

QString TDebugSession::RoutineName() const
{
    return FSource ? FSource->Name() : QString();
}

TSessionValues TDebugSession::Outputs() const
{
    // Outputs exist only for procedures and only after a run has created the outermost runtime.
    if (!FDebugger || FIsTrigger || !FDebugger->OutermostRuntime)
        return {};
    return OutputValuesOf(*FDebugger->OutermostRuntime);
}

TSessionValues TDebugSession::ContextValues(TTriggerContext context) const
{
    // Only context fields with the chosen prefix are taken, matched in any case, and the prefix is
    // stripped: NEW.AMOUNT becomes AMOUNT.
    if (!FDebugger || !FIsTrigger || !FDebugger->OutermostRuntime)
        return {};
    auto* source = dynamic_cast<IDebugTriggerSource*>(FSource);
    const QString prefix =
        (context == TTriggerContext::Old ? source->OldPrefix() : source->NewPrefix()) + u'.';
    TSessionValues values;
    for (const auto& variable : FDebugger->OutermostRuntime->Variables())
        if (variable->IsContextField && variable->Name.startsWith(prefix, Qt::CaseInsensitive))
            values.push_back(SessionValueOf(*variable, variable->Name.mid(prefix.size())));
    return values;
}

bool TDebugSession::EndedWithException() const
{
    // This is false until a run has created the outermost runtime.
    return FDebugger && FDebugger->OutermostRuntime && FDebugger->EndedWithException();
}

TExceptionInfo TDebugSession::ExceptionInfo() const
{
    // When there is no exception, an empty TExceptionInfo is returned.
    return EndedWithException() ? FDebugger->GetExceptionInfo() : TExceptionInfo{};
}
