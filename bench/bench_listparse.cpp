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

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWords[] = {"Midnight", "Express", "Northern", "Lights", "Silent", "River",    "Golden", "Hour",
                              "Broken",   "Mirror",  "Electric", "Dreams", "Lost",   "Highway",  "Paper",  "Moon",
                              "Distant",  "Echoes",  "Velvet",   "Storm",  "Hidden", "Frontier", "Blue",   "Garden"};
const char* const kGroups[] = {"iND", "GRP", "FTD", "DiSC", "XVID", "TEAM", "MOD", "RAGE"};
const char* const kOwners[] = {"siteop", "alpha", "bravo",  "charlie", "delta", "echo", "foxtrot",  "golf",
                               "hotel",  "india", "juliet", "kilo",    "lima",  "mike", "november", "oscar"};
const char* const kUnixGroups[] = {"SiteOps", "Users", "Trial", "Nukers", "Friends", "Couriers"};

template <typename T, std::size_t N> const T& pick(const T (&items)[N], std::mt19937& rng) {
    return items[rng() % N];
}

QByteArray releaseName(std::mt19937& rng, int serial) {
    QByteArray name;
    const int words = 2 + int(rng() % 4);
    for (int w = 0; w < words; ++w)
        name += QByteArray(pick(kWords, rng)) + (rng() % 3 ? "." : "_");
    name += QByteArray::number(1995 + int(rng() % 30));
    if (rng() % 2)
        name += rng() % 2 ? ".720p.BluRay.x264" : ".DVDRip.XviD";
    return name + '-' + pick(kGroups, rng) + QByteArray::number(serial);
}

QByteArray fileName(std::mt19937& rng, int serial, qint64* size) {
    // Sizes spread over many magnitudes, some beyond 32 bits.
    const double exponent = 2.0 + double(rng() % 8000) / 1000.0; // 10^2 .. 10^10
    *size = qint64(std::pow(10.0, exponent)) + qint64(rng() % 997);
    switch (rng() % 8) {
    case 0: return QByteArray(pick(kGroups, rng)).toLower() + '-' + QByteArray::number(serial) + ".nfo";
    case 1: return QByteArray(pick(kGroups, rng)).toLower() + '-' + QByteArray::number(serial) + ".sfv";
    case 2:
        return QByteArray::number(1 + serial % 20).rightJustified(2, '0') + '-' + pick(kWords, rng) + '_' +
               pick(kWords, rng) + '-' + QByteArray::number(serial) + ".mp3";
    case 3:
        return QByteArray(pick(kWords, rng)) + ' ' + pick(kWords, rng) + " (" + QByteArray::number(serial) + ").txt";
    case 4: return QByteArray("cover-") + QByteArray::number(serial) + ".jpg";
    default:
        return QByteArray(pick(kGroups, rng)).toLower() + '-' + QByteArray::number(serial) + ".r" +
               QByteArray::number(serial % 100).rightJustified(2, '0');
    }
}

// `ls -l` lines as an FTP server sends them (the listing bench_listing
// serves), each without its line end.
QList<QByteArray> makeLines(int count) {
    std::mt19937 rng(20040115);
    QList<QByteArray> lines;
    lines.reserve(count);
    char line[512];
    for (int i = 0; i < count; ++i) {
        const unsigned kind = rng() % 100;
        const bool dir = kind < 30;
        const bool link = kind == 99;
        qint64 size = 4096;
        QByteArray name = dir ? releaseName(rng, i) : fileName(rng, i, &size);
        if (link) {
            name = "latest-" + QByteArray::number(i) + " -> " + releaseName(rng, i);
            size = name.size();
        }
        const char* perms = link ? "lrwxrwxrwx" : dir ? (rng() % 2 ? "drwxrwxrwx" : "drwxr-xr-x") : "-rw-r--r--";
        const int links = dir ? 2 + int(rng() % 20) : 1;
        char date[16];
        const char* month = pick(kMonths, rng);
        const int day = 1 + int(rng() % 28);
        if (rng() % 2)
            std::snprintf(date, sizeof date, "%s %2d %02d:%02d", month, day, int(rng() % 24), int(rng() % 60));
        else
            std::snprintf(date, sizeof date, "%s %2d  %4d", month, day, 1998 + int(rng() % 26));
        std::snprintf(line, sizeof line, "%s %3d %-8s %-8s %12lld %s ", perms, links, pick(kOwners, rng),
                      pick(kUnixGroups, rng), static_cast<long long>(size), date);
        lines.append(QByteArray(line) + name);
    }
    return lines;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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
    std::printf("%-28s median %7.1f ns/line   runs:", title, median(perLine));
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
    const QList<QByteArray> lines = makeLines(count);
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
