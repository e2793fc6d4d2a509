#include "cli/RunCommand.h"

#include "cli/ExitCodes.h"

#include "app/DBRegistration.h"

#include "engine/DebugRoutines.h"
#include "schema/DBW_DBDatatypeStrings.h"

#include <algorithm>
#include <cmath>

const char* const RunUsage =
    "Usage: tamrin-cli run CONNECTION ROUTINE [--trace-into] [--commit] [--json]\n"
    "  CONNECTION  --database PATH|HOST[/PORT]:PATH [--user U] [--password P] [--charset C]\n"
    "              (user and password default to $TAMRIN_USER and $TAMRIN_PASSWORD)\n"
    "              or --alias NAME (a database registered in databases.xml)\n"
    "  ROUTINE     --procedure NAME [--arg NAME=VALUE]...\n"
    "              or --trigger NAME --operation insert|update|delete\n"
    "                 [--old COLUMN=VALUE]... [--new COLUMN=VALUE]...\n"
    "  VALUE       an SQL literal: 12, -7.50, 'O''Brien', '2024-01-31', TRUE, NULL;\n"
    "              an input not given is NULL\n"
    "  --trace-into  interpret every called procedure too\n"
    "  --commit      commit the debug transaction (it is rolled back otherwise)\n"
    "  --json        print JSON objects, one a line; the last one is the result\n";

