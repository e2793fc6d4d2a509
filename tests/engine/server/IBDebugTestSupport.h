#pragma once

// Debugging real routines of a real database from start to end, and running
// the same routines natively on the server, so that tests can hold the two
// side by side: rows returned through SUSPEND, output values, the exception
// that ends the routine and the changes left in the database.

#include "../../schema/SchemaTestSupport.h"

#include "engine/DebugRoutines.h"
#include "engine/EvaluationCache.h"
#include "engine/interbase/IBDebugSources.h"
#include "engine/interbase/IBDebugger.h"

#include "db/firebird/DBW_InterBase.h"
#include "db/firebird/FbStatement.h"
#include "schema/DBW_DBObjects.h"
#include "engine/DebugValues.h"
#include "support/TextHelpers.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace DebugTest {

using FbTest::TAccess;
using SchemaTest::TConnectedSchema;

// A value as text that keeps its type, so that 1, 1.0 and '1' differ.
inline QString ValueText(const Variant& value)
{
    if (value.IsEmpty())
        return QStringLiteral("<null>");
    if (const double* number = value.IfFloat())
        return QStringLiteral("Float:") + FormatFloatForSQL(*number);
    return Variant::TypeName(value.GetType()) + QLatin1Char(':') + value.AsString();
}

// What a routine produced, in a form both runs can give.
struct TOutcome
{
    QStringList Rows;    // one line per SUSPEND: NAME=value of each output
    QStringList Outputs; // NAME=value of each output at the end
    // "name" for a user exception, "sqlcode/gdscode" for any other; empty
    // when the routine ended normally.
    QString Exception;
    QString ExceptionMessage;
    QStringList Tables; // every row of every user table, sorted
    // The same in a new transaction after the run's has been rolled back
    // (when the database is asked to read it): the work committed on its own.
    QStringList Committed;
    QStringList Messages;
    QStringList ParserErrors;
    // The routines reported finished by a debugged run, in order (called
    // ones interpreted in view too).
    QStringList Finished;
};

inline std::ostream& operator<<(std::ostream& out, const TOutcome& outcome)
{
    out << "rows:\n  " << outcome.Rows.join(QStringLiteral("\n  ")).toStdString()
        << "\noutputs: " << outcome.Outputs.join(QStringLiteral(", ")).toStdString()
        << "\nexception: " << outcome.Exception.toStdString() << ' '
        << outcome.ExceptionMessage.toStdString();
    return out;
}

// The rows of every user table in the transaction's view, sorted, one text
// per row: "TABLE: value|value|...". Times of day within the last hour are
// masked: two runs of a routine that stores CURRENT_TIMESTAMP or 'NOW' can
// never agree on them.
inline QStringList TableContents(TDBW_Connection& connection, TDBW_Transaction& transaction)
{
    QStringList tables;
    {
        std::unique_ptr<TDBW_Dataset> list = connection.CreateDataset();
        list->SetTransaction(&transaction);
        list->SQL.Add(QStringLiteral("select trim(rdb$relation_name) from rdb$relations where "
                                     "coalesce(rdb$system_flag, 0) = 0 "
                                     "and rdb$view_blr is null order by 1"));
        list->Open();
        while (!list->GetEof()) {
            tables << list->FieldAsString(0);
            list->Next();
        }
        list->Close();
    }
    const QDateTime now = QDateTime::currentDateTime();
    QStringList rows;
    for (const QString& table : tables) {
        std::unique_ptr<TDBW_Dataset> query = connection.CreateDataset();
        query->SetTransaction(&transaction);
        // Plain names unquoted: in dialect 1 double quotes make a string.
        static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
        query->SQL.Add(QStringLiteral("select * from %1")
                           .arg(plain.match(table).hasMatch() ? table : u'"' + table + u'"'));
        query->Open();
        while (!query->GetEof()) {
            QStringList values;
            for (int i = 0; i < query->GetFieldCount(); ++i) {
                if (IsBinaryFieldType(query->GetFieldDataType(i)) && !query->FieldIsNull(i)) {
                    values << QString::fromLatin1(query->FieldAsBytes(i).toHex());
                    continue;
                }
                const Variant value =
                    query->FieldIsNull(i) ? Variant::Null() : query->FieldValue(i);
                if (value.GetType() == Variant::Type::Timestamp &&
                    std::abs(value.AsTimestamp().ToQDateTime().secsTo(now)) < 3600)
                    values << QStringLiteral("<recent>");
                else
                    values << ValueText(value);
            }
            rows << table + QStringLiteral(": ") + values.join(QLatin1Char('|'));
            query->Next();
        }
        query->Close();
    }
    rows.sort();
    return rows;
}

