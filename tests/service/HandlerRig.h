#pragma once

// The request handlers against a scratch database of the private cluster:
// the settings and tables loaded as at start-up, the agent's control file
// in a folder of the test's own, and a way to hand one command to its
// handler as the dispatcher does.

#include "database/PastLogTable.h"
#include "database/SettingsCache.h"
#include "database/SystemUserTable.h"
#include "database/uctlADO.h"
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "platform/Clock.h"
#include "service/PollCycle.h"
#include "service/RequestCodes.h"
#include "service/ServiceContext.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/PsqlFrontEnd.h"
#include "tests/support/ServiceDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class HandlerRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        ASSERT_TRUE(m_folder.isValid());
        m_db = std::make_unique<dbtest::ServiceDatabase>(QStringLiteral("handlers"));
        ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
        m_ado.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), m_db->name());
        m_frontEnd = std::make_unique<dbtest::PsqlFrontEnd>(m_db->name());
        m_ado.toGETBackupSetting();
        m_ado.toGETAutoRefresh();
        m_ado.toGETAutoScan();
        m_ado.toGETTempUnit();
        m_ado.toGETSNMP();
        m_ado.toGETSMTP();
        m_ado.toGETSMTPRecipient();
        m_ado.toGETPastLog();
        m_ado.toGETSystemUser();
        m_ado.toGETLogPastLog();
        m_context.SNMPSettingFile = m_folder.filePath(QStringLiteral("SNMPSetting.ini"));
    }

    void TearDown() override
    {
        m_ado.toCloseConn();
        m_db.reset();
        corvantis::SettingsCache = {};
        corvantis::SystemUserTable = {};
        corvantis::PastLogTable = {};
        corvantis::ConnectionTable = {};
        corvantis::IPDongleTable = {};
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
        return rows(QStringLiteral("SELECT \"Event\", \"Description\" FROM \"tb_SYSLog\" ORDER BY \"Date\", \"Time\", ctid"));
    }

    void frontEnd(const QString &sql) { ASSERT_EQ(m_frontEnd->run(sql), QString()); }

    QTemporaryDir m_folder;
    std::unique_ptr<dbtest::ServiceDatabase> m_db;
    std::unique_ptr<dbtest::PsqlFrontEnd> m_frontEnd;
    corvantis::uctlADO m_ado;
    platform::ManualClock m_clock;
    corvantis::PollCycle m_cycle;
    corvantis::ServiceContext m_context{m_ado, nullptr, m_clock, m_cycle, {}};
};
