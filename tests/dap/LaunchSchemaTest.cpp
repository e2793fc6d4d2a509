// The VS Code extension (editors/vscode) against tamrin-dap: the launch
// arguments it declares are those the adapter prints, its ready-made
// configurations use only those, and its extension.js finds the adapter.

#include "../support/TestApplication.h"

#include "dap/LaunchSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString ExtensionDir = QStringLiteral(TAMRIN_SOURCE_DIR "/editors/vscode");

// Parses text and returns its top-level object. A parse error is recorded as a non-fatal failure
// that names from and the byte offset. The test then goes on with whatever object the document
// holds, which is empty after a failed parse or for a top-level array.
QJsonObject ReadJson(const QByteArray& text, const QString& from)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << from.toStdString() << ": " << error.errorString().toStdString() << " at "
        << error.offset;
    return document.object();
}

// A file that will not open fails its expectation and then yields empty text, so ReadJson reports
// a parse error as well and the caller gets an empty object.
QJsonObject Manifest()
{
    QFile file(ExtensionDir + QStringLiteral("/package.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return ReadJson(file.readAll(), file.fileName());
}

// Lookups through a missing key or index give an undefined value rather than throwing. A manifest
// without contributes.debuggers therefore gives an empty object, and the checks that follow fail
// instead of crashing.
QJsonObject Debugger()
{
    return Manifest()[u"contributes"][u"debuggers"][0].toObject();
}

// What program prints with arguments; it must end with 0.
QByteArray Output(const QString& program, const QStringList& arguments)
{
    EnsureApplication();
    QProcess process;
    process.start(program, arguments);
    // A run longer than 60 seconds counts as a failure, but whatever output was read so far is
    // still returned and parsed.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // The standard error of the program is printed only when the exit code is not 0.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Turns one JSON value into compact text for a failure message. QJsonDocument holds only arrays or
// objects, so the value is wrapped in a one-element array and the two brackets are cut off; the
// string a becomes ["a"] and then "a" with its quotes. An undefined value, meaning a key or
// element missing on one side, is shown as nothing.
QString Shown(const QJsonValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("nothing");
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// The first place, as a path below at, where ours and theirs differ, with
// both values there; an empty text where they are the same.
QString FirstDifference(const QJsonValue& ours, const QJsonValue& theirs, const QString& at)
{
    // Objects are compared over the sorted union of both key sets. A key present on one side only
    // is compared against undefined and so shows up as a difference. The reported key is the
    // alphabetically first one that differs.
    if (ours.type() == theirs.type() && ours.isObject()) {
        QStringList keys = ours.toObject().keys() + theirs.toObject().keys();
        keys.removeDuplicates();
        keys.sort();
        for (const QString& key : keys) {
            const QString difference = FirstDifference(ours[key], theirs[key], at + u'.' + key);
            if (!difference.isEmpty())
                return difference;
        }
        return QString();
    }
    // Arrays are walked up to the longer length, and an index past the shorter end reads as
    // undefined. An extra third element in package.json is reported as at[2]: package.json has its
    // value, tamrin-dap prints nothing.
    if (ours.type() == theirs.type() && ours.isArray()) {
        const qsizetype count = std::max(ours.toArray().size(), theirs.toArray().size());
        for (qsizetype i = 0; i < count; ++i) {
            const QString difference =
                FirstDifference(ours[i], theirs[i], at + QStringLiteral("[%1]").arg(i));
            if (!difference.isEmpty())
                return difference;
        }
        return QString();
    }
    // Everything else is decided by plain equality, including a pair whose types differ, such as
    // an object against an array.
    if (ours == theirs)
        return QString();
    return QStringLiteral("%1: package.json has %2, tamrin-dap prints %3")
        .arg(at, Shown(ours), Shown(theirs));
}

// The launch arguments the extension declares are exactly those tamrin-dap
// prints.
TEST(LaunchSchema, TheExtensionDeclaresWhatTheAdapterPrints)
{
    // The printed schema must first equal the LaunchSchema() linked into this test. Once the
    // adapter's output and the in-process function agree, package.json only needs to be compared
    // with the printed copy.
    const QJsonObject printed =
        ReadJson(Output(QStringLiteral(TAMRIN_DAP), {QStringLiteral("--print-launch-schema")}),
                 QStringLiteral("tamrin-dap --print-launch-schema"));
    EXPECT_EQ(printed, LaunchSchema());
    const QJsonObject debugger = Debugger();
    EXPECT_EQ(debugger[u"type"].toString(), QStringLiteral("tamrin"));
    // Only the first difference is reported, with a dotted path that starts at
    // configurationAttributes.launch and adds one key or [index] step per level.
    const QString difference =
        FirstDifference(debugger[u"configurationAttributes"][u"launch"], printed,
                        QStringLiteral("configurationAttributes.launch"));
    EXPECT_TRUE(difference.isEmpty())
        << difference.toStdString()
        << "\n(editors/vscode/package.json carries a copy of the output of tamrin-dap "
           "--print-launch-schema)";
}

// The ready-made configurations of the extension name only arguments the
// adapter declares, of the types it declares, and one routine each; the
// snippets offer a procedure, a function and a trigger.
TEST(LaunchSchema, TheExtensionsConfigurationsFitTheSchema)
{
    // The keys of the schema's properties are the only arguments a configuration may carry,
    // besides type, request and name.
    const QJsonObject properties = LaunchSchema()[u"properties"].toObject();
    // Kept in alphabetical order, because the final check compares this list with the sorted list
    // of offered kinds.
    const QStringList kinds{QStringLiteral("function"), QStringLiteral("procedure"),
                            QStringLiteral("trigger")};
    // The routine kinds configuration names.
    const auto check = [&](const QString& label, const QJsonObject& configuration) {
        // Tags every failure inside the lambda with the configuration's name or snippet label, so
        // the failing entry can be identified.
        SCOPED_TRACE(label.toStdString());
        EXPECT_EQ(configuration[u"type"].toString(), QStringLiteral("tamrin"));
        EXPECT_EQ(configuration[u"request"].toString(), QStringLiteral("launch"));
        EXPECT_FALSE(configuration[u"name"].toString().isEmpty());
        for (const QString& key : configuration.keys())
            EXPECT_TRUE(properties.contains(key) || key == QLatin1String("type") ||
                        key == QLatin1String("request") || key == QLatin1String("name"))
                << key.toStdString() << " is no launch argument of tamrin-dap";
        // The adapter's own check of a launch configuration must return an empty text for every
        // ready-made one.
        EXPECT_EQ(LaunchArgumentsProblem(configuration), QString());
        QStringList routines;
        for (const QString& kind : kinds)
            if (configuration.contains(kind))
                routines << kind;
        // Exactly one routine kind per configuration. One that names both function and procedure
        // fails here, and the message lists function,procedure.
        EXPECT_EQ(routines.size(), 1) << routines.join(u',').toStdString();
        // The list is returned even when its size is wrong, so the snippet check below still
        // collects every kind.
        return routines;
    };
    const QJsonObject debugger = Debugger();
    const QJsonArray initial = debugger[u"initialConfigurations"].toArray();
    EXPECT_FALSE(initial.isEmpty());
    // Initial configurations are checked but do not count toward the offered kinds; only snippets
    // do.
    for (const QJsonValue& configuration : initial)
        check(configuration[u"name"].toString(), configuration.toObject());
    QStringList offered;
    for (const QJsonValue& snippet : debugger[u"configurationSnippets"].toArray())
        offered += check(snippet[u"label"].toString(), snippet[u"body"].toObject());
    // After sorting, offered must equal the three kinds, so each kind comes from exactly one
    // snippet. A kind that is repeated or missing changes the list and fails.
    offered.sort();
    EXPECT_EQ(offered, kinds);
}

// extension.js under a stand-in for the vscode module: the adapter comes from
// the setting tamrin.adapterPath (a relative one taken from the workspace
// folder), else from the PATH; where neither names an executable file,
// starting a session fails with an error that names the setting.
TEST(LaunchSchema, TheExtensionFindsTheAdapter)
{
    // A machine without node on its PATH skips this test instead of failing it.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed";
    // Run with node -e, so process.argv.slice(1) holds the extension path and the adapter path.
    // The script answers require('vscode') through Module._load, activates the extension, and
    // calls the registered factory five times, each with its own setting, PATH and workspace
    // folder. It prints one JSON object holding each resulting command, or an error: prefix with
    // the thrown message.
    const char* const script = R"(
const [extension, adapter] = process.argv.slice(1);
const path = require('path');
let setting = '';
let registered;
const vscode = {
  workspace: { getConfiguration: (section) => ({
    get: (key, otherwise) => section === 'tamrin' && key === 'adapterPath' ? setting : otherwise }) },
  debug: { registerDebugAdapterDescriptorFactory: (type, factory) => {
    registered = { type, factory }; return { dispose() {} }; } },
  DebugAdapterExecutable: class { constructor(command) { this.command = command; } },
};
const Module = require('module');
const load = Module._load;
Module._load = function (request, ...rest) {
  return request === 'vscode' ? vscode : load.call(this, request, ...rest);
};
require(extension).activate({ subscriptions: [] });
const start = (value, searched, folder) => {
  setting = value;
  process.env.PATH = searched;
  const session = { workspaceFolder: folder && { uri: { fsPath: folder } } };
  try { return registered.factory.createDebugAdapterDescriptor(session).command; }
  catch (error) { return 'error: ' + error.message; }
};
const dir = path.dirname(adapter);
console.log(JSON.stringify({
  type: registered.type,
  fromSetting: start(adapter, '', undefined),
  relativeSetting: start(path.basename(adapter), '', dir),
  fromPath: start('', ['/nonexistent', dir].join(path.delimiter), undefined),
  notOnPath: start('', '/nonexistent', undefined),
  notAFile: start(dir, '', undefined),
}));
)";
    // Made absolute because the commands are compared as strings. The relative case passes only
    // the file name, with its directory as the workspace folder, and must resolve to this same
    // path.
    const QString adapter = QFileInfo(QStringLiteral(TAMRIN_DAP)).absoluteFilePath();
    // Output fails the test when node exits with a non-zero code, for example on an exception
    // thrown during activate.
    const QJsonObject found =
        ReadJson(Output(node, {QStringLiteral("-e"), QString::fromUtf8(script),
                               ExtensionDir + QStringLiteral("/extension.js"), adapter}),
                 QStringLiteral("node"));
    EXPECT_EQ(found[u"type"].toString(), QStringLiteral("tamrin"));
    EXPECT_EQ(found[u"fromSetting"].toString(), adapter);
    EXPECT_EQ(found[u"relativeSetting"].toString(), adapter);
    // On PATH, /nonexistent comes first, so the lookup must skip a directory that does not hold
    // the adapter and still find it in the second entry.
    EXPECT_EQ(found[u"fromPath"].toString(), adapter);
    // Both failing cases, a PATH without the adapter and a setting that names a directory, must
    // come back as a caught error whose message names the setting.
    for (const char* failed : {"notOnPath", "notAFile"}) {
        const QString error = found[QLatin1String(failed)].toString();
        EXPECT_TRUE(error.startsWith(u"error: ") && error.contains(u"tamrin.adapterPath"))
            << failed << ": " << error.toStdString();
    }
}

} // namespace