// A procedure's input values by name, as SQL literals.
using TArguments = std::vector<std::pair<QString, QString>>;

// A database with its schema and the objects a debugging needs.
class TDebugDatabase
{
public:
    TDebugDatabase(TAccess access, const QString& path, int dialect = 3, int port = 0)
        : Db(access, path, dialect, port), Catalog(*Db.Schema)
    {}

    IDBW_StoredProcedure* Procedure(const QString& name)
    {
        return Db.Find<IDBW_StoredProcedure>(ObjectTypes::Procedure, name);
    }
    bool IsSelectable(const QString& name)
    {
        // Packages' procedures too (PACKAGE.NAME).
        IDebugRoutineSource* procedure =
            Catalog.FindRoutine(name, DebugObjectKind::StoredProcedure);
        if (!procedure)
            return false;
        static const QRegularExpression suspend(QStringLiteral("\\bSUSPEND\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        const std::vector<TDebugParameterInfo> parameters = procedure->Parameters();
        // A procedure without outputs cannot be selected from, whatever its
        // source says.
        return std::any_of(parameters.begin(), parameters.end(),
                           [](const TDebugParameterInfo& parameter) {
                               return parameter.Direction == TDebugParameterDirection::Output;
                           }) &&
               suspend.match(procedure->DebugSource()).hasMatch();
    }
    // A stored function (not a procedure of that name), a package's too.
    bool IsFunction(const QString& name)
    {
        return !Catalog.FindRoutine(name, DebugObjectKind::StoredProcedure) &&
               Catalog.FindRoutine(name, DebugObjectKind::StoredFunction);
    }

    // The exception's name for a user exception, else sqlcode/gdscode.
    QString ErrorText(const std::exception& error, QString& message)
    {
        message = Db.Connection->GetErrorInfo(error, QStringLiteral("MESSAGE"));
        const QString sqlcode = Db.Connection->GetErrorInfo(error, QStringLiteral("SQLCODE"));
        if (sqlcode == QLatin1String("-836")) {
            const int number =
                Db.Connection->GetErrorInfo(error, QStringLiteral("EXCEPTION_NUMBER")).toInt();
            if (auto* found = dynamic_cast<IDBW_SchemaObject*>(
                    Db.Schema->GetObjectList(ObjectTypes::Exception).FindByNumber(number)))
                return found->GetName();
        }
        return sqlcode + QLatin1Char('/') +
               Db.Connection->GetErrorInfo(error, QStringLiteral("GDSCODE"));
    }

    // The procedure run by the server itself, in a transaction of its own
    // that is rolled back after the tables have been read.
    TOutcome RunNatively(const QString& name, const TArguments& arguments)
    {
        TOutcome outcome;
        std::unique_ptr<TDBW_Transaction> transaction = Db.Connection->CreateTransaction();
        transaction->SetAutoCommit(false);
        transaction->StartTransaction();
        QStringList literals;
        for (const auto& argument : arguments)
            literals << argument.second;
        const QString list =
            literals.isEmpty() ? QString() : QStringLiteral("(") + literals.join(u',') + u')';
        std::unique_ptr<TDBW_Dataset> query = Db.Connection->CreateDataset();
        query->SetTransaction(transaction.get());
        query->SetOption(QStringLiteral("TRIMCHAR"), QStringLiteral("FALSE"));
        try {
            if (IsFunction(name)) {
                // What it returns, as a debugged function's result.
                query->SQL.Add(
                    QStringLiteral("select %1(%2) as \"%3\" from rdb$database")
                        .arg(name, literals.join(u','), QString::fromLatin1(FunctionResultName)));
                query->Open();
                outcome.Outputs << RowText(*query);
                query->Close();
            } else if (IsSelectable(name)) {
                query->SQL.Add(QStringLiteral("select * from %1%2").arg(name, list));
                query->Open();
                while (!query->GetEof()) {
                    outcome.Rows << RowText(*query);
                    query->Next();
                }
                query->Close();
            } else {
                // The client library's own statement: it returns the output
                // values of an EXECUTE PROCEDURE as one row.
                auto& connection = dynamic_cast<TDBW_InterBaseConnection&>(*Db.Connection);
                auto& native = dynamic_cast<TDBW_InterBaseTransaction&>(*transaction);
                TFbStatement call(connection.Attachment(), native.Native());
                call.Prepare(QStringLiteral("execute procedure %1%2").arg(name, list));
                call.Execute();
                if (call.HasRow())
                    for (int i = 0; i < call.ColumnCount(); ++i)
                        outcome.Outputs
                            << call.Column(i).Name + u'=' +
                                   ValueText(call.IsNull(i) ? Variant::Null() : call.Value(i));
            }
        } catch (const std::exception& error) {
            outcome.Exception = ErrorText(error, outcome.ExceptionMessage);
        }
        outcome.Tables = TableContents(*Db.Connection, *transaction);
        transaction->Rollback();
        ReadCommitted(outcome);
        return outcome;
    }

    // Whether runs read the tables again after their transaction has been
    // rolled back.
    bool ReadAfterRollback = false;
    // Called after every step of a Trace Into run.
    std::function<void(const TIBDebugger&)> AfterStep;
    // Called once the routine has started, to set breakpoints for instance.
    std::function<void(TIBDebugger&)> AtStart;
    // Called where a run without Trace Into stops before the end.
    std::function<void(const TIBDebugger&)> AtStop;
    // Called at the end, before the debugger is reset.
    std::function<void(const TIBDebugger&)> AtEnd;

    void ReadCommitted(TOutcome& outcome)
    {
        if (!ReadAfterRollback)
            return;
        std::unique_ptr<TDBW_Transaction> transaction = Db.Connection->CreateTransaction();
        transaction->SetAutoCommit(false);
        transaction->StartTransaction();
        outcome.Committed = TableContents(*Db.Connection, *transaction);
        transaction->Rollback();
    }

    static QString RowText(TDBW_Dataset& query)
    {
        QStringList values;
        for (int i = 0; i < query.GetFieldCount(); ++i)
            values << query.GetFieldName(i) + u'=' +
                          ValueText(query.FieldIsNull(i) ? Variant::Null() : query.FieldValue(i));
        return values.join(QStringLiteral("; "));
    }

    // The procedure debugged from start to end, in a debug transaction that
    // is rolled back after the tables have been read. With traceInto every
    // step is a Trace Into, so called procedures are interpreted too;
    // otherwise the debugger runs without breakpoints.
    TOutcome Debug(const QString& name, const TArguments& arguments, bool traceInto,
                   TEvaluationMode mode = TEvaluationMode::ClientSide)
    {
        TOutcome outcome;
        IDebugRoutineSource* source = Catalog.FindRoutine(name, DebugObjectKind::StoredProcedure);
        if (!source)
            source = Catalog.FindRoutine(name, DebugObjectKind::StoredFunction);
        if (!source)
            throw std::runtime_error("no procedure or function " + name.toStdString());
        std::unique_ptr<TDBW_Transaction> transaction = Db.Connection->CreateTransaction();
        TIBDebugger debugger;
        debugger.Evaluation().Mode = mode;
        debugger.Transaction = transaction.get();
        debugger.Catalog = &Catalog;
        debugger.SetDebuggedRoutine(source);
        debugger.OnMessage = [&outcome](TDebugProcedure*, TDebugStatement*, const QString& category,
                                        const QString& text) {
            outcome.Messages << category + QStringLiteral(": ") + text;
        };
        debugger.OnRoutineFinished = [&outcome](TDebugProcedure*, TDebugProcedure* runtime) {
            outcome.Finished << runtime->RoutineName;
        };
        const bool selectable = IsSelectable(name);
        debugger.OnSuspend = [&debugger, &outcome, selectable](TDebugProcedure*,
                                                               TDebugProcedure* runtime) {
            if (selectable && runtime == debugger.OutermostRuntime)
                outcome.Rows << OutputText(*runtime).join(QStringLiteral("; "));
        };
        debugger.PrepareInternals();
        if (auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(debugger.OuterProcedure)) {
            const TStringList& messages = interpreted->GetMessages();
            for (int i = 0; i < messages.Count(); ++i) {
                const auto* position = static_cast<const SourcePosition*>(messages.Objects(i));
                if (position && position->MessageLevel >= TMessageLevel::Error)
                    outcome.ParserErrors << QStringLiteral("%1: %2")
                                                .arg(position->Line + 1)
                                                .arg(messages.Strings(i));
            }
        }
        if (!outcome.ParserErrors.isEmpty())
            return outcome;
        for (const auto& argument : arguments) {
            TDebugVariable* variable = debugger.InitialValues()->FindOwnVariable(argument.first);
            if (!variable)
                throw std::runtime_error("no input " + argument.first.toStdString());
            Variant value =
                argument.second.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0
                    ? Variant::Null()
                    : Variant(argument.second);
            AssignVariable(debugger.OuterProcedure, variable->Name, value, variable, true);
        }
        debugger.StartExecute();
        if (AtStart)
            AtStart(debugger);
        if (traceInto) {
            for (int steps = 0; !debugger.IsFinished(); ++steps) {
                if (steps > 1000000)
                    throw std::runtime_error("the debugging does not end");
                debugger.TraceInto();
                if (AfterStep)
                    AfterStep(debugger);
            }
        } else {
            for (int runs = 0; debugger.Run(RunTarget::Run) && !debugger.IsFinished(); ++runs) {
                if (runs > 100000)
                    throw std::runtime_error("the debugging does not end");
                if (AtStop)
                    AtStop(debugger);
            }
        }
        // The server returns no output values from a call that fails.
        if (!selectable && !debugger.EndedWithException())
            outcome.Outputs = OutputText(*debugger.OutermostRuntime);
        if (debugger.EndedWithException()) {
            const TExceptionInfo info = debugger.GetExceptionInfo();
            outcome.ExceptionMessage = info.Message;
            outcome.Exception = info.SQLCODE == QLatin1String("-836") || info.SQLCODE.isEmpty()
                                    ? info.ExceptionName
                                    : info.SQLCODE + QLatin1Char('/') + info.GDSCODE;
        }
        outcome.Tables = TableContents(*Db.Connection, *transaction);
        if (AtEnd)
            AtEnd(debugger);
        transaction->Rollback();
        debugger.ResetExecute();
        ReadCommitted(outcome);
        return outcome;
    }

    // A trigger fired by one row operation. Values are SQL literals: for an
    // insert the new row (columns not named are NULL), for an update the
    // columns that change; the row is found by KeyColumn = KeyValue.
    struct TTriggerRun
    {
        QString Trigger;
        TTriggerOperation Operation = TTriggerOperation::Insert;
        QString KeyColumn;
        QString KeyValue;
        TArguments Values;
    };

    IDBW_Trigger* Trigger(const QString& name)
    {
        return Db.Find<IDBW_Trigger>(ObjectTypes::Trigger, name);
    }

    // The trigger's table's columns a row operation can set.
    std::vector<TDebugColumnInfo> StoredColumns(const QString& trigger)
    {
        auto* source = dynamic_cast<IDebugTriggerSource*>(Catalog.FindTrigger(trigger));
        if (!source)
            throw std::runtime_error("no trigger " + trigger.toStdString());
        std::vector<TDebugColumnInfo> columns;
        for (const TDebugColumnInfo& column : source->Columns())
            if (!column.Computed)
                columns.push_back(column);
        return columns;
    }

    // The row as it is stored now, column name to value; empty when none.
    std::map<QString, Variant> ReadRow(TDBW_Transaction& transaction, const TTriggerRun& run)
    {
        std::map<QString, Variant> row;
        if (run.KeyColumn.isEmpty())
            return row;
        std::unique_ptr<TDBW_Dataset> query = Db.Connection->CreateDataset();
        query->SetTransaction(&transaction);
        query->SetOption(QStringLiteral("TRIMCHAR"), QStringLiteral("FALSE"));
        query->SQL.Add(
            QStringLiteral("select * from %1 where %2 = %3")
                .arg(Trigger(run.Trigger)->GetRelationName(), run.KeyColumn, run.KeyValue));
        query->Open();
        if (!query->GetEof())
            for (int i = 0; i < query->GetFieldCount(); ++i)
                row[query->GetFieldName(i)] =
                    query->FieldIsNull(i) ? Variant::Null() : query->FieldValue(i);
        query->Close();
        return row;
    }

    // Turns the other triggers of the trigger's table off, so that a row
    // operation on the server fires this trigger alone.
    void IsolateTrigger(const QString& trigger)
    {
        QStringList others;
        {
            std::unique_ptr<TDBW_Transaction> transaction = Db.Connection->CreateTransaction();
            transaction->SetAutoCommit(false);
            transaction->StartTransaction();
            std::unique_ptr<TDBW_Dataset> query = Db.Connection->CreateDataset();
            query->SetTransaction(transaction.get());
            query->SQL.Add(
                QStringLiteral(
                    "select trim(t.rdb$trigger_name) from rdb$triggers t join rdb$triggers me "
                    "on me.rdb$relation_name = t.rdb$relation_name "
                    "where me.rdb$trigger_name = '%1' and t.rdb$trigger_name <> "
                    "me.rdb$trigger_name "
                    "and coalesce(t.rdb$system_flag, 0) = 0")
                    .arg(Trigger(trigger)->GetName()));
            query->Open();
            while (!query->GetEof()) {
                others << query->FieldAsString(0);
                query->Next();
            }
            query->Close();
            transaction->Rollback();
        }
        for (const QString& other : others)
            Db.Connection->ExecuteSQL(QStringLiteral("alter trigger %1 inactive").arg(other), true);
    }

    bool IsBefore(const QString& trigger)
    {
        return (Trigger(trigger)->GetTiming() & TriggerTiming::Before) != 0;
    }

    // The operation run by the server, which fires the trigger (and any
    // other trigger of the table for it). For a BEFORE trigger the outputs
    // are the row as stored, which is what NEW holds when the trigger ends.
    // The trigger's own table is left out of the comparison: the debugger
    // runs the trigger's body, not the operation that fires it.
    TOutcome FireNatively(const TTriggerRun& run)
    {
        TOutcome outcome;
        std::unique_ptr<TDBW_Transaction> transaction = Db.Connection->CreateTransaction();
        transaction->SetAutoCommit(false);
        transaction->StartTransaction();
        const QString table = Trigger(run.Trigger)->GetRelationName();
        QStringList names;
        QStringList literals;
        QStringList assignments;
        QStringList returning;
        for (const TDebugColumnInfo& column : StoredColumns(run.Trigger)) {
            returning << column.Name;
            QString literal = QStringLiteral("NULL");
            bool given = false;
            for (const auto& value : run.Values)
                if (value.first.compare(column.Name, Qt::CaseInsensitive) == 0) {
                    literal = value.second;
                    given = true;
                }
            names << column.Name;
            literals << literal;
            if (given)
                assignments << column.Name + QStringLiteral(" = ") + literal;
        }
        QString sql;
        const QString where = QStringLiteral(" where %1 = %2").arg(run.KeyColumn, run.KeyValue);
        switch (run.Operation) {
        case TTriggerOperation::Insert:
            sql = QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(table, names.join(u','), literals.join(u','));
            break;
        case TTriggerOperation::Update:
            sql = QStringLiteral("update %1 set %2").arg(table, assignments.join(u',')) + where;
            break;
        case TTriggerOperation::Delete:
            sql = QStringLiteral("delete from %1").arg(table) + where;
            break;
        }
        if (run.Operation != TTriggerOperation::Delete)
            sql += QStringLiteral(" returning ") + returning.join(u',');
        try {
            auto& connection = dynamic_cast<TDBW_InterBaseConnection&>(*Db.Connection);
            auto& native = dynamic_cast<TDBW_InterBaseTransaction&>(*transaction);
            TFbStatement statement(connection.Attachment(), native.Native());
            statement.Prepare(sql);
            statement.Execute();
            if (IsBefore(run.Trigger) && statement.HasRow())
                for (int i = 0; i < statement.ColumnCount(); ++i)
                    outcome.Outputs << QStringLiteral("NEW.") + returning[i] + u'=' +
                                           ValueText(statement.IsNull(i) ? Variant::Null()
                                                                         : statement.Value(i));
        } catch (const std::exception& error) {
            outcome.Exception = ErrorText(error, outcome.ExceptionMessage);
            outcome.Outputs.clear();
        }
        outcome.Tables = TableContents(*Db.Connection, *transaction)
                             .filter(QRegularExpression(QStringLiteral("^(?!%1: )").arg(table)));
        transaction->Rollback();
        return outcome;
    }

    // The trigger debugged from start to end with the start values the
    // operation gives it: OLD from the stored row, NEW from the new values.
    TOutcome DebugTrigger(const TTriggerRun& run, bool traceInto,
                          TEvaluationMode mode = TEvaluationMode::ClientSide)
    {
        TOutcome outcome;
        std::unique_ptr<TDBW_Transaction> transaction = Db.Connection->CreateTransaction();
        transaction->SetAutoCommit(false);
        transaction->StartTransaction();
        const QString table = Trigger(run.Trigger)->GetRelationName();
        const std::map<QString, Variant> stored = ReadRow(*transaction, run);
        TIBDebugger debugger;
        debugger.Evaluation().Mode = mode;
        debugger.Transaction = transaction.get();
        debugger.Catalog = &Catalog;
        debugger.SetDebuggedTrigger(Catalog.FindTrigger(run.Trigger));
        debugger.OnMessage = [&outcome](TDebugProcedure*, TDebugStatement*, const QString& category,
                                        const QString& text) {
            outcome.Messages << category + QStringLiteral(": ") + text;
        };
        debugger.PrepareInternals();
        auto* trigger = dynamic_cast<TDebugTrigger*>(debugger.OuterProcedure);
        trigger->SetOperation(run.Operation);
        const auto set = [&](const QString& name, Variant value) {
            TDebugVariable* variable = debugger.InitialValues()->FindOwnVariable(name);
            if (variable)
                AssignVariable(debugger.OuterProcedure, variable->Name, value, variable, true);
        };
        for (const TDebugColumnInfo& column : StoredColumns(run.Trigger)) {
            const auto old = stored.find(column.Name);
            const Variant oldValue = old == stored.end() ? Variant::Null() : old->second;
            if (run.Operation != TTriggerOperation::Insert)
                set(QStringLiteral("OLD.") + column.Name, oldValue);
            if (run.Operation == TTriggerOperation::Delete)
                continue;
            Variant newValue =
                run.Operation == TTriggerOperation::Update ? oldValue : Variant::Null();
            for (const auto& value : run.Values)
                if (value.first.compare(column.Name, Qt::CaseInsensitive) == 0)
                    newValue =
                        value.second.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0
                            ? Variant::Null()
                            : Variant(value.second);
            set(QStringLiteral("NEW.") + column.Name, newValue);
        }
        debugger.StartExecute();
        if (traceInto) {
            for (int steps = 0; !debugger.IsFinished(); ++steps) {
                if (steps > 1000000)
                    throw std::runtime_error("the debugging does not end");
                debugger.TraceInto();
            }
        } else {
            debugger.Run(RunTarget::Run);
        }
        if (debugger.EndedWithException()) {
            const TExceptionInfo info = debugger.GetExceptionInfo();
            outcome.ExceptionMessage = info.Message;
            outcome.Exception = info.SQLCODE == QLatin1String("-836") || info.SQLCODE.isEmpty()
                                    ? info.ExceptionName
                                    : info.SQLCODE + QLatin1Char('/') + info.GDSCODE;
        } else if (IsBefore(run.Trigger) && run.Operation != TTriggerOperation::Delete) {
            for (const TDebugColumnInfo& column : StoredColumns(run.Trigger))
                if (TDebugVariable* variable = debugger.OutermostRuntime->FindVariable(
                        QStringLiteral("NEW.") + column.Name))
                    outcome.Outputs << variable->Name + u'=' + ValueText(variable->Value);
        }
        outcome.Tables = TableContents(*Db.Connection, *transaction)
                             .filter(QRegularExpression(QStringLiteral("^(?!%1: )").arg(table)));
        transaction->Rollback();
        debugger.ResetExecute();
        return outcome;
    }

    static QStringList OutputText(TDebugProcedure& runtime)
    {
        QStringList values;
        for (const auto& variable : runtime.Variables())
            if (variable->Kind == DebugVariableKind::Output ||
                variable->Kind == DebugVariableKind::Result)
                values << variable->Name + u'=' + ValueText(variable->Value);
        return values;
    }

    TConnectedSchema Db;
    TIBDebugRoutineCatalog Catalog;
};

// The rows only one of two table listings has, each marked with the side.
inline QStringList TableDifferences(const QStringList& debugged, const QStringList& native)
{
    QStringList differences;
    for (const QString& row : debugged)
        if (!native.contains(row))
            differences << QStringLiteral("debugged only: ") + row;
    for (const QString& row : native)
        if (!debugged.contains(row))
            differences << QStringLiteral("native only: ") + row;
    return differences;
}

} // namespace DebugTest
