#pragma once

#include "tools/DongleSimulator.h"
#include "tests/support/PollCycleOracle.h"
#include "device_link/mGlobalVariablePDU.h"
#include "device_link/uctlIPDongle.h"
#include "tests/support/ProcessTables.h"
#include "tests/support/WaitFor.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <memory>

// A fresh loopback address of this process for each dongle of the whole run.
inline QHostAddress nextAddress()
{
    static int n = 0;
    return corvantis::testLoopbackAddress(++n);
}

// One link of group 0 and its simulated dongle, driven in poll cycles as the
// main form drives them, with the process-wide tables as at start-up.
class SimulatedLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_link.reset();
        m_sim.reset();
        m_cycle = std::make_unique<PollCycleOracle>();
        corvantis::testsupport::resetProcessTables();
        corvantis::ServiceStarted = true;
    }

    void TearDown() override
    {
        if (m_link)
            m_link->toStopIPDongle();
        m_link.reset();
        m_sim.reset();
        m_cycle.reset();
        corvantis::testsupport::resetProcessTables();
    }

    // A new link of group 0 in the poll cycle, ticking every tickMs; the
    // caller wires its events and starts it.
    corvantis::uctlIPDongle &newLink(int tickMs)
    {
        m_link = std::make_unique<corvantis::uctlIPDongle>();
        m_link->setTickInterval(tickMs);
        m_link->setConnectionIndex(QStringLiteral("0"));
        m_cycle->add(m_link.get());
        return *m_link;
    }

    std::unique_ptr<PollCycleOracle> m_cycle;
    std::unique_ptr<corvantis::DongleSimulator> m_sim;
    std::unique_ptr<corvantis::uctlIPDongle> m_link;
};
