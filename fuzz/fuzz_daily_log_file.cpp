// Any file where a daily log file is expected, read back in each of the
// reader's modes: a whole day's rows or none, rows of the width their view
// table has, keys that run on from the counter without a gap, and CSV lines
// of exactly the export's 17 cells whatever the fields hold.

#include "database/mGSbin.h"
#include "fuzz/FuzzCheck.h"
#include "platform/TextFile.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace corvantis;

namespace {

const fuzz::ScratchFolder &scratch()
{
    static const fuzz::ScratchFolder folder;
    return folder;
}

// The number of cells of a CSV line as a spreadsheet splits it: a cell that
// starts with a double quote runs to the quote that closes it (doubled quotes
// inside); -1 when a quoted cell is not closed before a separator or the end.
qsizetype csvCellCount(const QString &line)
{
    qsizetype cells = 1;
    qsizetype i = 0;
    while (true) {
        if (i < line.size() && line.at(i) == u'"') {
            ++i;
            while (true) {
                if (i >= line.size())
                    return -1;
                if (line.at(i) == u'"') {
                    if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            if (i < line.size() && line.at(i) != u',')
                return -1;
        } else {
            while (i < line.size() && line.at(i) != u',')
                ++i;
        }
        if (i >= line.size())
            return cells;
        ++i;
        ++cells;
    }
}

struct ModeShape {
    QLatin1String mode;
    qsizetype width;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QStringList lines = platform::toTextLines(bytes);
    // Reading the file from disk is the same reading of its lines after one
    // open and read: one input in 256 goes through a real file, on
    // memory, to keep that step covered without making it most of the run.
    const bool throughFile = size % 256 == 0;
    const QString path = throughFile ? scratch().put(QStringLiteral("Level_01.txt"), bytes) : QString();

    const ModeShape shapes[] = {
        {ReadPDULogRows, 14}, {ReadEventLogRows, 14}, {ReadSystemLogRows, 5}, {ReadPDULogCSVLines, 1}};
    qsizetype counts[4];
    for (int m = 0; m < 4; ++m) {
        const qint32 start = 1000;
        qint32 counter = start;
        const LogFileRecords records = toReadLogLines(lines, counter, shapes[m].mode);
        FUZZ_CHECK(counter == start + records.size());
        for (qsizetype k = 0; k < records.size(); ++k) {
            const QStringList &r = records.at(k);
            FUZZ_CHECK(r.size() == shapes[m].width);
            if (shapes[m].width > 1)
                FUZZ_CHECK(r.last() == QString::number(start + k));
            else
                FUZZ_CHECK(csvCellCount(r.first()) == 17);
            for (const QString &value : r)
                FUZZ_CHECK(!value.contains(u'\n') && !value.contains(u'\r'));
        }
        counts[m] = records.size();
        if (throughFile) {
            qint32 fileCounter = start;
            FUZZ_CHECK(toReadLogTxtFile(path, fileCounter, shapes[m].mode) == records);
            FUZZ_CHECK(fileCounter == counter);
        }
    }
    // The reading modes take the same lines, and so do the event modes.
    FUZZ_CHECK(counts[0] == counts[3]);
    FUZZ_CHECK(counts[1] == counts[2]);
    return 0;
}
