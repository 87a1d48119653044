/*
 * Queues mails as a file plus a database row, and sends one queued mail per dispatch.
 * toOutputMailFile() writes the file first and its row after it; toSendMail() only notes key and
 * file and starts a timer, whose ticks walk m_status from loading over the ping to sending. While
 * the server talks the timer rests, and the session's finished signal picks the next state and
 * starts it again. A mail leaves the queue only through toDropMailRow(), so a run that ends before
 * that step leaves it for a later dispatch.
 */
#include "mail/uctlMailEngine.h"

#include "database/LogIndex.h"

#include "database/core/DatabaseError.h"
#include "mail/MailLogging.h"
#include "mail/MailRecipientList.h"
#include "device_link/mFileControl.h"
#include "device_link/mPingIP.h"
#include "device_link/mTimeCount.h"
#include "platform/TextFormats.h"
#include "platform/TextChecks.h"

#include <QDir>
#include <QFileInfo>

namespace corvantis {

namespace {
// Each tick does a single step, so load, ping and send need three of them: the dialogue starts
// about 600 ms after the dispatch at the earliest.
constexpr int TickMs = 200;

// File paths are made by plain joining, so the folder has to end in '/': "/a/Cache" becomes
// "/a/Cache/", and "/a/Cache/" stays as it is.
QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

int randomPart() { return hundredths(processRandomFraction()); }
} // namespace

uctlMailEngine::uctlMailEngine(const QString &cacheFolder, QObject *parent)
    : QObject(parent)
    , m_cacheFolder(withSlash(cacheFolder))
{
    tmr_MailControl.setInterval(TickMs);
    connect(&tmr_MailControl, &QTimer::timeout, this, &uctlMailEngine::tmr_MailControl_Timer);
    connect(&m_session, &SmtpSession::finished, this, &uctlMailEngine::sendFinished);
    toCreateFolder(m_cacheFolder);
}

void uctlMailEngine::toOpenConn(const QString &vPassword, const QString &vUser, const QString &,
                                const QString &vDatabase)
{
    m_table.open(vDatabase, vUser, vPassword);
}

void uctlMailEngine::toCloseConn() { m_table.close(); }

QString uctlMailEngine::toGetFileName(QString &vTableKEY, const QString &vFileName)
{
    const auto row = m_table.oldest(vFileName);
    if (!row)
        return {};
    vTableKEY = row->Idx;
    return row->FileName;
}

void uctlMailEngine::toSendMail(const QString &vMailIndex, const QString &vFileame)
{
    // toStopSending() sets this flag and nothing clears it, so from then on dispatches are dropped
    // for the rest of the object's life.
    if (m_stopped)
        return;
    if (isSending()) {
        qCDebug(lcMail).noquote() << "a mail is being sent; the dispatch of" << platform::logQuoted(vMailIndex)
                                  << "waits for the next one";
        return;
    }
    // The first tick runs whatever state m_status holds. That is 0 unless toUpdateStatus() changed
    // it, because each way a send can end sets it back.
    m_mail = MailFile{};
    m_sentBody.clear();
    m_mailKey = vMailIndex;
    m_mailFile = vFileame;
    tmr_MailControl.start();
}

void uctlMailEngine::toStopSending()
{
    // The flag must be up before the dialogue is abandoned: its finished signal runs
    // sendFinished() inside that call, which would otherwise start the timer again. The state
    // sendFinished() leaves behind is then set back to 0.
    m_stopped = true;
    tmr_MailControl.stop();
    m_session.toAbandon(QStringLiteral("the program is closing"));
    m_status = 0;
}

// The checks come before the file is written and the row comes last, so a row is added only for a
// file whose write succeeded.
QString uctlMailEngine::toOutputMailFile(const QString &vDateTime, const QString &vTO, const QString &vCC,
                                         const QString &vBCC, const QString &vTitle, const QString &vBody,
                                         const QString &vATT, const QString &vFH, const QString &vFP)
{
    if (vTO.isEmpty())
        return {};
    const MailFile mail{vDateTime, vTO, vCC, vBCC, vTitle, vBody, vATT};
    // A name head must not lead the file out of its folder.
    if (mail.hasLineBreak() || corvantis::hasLineBreak(vFH) || vFH.contains(QLatin1Char('/'))) {
        qCWarning(lcMail).noquote() << "a mail holding a line break is not queued:"
                                    << platform::logQuoted(vTitle.left(80));
        return {};
    }
    const QDateTime eventTime = platform::fromStampText(vDateTime);
    if (!eventTime.isValid()) {
        qCWarning(lcMail).noquote() << "a mail with the event time" << platform::logQuoted(vDateTime)
                                    << "is not queued";
        return {};
    }

    const QString folder = vFP.isEmpty() ? m_cacheFolder : withSlash(vFP);
    // Only the default folder is created here; a folder passed by the caller is used as it is.
    if (vFP.isEmpty())
        toCreateFolder(folder);
    QString path;
    // Each try draws three new random parts. Should all 100 names be taken, the test after the
    // loop gives up rather than write over a file that belongs to another mail.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + MailFile::fileName(vFH, eventTime, {randomPart(), randomPart(), randomPart()});
        if (!QFileInfo::exists(path))
            break;
    }
    if (QFileInfo::exists(path))
        return {};
    if (!mail.write(path)) {
        QFile::remove(path); // keys written before the failure make no mail
        qCWarning(lcMail).noquote() << "the mail file" << platform::logQuoted(path)
                                    << "could not be written; the mail is not queued";
        return {};
    }
    // Sending starts from the rows, so a file without one would just stay in the folder; it is
    // removed before the error goes on to the caller.
    try {
        toAddMailToQueue(path);
    } catch (const DatabaseError &) {
        QFile::remove(path);
        throw;
    }
    return path;
}

