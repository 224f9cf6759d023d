// The LIST line parser alone: ns per line of ParseListSpans over a generated
// `ls -l` listing of 100,000 entries (line ends already dropped, as the
// control connection hands them over), beside the general path on its own
// and the UTF-16 overload.
//
//   bench_listparse [lines] [runs]
//
// Build it as a release build without sanitizers.

#include "core/listparser.h"
#include "core/listparser_p.h"

#include "bench/listingdata.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Folds what a parse found into one number, so the compiler keeps every call.
quint64 fold(const std::optional<tb::ListSpans>& s) {
    return s ? quint64(s->fileSize) + quint64(s->fileName.begin) * 31 + quint64(s->owner.size) + s->isDir : 7;
}

// Runs parse over every line `runs` times; prints each run and the median in
// ns per line, and returns the folded results for a check across the forms.
template <typename Line, typename Parse>
quint64 measure(const char* title, const QList<Line>& lines, int runs, Parse parse) {
    std::vector<double> perLine;
    quint64 sum = 0;
    for (int run = 0; run < runs; ++run) {
        quint64 runSum = 0;
        QElapsedTimer timer;
        timer.start();
        for (Line line : lines)
            runSum += fold(parse(line));
        perLine.push_back(double(timer.nsecsElapsed()) / double(lines.size()));
        sum = runSum;
    }
    std::printf("%-28s median %7.1f ns/line   runs:", title, bench::median(perLine));
    for (double v : perLine)
        std::printf(" %.1f", v);
    std::printf("\n");
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    if (count <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_listparse [lines] [runs]\n");
        return 2;
    }
    // The lines lie one after another, as in the listing data they are cut
    // from, rather than each in its own allocation.
    const QList<QByteArray> lines = bench::listingLines(count);
    QByteArray data;
    for (const QByteArray& line : lines)
        data += line;
    const QString text = QString::fromUtf8(data);
    QList<QByteArrayView> bytes;
    QList<QStringView> texts;
    qsizetype at = 0;
    for (const QByteArray& line : lines) {
        bytes.append(QByteArrayView(data).sliced(at, line.size()));
        texts.append(QStringView(text).sliced(at, line.size()));
        at += line.size();
    }
    const qint64 totalBytes = data.size();
    std::printf("%d lines, %.1f bytes a line on average, %d runs\n", count, double(totalBytes) / count, runs);

    const quint64 a =
        measure("ParseListSpans(bytes)", bytes, runs, [](QByteArrayView l) { return tb::ParseListSpans(l); });
    const quint64 b =
        measure("general path (bytes)", bytes, runs, [](QByteArrayView l) { return tb::ParseListSpansGeneral(l); });
    const quint64 c =
        measure("ParseListSpans(UTF-16)", texts, runs, [](QStringView l) { return tb::ParseListSpans(l); });
    const quint64 d =
        measure("general path (UTF-16)", texts, runs, [](QStringView l) { return tb::ParseListSpansGeneral(l); });
    if (a != b || a != c || a != d) {
        std::printf("the forms disagree: %llu %llu %llu %llu\n", static_cast<unsigned long long>(a),
                    static_cast<unsigned long long>(b), static_cast<unsigned long long>(c),
                    static_cast<unsigned long long>(d));
        return 1;
    }
    return 0;
}
