#pragma once

// What the benchmarks that need a server share: credentials and server
// address from the environment (scripts/test.env), and making and dropping
// throwaway databases.

#include "db/firebird/FbAttachment.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace bench {

// The variable's value, or fallback; without either the benchmark cannot run.
inline QString Env(const char* name, const char* fallback = nullptr)
{
    const char* value = std::getenv(name);
    if (value && *value)
        return QString::fromLocal8Bit(value);
    if (fallback)
        return QString::fromLatin1(fallback);
    std::fprintf(stderr, "%s is not set; export the variables of scripts/test.env\n", name);
    std::exit(2);
}

// "host/port" of the test server.
inline QString ServerName()
{
    return Env("TAMRIN_TEST_HOST", "127.0.0.1") + u'/' + Env("TAMRIN_TEST_PORT", "3050");
}

inline void CreateDatabase(const QString& connect)
{
    TFbCreateParams params;
    params.Database = connect;
    params.UserName = Env("TAMRIN_TEST_USER");
    params.Password = Env("TAMRIN_TEST_PASSWORD");
    TFbAttachment creator;
    creator.CreateDatabase(params);
    creator.Detach();
}

inline void DropDatabase(const QString& connect)
{
    TFbConnectParams params;
    params.Database = connect;
    params.UserName = Env("TAMRIN_TEST_USER");
    params.Password = Env("TAMRIN_TEST_PASSWORD");
    TFbAttachment dropper;
    dropper.Attach(params);
    dropper.Drop();
}

} // namespace bench
