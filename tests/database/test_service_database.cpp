/*
 * Creates a service database and counts the rows of each schema table through its own connection;
 * a table that was not created makes its SELECT fail.
 */
#include "tests/support/DbTestEnv.h"
#include "tests/support/ServiceDatabase.h"
#include "database/core/SchemaTables.h"
#include "database/uctlADO.h"

#include <gtest/gtest.h>

using namespace corvantis;

// The fixture every database test builds on: all tables, all default rows.
TEST(ServiceDatabase, HoldsEveryTableWithItsDefaultRows)
{
    SKIP_WITHOUT_DATABASE();
    dbtest::ServiceDatabase db("svcdb");
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    uctlADO ado;
    ado.toOpenConn(dbtest::superuserPassword(), "postgres", "", db.name());
    for (const SchemaTable &table : schemaTables()) {
        // The table name is quoted because PostgreSQL folds unquoted names to lower case.
        const auto result = ado.runStatement(QStringLiteral("SELECT count(*) AS n FROM \"%1\"").arg(table.name));
        EXPECT_EQ(result.rows.at(0).text("n").toInt(), table.defaultRows.size()) << table.name.toStdString();
    }
    ado.toCloseConn();
}
