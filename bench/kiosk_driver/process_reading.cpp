/*
 * Takes the process's own figures from procfs and glibc's allocator: one reading of totals, and a
 * split of resident memory by mapping. The two public functions share no state and read procfs
 * afresh at each call, so readings can be compared over time. A procfs file that does not open
 * leaves zeros or an empty result, not an error.
 */
#include "process_reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <malloc.h>
#include <utility>
#include <vector>

ProcessReading readProcess()
{
    ProcessReading reading;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // simplified() folds the tab and padding, so "VmRSS:\t  204800 kB" gives 204800 as its
            // second field, which is 200 MiB.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2)
                continue;
            if (fields[0] == "VmRSS:")
                reading.rssMiB = fields[1].toDouble() / 1024;
            else if (fields[0] == "Threads:")
                reading.threads = fields[1].toInt();
        }
        status.close(); // not among the descriptors counted below
    }
    // mallinfo2 has size_t fields, where mallinfo's int ones wrap on large heaps. uordblks leaves
    // out the blocks malloc mapped singly, so hblkhd is added.
    const struct mallinfo2 heap = mallinfo2();
    reading.heapMiB = double(heap.uordblks + heap.hblkhd) / (1024 * 1024);
    // The listing's own descriptor is among the files, the same at every reading.
    const QString fds = QStringLiteral("/proc/self/fd");
    // Without QDir::System, links whose target is no real path, such as those of sockets and
    // pipes, would be left out.
    for (const QString &fd :
         QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // symLinkTarget() returns an absolute path, with the folder put before "socket:[123]",
        // hence contains() and not startsWith().
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd).contains(QLatin1String("socket:")))
            ++reading.sockets;
        else
            ++reading.files;
    }
    return reading;
}

namespace {

// A mapping's share under a short name: the library's file name, [heap], [anon] or [stack].
QByteArray partName(const QByteArray &header)
{
    // address perms offset dev inode [path]
    const QList<QByteArray> fields = header.simplified().split(' ');
    if (fields.size() < 6)
        return QByteArrayLiteral("[anon]");
    // A path with spaces was split as well, so the rest is joined again.
    const QByteArray path = fields.mid(5).join(' ');
    if (path.startsWith('['))
        return path.startsWith("[stack") ? QByteArrayLiteral("[stack]") : path;
    if (path.startsWith("/memfd:") || path.startsWith("/dev/"))
        return QByteArrayLiteral("[shared]");
    return QFileInfo(QString::fromUtf8(path)).fileName().toUtf8();
}

} // namespace

QByteArray residentParts(int largest)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QHash<QByteArray, qint64> kib;
    QByteArray current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A mapping's header starts with its address range; its fields with a capital letter.
        if (line.at(0) >= 'A' && line.at(0) <= 'Z') {
            // A library has several mappings, which add up under its name: 512 and 1024 kB give
            // "=1.5".
            if (line.startsWith("Rss:"))
                kib[current] += line.mid(4).simplified().split(' ').value(0).toLongLong();
        } else {
            current = partName(line);
        }
    }
    std::vector<std::pair<qint64, QByteArray>> parts;
    for (auto part = kib.cbegin(); part != kib.cend(); ++part)
        parts.emplace_back(part.value(), part.key());
    // Pairs compare by size, then by name, so equal sizes do not follow the hash's changing order.
    std::sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a > b; });
    QByteArray words;
    for (size_t i = 0; i < parts.size() && int(i) < largest; ++i)
        words +=
            parts[i].second + '=' + QByteArray::number(double(parts[i].first) / 1024, 'f', 1) + ' ';
    return words.trimmed();
}
