/*
 * Looks collations up by id. Within a character set it scans the list; across character sets it
 * uses an id map kept beside the owning list.
 */
#include "schema/interbase/IBSCharacterSet.h"

const TIBSCollation* TIBSCharacterSet::FindCollation(int collationId) const
{
    for (int i = 0; i < Collations.Count(); ++i) {
        // Every item of Collations is taken to be a collation.
        const auto* collation = static_cast<const TIBSCollation*>(Collations.GetObject(i));
        if (collation->CollationId == collationId)
            return collation;
    }
    return nullptr;
}

TIBSCharacterSet* TIBSCharacterSetList::Add(const std::shared_ptr<TIBSCharacterSet>& characterSet)
{
    FItems.Add(characterSet);
    // The list holds the object and the map only points at it. A second set with the same id
    // replaces the map entry, while both stay in the list.
    FById[characterSet->CharacterSetId] = characterSet.get();
    return characterSet.get();
}

const TIBSCharacterSet* TIBSCharacterSetList::FindById(int id) const
{
    const auto found = FById.find(id);
    return found == FById.end() ? nullptr : found->second;
}

QString TIBSCharacterSetList::NameOf(int id) const
{
    const TIBSCharacterSet* characterSet = FindById(id);
    return characterSet ? characterSet->GetName() : QString();
}

QString TIBSCharacterSetList::CollationName(int characterSetId, int collationId) const
{
    if (const TIBSCharacterSet* characterSet = FindById(characterSetId))
        if (const TIBSCollation* collation = characterSet->FindCollation(collationId))
            return collation->GetName();
    return QStringLiteral("[Unknown Collation (ID: %1) - perhaps not installed?]").arg(collationId);
}
