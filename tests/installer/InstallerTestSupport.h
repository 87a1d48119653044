#pragma once

#include "database/DatabaseSettings.h"
#include "tests/support/DbTestEnv.h"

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
