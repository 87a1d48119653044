#pragma once

// The request handlers against a scratch database of the private cluster:
// the settings and tables loaded as at start-up, the agent's control file
// in a folder of the test's own, and a way to hand one command to its
// handler as the dispatcher does.

#include "database/uctlADO.h"
#include "platform/Clock.h"
#include "service/PollCycle.h"
#include "service/RequestCodes.h"
#include "service/RequestDispatcher.h"
#include "service/ServiceContext.h"
#include "service/ServiceEnvironment.h"
#include "tests/support/PsqlFrontEnd.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ServiceDatabaseTest.h"
#include "platform/TextFormats.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

class HandlerRig : public dbtest::ServiceDatabaseTest<> {
protected:
    HandlerRig()
        : dbtest::ServiceDatabaseTest<>("handlers")
    { }

    void SetUp() override
    {
        dbtest::ServiceDatabaseTest<>::SetUp();
        if (!databaseReady())
            return;
        ASSERT_TRUE(m_folder.isValid());
        m_frontEnd = std::make_unique<dbtest::PsqlFrontEnd>(m_db->name());
        for (const corvantis::StartupLoader &loader : corvantis::StartupLoaders)
            (m_ado.*loader.load)();
        m_context.SNMPSettingFile = m_folder.filePath(QStringLiteral("SNMPSetting.ini"));
        m_dispatcher = std::make_unique<corvantis::RequestDispatcher>(m_context);
    }

    void TearDown() override
    {
        m_dispatcher.reset();
        dbtest::ServiceDatabaseTest<>::TearDown();
    }

    // The front end's request of one command, written by psql after the
    // statements `before`, then one request tick; returns its RequestID.
    QString request(const QString &code, const QStringList &fields, const QString &before = QString())
    {
        QString input = QStringLiteral("REQ_") + code + QChar(31) + QStringLiteral("x");
        for (const QString &field : fields)
            input += QChar(31) + field;
        input += QChar(30);
        const QString id = QStringLiteral("Q%1").arg(++m_requests);
        const QString stamp = platform::stampText(QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addSecs(m_requests));
        frontEnd(before + dbtest::PsqlFrontEnd::insertRequest(id, QStringLiteral("webadmin"), input, stamp));
        m_dispatcher->tick();
        return id;
    }

    // Hands the command "REQ_<code>" + fields to the code's handler, as the
    // dispatcher does after the filter.
    void handle(const QString &code, const QStringList &fields, const QString &requestID = QStringLiteral("R1"),
                const QString &userID = QStringLiteral("webadmin"))
    {
        const corvantis::RequestCode *row = corvantis::findRequestCode(corvantis::requestCodes(), code);
        ASSERT_TRUE(row && row->handler) << code.toStdString();
        QString text = QStringLiteral("REQ_") + code + QChar(31) + QStringLiteral("x");
        for (const QString &field : fields)
            text += QChar(31) + field;
        row->handler(m_context, corvantis::RequestCall{requestID, userID, text});
    }

    QList<QStringList> rows(const QString &sql, const QStringList &values = {})
    {
        QList<QStringList> out;
        for (const auto &row : m_ado.runStatement(sql, values).rows) {
            QStringList texts;
            for (qsizetype i = 0; i < row.size(); ++i)
                texts << row.text(i);
            out << texts;
        }
        return out;
    }

    // Event and Description of every system log row, oldest first.
    QList<QStringList> systemLog()
    {
        return rows(
            QStringLiteral("SELECT \"Event\", \"Description\" FROM \"tb_SYSLog\" ORDER BY \"Date\", \"Time\", ctid"));
    }

    void frontEnd(const QString &sql) { ASSERT_EQ(m_frontEnd->run(sql), QString()); }

    QTemporaryDir m_folder;
    std::unique_ptr<dbtest::PsqlFrontEnd> m_frontEnd;
    platform::ManualClock m_clock;
    corvantis::PollCycle m_cycle;
    corvantis::ServiceContext m_context{m_ado, nullptr, m_clock, m_cycle, {}};
    std::unique_ptr<corvantis::RequestDispatcher> m_dispatcher;
    int m_requests = 0;
};
