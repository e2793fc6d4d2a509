#pragma once

// The InterBase/Firebird database object: the version record of the
// connected database, its description, owner and character set, and the
// words the debugger's expressions may use.

#include "schema/DBW_DBObjectsImpl.h"
#include "schema/interbase/IBVersion.h"

class TIBDatabase : public TDBW_Database
{
public:
    TIBDatabase() = default;

    const TIBVersionRecord& GetVersionRecord() const { return FVersion; }
    QString GetVersionName() const override { return FVersionName; }
    QString GetDescription() const override { return FDescription; }
    QString GetOwner() const override { return FOwner; }
    QString GetCharacterSet() const override { return FCharacterSet; }
    QStringList GetKnownNames() const override;
    bool IsReservedWord(const QString& word) const override;
    // InterBase XE and later can encrypt columns; Firebird cannot.
    bool SupportsColumnEncryption() const;

protected:
    int SchemaType() const override { return 1; }
    // Reads the version record and the database information.
    void DoConnected() override;

private:
    TIBVersionRecord FVersion;
    QString FVersionName = VersionName(ServerVersions::V10);
    QString FServerVersionText;
    QString FDescription;
    QString FOwner;
    QString FCharacterSet;
};
