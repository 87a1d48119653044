/*
 * Applies web logins, logouts and account edits to the login rows, the in-memory SystemUserTable
 * and the rows behind it. Login and logout touch login rows only, while the three edit handlers
 * resolve a user index, return early when nothing differs, and otherwise write log rows, then
 * memory, then the database. That order matters because a deletion's log row needs the old name,
 * which the memory update overwrites. The table entry supplies both the value compared against and
 * the SystemUserID whose logins are ended.
 */
#include "service/RequestHandlers_Logins.h"

#include "database/SystemUserTable.h"
#include "database/uctlADO.h"
#include "device_link/mPasswordEncryption.h"
#include "service/ChangeChecks.h"
#include "service/RequestCall.h"
#include "service/ServiceContext.h"
#include "service/ServiceLogging.h"
#include "platform/TextChecks.h"

#include <optional>

namespace corvantis {

namespace {

// The entry a user request names in field 2 (the index itself, 0 to 4), or
// nothing, logged, for any other text.
std::optional<int> userIndex(const RequestCall &call)
{
    const QString field = call.command().field(2);
    const std::optional<int> index = toRequestPlace(field, RequestPlace::WebUser);
    if (!index)
        qCWarning(lcServiceRequests).noquote()
            << "request" << platform::logQuoted(call.M_RequestID) << "names no web user:" << platform::logQuoted(field);
    return index;
}

// A user's new name and password digest as tb_SystemUser keeps them: the
// name also goes into log rows and daily log files, one line each.
bool acceptUser(const RequestCall &call, const QString &name, const QString &digest)
{
    const QString table = QStringLiteral("tb_SystemUser");
    // Name and digest go through one call, and a false result makes the callers return before they
    // have written anything.
    return acceptChange(call, {{table, QStringLiteral("UserID"), name}, {table, QStringLiteral("Password"), digest}});
}

} // namespace

void P0x019(ServiceContext &context, const RequestCall &call)
{
    const RequestCommand command = call.command();
    const QString name = command.field(2);
    // The request already carries a digest, so it is only upper-cased here, not passed through
    // toEncryptPassword as the edit handlers do with the passwords they receive.
    const QString digest = command.field(3).toUpper();
    const QString passport = command.field(4);

    uctlADO &db = context.uc_Database;
    QString systemUserID;
    bool granted = db.toAuthenticateUserLogin(name, digest, systemUserID);
    if (granted) {
        // Matching credentials are not enough: the user must also be enabled in memory. Resetting
        // the flag first means that an ID found in no table entry is refused.
        granted = false;
        for (const SystemUserRecord &user : SystemUserTable) {
            if (user.SystemUserID == systemUserID)
                granted = user.Enable == QLatin1String("1");
        }
    }
    if (granted) {
        // The new row does not name the user yet, so this ends only the
        // user's earlier logins: one valid login row per user.
        db.toDeleteTimeoutLogin(systemUserID);
        db.toCreatePassport(systemUserID, passport);
    } else {
        // A refused login also removes the row of the passport it was sent with.
        db.toDeletePassport(passport);
    }
}

void P0x020(ServiceContext &context, const RequestCall &call)
{
    context.uc_Database.toDeletePassport(call.command().field(2));
}

void P0x039(ServiceContext &context, const RequestCall &call)
{
    const std::optional<int> index = userIndex(call);
    if (!index)
        return;
    const RequestCommand command = call.command();
    const QString name = command.field(3);
    SystemUserRecord &user = SystemUserTable[std::size_t(*index)];
    // A new password alone is 0x040's work: this request is about the name.
    if (name == user.UserID)
        return;
    // The table holds digests, so the password is converted before it is checked and kept.
    const QString digest = toEncryptPassword(command.field(4));
    if (!acceptUser(call, name, digest))
        return;

    uctlADO &db = context.uc_Database;
    const bool administrator = *index == 0;
    // A rename is logged as a deletion of the old name followed by an addition of the new one.
    // Renaming index 2 from "shift1" to "shift2" writes OperatorDeleted with "shift1", then
    // OperatorAdded with "shift2"; index 0 selects the administrator events instead.
    db.toSETOverallSYSLog(administrator ? SystemEvent::AdministratorDeleted : SystemEvent::OperatorDeleted,
                          call.M_UserID, user.UserID);
    db.toSETOverallSYSLog(administrator ? SystemEvent::AdministratorAdded : SystemEvent::OperatorAdded, call.M_UserID,
                          name);
    user.UserID = name;
    user.Password = digest;
    // Logins are found by SystemUserID, which a rename leaves alone, so this still reaches those
    // made under the old name.
    db.toDeleteTimeoutLogin(user.SystemUserID);
    db.toChangeSystemUserName(qint16(*index), name);
    db.toChangeSystemUserPassword(qint16(*index), digest);
}

void P0x040(ServiceContext &context, const RequestCall &call)
{
    const std::optional<int> index = userIndex(call);
    if (!index)
        return;
    const QString digest = toEncryptPassword(call.command().field(3));
    SystemUserRecord &user = SystemUserTable[std::size_t(*index)];
    // Sending the current password again ends here, so it writes no log row and leaves the user's
    // logins standing.
    if (digest == user.Password)
        return;

    uctlADO &db = context.uc_Database;
    db.toSETOverallSYSLog(SystemEvent::LoginPasswordChanged, call.M_UserID, user.UserID);
    user.Password = digest;
    db.toDeleteTimeoutLogin(user.SystemUserID);
    db.toChangeSystemUserPassword(qint16(*index), digest);
}

void P0x041(ServiceContext &context, const RequestCall &call)
{
    const std::optional<int> index = userIndex(call);
    if (!index)
        return;
    const RequestCommand command = call.command();
    const QString enable = command.field(3);
    SystemUserRecord &user = SystemUserTable[std::size_t(*index)];
    // Enabling a user who is already enabled stops here, and the name and password sent along are
    // not taken. A differing state other than "1" or "0" passes this test but matches neither
    // branch below, so it changes nothing.
    if (enable == user.Enable)
        return;

    uctlADO &db = context.uc_Database;
    if (enable == QLatin1String("1")) {
        const QString name = command.field(4);
        const QString digest = toEncryptPassword(command.field(5));
        if (!acceptUser(call, name, digest))
            return;
        db.toSETOverallSYSLog(SystemEvent::OperatorAdded, call.M_UserID, name);
        user.Enable = enable;
        user.UserID = name;
        user.Password = digest;
        db.toChangeSystemUserEnable(qint16(*index), enable, name, digest);
    } else if (enable == QLatin1String("0")) {
        // Logged before the entry is cleared, since afterwards the row would name nobody.
        db.toSETOverallSYSLog(SystemEvent::OperatorDeleted, call.M_UserID, user.UserID);
        user.Enable = enable;
        user.UserID.clear();
        user.Password.clear();
        db.toDeleteTimeoutLogin(user.SystemUserID);
        // The row loses its name and digest together with the enabled state, which is why enabling
        // the user again takes both from the request.
        db.toChangeSystemUserEnable(qint16(*index), enable, QString(), QString());
    }
}

} // namespace corvantis
