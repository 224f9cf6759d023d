#pragma once
// Memory figures of the running benchmark.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>

namespace bench {

// Bytes the heap has handed out and not taken back (small and mmapped blocks).
inline qint64 heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

// The process's resident memory (VmRSS), in bytes.
inline qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

} // namespace bench
