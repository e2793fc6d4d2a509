#pragma once

// Creates the database and schema classes of a schema type; the InterBase
// classes register type 1 (RegisterInterBaseSchema).

#include "schema/DBW_DBObjects.h"

#include <functional>
#include <memory>

using TDBW_SchemaCreator = std::function<std::shared_ptr<IDBW_SchemaEx>()>;
using TDBW_DatabaseExCreator = std::function<std::shared_ptr<IDBW_DatabaseEx>()>;

class TDBW_SchemaFactory
{
public:
    static constexpr int SlotCount = 11;

    // Also makes the database creator known to database sessions.
    static void RegisterSchemaType(int schemaType, TDBW_SchemaCreator schemaCreator,
                                   TDBW_DatabaseExCreator databaseCreator);
    // A type nobody registered is a programming error.
    static std::shared_ptr<IDBW_SchemaEx> CreateSchema(int schemaType);
    static std::shared_ptr<IDBW_DatabaseEx> CreateDatabase(int schemaType);
};
