#pragma once

#include "database/SettingsCache.h"
#include "database/uctlADO.h"
#include "device_link/mGlobalVariablePDU.h"
#include "device_link/mPasswordEncryption.h"
#include "device_link/uctlIPDongle.h"
#include "mail/MailFile.h"
#include "mail/uctlMailEngine.h"
#include "platform/Clock.h"
#include "service/LinkEvents.h"
#include "service/PollCycle.h"
#include "service/RequestCall.h"
#include "service/ServiceContext.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/ProcessTables.h"
#include "tests/support/ServiceDatabase.h"
#include "tools/DongleSimulator.h"
#include "platform/TextFormats.h"

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// One command of a request as the dispatcher hands it to its handler:
// "REQ_<code>", the first field (read by nobody), then the fields.
inline corvantis::RequestCall requestCall(const QString &code, const QStringList &fields)
{
    QString text = QStringLiteral("REQ_") + code + QChar(31) + QStringLiteral("x");
    for (const QString &field : fields)
        text += QChar(31) + field;
    return {QStringLiteral("R1"), QStringLiteral("webuser"), text};
}

// The service's side of the links without the rest of the program: a
// scratch service database, the data access control and the mail control on
// it, the poll cycle and the link events, and link controls towards
// simulated dongles on loopback addresses of this process. Groups are
// enabled in tb_Connection and started as the service starts them: each
// takes the next free control.
class ServiceLinkRig {
public:
    static constexpr int Controls = 15;
    inline static const QString DonglePassword = QStringLiteral("dongle-pw");

