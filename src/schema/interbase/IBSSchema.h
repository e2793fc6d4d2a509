#pragma once

// The InterBase/Firebird schema: every loader query. Lists filled here:
// tables, views and relations (loaded together), domains, triggers,
// procedures, generators and exceptions; the character sets come with the
// first column or parameter that needs them. The other lists of the generic
// schema stay empty; their names are still available from GetObjectNames.

#include "schema/DBW_DBObjectsImpl.h"
#include "schema/interbase/IBSCharacterSet.h"
#include "schema/interbase/IBVersion.h"

class TIBDatabase;
class TIBSRelation;

// Registers the InterBase schema and database classes for schema type 1,
// with the schema factory and with database sessions. Call once at start-up;
// calling again does no harm.
void RegisterInterBaseSchema();

class TIBSSchemaOptions : public IDBW_SchemaOptions
{
public:
    explicit TIBSSchemaOptions(const class TIBSSchema& schema) : FSchema(schema) {}
    bool SupportsFeature(TSchemaFeature feature) const override;

private:
    const TIBSSchema& FSchema;
};

class TIBSSchema : public TDBW_Schema
{
public:
    TIBSSchema();

    void GetObjectNames(TDBW_ObjectType type, QStringList& names) override;
    const IDBW_SchemaOptions& GetSchemaOptions() const override { return FOptions; }

    std::optional<QString> SchemaDataTypeName(TDBW_DataType code, bool display) const override;
    std::optional<TDBW_DataType> SchemaDataTypeOfName(const QString& upperName) const override;
    bool DialectFlag() const override { return VersionRecord().DialectFlag != 0; }

    // The database's record; the defaults while no database is connected.
    TIBVersionRecord VersionRecord() const;
    TIBDatabase* IBDatabase() const;
    const TIBSCharacterSetList& CharacterSets();

    // Fills the columns of a relation read from the database.
    void LoadColumns(TIBSRelation& relation);
    // The columns of relation's primary key, in key order.
    QStringList LoadPrimaryKeyColumns(const TIBSRelation& relation);

protected:
    void DoLoadObjectList(TDBW_ObjectType type) override;
    bool DoLoadSchemaObject(const QString& name, TDBW_ObjectType type) override;

private:
    void LoadRelations(const QString& name);
    // The stand-alone procedures, or with package those of the package.
    void LoadProcedures(TDBW_InterfaceList& list, const QString& name,
                        class TIBSPackage* package = nullptr);
    void LoadFunctions(TDBW_InterfaceList& list, const QString& name,
                       class TIBSPackage* package = nullptr);
    void LoadPackages(TDBW_InterfaceList& list, const QString& name);

    void LoadTriggers(TDBW_InterfaceList& list, const QString& name);
    void LoadExceptions(TDBW_InterfaceList& list, const QString& name);
    void LoadDomains(TDBW_InterfaceList& list, const QString& name);
    void LoadGenerators(TDBW_InterfaceList& list, const QString& name);
    void LoadCharacterSets();
    TIBSRelation* FindRelation(const QString& name);

    TIBSSchemaOptions FOptions;
    std::unique_ptr<TIBSCharacterSetList> FCharacterSets;
};
