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
// it runs, it takes commands from standard input, one a line, each for every
// dongle or, after a leading ADDRESS, for that dongle alone:
//   [ADDRESS] reading [LEVEL:]FIELD=VALUE   as --reading
//   [ADDRESS] off | on                      switches the dongle off (both
//                                           ports closed) or on again
//   [ADDRESS] outlets LEVEL                 prints "outlets ADDRESS LEVEL HEX"
//                                           on standard output: the outlet
//                                           states, bit n for outlet n+1
//   [ADDRESS] polls                         prints "polls ADDRESS N MEAN MAX":
//                                           the status reads (0x16, 0x34)
//                                           received since the last "polls",
//                                           and the mean and longest time in
//                                           ms between two of one PDU
// and reports each command as taken or refused on standard error. Every
// outlet switch a dongle receives is printed on standard output as
// "switch ADDRESS LEVEL OUTLET on|off MS" (MS: milliseconds since the epoch),
// so that a run can see and time what reached the devices.

#include "tools/DongleSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

#include <algorithm>
#include <map>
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

// The status reads a dongle received since frame `seen` (which moves on):
// "N MEAN MAX", the gaps in ms between two reads of the same PDU.
QString takePolls(const corvantis::DongleSimulator &dongle, qsizetype &seen)
{
    const QList<corvantis::DongleSimulator::ReceivedFrame> frames = dongle.receivedFrames();
    std::map<int, qint64> last;
    qint64 reads = 0, gaps = 0, gapTotal = 0, longest = 0;
    for (qsizetype i = seen; i < frames.size(); ++i) {
        const int command = corvantis::DongleSimulator::frameCommandByte(frames[i].bytes);
        if (command != 0x16 && command != 0x34)
            continue;
        ++reads;
        const int index = corvantis::DongleSimulator::framePDUIndex(frames[i].bytes);
        if (const auto found = last.find(index); found != last.end()) {
            const qint64 gap = frames[i].msecsSinceEpoch - found->second;
            ++gaps;
            gapTotal += gap;
            longest = std::max(longest, gap);
        }
        last[index] = frames[i].msecsSinceEpoch;
    }
    seen = frames.size();
    return QStringLiteral("%1 %2 %3").arg(reads).arg(gaps ? gapTotal / gaps : 0).arg(longest);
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
        QObject::connect(dongle.get(), &corvantis::DongleSimulator::frameReceived, &app,
                         [&out, text](const QByteArray &frame) {
                             // "06 P D ii 02 oo s": PDU index, outlet index, state
                             if (corvantis::DongleSimulator::frameCommandByte(frame) != 0x02 || frame.size() < 9)
                                 return;
                             bool ok = false;
                             const int outlet = frame.mid(6, 2).toInt(&ok);
                             if (!ok)
                                 return;
                             out << "switch " << text << " " << corvantis::DongleSimulator::framePDUIndex(frame) + 1
                                 << " " << outlet + 1 << " " << (frame.at(8) == '1' ? "on" : "off") << " "
                                 << QDateTime::currentMSecsSinceEpoch() << "\n";
                             out.flush();
                         });
        dongles.push_back(std::move(dongle));
    }

    // Readings changed while running, so that a run can drive alarms.
    std::map<const corvantis::DongleSimulator *, qsizetype> pollsSeen;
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
        QStringList words = text.split(u' ', Qt::SkipEmptyParts);
        std::vector<corvantis::DongleSimulator *> targets;
        if (!words.isEmpty() && !QHostAddress(words.first()).isNull()) {
            const QHostAddress address(words.takeFirst());
            for (auto &dongle : dongles)
                if (dongle->address().isEqual(address))
                    targets.push_back(dongle.get());
        } else {
            for (auto &dongle : dongles)
                targets.push_back(dongle.get());
        }
        const QString command = words.value(0);
        bool ok =
            !targets.empty() && words.size() == (command == u"off" || command == u"on" || command == u"polls" ? 1 : 2);
        for (corvantis::DongleSimulator *dongle : targets) {
            if (!ok)
                break;
            if (command == u"reading") {
                ok = applyReading(*dongle, words.at(1));
            } else if (command == u"off") {
                dongle->stop();
            } else if (command == u"on") {
                ok = dongle->start();
            } else if (command == u"polls") {
                out << "polls " << dongle->address().toString() << " " << takePolls(*dongle, pollsSeen[dongle]) << "\n";
            } else if (command == u"outlets") {
                const int level = words.at(1).toInt(&ok);
                ok = ok && level >= 1 && level <= 16;
                if (ok)
                    out << "outlets " << dongle->address().toString() << " " << level << " "
                        << QString::number(dongle->pduReadings(level).outletStates, 16) << "\n";
            } else {
                ok = false;
            }
        }
        out.flush();
        err << "dongle_sim: " << (ok ? "took " : "refused ") << text << "\n";
        err.flush();
    });
    return app.exec();
}
