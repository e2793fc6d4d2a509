/*
 * Keeps a schema creator and a database creator for each schema type in a fixed table of SlotCount
 * slots. Registering fills a slot and also gives database sessions a creator for the type. The
 * Create methods assert that the type is in range and that its creator is set, then call that
 * creator.
 */
#include "schema/DBW_SchemaFactory.h"

#include <array>

namespace {

const char* const UnitName = "DB/uDBW_SchemaFactory";

struct TSlot
{
    TDBW_SchemaCreator Schema;
    TDBW_DatabaseExCreator Database;
};

// The table is made on the first call, whatever order static initialization takes.
std::array<TSlot, TDBW_SchemaFactory::SlotCount>& Slots()
{
    static std::array<TSlot, TDBW_SchemaFactory::SlotCount> table;
    return table;
}

const TSlot& SlotOf(int schemaType)
{
    Assert(schemaType >= 0 && schemaType < TDBW_SchemaFactory::SlotCount, UnitName,
           QStringLiteral("Schema type %1 out of range.").arg(schemaType));
    return Slots()[static_cast<std::size_t>(schemaType)];
}

} // namespace

void TDBW_SchemaFactory::RegisterSchemaType(int schemaType, TDBW_SchemaCreator schemaCreator,
                                            TDBW_DatabaseExCreator databaseCreator)
{
    // Called only for its range check; the slot is then fetched again as writable.
    SlotOf(schemaType);
    TSlot& slot = Slots()[static_cast<std::size_t>(schemaType)];
    slot.Schema = std::move(schemaCreator);
    slot.Database = std::move(databaseCreator);
    // The creator calls CreateDatabase only when invoked, so a later registration of the same type
    // is the one used.
    RegisterDatabaseCreator(schemaType, [schemaType]() -> std::shared_ptr<IDBW_Database> {
        return CreateDatabase(schemaType);
    });
}

std::shared_ptr<IDBW_SchemaEx> TDBW_SchemaFactory::CreateSchema(int schemaType)
{
    const TSlot& slot = SlotOf(schemaType);
    Assert(static_cast<bool>(slot.Schema), UnitName,
           QStringLiteral("No schema class registered for schema type %1.").arg(schemaType));
    return slot.Schema();
}

std::shared_ptr<IDBW_DatabaseEx> TDBW_SchemaFactory::CreateDatabase(int schemaType)
{
    const TSlot& slot = SlotOf(schemaType);
    Assert(static_cast<bool>(slot.Database), UnitName,
           QStringLiteral("No database class registered for schema type %1.").arg(schemaType));
    return slot.Database();
}
