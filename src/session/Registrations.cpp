/*
 * Merges the connection spec of a registered alias with the settings the caller gave, producing
 * the settings the session connects with.
 */
#include "session/Registrations.h"

#include "app/DBRegistration.h"

TConnectionSettings RegisteredConnection(const QString& alias, const TConnectionSettings& given)
{
    TDBRegistration* registration = TDBRegistrationManager::Instance().Get(alias);
    const TDBConnectionSpec spec = registration->ConnectionSpec(given.User, given.Password);
    TConnectionSettings settings = given;
    settings.Database = spec.DatabaseString();
    settings.User = spec.UserName;
    settings.Password = spec.Password;
    // The registration's character set replaces the given one whenever it names one, while the
    // given role and client library are kept unless they are empty.
    if (!spec.CharacterSet.isEmpty())
        settings.Charset = spec.CharacterSet;
    if (settings.Role.isEmpty())
        settings.Role = spec.Role;
    if (settings.ClientLibrary.isEmpty())
        settings.ClientLibrary = spec.ClientLibrary;
    return settings;
}
