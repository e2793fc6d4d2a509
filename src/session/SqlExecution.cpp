/*
 * Runs one SQL statement on the session's connection and reports its plan, timings, parameters and
 * first rows. ExecuteSqlRequest prepares the statement and lists its input parameters by kind. It
 * stops after preparing when asked to, or when values are still needed. Otherwise it binds each
 * value through BindParam and then either fetches up to MaxRows rows or executes the statement and
 * counts the rows it affected. Failures are caught and returned in the result rather than thrown,
 * and SqlResultStatus with SqlDurationText turns that result into the status line.
 */
#include "session/SqlExecution.h"

#include "db/DB.h"
#include "engine/DebugRoutines.h"

#include <QElapsedTimer>

#include <memory>

namespace {

// Maps field types to the few kinds binding distinguishes. Any type not listed, string types
// included, is bound as text.
TSqlParamKind ParamKindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
    case ftLongWord:
        return TSqlParamKind::Integer;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
        return TSqlParamKind::Number;
    case ftDate:
        return TSqlParamKind::Date;
    case ftTime:
        return TSqlParamKind::Time;
    case ftDateTime:
    case ftTimeStamp:
        return TSqlParamKind::DateTime;
    case ftBoolean:
        return TSqlParamKind::Boolean;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
        return TSqlParamKind::Blob;
    case ftArray:
    case ftADT:
    case ftReference:
    case ftDataSet:
    case ftCursor:
        return TSqlParamKind::Unsupported;
    default:
        return TSqlParamKind::Text;
    }
}

// The label shown for a parameter's type; Unsupported falls through to "[not supported]".
QString KindName(TSqlParamKind kind)
{
    switch (kind) {
    case TSqlParamKind::Text:
        return QStringLiteral("Character");
    case TSqlParamKind::Integer:
        return QStringLiteral("Integer");
    case TSqlParamKind::Number:
        return QStringLiteral("Numeric");
    case TSqlParamKind::Date:
        return QStringLiteral("Date");
    case TSqlParamKind::Time:
        return QStringLiteral("Time");
    case TSqlParamKind::DateTime:
        return QStringLiteral("DateTime");
    case TSqlParamKind::Boolean:
        return QStringLiteral("Boolean");
    case TSqlParamKind::Blob:
        return QStringLiteral("BLOB");
    case TSqlParamKind::Unsupported:
        break;
    }
    return QStringLiteral("[not supported]");
}

// Used to mark numeric columns in the result's column list.
bool IsNumericField(TFieldType type)
{
    const TSqlParamKind kind = ParamKindOf(type);
    return kind == TSqlParamKind::Integer || kind == TSqlParamKind::Number;
}

// Quotes the text as the user gave it, untrimmed, and names an unnamed parameter "?".
[[noreturn]] void BadValue(const TSqlParamInfo& param, const QString& text, const QString& what)
{
    throw EDBW(QStringLiteral("\"%1\" is not %2 (parameter %3).")
                   .arg(text, what, param.Name.isEmpty() ? QStringLiteral("?") : param.Name));
}

void BindParam(TDBW_Cursor& cursor, int index, const TSqlParamInfo& param,
               const TSqlParamValue& value)
{
    // NULL is accepted for every kind, Unsupported included, because the kind is not looked at.
    if (value.Null) {
        cursor.ClearParam(index);
        return;
    }
    const QString text = value.Text.trimmed();
    switch (param.Kind) {
    case TSqlParamKind::Integer: {
        bool ok = false;
        // toLongLong refuses decimals and anything outside 64-bit range: "12" binds, while "12.0"
        // and "1e3" are refused.
        const qlonglong number = text.toLongLong(&ok);
        if (!ok)
            BadValue(param, value.Text, QStringLiteral("an integer"));
        cursor.SetParamValue(index, static_cast<std::int64_t>(number));
        return;
    }
    case TSqlParamKind::Number: {
        // The text goes to the server's conversion, which keeps every digit
        // of a NUMERIC; only what is no number at all is refused here.
        bool ok = false;
        // The parsed double is discarded; it only decides whether the text is refused.
        text.toDouble(&ok);
        if (!ok)
            BadValue(param, value.Text, QStringLiteral("a number"));
        cursor.SetParamAsString(index, text);
        return;
    }
    case TSqlParamKind::Boolean:
        // The comparison ignores case, so "true" and "False" are taken, while "1" and "yes" are
        // refused.
        if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            cursor.SetParamValue(index, true);
        else if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            cursor.SetParamValue(index, false);
        else
            BadValue(param, value.Text, QStringLiteral("TRUE or FALSE"));
        return;
    case TSqlParamKind::Blob:
        // Only value.Blob is used; the text is not read.
        cursor.SetParamValue(index, value.Blob);
        return;
    case TSqlParamKind::Unsupported:
        throw EDBW(QStringLiteral("Parameter %1 is of a type that cannot be given a value.")
                       .arg(param.Name));
    default:
        // Text, date and time values go to the server's conversion as the untrimmed text.
        cursor.SetParamAsString(index, value.Text);
        return;
    }
}

