#pragma once

// Routine objects for tests that build trees by hand or need no tree at all:
// a source object that answers what a test sets, and routine classes without
// a parser that collect the messages they report.

#include "engine/DebugProcedure.h"
#include "engine/DebugTrigger.h"

#include <QStringList>

#include <vector>

namespace enginetest {

// A routine's source as a test sets it up: kind, dialect, parameters and
// the connection its evaluation query runs on.
class TStandaloneSource : public IDebugRoutineSource
{
public:
    TStandaloneSource() = default;
    explicit TStandaloneSource(TDBW_Connection* connection, bool dialect3 = true)
        : Database(connection), Dialect3(dialect3)
    {}

    int ObjectKind() const override { return Kind; }
    QString Name() const override { return RoutineName; }
    QString SchemaName() const override { return QString(); }
    std::vector<TDebugParameterInfo> Parameters() const override { return Params; }
    bool CallsItself() const override { return false; }
    QString DebugSource() const override { return QString(); }
    TDBW_Connection* Connection() const override { return Database; }
    bool DialectFlag() const override { return Dialect3; }

    TDBW_Connection* Database = nullptr;
    bool Dialect3 = true;
    int Kind = DebugObjectKind::StoredProcedure;
    QString RoutineName = QStringLiteral("TEST_ROUTINE");
    std::vector<TDebugParameterInfo> Params;
};

// An interpreted procedure or trigger (TBase) whose tree a test builds; its
// messages are collected as "category: text".
template <class TBase> class TUnparsedRoutine : public TBase
{
public:
    TUnparsedRoutine() : TBase(QStringLiteral("BEGIN..END BLOCK"), QString(), nullptr)
    {
        this->OnMessage = [this](TDebugProcedure*, TDebugStatement*, const QString& category,
                                 const QString& text) {
            Messages << category + QStringLiteral(": ") + text;
        };
    }
    int GetExceptionModel() const override { return 1; }
    bool UsesSchemaQualifiedNames() const override { return false; }
    void GenerateExecutionTree() override {}

    QStringList Messages;

protected:
    std::unique_ptr<TDebugProcedure> CreateInstance() const override
    {
        return TDebugProcedure::CreateRoot<TUnparsedRoutine>();
    }
};

using TUnparsedProcedure = TUnparsedRoutine<TInterpretedDebugProcedure>;
using TUnparsedTrigger = TUnparsedRoutine<TInterpretedDebugTrigger>;

} // namespace enginetest
