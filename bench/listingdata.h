/*
 * Builds a fixed set of `ls -l` lines for the listing benchmarks and gives the median of timing
 * samples. One Mersenne Twister, seeded in listingLines, is passed by reference through pick,
 * releaseName and fileName, so every field of every line comes from one stream of draws taken in
 * call order; adding, removing or moving any rng() call changes all later lines. Each entry picks
 * a kind, then a name, and its mode, link count, owner, group, size and date fill a fixed-width
 * prefix ahead of the name.
 */
#pragma once
// The generated listing the listing benchmarks read, and their median.

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <random>
#include <vector>

namespace bench {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWords[] = {"Midnight", "Express", "Northern", "Lights", "Silent", "River",    "Golden", "Hour",
                              "Broken",   "Mirror",  "Electric", "Dreams", "Lost",   "Highway",  "Paper",  "Moon",
                              "Distant",  "Echoes",  "Velvet",   "Storm",  "Hidden", "Frontier", "Blue",   "Garden"};
const char* const kGroups[] = {"iND", "GRP", "FTD", "DiSC", "XVID", "TEAM", "MOD", "RAGE"};
const char* const kOwners[] = {"siteop", "alpha", "bravo",  "charlie", "delta", "echo", "foxtrot",  "golf",
                               "hotel",  "india", "juliet", "kilo",    "lima",  "mike", "november", "oscar"};
const char* const kUnixGroups[] = {"SiteOps", "Users", "Trial", "Nukers", "Friends", "Couriers"};

// Each call takes exactly one draw from the shared generator and returns items[draw % N].
template <typename T, std::size_t N> const T& pick(const T (&items)[N], std::mt19937& rng) {
    return items[rng() % N];
}

inline QByteArray releaseName(std::mt19937& rng, int serial) {
    QByteArray name;
    const int words = 2 + int(rng() % 4);
    for (int w = 0; w < words; ++w)
        name += QByteArray(pick(kWords, rng)) + (rng() % 3 ? "." : "_");
    name += QByteArray::number(1995 + int(rng() % 30));
    if (rng() % 2)
        name += rng() % 2 ? ".720p.BluRay.x264" : ".DVDRip.XviD";
    return name + '-' + pick(kGroups, rng) + QByteArray::number(serial);
}

inline QByteArray fileName(std::mt19937& rng, int serial, qint64* size) {
    // Sizes spread over many magnitudes, some beyond 32 bits.
    const double exponent = 2.0 + double(rng() % 8000) / 1000.0; // 10^2 .. 10^10
    *size = qint64(std::pow(10.0, exponent)) + qint64(rng() % 997);
    // Remainders 5 to 7 all fall to the default, so three of eight files are numbered volumes;
    // serial 1234 gives a name ending in ".r34".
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

// The `ls -l` lines of a folder of count entries (about 87 bytes each), as an
// FTP server sends them, each without its line end: release folders, their
// files of sizes over many magnitudes (some beyond 32 bits), and a few links.
// The same lines every time.
inline QList<QByteArray> listingLines(int count) {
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
            // Kind 99 is not a folder, so fileName has already taken its draws; the link replaces
            // that name, and its size becomes the length of the whole "latest-i -> target" text.
            name = "latest-" + QByteArray::number(i) + " -> " + releaseName(rng, i);
            size = name.size();
        }
        const char* perms = link ? "lrwxrwxrwx" : dir ? (rng() % 2 ? "drwxrwxrwx" : "drwxr-xr-x") : "-rw-r--r--";
        const int links = dir ? 2 + int(rng() % 20) : 1;
        char date[16];
        const char* month = pick(kMonths, rng);
        const int day = 1 + int(rng() % 28);
        // Both date forms are 12 characters, "Jan  5 12:30" and "Jan  5  2001", the year padded by
        // two spaces, so names start at one column; date[16] holds either with its terminator.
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

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An empty list gives 0; an even count averages the middle pair, so {4, 1, 9, 3} sorts to {1,
    // 3, 4, 9} and gives (3 + 4) / 2 = 3.5.
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace bench
