/*
 * Builds the fixed table of the debugger's interactive commands once, and serves lookups and the
 * help text from it. Each row gives the command, its help section, its name, its aliases, an
 * argument pattern and a one-line help. FindDebugCommand matches a word against names and aliases.
 * DebugCommandsHelp walks the rows in order and prints a section heading each time the section
 * changes, so the rows of one section must stay next to each other.
 */
#include "cli/CommandTable.h"

namespace {

// Names and aliases are all lower case, because FindDebugCommand lowers the word before comparing.
// A word used twice, as a name or an alias, would only ever find the first row that has it.
std::vector<TCommandSpec> MakeCommands()
{
    // Section titles shared by the rows below; DebugCommandsHelp compares them by text to decide
    // where a heading goes.
    const QString starting = QStringLiteral("Starting and ending");
    const QString moving = QStringLiteral("Moving");
    const QString looking = QStringLiteral("Looking");
    const QString breaking = QStringLiteral("Breakpoints");
    const QString values = QStringLiteral("Input values");
    // The argument pattern of debug spans three lines. Each further line repeats the command word,
    // because the help puts the name only before the first line: "debug" + " " + "procedure NAME
    // ...". An empty argument string adds nothing to a usage line, and an empty alias list shows
    // no parentheses.
    return {
        {TCommand::Debug,
         starting,
         QStringLiteral("debug"),
         {},
         QStringLiteral("procedure NAME [PARAM=VALUE]...\n"
                        "debug function NAME [PARAM=VALUE]...\n"
                        "debug trigger NAME insert|update|delete [OLD.COLUMN=VALUE]... "
                        "[NEW.COLUMN=VALUE]..."),
         QStringLiteral("debug a procedure, function or trigger (a package's as PACKAGE.NAME); "
                        "VALUE is an SQL literal, NULL or DEFAULT; "
                        "an input left out takes the value last used for the procedure in this "
                        "session, else NULL; a trigger's values not given are NULL")},
        {TCommand::Stop,
         starting,
         QStringLiteral("stop"),
         {},
         QString(),
         QStringLiteral("end the debugging (its work is rolled back)")},
        {TCommand::Commit,
         starting,
         QStringLiteral("commit"),
         {},
         QString(),
         QStringLiteral("commit the debug transaction once the routine has finished")},
        {TCommand::Rollback,
         starting,
         QStringLiteral("rollback"),
         {},
         QString(),
         QStringLiteral("roll the debug transaction back once the routine has finished")},
        {TCommand::Quit,
         starting,
         QStringLiteral("quit"),
         {QStringLiteral("exit"), QStringLiteral("q")},
         QString(),
         QStringLiteral("end the session (uncommitted work is rolled back)")},
        {TCommand::StepOver,
         moving,
         QStringLiteral("step"),
         {QStringLiteral("next"), QStringLiteral("n"), QStringLiteral("over")},
         QString(),
         QStringLiteral("Step Over")},
        {TCommand::TraceInto,
         moving,
         QStringLiteral("into"),
         {QStringLiteral("s"), QStringLiteral("trace")},
         QString(),
         QStringLiteral("Trace Into")},
        {TCommand::StepOut,
         moving,
         QStringLiteral("out"),
         {QStringLiteral("finish")},
         QString(),
         QStringLiteral("Step Out")},
        {TCommand::Run,
         moving,
         QStringLiteral("run"),
         {QStringLiteral("continue"), QStringLiteral("c")},
         QString(),
         QStringLiteral("Run to a breakpoint or the end")},
        {TCommand::Until,
         moving,
         QStringLiteral("until"),
         {},
         QStringLiteral("[ROUTINE:]LINE"),
         QStringLiteral("run to line LINE of the current routine (or of ROUTINE)")},
        {TCommand::Pause,
         moving,
         QStringLiteral("pause"),
         {},
         QString(),
         QStringLiteral("(Ctrl+C while a run goes) pause at the next statement")},
        {TCommand::Reset,
         moving,
         QStringLiteral("reset"),
         {},
         QString(),
         QStringLiteral("back to the start; what the routine did is rolled back")},
        {TCommand::Where,
         looking,
         QStringLiteral("where"),
         {QStringLiteral("list")},
         QString(),
         QStringLiteral("the current line with its neighbours")},
        {TCommand::Source,
         looking,
         QStringLiteral("source"),
         {},
         QStringLiteral("[ROUTINE]"),
         QStringLiteral("the whole source with line numbers")},
        {TCommand::Variables,
         looking,
         QStringLiteral("vars"),
         {QStringLiteral("variables")},
         QString(),
         QStringLiteral("variables of the current call")},
        {TCommand::Evaluate,
         looking,
         QStringLiteral("eval"),
         {QStringLiteral("p"), QStringLiteral("print")},
         QStringLiteral("EXPRESSION"),
         QStringLiteral("evaluate in the current call")},
        {TCommand::Modify,
         looking,
         QStringLiteral("set"),
         {QStringLiteral("modify")},
         QStringLiteral("NAME = VALUE"),
         QStringLiteral("modify a variable (VALUE may be an expression)")},
        {TCommand::Watch,
         looking,
         QStringLiteral("watch"),
         {},
         QStringLiteral("EXPRESSION | enable N | disable N"),
         QStringLiteral("add a watch; enable or disable watch N")},
        {TCommand::Watches,
         looking,
         QStringLiteral("watches"),
         {},
         QString(),
         QStringLiteral("the watches with their numbers and values")},
        {TCommand::Unwatch,
         looking,
         QStringLiteral("unwatch"),
         {},
         QStringLiteral("N"),
         QStringLiteral("remove watch N")},
        {TCommand::Stack,
         looking,
         QStringLiteral("stack"),
         {QStringLiteral("bt")},
         QString(),
         QStringLiteral("the call stack")},
        {TCommand::Messages,
         looking,
         QStringLiteral("messages"),
         {},
         QString(),
         QStringLiteral("the debugger's messages")},
        {TCommand::Last,
         looking,
         QStringLiteral("last"),
         {},
         QString(),
         QStringLiteral("the last statement sent to the server, with its plan")},
        {TCommand::Results,
         looking,
         QStringLiteral("results"),
         {},
         QStringLiteral("[ROUTINE]"),
         QStringLiteral("rows returned per routine")},
        {TCommand::Open,
         looking,
         QStringLiteral("open"),
         {},
         QStringLiteral("ROUTINE"),
         QStringLiteral("open another procedure (for breakpoints in it)")},
        {TCommand::Break,
         breaking,
         QStringLiteral("break"),
         {QStringLiteral("b")},
         QStringLiteral("[ROUTINE:]LINE [pass N] [if CONDITION]"),
         QStringLiteral("a breakpoint; given again on its line it changes it")},
        {TCommand::Breakpoints,
         breaking,
         QStringLiteral("breakpoints"),
         {},
         QString(),
         QStringLiteral("list them with their numbers (a number stays with its breakpoint)")},
        {TCommand::Enable,
         breaking,
         QStringLiteral("enable"),
         {},
         QStringLiteral("N"),
         QStringLiteral("enable breakpoint N")},
        {TCommand::Disable,
         breaking,
         QStringLiteral("disable"),
         {},
         QStringLiteral("N"),
         QStringLiteral("disable breakpoint N")},
        {TCommand::Delete,
         breaking,
         QStringLiteral("delete"),
         {},
         QStringLiteral("N|all"),
         QStringLiteral("delete breakpoint N, or all of them")},
        {TCommand::Catch,
         breaking,
         QStringLiteral("catch"),
         {},
         QStringLiteral("[user|all|none]"),
         QStringLiteral("stop where a user exception (user) or any error (all) is raised, "
                        "before any handler runs, also one no handler catches (before its "
                        "routine ends); none (the start) stops for none; alone: the setting")},
        {TCommand::Values,
         values,
         QStringLiteral("values"),
         {},
         QStringLiteral("[save FILE | load FILE]"),
         QStringLiteral("the value history; saved to and loaded from .pvh files")},
        {TCommand::History,
         values,
         QStringLiteral("history"),
         {},
         QString(),
         QStringLiteral("the commands of this session")},
        {TCommand::Help,
         values,
         QStringLiteral("help"),
         {QStringLiteral("?")},
         QString(),
         QStringLiteral("this list")},
    };
}

} // namespace