QString CellText(TDBW_Cursor& cursor, int field, TFieldType type)
{
    const Variant value = cursor.FieldValue(field);
    // Binary field types show "(BLOB)" rather than their content. Other types use the cursor's
    // display text for their field type.
    if (IsBinaryFieldType(type))
        return QStringLiteral("(BLOB)");
    return TDBW_Cursor::GetFieldDisplayText(value, type);
}

} // namespace

QString SqlDurationText(qint64 milliseconds)
{
    // For 75250 ms: 1 minute, 75 % 60 = 15 seconds and 250 ms, which gives "1 min, 15.250 sec".
    // For 950 ms the result is "0.950 sec".
    const qint64 minutes = milliseconds / 60000;
    const qint64 seconds = milliseconds / 1000 % 60;
    const qint64 rest = milliseconds % 1000;
    const QString secondsText =
        QStringLiteral("%1.%2 sec").arg(seconds).arg(rest, 3, 10, QLatin1Char('0'));
    if (minutes > 0)
        return QStringLiteral("%1 min, %2").arg(minutes).arg(secondsText);
    return secondsText;
}

QString SqlResultStatus(const TSqlResult& result)
{
    const QString prepared = SqlDurationText(result.PrepareMs);
    // A negative ExecuteMs is reported the same way as a statement that was only prepared.
    if (result.PreparedOnly || result.ExecuteMs < 0)
        return QStringLiteral("Prepared in %1").arg(prepared);
    const QString processed = SqlDurationText(result.ExecuteMs);
    if (result.HasResultSet) {
        // For example: "Prepared in 0.012 sec, processed in 0.120 sec - rows fetched: 200 (first
        // 200 rows only)".
        QString text = QStringLiteral("Prepared in %1, processed in %2 - rows fetched: %3")
                           .arg(prepared, processed)
                           .arg(result.Rows.size());
        if (result.Truncated)
            text += QStringLiteral(" (first %1 rows only)").arg(result.Rows.size());
        return text;
    }
    const QString timing =
        QStringLiteral("prepared in %1, processed in %2").arg(prepared, processed);
    // ExecuteSqlRequest sets RowsAffected only for INSERT, UPDATE and DELETE; other statements get
    // just the timing.
    if (result.RowsAffected >= 0)
        return QStringLiteral("%1 rows affected - %2").arg(result.RowsAffected).arg(timing);
    return timing;
}

