#pragma once

// The routine parser: turns the body of a stored procedure or trigger (the
// declarations and the outermost BEGIN ... END that follow the header) into
// the execution tree the engine interprets. It never stops at the first
// problem: errors, warnings and hints go into the message list with the
// source position they concern.

#include "engine/DebugBase.h"

#include "schema/DBW_DBDatatypeStrings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>

class TDebugProcedure;
class TStringList;
class IDBW_SchemaEx;

// A data type as a variable takes it over from a domain or a column.
struct TDebugTypeInfo
{
    TDBW_DataType DataType = 0;
    std::int32_t Size = 0;
    std::int16_t Scale = 0;
    QString TypeText;
    // A domain's rules, which a declaration with the domain (not TYPE OF)
    // takes: its default value expression (empty when none) and NOT NULL.
    QString DefaultValue = {};
    bool NotNull = false;
    TDebugTextType TextType = {};
};

// What the parser needs of the routine's database.
enum class TSchemaFeature; // schema/DBW_DBObjects.h

class IDebugParserSchema
{
public:
    virtual ~IDebugParserSchema() = default;
    virtual bool SupportsFeature(TSchemaFeature feature) const = 0;
    // The data type code of a type name such as "INTEGER" or "DOUBLE PRECISION".
    virtual TDBW_DataType DataTypeOfName(const QString& name) const = 0;
    // A quoted name ("Name") is compared exactly, a plain one ignoring case;
    // PACKAGE.NAME names a procedure of a package.
    virtual bool StoredProcedureExists(const QString& name) const = 0;
    // The stored names of the procedures and functions of a module (a
    // package); empty when there is none of that name.
    virtual QStringList ModuleRoutineNames(const QString& /*module*/) const { return {}; }
    // The message of the database exception called name as written (a quoted
    // name exactly, a plain one in any case); false when there is none.
    virtual bool FindException(const QString& name, QString& message) const = 0;
    // The type of the domain called name, or of a relation's column (names
    // as written, a quoted one exactly); false when there is none.
    virtual bool FindDomainType(const QString& /*name*/, TDebugTypeInfo& /*type*/) const
    {
        return false;
    }
    virtual bool FindColumnType(const QString& /*relation*/, const QString& /*column*/,
                                TDebugTypeInfo& /*type*/) const
    {
        return false;
    }
    // The character set a text variable declared without one takes; empty
    // when not known.
    virtual QString DefaultCharacterSet() const { return QString(); }
};

// The schema model's answers.
class TIBDebugParserSchema : public IDebugParserSchema
{
public:
    explicit TIBDebugParserSchema(IDBW_SchemaEx& schema) : FSchema(schema) {}
    bool SupportsFeature(TSchemaFeature feature) const override;
    TDBW_DataType DataTypeOfName(const QString& name) const override;
    bool StoredProcedureExists(const QString& name) const override;
    QStringList ModuleRoutineNames(const QString& module) const override;
    bool FindException(const QString& name, QString& message) const override;
    bool FindDomainType(const QString& name, TDebugTypeInfo& type) const override;
    bool FindColumnType(const QString& relation, const QString& column,
                        TDebugTypeInfo& type) const override;
    QString DefaultCharacterSet() const override;

private:
    IDBW_SchemaEx& FSchema;
};

// Parses source into routine, which must be an interpreted routine object
// whose parameters (or trigger context variables) are already loaded and
// whose tree, local variables and positions are empty. Adds one source
// position per token to routine (in token order), the statements below it,
// its local variables and the messages (each with its position as object)
// to messages. Problems of the source are messages; only broken
// preconditions and a WHILE without "(" raise.
void IBDebug_ParseExecutionTree(const IDebugParserSchema& schema, const QString& source,
                                TStringList& messages, TDebugProcedure& routine);

// text with its bare calls of names (the stored names of the routines of
// module, a package) qualified with the module's name, as the server
// resolves them inside the module.
QString QualifyModuleCalls(const QString& text, const QString& module, const QStringList& names);
