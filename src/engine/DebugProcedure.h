#pragma once

// The routine object: root of a routine's execution tree and the holder of
// what one call of the routine needs while its tree is interpreted.
//
// For now the class carries what the tree and the call stack use: identity,
// the pending exception, special variables, message reporting and the
// schema's answers. Operations that need the schema model or the server are
// abstract, so the concrete routine classes supply them.

#include "engine/DebugBaseInterpreted.h"

#include "support/StringList.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>

class TDebugProcedure : public TDebugBeginEndBlock
{
public:
    using TMessageEvent = std::function<void(TDebugProcedure* routine, TDebugStatement* statement,
                                             const QString& category, const QString& text)>;

    // A routine object is the root of its tree: it has no parent.
    TDebugProcedure(QString name, QString text, SourcePosition* position);

    // Identity.
    QString RoutineName;
    QString ModuleName; // empty unless a module routine
    QString SchemaName; // empty for InterBase

    // The pending exception.
    TExceptionInfo& PendingException() { return FPendingException; }
    const TExceptionInfo& PendingException() const { return FPendingException; }
    bool HasPendingException() const { return FPendingException.IsPending(); }
    void ClearException();
    // Records error, raised by statement, as the pending exception.
    virtual void HandleException(const std::exception& error, TDebugStatement* statement) = 0;
    virtual void SetException(const QString& name, const QString& message,
                              TDebugStatement* statement) = 0;

    // The schema's answers.
    // Exception-handling model number; 1 and 3 undo a block's work on error.
    virtual int GetExceptionModel() const = 0;
    virtual bool UsesSchemaQualifiedNames() const = 0;

    // Called for every node added anywhere in the tree.
    virtual void RegisterStatement(TDebugStatement* statement);

    // Runtime special variables (SQLCODE, GDSCODE, ROW_COUNT, ...), names in
    // upper case, values decimal integers.
    std::int64_t GetSpecialVariable(const QString& name) const;
    void SetSpecialVariable(const QString& name, std::int64_t value);
    bool HasSpecialVariable(const QString& name) const;

    TMessageEvent OnMessage;
    void ReportMessage(TDebugStatement* statement, const QString& category, const QString& text);

private:
    TExceptionInfo FPendingException;
    TStringList FSpecialVariables;
};