TSqlResult ExecuteSqlRequest(TDBW_Connection& connection, TDBW_Transaction& transaction,
                             const TSqlRequest& request)
{
    TSqlResult result;
    result.SQL = request.SQL;
    try {
        std::unique_ptr<TDBW_Cursor> cursor = connection.CreateCursor();
        cursor->SetTransaction(&transaction);
        // The transaction is started only when it is inactive, so consecutive requests share an
        // open transaction and see its uncommitted changes.
        if (!transaction.GetActive())
            transaction.StartTransaction();
        cursor->SetSQLText(request.SQL);

        QElapsedTimer timer;
        timer.start();
        cursor->Prepare();
        // PrepareMs covers Prepare alone. The timer is restarted after binding, so ExecuteMs
        // covers neither reading the plan nor binding.
        result.PrepareMs = timer.elapsed();
        try {
            result.Plan = cursor->GetPlan().trimmed();
        } catch (const std::exception&) {
            // Statements without a plan (DDL, transaction control) say so by
            // an error; they have none to show.
        }
        const int paramCount = cursor->GetParamCount();
        std::vector<int> inputs;
        // Output parameters are skipped. inputs keeps the cursor indexes of the rest, so
        // inputs[i], result.Params[i] and request.Params[i] line up: if cursor parameter 0 is an
        // output, the inputs {1, 2} take request values 0 and 1.
        for (int index = 0; index < paramCount; ++index) {
            if (cursor->GetParamDirection(index) == ptOutput)
                continue;
            TSqlParamInfo param;
            param.Name = cursor->GetParamName(index);
            param.Kind = ParamKindOf(cursor->GetParamDataType(index));
            param.TypeName = KindName(param.Kind);
            result.Params.push_back(param);
            inputs.push_back(index);
        }
        // With input parameters but no values, the result ends after preparing, and its Params
        // tell the caller what to ask for. A statement without parameters runs even when
        // ParamsGiven is false.
        if (request.PrepareOnly || (!inputs.empty() && !request.ParamsGiven)) {
            result.PreparedOnly = true;
            return result;
        }
        // The counts must match exactly. Too many or too few values throws, and the catch below
        // turns it into result.Error.
        if (request.Params.size() != inputs.size())
            throw EDBW(QStringLiteral("The statement has %1 parameters; %2 values were given.")
                           .arg(inputs.size())
                           .arg(request.Params.size()));
        for (std::size_t i = 0; i < inputs.size(); ++i)
            BindParam(*cursor, inputs[i], result.Params[i], request.Params[i]);

        timer.restart();
        const TDBW_StatementType type = cursor->GetStatementType();
        // A SELECT that has no fields is executed rather than opened.
        if (type == TDBW_StatementType::Select && cursor->GetFieldCount() > 0) {
            result.HasResultSet = true;
            cursor->Open();
            std::vector<TFieldType> types;
            for (int field = 0; field < cursor->GetFieldCount(); ++field) {
                types.push_back(cursor->GetFieldDataType(field));
                result.Columns.push_back(
                    {cursor->GetFieldName(field), IsNumericField(types.back())});
            }
            for (; !cursor->GetEof(); cursor->Next()) {
                // Checked before each row is read, so Truncated is set only when a row beyond
                // MaxRows exists: with MaxRows 200 and exactly 200 rows, the loop reaches Eof and
                // Truncated stays false.
                if (static_cast<int>(result.Rows.size()) >= request.MaxRows) {
                    result.Truncated = true;
                    break;
                }
                TSqlRow row;
                for (int field = 0; field < static_cast<int>(types.size()); ++field) {
                    // A NULL cell keeps an empty text with its flag set, so an empty string and
                    // NULL stay apart.
                    const bool null = cursor->FieldIsNull(field);
                    row.push_back(
                        {null ? QString() : CellText(*cursor, field, types[field]), null});
                }
                result.Rows.push_back(std::move(row));
            }
            // Reached whether the fetch ran to Eof or stopped at MaxRows.
            cursor->Close();
        } else {
            cursor->Execute();
            if (type == TDBW_StatementType::Insert || type == TDBW_StatementType::Update ||
                type == TDBW_StatementType::Delete)
                result.RowsAffected = cursor->GetRowsAffected();
        }
        // For a SELECT this includes opening the cursor and fetching the rows. A failure skips
        // this line, so ExecuteMs keeps the value it had.
        result.ExecuteMs = timer.elapsed();
    } catch (const std::exception& error) {
        // Whatever was filled in before the error (plan, parameters, rows fetched so far) stays in
        // the result alongside Failed, and the cursor is released by its unique_ptr as the stack
        // unwinds.
        result.Failed = true;
        result.Error = ErrorMessageText(error);
    }
    return result;
}