const std::vector<TCommandSpec>& DebugCommands()
{
    // A function-local static, built on the first call and returned after that, so pointers from
    // FindDebugCommand stay valid for the rest of the program.
    static const std::vector<TCommandSpec> commands = MakeCommands();
    return commands;
}

const TCommandSpec* FindDebugCommand(const QString& word)
{
    // Lowering the word lets "STEP" and "Step" find step.
    const QString name = word.toLower();
    // Rows are tried in table order, name first, then aliases.
    for (const TCommandSpec& spec : DebugCommands())
        if (spec.Name == name || spec.Aliases.contains(name))
            return &spec;
    // An unknown word, the empty one included, gives null.
    return nullptr;
}

QString DebugCommandsHelp()
{
    QString text;
    QString section;
    for (const TCommandSpec& spec : DebugCommands()) {
        // section starts empty, so the first row always prints its heading.
        if (spec.Section != section) {
            section = spec.Section;
            text += section + u'\n';
        }
        // Usage is the name, then the arguments after a blank, then the aliases in parentheses,
        // for example "eval EXPRESSION (p, print)".
        QString usage = spec.Name;
        if (!spec.Arguments.isEmpty())
            usage += u' ' + spec.Arguments;
        if (!spec.Aliases.isEmpty())
            usage += QStringLiteral(" (%1)").arg(spec.Aliases.join(QStringLiteral(", ")));
        // Indents each further line of a multi-line usage by two spaces so it lines up under the
        // first line, which the format below also starts with two spaces. Any aliases end up after
        // the last line.
        usage.replace(u'\n', QStringLiteral("\n  "));
        // Usage goes on a line of its own indented by two spaces, with the help below it indented
        // by six: "  quit (exit, q)" followed by "      end the session ...".
        text += QStringLiteral("  %1\n      %2\n").arg(usage, spec.Help);
    }
    return text;
}