    ServiceLinkRig()
    {
        corvantis::testsupport::resetProcessTables();
        m_db = std::make_unique<dbtest::ServiceDatabase>(QStringLiteral("svclinks"));
        if (!m_db->ok())
            return;
        ado.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), m_db->name());
        mail = std::make_unique<corvantis::uctlMailEngine>(m_cache.path() + QStringLiteral("/EmailServ/Cache/"));
        mail->toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), m_db->name());
        context.uc_MailEngine = mail.get();
        for (auto &link : links) {
            link = std::make_unique<corvantis::uctlIPDongle>();
            link->setTickInterval(25);
        }
        events.emplace(context);
        for (int c = 0; c < Controls; ++c)
            events->attach(c, *links[c]);
    }

    ~ServiceLinkRig()
    {
        for (auto &link : links) {
            if (link) {
                QObject::disconnect(link.get(), nullptr, nullptr, nullptr);
                link->toStopIPDongle();
            }
        }
        events.reset();
        sims.clear();
        if (mail)
            mail->toCloseConn();
        ado.toCloseConn();
        corvantis::ServiceStarted = false;
    }

    bool ok() const { return m_db->ok(); }
    QString error() const { return m_db->error(); }

    // Every write of the table fails from refuseWrites until acceptWrites.
    void refuseWrites(const QString &table) { m_db->refuseWrites(table); }
    void acceptWrites(const QString &table) { m_db->acceptWrites(table); }

    // A dongle for the group (index 0 to 14) with PDUs at the given levels,
    // switched on; its group is enabled in the database.
    corvantis::DongleSimulator &addDongle(int group, const QList<int> &levels = {1})
    {
        corvantis::DongleSimulator &sim =
            newDongle(QStringLiteral("Dongle %1").arg(group + 1),
                      QStringLiteral("SN%1").arg(group + 1, 4, 10, QLatin1Char('0')), levels);
        ado.runStatement(
            QStringLiteral("UPDATE \"tb_Connection\" SET \"Mode\" = '1', \"Par\" = ?, \"IPDonglePw\" = ? "
                           "WHERE \"PDUGroup\" = ?"),
            {sim.address().toString(), corvantis::toEncryptPassword(DonglePassword), platform::twoDigits(group + 1)});
        return sim;
    }

    // A dongle that no group leads to yet, switched on, with the rig's
    // password. Unlike the groups' dongles it has an identification and a MAC
    // address of its own, so it refuses a configuration packet meant for one
    // of them.
    corvantis::DongleSimulator &spareDongle(const QList<int> &levels = {1})
    {
        const int n = m_addresses + 1;
        corvantis::DongleSimulator &sim = newDongle(QStringLiteral("Spare %1").arg(n),
                                                    QStringLiteral("SP%1").arg(n, 4, 10, QLatin1Char('0')), levels);
        sim.settings().identification = QStringLiteral("SPARE-IDENT-%1").arg(n, 4, 10, QLatin1Char('0')).toLatin1();
        sim.settings().mac = QByteArray::fromHex("02AB0000") + QByteArray(1, char(n >> 8)) + QByteArray(1, char(n));
        return sim;
    }

    // Loads the tables as start-up does and starts the link of every enabled
    // group; the PDUs at the dongles' levels are known and alive.
    void startService(const QList<int> &knownLevels = {1})
    {
        ado.toGETConnection();
        ado.toGETIPDongle();
        for (int g = 0; g < corvantis::GroupCount; ++g) {
            corvantis::ConnectionRecord &rec = corvantis::ConnectionTable[g];
            if (rec.Mode != QLatin1String("1"))
                continue;
            for (int level : knownLevels) {
                corvantis::PDURecord &pdu = corvantis::IPDongleTable[g].PDUs[level - 1];
                pdu.DeviceLevel = platform::twoDigits(level);
                pdu.PDUStatus = QStringLiteral("1");
                ado.toSETPDU(qint16(g), qint16(level - 1), {QStringLiteral("PDUStatus")}, 1);
                // Readings of a PDU that answers.
                pdu.CircuitAStatus = QStringLiteral("1");
                pdu.CircuitALoading = QStringLiteral("2.5");
                pdu.CircuitAThreshold = QStringLiteral("10");
                pdu.isAlive = QStringLiteral("1");
                pdu.CircuitAAlarmTime = QStringLiteral("stamp");
                ado.toSETPDU(qint16(g), qint16(level - 1),
                             {QStringLiteral("CircuitAStatus"), QStringLiteral("CircuitALoading"),
                              QStringLiteral("CircuitAThreshold"), QStringLiteral("isAlive")},
                             4);
            }
            startGroup(g);
        }
        corvantis::ServiceStarted = true;
    }

    // As start-up and enabling a group do: the next free control serves it.
    int startGroup(int g, bool lost = false) { return corvantis::startGroupLink(context, g, lost); }

    corvantis::uctlIPDongle &linkOf(int group) { return *links[corvantis::ConnectionTable[group].LinkControl]; }

    void mailOn(const QString &intervalMinutes)
    {
        corvantis::SettingsCache.SMTPConfiguration.Enable = QStringLiteral("1");
        corvantis::SettingsCache.SMTPConfiguration.Interval = intervalMinutes;
        corvantis::SettingsCache.MailRecipient[0].EmailAddress = QStringLiteral("ops@corvantis.test");
    }

    // Titles of the queued mail files, sorted.
    QStringList queuedMailTitles() const
    {
        QStringList titles;
        const QDir folder(mail->cacheFolder());
        for (const QString &name : folder.entryList({QStringLiteral("*.ini")}, QDir::Files))
            titles << corvantis::MailFile::read(folder.filePath(name)).Title;
        titles.sort();
        return titles;
    }

    // Descriptions of the group's event log rows, sorted.
    QStringList groupLogDescriptions(int group)
    {
        const auto result = ado.runStatement(
            QStringLiteral("SELECT \"Description\" FROM \"tb_PDUGroup%1SYSLog\"").arg(platform::twoDigits(group + 1)));
        QStringList texts;
        for (const auto &r : result.rows)
            texts << r.text(0);
        texts.sort();
        return texts;
    }

    // The first row of a statement, every value as text; empty for none.
    QStringList row(const QString &sql, const QStringList &values = {})
    {
        const auto result = ado.runStatement(sql, values);
        QStringList out;
        if (!result.rows.isEmpty()) {
            for (qsizetype i = 0; i < result.rows.first().size(); ++i)
                out << result.rows.first().text(i);
        }
        return out;
    }

    corvantis::uctlADO ado;
    std::unique_ptr<corvantis::uctlMailEngine> mail;
    platform::ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0))};
    corvantis::PollCycle cycle;
    std::array<std::unique_ptr<corvantis::uctlIPDongle>, Controls> links;
    corvantis::ServiceContext context{ado, nullptr, clock, cycle,
                                      [this](int c) { return c >= 0 && c < Controls ? links[c].get() : nullptr; }};
    std::optional<corvantis::LinkEvents> events;
    std::vector<std::unique_ptr<corvantis::DongleSimulator>> sims;

private:
    corvantis::DongleSimulator &newDongle(const QString &name, const QString &serialNumber, const QList<int> &levels)
    {
        auto sim = std::make_unique<corvantis::DongleSimulator>(corvantis::testLoopbackAddress(++m_addresses));
        sim->settings().password = DonglePassword;
        sim->settings().name = name;
        sim->settings().serialNumber = serialNumber;
        sim->setPDULevels(levels);
        sim->start();
        sims.push_back(std::move(sim));
        return *sims.back();
    }

    std::unique_ptr<dbtest::ServiceDatabase> m_db;
    QTemporaryDir m_cache;
    int m_addresses = 0;
};
