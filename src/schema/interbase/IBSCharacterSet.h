#pragma once

// Character sets with their collations, as far as loading columns and
// parameters needs them: names by id.

#include "schema/interbase/IBSObject.h"

#include <map>

class TIBSCollation : public TIBSObject
{
public:
    explicit TIBSCollation(IDBW_SchemaEx* schema) : TIBSObject(ObjectTypes::Unknown, schema) {}
    int CollationId = 0;
};

class TIBSCharacterSet : public TIBSObject
{
public:
    explicit TIBSCharacterSet(IDBW_SchemaEx* schema)
        : TIBSObject(ObjectTypes::Unknown, schema), Collations(ObjectTypes::Unknown)
    {}
    int CharacterSetId = 0;
    int BytesPerCharacter = 1;
    QString DefaultCollationName;
    TDBW_InterfaceList Collations;

    const TIBSCollation* FindCollation(int collationId) const;
};

class TIBSCharacterSetList
{
public:
    TIBSCharacterSetList() : FItems(ObjectTypes::Unknown) {}

    TIBSCharacterSet* Add(const std::shared_ptr<TIBSCharacterSet>& characterSet);
    const TIBSCharacterSet* FindById(int id) const;
    // Empty when the id is unknown.
    QString NameOf(int id) const;
    // "[Unknown Collation (ID: n) - perhaps not installed?]" for a
    // collation the character set does not have.
    QString CollationName(int characterSetId, int collationId) const;
    int Count() const { return FItems.Count(); }

private:
    TDBW_InterfaceList FItems;
    std::map<int, TIBSCharacterSet*> FById;
};
