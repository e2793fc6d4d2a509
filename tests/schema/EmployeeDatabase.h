#pragma once

// The example database "employee", built once per test program and access
// from the examples' employee.sql, with its CREATE DATABASE statement
// pointed at a throwaway file. Dropped when the program's tests are done.

#include "SchemaTestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include "db/ScriptSplitter.h"

#include <map>

namespace SchemaTest {

class TEmployeeDatabase
{
public:
    // The database for the access, built on first use.
    static const FbTest::TScratchDatabase& Get(TAccess access)
    {
        std::unique_ptr<FbTest::TScratchDatabase>& database = Databases()[access];
        if (!database) {
            auto built = std::make_unique<FbTest::TScratchDatabase>(access);
            std::unique_ptr<TDBW_Connection> connection = Connect(access, built->Path());
            RunScript(*connection, Script());
            database = std::move(built);
        }
        return *database;
    }

    // The script's statements, each without the comments before it (the
    // script runner recognises COMMIT and SET SQL DIALECT only at the start
    // of a statement) and without the CREATE DATABASE (the scratch database
    // is already there), terminated anew for the runner.
    static QString Script()
    {
        QFile file(QStringLiteral(TAMRIN_EMPLOYEE_SQL));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " TAMRIN_EMPLOYEE_SQL);
        static const QRegularExpression leadingComments(
            QStringLiteral(R"(^(\s+|--[^\n]*(\n|$)|/\*.*?\*/)+)"),
            QRegularExpression::DotMatchesEverythingOption);
        QString script = QStringLiteral("SET TERM ^ ;\n");
        for (const TScriptStatement& statement : SplitScript(QString::fromUtf8(file.readAll()))) {
            QString text = statement.Text;
            text.remove(leadingComments);
            if (text.isEmpty() ||
                text.startsWith(QLatin1String("create database"), Qt::CaseInsensitive))
                continue;
            script += text + QStringLiteral("\n^\n");
        }
        return script;
    }

    static void DropAll() { Databases().clear(); }

private:
    static std::map<TAccess, std::unique_ptr<FbTest::TScratchDatabase>>& Databases()
    {
        static std::map<TAccess, std::unique_ptr<FbTest::TScratchDatabase>> databases;
        return databases;
    }
};

class TEmployeeEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { TEmployeeDatabase::DropAll(); }
};

inline const bool EmployeeEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new TEmployeeEnvironment), true);

} // namespace SchemaTest
