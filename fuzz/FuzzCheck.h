#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// A broken promise of the code under test found by a fuzzer: stop as a crash
// would, so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                              \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace fuzz {

// The input's bytes without a copy; valid while libFuzzer's buffer is.
inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A folder of this process's own for the readers that take a path: removed at
// exit, so parallel runs and jobs never share a file.
class ScratchFolder {
public:
    ScratchFolder()
    {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/corvantis-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_path = QString::fromLocal8Bit(pattern);
    }
    ~ScratchFolder() { QDir(m_path).removeRecursively(); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    QString path(const QString &name) const { return m_path + QLatin1Char('/') + name; }

    // Replaces the file with exactly these bytes and gives its path.
    QString put(const QString &name, const QByteArray &bytes) const
    {
        const QString file = path(name);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            std::abort();
        return file;
    }

private:
    QString m_path;
};

} // namespace fuzz