namespace {

// --- command line -------------------------------------------------------------

bool SplitNamedLiteral(const QString& text, std::pair<QString, QString>& pair)
{
    const qsizetype equals = text.indexOf(u'=');
    if (equals <= 0)
        return false;
    pair = {text.left(equals).trimmed(), text.mid(equals + 1).trimmed()};
    return !pair.first.isEmpty();
}

bool ContainsName(const TNamedLiterals& list, const QString& name)
{
    return std::any_of(list.begin(), list.end(), [&name](const auto& pair) {
        return pair.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// --- JSON ---------------------------------------------------------------------

QString JsonString(const QString& text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            result += QStringLiteral("\\\"");
            break;
        case u'\\':
            result += QStringLiteral("\\\\");
            break;
        case u'\n':
            result += QStringLiteral("\\n");
            break;
        case u'\r':
            result += QStringLiteral("\\r");
            break;
        case u'\t':
            result += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    result += u'"';
    return result;
}

QString JsonNullable(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("null") : JsonString(text);
}

// An error code as a JSON number when it is one.
QString JsonCode(const QString& code)
{
    bool ok = false;
    code.toLongLong(&ok);
    return ok ? code : JsonNullable(code);
}

bool IsDecimalColumn(const TSessionValue& value)
{
    switch (value.DataType) {
    case DataTypes::Decimal:
    case DataTypes::Numeric:
        return true;
    case DataTypes::SmallInt:
    case DataTypes::Integer:
    case DataTypes::BigInt:
        return value.Scale != 0;
    default:
        return false;
    }
}

// NUMERIC and DECIMAL with all digits of their scale.
QString DecimalText(const TSessionValue& value)
{
    if (const TDecimal* decimal = value.Value.IfDecimal())
        return decimal->ToString();
    try {
        return value.Value.AsDecimal(std::min(18, std::abs(int(value.Scale)))).ToString();
    } catch (const EVariantError&) {
        return value.Value.AsString();
    }
}

QString JsonObject(const TSessionValues& values)
{
    QStringList members;
    for (const TSessionValue& value : values)
        members << JsonString(value.Name) + u':' + JsonValueText(value);
    return u'{' + members.join(u',') + u'}';
}

QString JsonMessage(const TSessionMessage& message)
{
    return QStringLiteral("{\"category\":%1,\"line\":%2,\"text\":%3}")
        .arg(JsonString(message.Category),
             message.Line < 0 ? QStringLiteral("null") : QString::number(message.Line + 1),
             JsonString(message.Text));
}

QString JsonMessages(const std::vector<TSessionMessage>& messages)
{
    QStringList items;
    for (const TSessionMessage& message : messages)
        items << JsonMessage(message);
    return u'[' + items.join(u',') + u']';
}

// --- readable text -------------------------------------------------------------

QString DisplayText(const TSessionValue& value)
{
    const Variant& v = value.Value;
    if (v.IsEmpty())
        return QStringLiteral("NULL");
    if (IsDecimalColumn(value))
        return DecimalText(value);
    if (const QString* text = v.IfString())
        return u'\'' + QString(*text).replace(u'\'', QStringLiteral("''")) + u'\'';
    if (const bool* flag = v.IfBoolean())
        return *flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (const QByteArray* bytes = v.IfBytes())
        return QStringLiteral("x'") + QString::fromLatin1(bytes->toHex()) + u'\'';
    const QString json = JsonValueText(value);
    return json.startsWith(u'"') ? json.mid(1, json.size() - 2) : json;
}

QString LineText(int line)
{
    return line < 0 ? QString() : QStringLiteral("line %1: ").arg(line + 1);
}

void PrintMessage(QTextStream& stream, const TSessionMessage& message)
{
    stream << "  [" << message.Category << "] " << LineText(message.Line) << message.Text << '\n';
}

void PrintTable(QTextStream& out, const std::vector<TSessionValues>& rows)
{
    if (rows.empty())
        return;
    std::vector<QStringList> cells(1);
    for (const TSessionValue& value : rows.front())
        cells[0] << value.Name;
    for (const TSessionValues& row : rows) {
        QStringList texts;
        for (const TSessionValue& value : row)
            texts << DisplayText(value);
        cells.push_back(texts);
    }
    std::vector<qsizetype> widths(cells[0].size(), 0);
    for (const QStringList& line : cells)
        for (qsizetype i = 0; i < line.size() && i < qsizetype(widths.size()); ++i)
            widths[i] = std::max(widths[i], line[i].size());
    for (std::size_t row = 0; row < cells.size(); ++row) {
        QStringList padded;
        for (qsizetype i = 0; i < cells[row].size() && i < qsizetype(widths.size()); ++i)
            padded << cells[row][i].leftJustified(widths[i]);
        out << "  " << padded.join(QStringLiteral(" | ")) << '\n';
        if (row == 0) {
            QStringList rules;
            for (qsizetype width : widths)
                rules << QString(width, u'-');
            out << "  " << rules.join(QStringLiteral("-+-")) << '\n';
        }
    }
}

void PrintValues(QTextStream& out, const QString& heading, const TSessionValues& values)
{
    if (values.empty())
        return;
    out << heading << '\n';
    for (const TSessionValue& value : values)
        out << "  " << value.Name << " = " << DisplayText(value) << '\n';
}

// --- the run --------------------------------------------------------------------

class TRunPrinter
{
public:
    TRunPrinter(const TRunOptions& options, QTextStream& out, QTextStream& err)
        : FOptions(options), FOut(out), FErr(err)
    {}

    void Hook(TDebugSession& session)
    {
        if (!FOptions.Json)
            return;
        session.OnMessage = [this](const TSessionMessage& message) { Event(message); };
        session.OnRow = [this](const TSessionValues& row) {
            Line(QStringLiteral("{\"kind\":\"row\",\"values\":%1}").arg(JsonObject(row)));
        };
        session.OnRoutineFinished = [this](const QString& routine) {
            Line(QStringLiteral("{\"kind\":\"finished\",\"routine\":%1}").arg(JsonString(routine)));
        };
    }

    void Event(const TSessionMessage& message)
    {
        if (FOptions.Json)
            Line(QStringLiteral("{\"kind\":\"message\",") + JsonMessage(message).mid(1));
    }

    int Failure(int code, const QString& message, const std::vector<TSessionMessage>& messages)
    {
        FErr << message << '\n';
        if (code == ExitParserErrors)
            for (const TSessionMessage& item : messages)
                PrintMessage(FErr, item);
        FErr.flush();
        if (FOptions.Json)
            Line(QStringLiteral(
                     "{\"kind\":\"error\",\"exitCode\":%1,\"message\":%2,\"messages\":%3}")
                     .arg(code)
                     .arg(JsonString(message), JsonMessages(messages)));
        return code;
    }

    int Result(const TDebugSession& session, bool committed)
    {
        std::vector<TSessionMessage> messages = session.ParserMessages();
        messages.insert(messages.end(), session.Messages().begin(), session.Messages().end());
        const bool failed = session.EndedWithException();
        const TExceptionInfo info = session.ExceptionInfo();
        if (FOptions.Json)
            PrintJson(session, messages, failed, info);
        else
            PrintReport(session, messages, failed, info, committed);
        return failed ? ExitRoutineException : ExitSuccess;
    }

private:
    void Line(const QString& text)
    {
        FOut << text << '\n';
        FOut.flush();
    }

    void PrintJson(const TDebugSession& session, const std::vector<TSessionMessage>& messages,
                   bool failed, const TExceptionInfo& info)
    {
        QStringList rows;
        for (const TSessionValues& row : session.Rows())
            rows << JsonObject(row);
        const QString exception =
            failed ? QStringLiteral("{\"name\":%1,\"sqlcode\":%2,\"gdscode\":%3,\"message\":%4}")
                         .arg(JsonNullable(info.ExceptionName), JsonCode(info.SQLCODE),
                              JsonCode(info.GDSCODE), JsonString(info.Message))
                   : QStringLiteral("null");
        Line(QStringLiteral("{\"kind\":\"result\",\"routine\":%1,\"rows\":[%2],\"outputs\":%3,"
                            "\"new\":%4,\"old\":%5,\"exception\":%6,\"messages\":%7}")
                 .arg(JsonString(session.RoutineName()), rows.join(u','),
                      JsonObject(session.Outputs()),
                      JsonObject(session.ContextValues(TTriggerContext::New)),
                      JsonObject(session.ContextValues(TTriggerContext::Old)), exception,
                      JsonMessages(messages)));
    }

    void PrintReport(const TDebugSession& session, const std::vector<TSessionMessage>& messages,
                     bool failed, const TExceptionInfo& info, bool committed)
    {
        FOut << (session.IsTrigger() ? "Trigger " : "Procedure ") << session.RoutineName() << '\n';
        if (!session.Rows().empty()) {
            FOut << "Rows (" << session.Rows().size() << "):\n";
            PrintTable(FOut, session.Rows());
        }
        PrintValues(FOut, QStringLiteral("Outputs:"), session.Outputs());
        PrintValues(FOut, QStringLiteral("NEW:"), session.ContextValues(TTriggerContext::New));
        PrintValues(FOut, QStringLiteral("OLD:"), session.ContextValues(TTriggerContext::Old));
        if (!messages.empty()) {
            FOut << "Messages:\n";
            for (const TSessionMessage& message : messages)
                PrintMessage(FOut, message);
        }
        if (failed) {
            FOut << "Procedure was aborted because of an exception, changes have been rolled "
                    "back.\n\nException message:\n"
                 << info.Message << '\n';
            QStringList codes;
            if (!info.ExceptionName.isEmpty())
                codes << QStringLiteral("exception ") + info.ExceptionName;
            if (!info.SQLCODE.isEmpty())
                codes << QStringLiteral("SQLCODE ") + info.SQLCODE;
            if (!info.GDSCODE.isEmpty())
                codes << QStringLiteral("GDSCODE ") + info.GDSCODE;
            if (!codes.isEmpty())
                FOut << '(' << codes.join(QStringLiteral(", ")) << ")\n";
        } else {
            FOut << "Procedure Finished\n"
                 << (committed ? "The debug transaction was committed.\n"
                               : "The debug transaction was rolled back.\n");
        }
        FOut.flush();
    }

    const TRunOptions& FOptions;
    QTextStream& FOut;
    QTextStream& FErr;
};

int ExitCodeOf(TDebugSessionFailure failure)
{
    switch (failure) {
    case TDebugSessionFailure::Connection:
        return ExitConnectionFailure;
    case TDebugSessionFailure::UnknownRoutine:
        return ExitUnknownRoutine;
    case TDebugSessionFailure::ParserErrors:
        return ExitParserErrors;
    case TDebugSessionFailure::BadInput:
        return ExitUsage;
    case TDebugSessionFailure::Debugger:
        return ExitDebuggerError;
    }
    return ExitDebuggerError;
}

void SetInputs(TDebugSession& session, const TRunOptions& options)
{
    for (const auto& [name, literal] : options.Arguments)
        session.SetProcedureInput(name, literal);
    for (const auto& [column, literal] : options.OldValues)
        session.SetTriggerValue(TTriggerContext::Old, column, literal);
    for (const auto& [column, literal] : options.NewValues)
        session.SetTriggerValue(TTriggerContext::New, column, literal);
}

} // namespace

QString JsonValueText(const TSessionValue& value)
{
    const Variant& v = value.Value;
    if (v.IsEmpty())
        return QStringLiteral("null");
    if (IsDecimalColumn(value))
        return JsonString(DecimalText(value));
    switch (v.GetType()) {
    case Variant::Type::Boolean:
        return *v.IfBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case Variant::Type::Integer:
        // JSON numbers have any number of digits: a BIGINT is written exactly.
        return QString::number(*v.IfInteger());
    case Variant::Type::Float:
        // No JSON number stands for infinity or NaN.
        return std::isfinite(*v.IfFloat()) ? FormatFloatForSQL(*v.IfFloat())
                                           : JsonString(v.AsString());
    case Variant::Type::Decimal:
        return JsonString(v.IfDecimal()->ToString());
    case Variant::Type::Bytes:
        return JsonString(QString::fromLatin1(v.IfBytes()->toHex()));
    case Variant::Type::Date:
        return JsonString(v.AsDate().toString(Qt::ISODate));
    case Variant::Type::Time:
        return JsonString(v.AsTime().ToString());
    case Variant::Type::Timestamp:
        return JsonString(v.AsTimestamp().ToString());
    default:
        return JsonString(v.AsString());
    }
}

QString ParseRunOptions(const QStringList& arguments, TRunOptions& options)
{
    bool userGiven = false;
    bool passwordGiven = false;
    bool charsetGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (option == QLatin1String("--trace-into")) {
            options.TraceInto = true;
            continue;
        }
        if (option == QLatin1String("--commit")) {
            options.Commit = true;
            continue;
        }
        if (option == QLatin1String("--json")) {
            options.Json = true;
            continue;
        }
        static const QStringList withValue = {
            QStringLiteral("--database"), QStringLiteral("--user"),
            QStringLiteral("--password"), QStringLiteral("--charset"),
            QStringLiteral("--alias"),    QStringLiteral("--procedure"),
            QStringLiteral("--trigger"),  QStringLiteral("--operation"),
            QStringLiteral("--arg"),      QStringLiteral("--old"),
            QStringLiteral("--new")};
        if (!withValue.contains(option))
            return QStringLiteral("Unknown option %1.").arg(option);
        // An option where the value should be means the value was left out.
        static const QStringList flags = {QStringLiteral("--trace-into"),
                                          QStringLiteral("--commit"), QStringLiteral("--json")};
        if (i + 1 >= arguments.size() || withValue.contains(arguments[i + 1]) ||
            flags.contains(arguments[i + 1]))
            return QStringLiteral("%1 needs a value.").arg(option);
        const QString value = arguments[++i];
        const auto once = [&option](bool given) {
            return given ? QStringLiteral("%1 is given twice.").arg(option) : QString();
        };
        QString problem;
        if (option == QLatin1String("--database")) {
            problem = once(options.HasDatabase);
            options.HasDatabase = true;
            options.Connection.Database = value;
            if (value.isEmpty())
                problem = QStringLiteral("--database needs a path.");
        } else if (option == QLatin1String("--user")) {
            problem = once(userGiven);
            userGiven = true;
            options.Connection.User = value;
        } else if (option == QLatin1String("--password")) {
            problem = once(passwordGiven);
            passwordGiven = true;
            options.Connection.Password = value;
        } else if (option == QLatin1String("--charset")) {
            problem = once(charsetGiven);
            charsetGiven = true;
            options.Connection.Charset = value;
        } else if (option == QLatin1String("--alias")) {
            problem = once(options.HasAlias);
            options.HasAlias = true;
            options.Alias = value;
        } else if (option == QLatin1String("--procedure")) {
            problem = once(!options.Procedure.isEmpty());
            options.Procedure = value;
            if (value.trimmed().isEmpty())
                problem = QStringLiteral("--procedure needs a name.");
        } else if (option == QLatin1String("--trigger")) {
            problem = once(!options.Trigger.isEmpty());
            options.Trigger = value;
            if (value.trimmed().isEmpty())
                problem = QStringLiteral("--trigger needs a name.");
        } else if (option == QLatin1String("--operation")) {
            problem = once(options.Operation.has_value());
            const QString operation = value.toLower();
            if (operation == QLatin1String("insert"))
                options.Operation = TTriggerOperation::Insert;
            else if (operation == QLatin1String("update"))
                options.Operation = TTriggerOperation::Update;
            else if (operation == QLatin1String("delete"))
                options.Operation = TTriggerOperation::Delete;
            else
                problem =
                    QStringLiteral("--operation is insert, update or delete, not %1.").arg(value);
        } else {
            TNamedLiterals& list = option == QLatin1String("--arg")   ? options.Arguments
                                   : option == QLatin1String("--old") ? options.OldValues
                                                                      : options.NewValues;
            std::pair<QString, QString> pair;
            if (!SplitNamedLiteral(value, pair))
                problem = QStringLiteral("%1 takes NAME=VALUE, not %2.").arg(option, value);
            else if (ContainsName(list, pair.first))
                problem = QStringLiteral("%1 %2 is given twice.").arg(option, pair.first);
            else if (!IsSqlLiteral(pair.second))
                problem = QStringLiteral("%1 for %2 is not an SQL literal; write numbers as 12 or "
                                         "-7.50, texts and dates in single quotes, TRUE, FALSE or "
                                         "NULL.")
                              .arg(pair.second, pair.first);
            list.push_back(pair);
        }
        if (!problem.isEmpty())
            return problem;
    }

    if (!userGiven)
        options.Connection.User = qEnvironmentVariable("TAMRIN_USER");
    if (!passwordGiven)
        options.Connection.Password = qEnvironmentVariable("TAMRIN_PASSWORD");
    if (options.HasDatabase == options.HasAlias)
        return QStringLiteral("Give the database with either --database or --alias.");
    if (options.ConnectionOnly) {
        if (!options.Procedure.isEmpty() || !options.Trigger.isEmpty() || options.Operation ||
            !options.Arguments.empty() || !options.OldValues.empty() ||
            !options.NewValues.empty() || options.TraceInto || options.Commit)
            return QStringLiteral("Only the connection and --json are wanted here.");
        return QString();
    }
    if (options.Procedure.isEmpty() == options.Trigger.isEmpty())
        return QStringLiteral("Give either --procedure or --trigger.");
    if (!options.Procedure.isEmpty()) {
        if (options.Operation || !options.OldValues.empty() || !options.NewValues.empty())
            return QStringLiteral("--operation, --old and --new belong to --trigger.");
        return QString();
    }
    if (!options.Arguments.empty())
        return QStringLiteral("--arg belongs to --procedure; a trigger takes --old and --new.");
    if (!options.Operation)
        return QStringLiteral("--trigger needs --operation insert, update or delete.");
    // An insert has no old row, a delete no new one.
    if (*options.Operation == TTriggerOperation::Insert && !options.OldValues.empty())
        return QStringLiteral("An insert has no OLD values; --old is for update and delete.");
    if (*options.Operation == TTriggerOperation::Delete && !options.NewValues.empty())
        return QStringLiteral("A delete has no NEW values; --new is for insert and update.");
    return QString();
}

namespace {

// The registration named by --alias gives the database, the user and the
// stored password; --user and --password (or the environment) win. False,
// with the failure printed, when there is no such registration.
bool ResolveAlias(TRunOptions& options, TRunPrinter& printer)
{
    if (!options.HasAlias)
        return true;
    try {
        TDBRegistration* registration = TDBRegistrationManager::Instance().Get(options.Alias);
        const TDBConnectionSpec spec =
            registration->ConnectionSpec(options.Connection.User, options.Connection.Password);
        options.Connection.Database = spec.DatabaseString();
        options.Connection.User = spec.UserName;
        options.Connection.Password = spec.Password;
        if (!spec.CharacterSet.isEmpty())
            options.Connection.Charset = spec.CharacterSet;
        return true;
    } catch (const EDBRegistrationError& error) {
        printer.Failure(ExitUsage, error.Message(), {});
        return false;
    }
}

} // namespace

const char* const RoutinesUsage =
    "Usage: tamrin-cli routines CONNECTION [--json]\n"
    "  the procedures with their signatures and the triggers with their tables\n"
    "  and types; CONNECTION as for tamrin-cli run\n";

int RunRoutinesCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    TRunOptions options;
    options.ConnectionOnly = true;
    options.Json = arguments.contains(QStringLiteral("--json"));
    TRunPrinter printer(options, out, err);
    const QString problem = ParseRunOptions(arguments, options);
    if (!problem.isEmpty()) {
        err << RoutinesUsage;
        return printer.Failure(ExitUsage, problem, {});
    }
    if (!ResolveAlias(options, printer))
        return ExitUsage;
    TDebugSession session;
    try {
        session.Open(options.Connection);
        for (const TRoutineListing& routine : session.ListRoutines()) {
            if (options.Json)
                out << QStringLiteral("{\"kind\":%1,\"name\":%2,\"%3\":%4}\n")
                           .arg(JsonString(routine.Kind), JsonString(routine.Name),
                                routine.Kind == QLatin1String("trigger") ? QStringLiteral("type")
                                                                        : QStringLiteral("signature"),
                                JsonString(routine.Detail));
            else
                out << routine.Kind << '\t' << routine.Name << '\t' << routine.Detail << '\n';
        }
        return ExitSuccess;
    } catch (const EDebugSessionError& error) {
        return printer.Failure(ExitCodeOf(error.Failure()), error.Message(), {});
    } catch (const std::exception& error) {
        return printer.Failure(ExitDebuggerError, ErrorMessageText(error), {});
    }
}

int RunRunCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    if (arguments.size() == 1 &&
        (arguments[0] == QLatin1String("--help") || arguments[0] == QLatin1String("-h"))) {
        out << RunUsage;
        return ExitSuccess;
    }
    TRunOptions options;
    // Known before the rest is read, so that a usage error is JSON too.
    options.Json = arguments.contains(QStringLiteral("--json"));
    TRunPrinter printer(options, out, err);
    const QString problem = ParseRunOptions(arguments, options);
    if (!problem.isEmpty()) {
        err << RunUsage;
        return printer.Failure(ExitUsage, problem, {});
    }
    if (!ResolveAlias(options, printer))
        return ExitUsage;

    TDebugSession session;
    printer.Hook(session);
    try {
        session.Open(options.Connection);
        if (!options.Procedure.isEmpty())
            session.PrepareProcedure(options.Procedure);
        else
            session.PrepareTrigger(options.Trigger, *options.Operation);
        for (const TSessionMessage& message : session.ParserMessages())
            printer.Event(message);
        SetInputs(session, options);
        session.RunToEnd(options.TraceInto);
        const bool committed = session.EndTransaction(options.Commit);
        return printer.Result(session, committed);
    } catch (const EDebugSessionError& error) {
        std::vector<TSessionMessage> messages = session.ParserMessages();
        messages.insert(messages.end(), session.Messages().begin(), session.Messages().end());
        return printer.Failure(ExitCodeOf(error.Failure()), error.Message(), messages);
    } catch (const std::exception& error) {
        return printer.Failure(ExitDebuggerError, ErrorMessageText(error), session.Messages());
    }
}