void uctlMailEngine::toAddMailToQueue(const QString &path)
{
    // The clock is read once, so each key tried and the time stored in the row stem from the same
    // moment. A key the table already holds is passed over for a newly made one.
    const QDateTime now = m_clock->now();
    QString key = toNewMailIdx(now);
    while (toMailIdxExists(key))
        key = toNewMailIdx(now);
    toInsertMailRow(key, path, platform::stampText(now));
}

QString uctlMailEngine::toNewMailIdx(const QDateTime &time) const { return toMakeLogIndex(time); }

void uctlMailEngine::toInsertMailRow(const QString &key, const QString &file, const QString &time)
{
    m_table.insert(key, file, time);
}

// Canonical folders are compared, so a cache folder reached through a link or a ".." still
// matches. canonicalPath() is empty for a folder that does not exist, and two empty results must
// not count as equal. A file in a subfolder does not qualify, nor does a link, whose content may
// lie elsewhere.
bool uctlMailEngine::isQueuedFileInCache(const QFileInfo &file) const
{
    const QString cache = QDir(m_cacheFolder).canonicalPath();
    const bool inCache = !cache.isEmpty() && QDir(file.absolutePath()).canonicalPath() == cache;
    return inCache && !file.isSymLink() && file.isFile();
}

bool uctlMailEngine::removeQueuedFile(const QString &path) const
{
    const QFileInfo file(path);
    // exists() follows links, so a broken link looks missing to it. Only when isSymLink() is false
    // as well is there really nothing left to remove.
    if (!file.exists() && !file.isSymLink())
        return true;
    if (!isQueuedFileInCache(file)) {
        qCWarning(lcMail).noquote() << "left in place, as it is no mail file of the cache folder:"
                                    << platform::logQuoted(path);
        return false;
    }
    toDeleteFile(file.absoluteFilePath());
    return true;
}

// The row goes first: if that statement throws, the file is still there and the mail stays
// complete in the queue. A file that was queued in another folder stays on disk, though its row is
// gone.
void uctlMailEngine::toDropMailRow(const QString &key, const QString &file)
{
    m_table.remove(key);
    removeQueuedFile(file);
}

void uctlMailEngine::tmr_MailControl_Timer()
{
    // The send step waits for the server with events running, so a tick can
    // arrive inside the previous one; it must not start a second dialogue.
    if (m_inTick)
        return;
    m_inTick = true;
    try {
        step();
    } catch (const DatabaseError &e) {
        qCWarning(lcMail).noquote() << "mail queue statement failed:" << platform::logQuoted(e.description());
        // Without the stop, the ticks would repeat the failing statement five times a second. The
        // next dispatch begins again at loading.
        tmr_MailControl.stop();
        m_status = 0;
    }
    m_inTick = false;
}

// Does the work of one state per tick. A mail that goes out well passes 0, 1 and 2, waits for the
// dialogue, then passes 3, which deletes it, and 4, which stops the timer.
void uctlMailEngine::step()
{
    switch (m_status) {
    case 0:
        toLoadMailFile();
        break;
    case 1:
        toPingMailServer();
        break;
    case 2:
        // A dialogue that runs brings the next step when it ends.
        if (!m_session.isRunning())
            sendLoadedMail();
        break;
    case 3:
        toDropMailRow(m_mailKey, m_mailFile);
        m_status = 4;
        break;
    case 4:
        tmr_MailControl.stop();
        m_status = 0;
        break;
    default:
        break;
    }
}

void uctlMailEngine::toLoadMailFile()
{
    if (!toFileExists(m_mailFile)) {
        tmr_MailControl.stop();
        qCWarning(lcMail).noquote() << "queued mail" << platform::logQuoted(m_mailKey)
                                    << "has no file any more; it is dropped";
        // The row has to go too, or it would be found as the oldest again at each dispatch and
        // hold up the mails queued after it.
        toDropMailRow(m_mailKey, m_mailFile);
        m_status = 0;
        return;
    }
    m_mail = MailFile::read(m_mailFile);
    m_sentBody = m_mail.sentBody();
    m_status = 1;
}

