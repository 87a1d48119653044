#pragma once

#include "database/core/DatabaseSettings.h"
#include "tests/support/DbTestEnv.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QUuid>

#include <ostream>

// A message box the installer showed, as a scripted prompter records it.
struct Shown {
    QString text;
    QMessageBox::Icon icon;
    bool operator==(const Shown &o) const { return text == o.text && icon == o.icon; }
};

inline std::ostream &operator<<(std::ostream &out, const Shown &s)
{
    return out << '"' << s.text.toStdString() << "\" icon " << int(s.icon);
}

// The role and database names are cluster-wide: every test makes its own.
inline corvantis::DatabaseSettings uniqueSettings()
{
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    corvantis::DatabaseSettings s;
    s.loginRole = "elw-40-" + tag;
    s.databaseName = "db_KVR-01-" + tag;
    return s;
}

inline void dropSchema(const corvantis::DatabaseSettings &s)
{
    dbtest::dropDatabase(s.databaseName);
    dbtest::superuserExec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(s.loginRole));
}

// The step scripts of <programFolder>/ServerParts/ as stand-ins that record
// their name, arguments and input into ServerParts/calls.log and end at once
// with code 0; <name>.exit in ServerParts/ sets another code, <name>.sleep a
// delay in seconds first.
inline void writeStandInServerParts(const QString &programFolder)
{
    static const QByteArray standIn =
        "#!/bin/sh\n"
        "here=$(dirname \"$0\")\n"
        "name=$(basename \"$0\")\n"
        "{ echo \"$name\"; for a in \"$@\"; do echo \" arg $a\"; done; } >> \"$here/calls.log\"\n"
        "input=$(cat)\n"
        "[ -z \"$input\" ] || echo \" input $input\" >> \"$here/calls.log\"\n"
        "[ ! -f \"$here/$name.sleep\" ] || sleep \"$(cat \"$here/$name.sleep\")\"\n"
        "[ ! -f \"$here/$name.exit\" ] || exit \"$(cat \"$here/$name.exit\")\"\n"
        "exit 0\n";
    const QDir parts(programFolder + QStringLiteral("/ServerParts"));
    parts.mkpath(QStringLiteral("."));
    for (const char *name :
         {"install-apache", "install-php", "restart-apache", "install-postgresql", "install-odbc-driver"}) {
        QFile script(parts.filePath(QString::fromLatin1(name)));
        if (script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            script.write(standIn);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}
