/*
 * Runs a Python script as a proxy in front of the test database and talks with it in lines over
 * its standard input and output. The constructor waits for the port line, arm() for its
 * confirmation and swallowed() for the report. Answers are read in the order they arrive, so arm()
 * comes before swallowed().
 */
#include "tests/support/LostReplyProxy.h"

#include "tests/support/DbTestEnv.h"

#include <QDeadlineTimer>

namespace {
constexpr int kAnswerMs = 20000;
} // namespace

LostReplyProxy::LostReplyProxy(const QString &listenHost)
{
    m_process.setProgram(QStringLiteral("python3"));
    m_process.setArguments({QStringLiteral(LOST_REPLY_PROXY_SCRIPT), listenHost, dbtest::host(), dbtest::port()});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    const QString line = readLine();
    if (line.startsWith(QLatin1String("port ")))
        m_port = quint16(line.mid(5).toUInt());
    else
        m_error = QStringLiteral("the proxy did not start: ") + line;
}

LostReplyProxy::~LostReplyProxy()
{
    // End of input comes first, and the kill follows only if the script still runs after five
    // seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString LostReplyProxy::readLine()
{
    QDeadlineTimer deadline(kAnswerMs);
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(100);
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

bool LostReplyProxy::arm(const QString &tag)
{
    m_swallowed = false;
    m_process.write(QStringLiteral("arm %1\n").arg(tag).toUtf8());
    m_process.waitForBytesWritten(kAnswerMs);
    return readLine() == QLatin1String("armed");
}

bool LostReplyProxy::swallowed()
{
    // Reading consumes the report, so a positive answer is remembered until the next arm().
    if (!m_swallowed)
        m_swallowed = readLine().startsWith(QLatin1String("swallowed "));
    return m_swallowed;
}