void uctlMailEngine::toPingMailServer()
{
    const QString server = m_settings ? m_settings().SMTPSer : QString();
    // One lost answer should not hold the mail back, so a second try follows after 10 ms. Only the
    // text "0" counts as an answer; if neither try gives it, the run ends with row and file
    // untouched.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (toPingIP(1, server, 500, QString()) == QLatin1String("0")) {
            m_status = 2;
            return;
        }
        toDelayMS(10);
    }
    qCInfo(lcMail).noquote() << "the mail server" << platform::logQuoted(server)
                             << "does not answer; the mail stays queued";
    m_status = 0;
    tmr_MailControl.stop();
}

void uctlMailEngine::sendLoadedMail()
{
    // Bad settings say nothing against the mail, so this case and the port check below go to state
    // 4, which keeps it, and not to 3, which deletes it.
    if (!m_settings) {
        qCWarning(lcMail) << "no mail server settings; the mail stays queued";
        m_status = 4;
        return;
    }
    const MailServerSettings settings = m_settings();
    bool portOk = false;
    const int port = settings.SMTPPort.trimmed().toInt(&portOk);
    // portOk is false for an empty setting or one such as "smtp". The range test keeps the later
    // cast to quint16 from wrapping: 65536 would become 0.
    if (!portOk || port < 1 || port > 65535) {
        qCWarning(lcMail).noquote() << "the SMTP port setting" << platform::logQuoted(settings.SMTPPort)
                                    << "is no port; the mail stays queued";
        m_status = 4;
        return;
    }

    SmtpMessage message;
    message.senderAddress = settings.UserEmail;
    message.displayName = settings.UserName;
    message.recipients = toParseRecipients(m_mail.To);
    message.title = m_mail.Title;
    message.body = m_sentBody;
    message.dateText = smtpDateText(m_clock->now());
    // The ticks rest while the server is talking; its end restarts them.
    tmr_MailControl.stop();
    // The timer has to be stopped before this call. A message that cannot be sent finishes inside
    // it, and sendFinished() then starts the timer; a stop placed afterwards would leave the mail
    // stuck in its new state.
    m_session.toSendSMTP(settings.SMTPSer, static_cast<quint16>(port), message);
}

void uctlMailEngine::sendFinished(SmtpDialogue::Outcome outcome)
{
    const QString key = m_mailKey;
    const QString title = m_mail.Title;
    switch (outcome) {
    case SmtpDialogue::Outcome::Sent: {
        qCInfo(lcMail).noquote() << "mail" << platform::logQuoted(key) << "sent:" << platform::logQuoted(title);
        if (!m_session.refusedRecipients().isEmpty()) {
            QStringList refused;
            for (const QString &address : m_session.refusedRecipients())
                refused.append(platform::logQuoted(address));
            qCWarning(lcMail).noquote() << "mail" << platform::logQuoted(key) << "was not taken for"
                                        << refused.join(QLatin1String(", "));
        }
        // Refused recipients are only logged, while deferred ones keep the mail queued. With three
        // recipients, one accepted, one refused and one deferred, the file is rewritten for the
        // third alone and state 4 keeps it.
        const QStringList deferred = m_session.deferredRecipients();
        if (deferred.isEmpty()) {
            m_status = 3;
        } else {
            keepForDeferredRecipients(deferred);
            m_status = 4;
        }
        break;
    }
    case SmtpDialogue::Outcome::Refused:
        qCWarning(lcMail).noquote() << "mail" << platform::logQuoted(key)
                                    << "refused for good and removed from the queue:"
                                    << platform::logQuoted(m_session.reason());
        m_status = 3;
        break;
    // Any outcome other than Sent and Refused keeps the mail, with its file unchanged.
    default:
        qCInfo(lcMail).noquote() << "mail" << platform::logQuoted(key)
                                 << "stays queued:" << platform::logQuoted(m_session.reason());
        m_status = 4;
        break;
    }
    if (!m_stopped)
        tmr_MailControl.start();
}

void uctlMailEngine::keepForDeferredRecipients(const QStringList &deferred)
{
    QStringList quoted;
    for (const QString &address : deferred)
        quoted.append(platform::logQuoted(address));
    // The shortened list goes to the file, which the next dispatch reads afresh. The tests below
    // run from left to right, so nothing is written when the list is empty or the file is not a
    // plain one in the cache folder.
    const QString to = toKeepRecipients(m_mail.To, deferred);
    // A file the queue may not change is left alone: the recipients that
    // took the mail get it again rather than the others never.
    if (to.isEmpty() || !isQueuedFileInCache(QFileInfo(m_mailFile)) || !MailFile::writeTo(m_mailFile, to)) {
        qCWarning(lcMail).noquote() << "mail" << platform::logQuoted(m_mailKey) << "refused for now for"
                                    << quoted.join(QLatin1String(", "))
                                    << "could not be kept for them alone; it stays queued for all its recipients";
        return;
    }
    qCInfo(lcMail).noquote() << "mail" << platform::logQuoted(m_mailKey) << "stays queued for"
                             << quoted.join(QLatin1String(", ")) << "alone, refused for now";
}

} // namespace corvantis
