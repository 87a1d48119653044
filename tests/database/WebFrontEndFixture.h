#pragma once

#include "tests/support/ServiceDatabaseTest.h"
#include "database/uctlADO.h"

#include <QChar>
#include <QMap>
#include <QStringList>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

// A scratch service database with two connections to it: `ado`, the
// service's data access control under test, and `web`, used only for plain
// SQL as the web front end writes and reads its rows.
class WebFrontEndFixture : public dbtest::ServiceDatabaseTest<> {
protected:
    WebFrontEndFixture()
        : ServiceDatabaseTest("webfe")
    { }

    void SetUp() override
    {
        ServiceDatabaseTest::SetUp();
        if (databaseReady())
            openAsService(web);
    }

    void TearDown() override
    {
        web.toCloseConn();
        ServiceDatabaseTest::TearDown();
    }

    // A RequestCommand list as the front end composes it: every command
    // ended by 30, fields separated by 31, name and value joined by 28.
    static QString input(const QString &code, const QString &value)
    {
        return QStringLiteral("REQ_") + code + QChar(31) + QStringLiteral("x") + QChar(31) + QStringLiteral("Name")
            + QChar(28) + value + QChar(30);
    }

    void insertRequest(const QString &requestID, const QString &userID, const QString &requestInput,
                       const QString &stamp, const QString &status = QStringLiteral("1"),
                       const QString &timeout = QStringLiteral("0"))
    {
        web.runStatement(QStringLiteral("INSERT INTO \"tb_Request\" (\"RequestID\", \"Input\", \"Output\", \"Status\", "
                                        "\"Timeout\", \"UserID\", \"LastDateModified\") VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {requestID, requestInput, QString(), status, timeout, userID, stamp});
    }

    // Status, Timeout and Output of a request, nothing when it is gone.
    std::optional<QStringList> request(const QString &requestID)
    {
        const auto result = web.runStatement(
            QStringLiteral("SELECT \"Status\", \"Timeout\", \"Output\" FROM \"tb_Request\" WHERE \"RequestID\" = ?"),
            {requestID});
        if (result.rows.isEmpty())
            return std::nullopt;
        const auto &row = result.rows.first();
        return QStringList{row.text(0), row.text(1), row.text(2)};
    }

    int rowCount(const QString &table)
    {
        return web.runStatement(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).rows.at(0).text(0).toInt();
    }

    // The service's control is the fixture's own m_ado.
    corvantis::uctlADO &ado = m_ado;
    corvantis::uctlADO web;
};
