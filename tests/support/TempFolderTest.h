#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A test with a fresh folder of its own, and shorthand to put a file into it
// and read one back.
class TempFolderTest : public testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    void put(const QString &name, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile out(path(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // The file's bytes, or "<missing>" when it cannot be read.
    QByteArray contentOf(const QString &name) const
    {
        QFile in(path(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};
