// dongle_sim: simulated IP dongles on loopback addresses, one per address,
// each on TCP 4000 and UDP 8890. Runs until it is ended by a signal.
//
//   dongle_sim [--password P] [--name N] [--location L] [--serial S]
//              [--firmware PART1-PART2] [--levels 1,2,...]
//              [--restart-offline MS] [--reading [LEVEL:]FIELD=VALUE]...
//              ADDRESS...
//
// --levels puts simulated PDUs at those levels (1 to 16) behind every dongle;
// --restart-offline is how long a dongle stays away after a reset command.
// --reading sets what the PDUs report in their status replies, at one level
// or (without LEVEL) at every level; FIELD is one of the names that
// SimulatedPDUReadings::set takes, e.g. "--reading 1:a-current=175". While
// it runs, the same settings are taken from standard input, one a line:
// "reading [LEVEL:]FIELD=VALUE".

#include "tools/DongleSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Applies "[LEVEL:]FIELD=VALUE" to the PDUs of one dongle; false when the
// setting is malformed.
bool applyReading(corvantis::DongleSimulator &dongle, const QString &setting)
{
    QString rest = setting.trimmed();
    int first = 1, last = 16;
    const qsizetype colon = rest.indexOf(u':');
    if (colon >= 0) {
        bool ok = false;
        first = last = rest.left(colon).toInt(&ok);
        if (!ok || first < 1 || first > 16)
            return false;
        rest = rest.mid(colon + 1);
    }
    const qsizetype equals = rest.indexOf(u'=');
    if (equals <= 0)
        return false;
    for (int level = first; level <= last; ++level) {
        corvantis::SimulatedPDUReadings readings = dongle.pduReadings(level);
        if (!readings.set(rest.left(equals), rest.mid(equals + 1)))
            return false;
        dongle.pduReadings(level) = readings;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated IP dongles on loopback addresses."));
    parser.addHelpOption();
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("The dongle's own password."),
                                      QStringLiteral("P"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Device name."), QStringLiteral("N"));
    const QCommandLineOption location(QStringLiteral("location"), QStringLiteral("Location."), QStringLiteral("L"));
    const QCommandLineOption serial(QStringLiteral("serial"), QStringLiteral("Serial number."), QStringLiteral("S"));
    const QCommandLineOption firmware(QStringLiteral("firmware"), QStringLiteral("Firmware as PART1-PART2."),
                                      QStringLiteral("F"));
    const QCommandLineOption levels(QStringLiteral("levels"), QStringLiteral("PDU levels 1 to 16, comma-separated."),
                                    QStringLiteral("L,..."));
    const QCommandLineOption offline(QStringLiteral("restart-offline"),
                                     QStringLiteral("Milliseconds away after a reset."), QStringLiteral("MS"));
    const QCommandLineOption reading(QStringLiteral("reading"),
                                     QStringLiteral("A status reading of the PDUs: [LEVEL:]FIELD=VALUE."),
                                     QStringLiteral("SETTING"));
    parser.addOptions({password, name, location, serial, firmware, levels, offline, reading});
    parser.addPositionalArgument(QStringLiteral("address"), QStringLiteral("Loopback addresses, one dongle each."),
                                 QStringLiteral("ADDRESS..."));
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (parser.positionalArguments().isEmpty()) {
        err << "dongle_sim: give at least one address\n";
        return 2;
    }

    std::vector<std::unique_ptr<corvantis::DongleSimulator>> dongles;
    for (const QString &text : parser.positionalArguments()) {
        const QHostAddress address(text);
        if (address.isNull() || !address.isLoopback()) {
            err << "dongle_sim: not a loopback address: " << text << "\n";
            return 2;
        }
        auto dongle = std::make_unique<corvantis::DongleSimulator>(address);
        corvantis::DongleSimSettings &s = dongle->settings();
        if (parser.isSet(password))
            s.password = parser.value(password);
        if (parser.isSet(name))
            s.name = parser.value(name);
        if (parser.isSet(location))
            s.location = parser.value(location);
        if (parser.isSet(serial))
            s.serialNumber = parser.value(serial);
        if (parser.isSet(firmware)) {
            const QString value = parser.value(firmware);
            s.firmwarePart1 = value.section(u'-', 0, 0);
            s.firmwarePart2 = value.section(u'-', 1);
        }
        if (parser.isSet(levels)) {
            QList<int> pduLevels;
            for (const QString &level : parser.value(levels).split(u',', Qt::SkipEmptyParts))
                pduLevels << level.trimmed().toInt();
            dongle->setPDULevels(pduLevels);
        }
        if (parser.isSet(offline))
            dongle->setRestartOfflineMs(parser.value(offline).toInt());
        for (const QString &setting : parser.values(reading)) {
            if (!applyReading(*dongle, setting)) {
                err << "dongle_sim: not a reading: " << setting << "\n";
                return 2;
            }
        }
        if (!dongle->start()) {
            err << "dongle_sim: cannot bind " << text << "\n";
            return 1;
        }
        out << "dongle_sim: dongle on " << text << "\n";
        out.flush();
        dongles.push_back(std::move(dongle));
    }

    // Readings changed while running, so that a run can drive alarms.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        QByteArray line;
        char c = 0;
        while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
            line.append(c);
        if (line.isEmpty() && c != '\n') {
            input.setEnabled(false); // end of input
            return;
        }
        const QString text = QString::fromLatin1(line).trimmed();
        if (text.isEmpty())
            return;
        bool ok = text.startsWith(QStringLiteral("reading "));
        for (auto &dongle : dongles)
            ok = ok && applyReading(*dongle, text.mid(8));
        err << "dongle_sim: " << (ok ? "took " : "refused ") << text << "\n";
        err.flush();
    });
    return app.exec();
}
