#pragma once

#include "database/uctlADO.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/ProcessTables.h"
#include "tests/support/ServiceDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace dbtest {

// A test on a scratch copy of the service database (named from `prefix`),
// with the service's data access control `m_ado` connected to it as the
// superuser and the process-wide tables as at process start, before and
// after each test. A derived SetUp calls this one first and returns when
// databaseReady() is false.
template<typename Base = ::testing::Test>
class ServiceDatabaseTest : public Base {
protected:
    explicit ServiceDatabaseTest(const char *prefix)
        : m_prefix(QString::fromLatin1(prefix))
    { }

    void SetUp() override
    {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        corvantis::testsupport::resetProcessTables();
        SKIP_WITHOUT_DATABASE();
        m_db = std::make_unique<ServiceDatabase>(m_prefix);
        ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
        openAsService(m_ado);
    }

    void TearDown() override
    {
        m_ado.toCloseConn();
        m_db.reset();
        corvantis::testsupport::resetProcessTables();
        Base::TearDown();
    }

    bool databaseReady() const { return !this->IsSkipped() && !this->HasFatalFailure(); }

    void openAsService(corvantis::uctlADO &control) const
    {
        control.toOpenConn(superuserPassword(), QStringLiteral("postgres"), QString(), m_db->name());
    }

    QString m_prefix;
    std::unique_ptr<ServiceDatabase> m_db;
    corvantis::uctlADO m_ado;
};

} // namespace dbtest
