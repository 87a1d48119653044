// dongle_sim: simulated IP dongles on loopback addresses, one per address,
// each on TCP 4000 and UDP 8890. Runs until it is ended by a signal.
//
//   dongle_sim [--password P] [--name N] [--location L] [--serial S]
//              [--firmware PART1-PART2] [--levels 1,2,...]
//              [--restart-offline MS] ADDRESS...
//
// --levels puts simulated PDUs at those levels (1 to 16) behind every dongle;
// --restart-offline is how long a dongle stays away after a reset command.

#include "tools/DongleSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <memory>
#include <vector>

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
    parser.addOptions({password, name, location, serial, firmware, levels, offline});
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
        if (!dongle->start()) {
            err << "dongle_sim: cannot bind " << text << "\n";
            return 1;
        }
        out << "dongle_sim: dongle on " << text << "\n";
        out.flush();
        dongles.push_back(std::move(dongle));
    }
    return app.exec();
}
