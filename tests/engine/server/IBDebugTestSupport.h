#pragma once

// Debugging real routines of a real database from start to end, and running
// the same routines natively on the server, so that tests can hold the two
// side by side: rows returned through SUSPEND, output values, the exception
// that ends the routine and the changes left in the database.

#include "../../schema/SchemaTestSupport.h"

#include "engine/DebugRoutines.h"
#include "engine/interbase/IBDebugSources.h"
#include "engine/interbase/IBDebugger.h"

#include "db/firebird/DBW_InterBase.h"
#include "schema/DBW_DBObjects.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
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
    QStringList Messages;
    QStringList ParserErrors;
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
        list->SQL.Add(QStringLiteral(
            "select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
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
                           .arg(plain.match(table).hasMatch() ? table
                                                              : u'"' + table + u'"'));
        query->Open();
        while (!query->GetEof()) {
            QStringList values;
            for (int i = 0; i < query->GetFieldCount(); ++i) {
                if (IsBinaryFieldType(query->GetFieldDataType(i)) && !query->FieldIsNull(i)) {
                    values << QString::fromLatin1(query->FieldAsBytes(i).toHex());
                    continue;
                }
                const Variant value = query->FieldIsNull(i) ? Variant::Null() : query->FieldValue(i);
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
    TDebugDatabase(TAccess access, const QString& path, int dialect = 3)
        : Db(access, path, dialect), Catalog(*Db.Schema)
    {}

    IDBW_StoredProcedure* Procedure(const QString& name)
    {
        return Db.Find<IDBW_StoredProcedure>(ObjectTypes::Procedure, name);
    }
    bool IsSelectable(const QString& name)
    {
        IDBW_StoredProcedure* procedure = Procedure(name);
        static const QRegularExpression suspend(QStringLiteral("\\bSUSPEND\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        // A procedure without outputs cannot be selected from, whatever its
        // source says.
        return procedure && procedure->GetOutputParameters().Count() > 0 &&
               suspend.match(procedure->GetSource()).hasMatch();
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
        const QString list = literals.isEmpty() ? QString()
                                                : QStringLiteral("(") + literals.join(u',') + u')';
        std::unique_ptr<TDBW_Dataset> query = Db.Connection->CreateDataset();
        query->SetTransaction(transaction.get());
        query->SetOption(QStringLiteral("TRIMCHAR"), QStringLiteral("FALSE"));
        try {
            if (IsSelectable(name)) {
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
                        outcome.Outputs << call.Column(i).Name + u'=' +
                                               ValueText(call.IsNull(i) ? Variant::Null()
                                                                        : call.Value(i));
            }
        } catch (const std::exception& error) {
            outcome.Exception = ErrorText(error, outcome.ExceptionMessage);
        }
        outcome.Tables = TableContents(*Db.Connection, *transaction);
        transaction->Rollback();
        return outcome;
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
    TOutcome Debug(const QString& name, const TArguments& arguments, bool traceInto)
    {
        TOutcome outcome;
        IDebugRoutineSource* source = Catalog.FindRoutine(name, DebugObjectKind::StoredProcedure);
        if (!source)
            throw std::runtime_error("no procedure " + name.toStdString());
        std::unique_ptr<TDBW_Transaction> transaction = Db.Connection->CreateTransaction();
        TIBDebugger debugger;
        debugger.Transaction = transaction.get();
        debugger.Catalog = &Catalog;
        debugger.SetDebuggedRoutine(source);
        debugger.OnMessage = [&outcome](TDebugProcedure*, TDebugStatement*, const QString& category,
                                        const QString& text) {
            outcome.Messages << category + QStringLiteral(": ") + text;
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
                if (position && position->MessageLevel >= 2)
                    outcome.ParserErrors << QStringLiteral("%1: %2")
                                                .arg(position->Line + 1)
                                                .arg(messages.Strings(i));
            }
        }
        if (!outcome.ParserErrors.isEmpty())
            return outcome;
        for (const auto& argument : arguments) {
            TDebugVariable* variable =
                debugger.InitialValues()->FindOwnVariable(argument.first);
            if (!variable)
                throw std::runtime_error("no input " + argument.first.toStdString());
            Variant value = argument.second.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0
                                ? Variant::Null()
                                : Variant(argument.second);
            AssignVariable(debugger.OuterProcedure, variable->Name, value, variable, true);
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
        transaction->Rollback();
        debugger.ResetExecute();
        return outcome;
    }

    static QStringList OutputText(TDebugProcedure& runtime)
    {
        QStringList values;
        for (const auto& variable : runtime.Variables())
            if (variable->Kind == DebugVariableKind::Output)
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
