/*
 * Fills the InterBase database object from its connection once connected. From that version record
 * it answers which built-in names and which encryption the server offers.
 */
#include "schema/interbase/IBDatabase.h"

QStringList TIBDatabase::GetKnownNames() const
{
    // The names depend on the version record: with a dialect flag of zero and a server at V65,
    // only USER and EXTRACT are returned.
    QStringList names;
    if (FVersion.DialectFlag != 0)
        names << QStringLiteral("CURRENT_TIME") << QStringLiteral("CURRENT_DATE")
              << QStringLiteral("CURRENT_TIMESTAMP");
    if (FVersion.ServerVersion > ServerVersions::V65)
        names << QStringLiteral("TRUE") << QStringLiteral("FALSE");
    names << QStringLiteral("USER") << QStringLiteral("EXTRACT");
    return names;
}

bool TIBDatabase::IsReservedWord(const QString& word) const
{
    static const QStringList words = {
        QStringLiteral("DO"),      QStringLiteral("BEGIN"),   QStringLiteral("AND"),
        QStringLiteral("OR"),      QStringLiteral("CAST"),    QStringLiteral("AS"),
        QStringLiteral("DAY"),     QStringLiteral("MONTH"),   QStringLiteral("YEAR"),
        QStringLiteral("HOUR"),    QStringLiteral("MINUTE"),  QStringLiteral("SECOND"),
        QStringLiteral("WEEKDAY"), QStringLiteral("YEARDAY"), QStringLiteral("FROM")};
    // The match is case-sensitive, so a lower-case begin is not found.
    return words.contains(word, Qt::CaseSensitive);
}

bool TIBDatabase::SupportsColumnEncryption() const
{
    // A server text that is empty or names Firebird rules encryption out, whatever the version
    // number.
    return FVersion.ServerVersion >= ServerVersions::V10 &&
           !FServerVersionText.contains(QLatin1String("Firebird"), Qt::CaseInsensitive) &&
           !FServerVersionText.isEmpty();
}

void TIBDatabase::DoConnected()
{
    // The connection must be set, since it is used without a check.
    TDBW_Connection* connection = GetConnection();
    FServerVersionText = connection->GetServerVersion();
    FVersion = GetServerVersionRecord(FServerVersionText,
                                      QString::number(connection->GetSQLDialect()), *connection);
    FVersionName = VersionName(FVersion.ServerVersion);
    const TStringList& info = connection->DatabaseInfo;
    FDescription = info.Values(QStringLiteral("DATABASE_DESCRIPTION"));
    FOwner = info.Values(QStringLiteral("DATABASE_OWNER"));
    FCharacterSet = info.Values(QStringLiteral("DATABASE_CHARACTERSET"));
    // Servers above V6 mark statement cancel as supported in the connection's parameters.
    if (FVersion.ServerVersion > ServerVersions::V6)
        connection->Params.SetValue(QStringLiteral("SUPPORTS_STATEMENT_CANCEL"),
                                    QStringLiteral("1"));
}
