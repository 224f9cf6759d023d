// The LIST line parser: real-world Unix and DOS lines, junk, and whole streams.

#include "core/errors.h"
#include "core/listing.h"
#include "core/listparser.h"
#include "core/listparser_p.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

using tb::ListEntry;
using tb::ListFields;
using tb::ListParser;
using tb::ParseListFields;
using tb::ParseListing;
using tb::ParseListLine;

// Data-driven QTest suite for the LIST parser. Each slot ending in _data fills a table, and QTest
// runs the slot of the same name once per row. The remaining slots build their own inputs, some
// from a seeded QRandomGenerator, so a failure can be run again.
class TstListParser : public QObject {
    Q_OBJECT

private slots:
    // Lists well-formed Unix, IIS and odd lines together with every field the three parsing entry
    // points must produce from them.
    void entries_data();
    void entries();
    void listParserSharesRepeats();
    void lineEndsAreDropped();
    void notEntries_data();
    void notEntries();
    // Feeds each prefix of a few real lines and random byte streams through the parsers, asserting
    // only that results stay sane.
    void prefixesAndGarbageNeverCrash();
    void listingStream();
    void listingDecoding();
    void listingEdgeStreams_data();
    void listingEdgeStreams();
    // Rows of lines near the shape the quick reading is built for, each checked for agreement with
    // the general path.
    void quickAndGeneralAgree_data();
    void quickAndGeneralAgree();
    void quickAndGeneralAgreeOnMutatedLines();
    void spacedFields_data();
    void spacedFields();
};

namespace {
// One row of the entries table: a line and the fields expected from it.
struct Expected {
    // line is the input as a server sends it. fileName is the name exactly as expected, so leading
    // and trailing blanks in it are significant.
    QString line, fileName;
    // True for a leading 'd' and for an IIS <DIR> column; the symlink rows expect false.
    bool isDir;
    // Expected to be 0 for device entries and IIS directories, whose size column holds no byte
    // count.
    qint64 fileSize;
    // listedTime is expected with its parts joined by single blanks. The Unix-only fields stay
    // empty for IIS rows, and linkTarget stays empty for any line whose type letter is not 'l'.
    QString listedTime, permissions, owner, group, linkTarget;
};

// The stream order must match the addColumn order in entries_data. QTest matches columns by
// position and type, so a swapped pair fails when the row is fetched.
void addEntry(const char* tag, const Expected& x) {
    QTest::newRow(tag) << x.line << x.fileName << x.isDir << x.fileSize << x.listedTime << x.permissions << x.owner
                       << x.group << x.linkTarget;
}
} // namespace

void TstListParser::entries_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<QString>("listedTime");
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("linkTarget");

    // Servers as they lay out their lines.
    addEntry("vsftpd file", {"-rw-r--r--    1 1000     1000         1234 Dec 14 05:23 notes.txt", "notes.txt", false,
                             1234, "Dec 14 05:23", "-rw-r--r--", "1000", "1000", ""});
    // "Jan 03  2025" has two blanks before the year but is expected as "Jan 03 2025". The padding
    // collapses while the leading zero of the day stays.
    addEntry("vsftpd symlink", {"lrwxrwxrwx    1 0        0               7 Jan 03  2025 bin -> usr/bin", "bin", false,
                                7, "Jan 03 2025", "lrwxrwxrwx", "0", "0", "usr/bin"});
    // The padded day in "Jun  5" becomes "Jun 5" in listedTime.
    addEntry("proftpd directory", {"drwxr-xr-x   3 alpha    beta         4096 Jun  5 12:34 archive", "archive", true,
                                   4096, "Jun 5 12:34", "drwxr-xr-x", "alpha", "beta", ""});
    addEntry("pure-ftpd", {"-rw-r--r--    1 ftpuser    ftpgroup        52 Jan  3  2025 readme", "readme", false, 52,
                           "Jan 3 2025", "-rw-r--r--", "ftpuser", "ftpgroup", ""});
    // 3221225472 does not fit in 32 signed bits, hence the LL literal and the qint64 column.
    addEntry("pyftpdlib", {"-rw-rw-r--   1 owner    group    3221225472 Nov 30 23:59 disk.img", "disk.img", false,
                           3221225472LL, "Nov 30 23:59", "-rw-rw-r--", "owner", "group", ""});
    // A year stands where the clock would be, and Feb 29 of that year is accepted as listed.
    addEntry("busybox", {"-rwxr-xr-x    1 0        0          1061840 Feb 29 2024 busybox", "busybox", false, 1061840,
                         "Feb 29 2024", "-rwxr-xr-x", "0", "0", ""});
    // IIS layout: the date and the time with AM/PM are joined by one blank into listedTime. <DIR>
    // marks a directory with size 0, and permissions, owner and group stay empty.
    addEntry("IIS directory", {"12-14-26  05:23AM       <DIR>          Some Dir", "Some Dir", true, 0,
                               "12-14-26 05:23AM", "", "", "", ""});
    addEntry("IIS file", {"12-14-26  05:23PM             123456 file name.txt", "file name.txt", false, 123456,
                          "12-14-26 05:23PM", "", "", "", ""});
    // A four-digit year is also accepted, and 6442450944 is above 2^32.
    addEntry("IIS four-digit year, big file", {"02-05-2013  09:26PM         6442450944 backup.bak", "backup.bak", false,
                                               6442450944LL, "02-05-2013 09:26PM", "", "", "", ""});
    // Counting characters, the name in the plain IIS directory row starts at index 39. Here <DIR>
    // is followed by twelve blanks, and the expected name begins at that same index 39, so two of
    // those blanks belong to the name.
    addEntry("IIS directory name with leading blanks", {"01-16-18  12:55PM       <DIR>            indented",
                                                        "  indented", true, 0, "01-16-18 12:55PM", "", "", "", ""});
    // Seventeen blanks precede the size 42 and two blanks follow it. One blank is taken as the
    // separator, so the name is expected as " lead".
    addEntry("IIS file name with a leading blank",
             {"12-14-26  05:23PM                 42  lead", " lead", false, 42, "12-14-26 05:23PM", "", "", "", ""});
    // Without AM/PM, and with a single blank after <DIR>, that blank is still only the separator.
    addEntry("IIS-like directory with short padding",
             {"01-16-18  12:55         <DIR> tmp", "tmp", true, 0, "01-16-18 12:55", "", "", "", ""});

    // Names: found by position, never re-joined from fields.
    addEntry("blanks inside name kept", {"-rw-r--r-- 1 bob users 12 Dec 14 2025 a  b   c.txt", "a  b   c.txt", false,
                                         12, "Dec 14 2025", "-rw-r--r--", "bob", "users", ""});
    // Three blanks follow the time: one is the separator and two lead the name. The two trailing
    // blanks also stay.
    addEntry("leading and trailing blanks in name", {"-rw-r--r-- 1 bob users 12 Dec 14 05:23   spaced  ", "  spaced  ",
                                                     false, 12, "Dec 14 05:23", "-rw-r--r--", "bob", "users", ""});
    // Only the first date after the size counts. The second date-like run is part of the name.
    addEntry("name that looks like a date", {"-rw-r--r-- 1 bob users 9 Mar 1 10:00 Dec 14 05:23 x", "Dec 14 05:23 x",
                                             false, 9, "Mar 1 10:00", "-rw-r--r--", "bob", "users", ""});
    // The owner "may" and group "12" look like a month and day, but "100" is neither a clock nor a
    // year, so the date is the later "Dec 14 05:23".
    addEntry("owner named like a month", {"-rw-r--r-- 1 may 12 100 Dec 14 05:23 f", "f", false, 100, "Dec 14 05:23",
                                          "-rw-r--r--", "may", "12", ""});
    // "." and ".." parse as ordinary directory entries here. listingStream shows ParseListing
    // keeps them too.
    addEntry("dot", {"drwxr-xr-x  5 root root 4096 Dec 14 05:23 .", ".", true, 4096, "Dec 14 05:23", "drwxr-xr-x",
                     "root", "root", ""});
    addEntry("dot dot", {"drwxr-xr-x 20 root root 4096 Dec 14 05:23 ..", "..", true, 4096, "Dec 14 05:23", "drwxr-xr-x",
                         "root", "root", ""});
    addEntry("non-ASCII name", {u"-rw-r--r-- 1 u g 5 Dec 14 05:23 Grüße – 日本.txt"_qs, u"Grüße – 日本.txt"_qs, false,
                                5, "Dec 14 05:23", "-rw-r--r--", "u", "g", ""});

    // Symlinks.
    addEntry("symlink with blanks", {"lrwxrwxrwx 1 u g 11 Dec 14 05:23 my link -> ../a target", "my link", false, 11,
                                     "Dec 14 05:23", "lrwxrwxrwx", "u", "g", "../a target"});
    // An 'l' line without an arrow keeps the whole rest as the name and an empty target.
    addEntry("symlink without arrow", {"lrwxrwxrwx 1 u g 11 Dec 14 05:23 dangling", "dangling", false, 11,
                                       "Dec 14 05:23", "lrwxrwxrwx", "u", "g", ""});
    // For a '-' type the arrow is ordinary name text, and linkTarget stays empty.
    addEntry("arrow in a file name is no link", {"-rw-r--r-- 1 u g 1 Dec 14 05:23 a -> b", "a -> b", false, 1,
                                                 "Dec 14 05:23", "-rw-r--r--", "u", "g", ""});

    // Columns that differ.
    addEntry("character device", {"crw-rw-rw- 1 root root 1, 3 Dec 14 05:23 null", "null", false, 0, "Dec 14 05:23",
                                  "crw-rw-rw-", "root", "root", ""});
    // Device numbers may also be written without the blank after the comma.
    addEntry("block device, joined numbers", {"brw-rw---- 1 root disk 8,0 Jan 1 2024 sda", "sda", false, 0,
                                              "Jan 1 2024", "brw-rw----", "root", "disk", ""});
    // Here "5," is not taken as the group: the group stays empty and the device numbers follow the
    // owner.
    addEntry("device without group column", {"crw-rw-rw- 1 root 5, 0 Dec 14 05:23 tty", "tty", false, 0, "Dec 14 05:23",
                                             "crw-rw-rw-", "root", "", ""});
    // A 0x-prefixed device number is accepted and gives size 0. The notEntries rows show that "0x"
    // alone or non-hex digits are rejected.
    addEntry("device number in hexadecimal", {"crw-rw-rw-  1 root  wheel  0x5e Dec 14 05:23 bpf0", "bpf0", false, 0,
                                              "Dec 14 05:23", "crw-rw-rw-", "root", "wheel", ""});
    addEntry("device number in hexadecimal capitals", {"brw-r-----  1 root  operator  0X1F0A Jan 1 2024 disk0", "disk0", false,
                                                       0, "Jan 1 2024", "brw-r-----", "root", "operator", ""});
    // Three blanks come before the arrow. One is the separator, and the name is the single blank
    // before " -> ". The notEntries row with only two blanks has no name left and is rejected.
    addEntry("symlink named by one blank", {"lrwxrwxrwx 1 u g 7 Dec 14 05:23   -> target", " ", false, 7, "Dec 14 05:23",
                                            "lrwxrwxrwx", "u", "g", "target"});
    // With no group column, the field after "owner" is read as the size, not as a group.
    addEntry("missing group", {"drwxr-xr-x 2 owner 4096 Dec 1 12:00 name", "name", true, 4096, "Dec 1 12:00",
                               "drwxr-xr-x", "owner", "", ""});
    // Without a link count the owner follows the permissions directly; "0" is the size.
    addEntry("missing link count",
             {"drwxr-xr-x folder 0 Dec 1 12:00 name", "name", true, 0, "Dec 1 12:00", "drwxr-xr-x", "folder", "", ""});
    addEntry("numeric owner and group", {"-rw------- 1 1001 100 0 Aug 9 09:09 empty", "empty", false, 0, "Aug 9 09:09",
                                         "-rw-------", "1001", "100", ""});
    // Trailing marker characters such as '+', '.' and '@' stay part of permissions.
    addEntry("ACL marker +", {"drwxr-xr-x+ 2 u g 4096 Dec 14 05:23 acl", "acl", true, 4096, "Dec 14 05:23",
                              "drwxr-xr-x+", "u", "g", ""});
    addEntry("SELinux marker .",
             {"-rw-r--r--. 1 u g 10 Dec 14 05:23 ctx", "ctx", false, 10, "Dec 14 05:23", "-rw-r--r--.", "u", "g", ""});
    addEntry("xattr marker @",
             {"-rw-r--r--@ 1 u g 10 Dec 14 05:23 mac", "mac", false, 10, "Dec 14 05:23", "-rw-r--r--@", "u", "g", ""});
    // The type letter 'p' and the special letters 's' and 'T' are valid in the permission string.
    addEntry("setuid, sticky, fifo",
             {"prwsr-sr-T 1 u g 0 Dec 14 05:23 pipe", "pipe", false, 0, "Dec 14 05:23", "prwsr-sr-T", "u", "g", ""});
    // The month is accepted in any letter case and reported as written.
    addEntry("month in capitals",
             {"-rw-r--r-- 1 u g 1 DEC 14 05:23 f", "f", false, 1, "DEC 14 05:23", "-rw-r--r--", "u", "g", ""});
    addEntry("month in lower case",
             {"-rw-r--r-- 1 u g 1 sep 9 2019 f", "f", false, 1, "sep 9 2019", "-rw-r--r--", "u", "g", ""});
    // Blanks before the permissions are skipped, and permissions do not include them.
    addEntry("leading blanks before permissions",
             {"  -rw-r--r-- 1 u g 1 Dec 14 05:23 f", "f", false, 1, "Dec 14 05:23", "-rw-r--r--", "u", "g", ""});

    // Sizes past 32 bits.
    addEntry("size 2^31", {"-rw-r--r-- 1 u g 2147483648 Dec 14 05:23 f", "f", false, 2147483648LL, "Dec 14 05:23",
                           "-rw-r--r--", "u", "g", ""});
    addEntry("size above 2^32", {"-rw-r--r-- 1 u g 4294967297 Dec 14 05:23 f", "f", false, 4294967297LL, "Dec 14 05:23",
                                 "-rw-r--r--", "u", "g", ""});
    // The largest qint64 is accepted. The notEntries row one above it must be rejected rather than
    // wrap.
    addEntry("size qint64 max", {"-rw-r--r-- 1 u g 9223372036854775807 Dec 14 05:23 f", "f", false,
                                 std::numeric_limits<qint64>::max(), "Dec 14 05:23", "-rw-r--r--", "u", "g", ""});
}

// Runs the same line through ParseListLine, ParseListFields and ListParser::parseLine, and demands
// identical fields from all three.
void TstListParser::entries() {
    QFETCH(QString, line);
    QFETCH(QString, fileName);
    QFETCH(bool, isDir);
    QFETCH(qint64, fileSize);
    QFETCH(QString, listedTime);
    QFETCH(QString, permissions);
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(QString, linkTarget);

    // The owning form; its dirEntry must equal the input line exactly when the line has no line
    // end.
    const std::optional<ListEntry> e = ParseListLine(line);
    QVERIFY(e.has_value());
    QCOMPARE(e->dirEntry, line);
    QCOMPARE(e->fileName, fileName);
    QCOMPARE(e->isDir, isDir);
    QCOMPARE(e->fileSize, fileSize);
    QCOMPARE(e->listedTime, listedTime);
    QCOMPARE(e->permissions, permissions);
    QCOMPARE(e->owner, owner);
    QCOMPARE(e->group, group);
    QCOMPARE(e->linkTarget, linkTarget);

    // The view form reads the same fields as parts of the line.
    const std::optional<ListFields> f = ParseListFields(line);
    QVERIFY(f.has_value());
    QCOMPARE(f->fileName.toString(), fileName);
    QCOMPARE(f->isDir, isDir);
    QCOMPARE(f->fileSize, fileSize);
    QCOMPARE(f->listedTime(), listedTime);
    QCOMPARE(f->permissions.toString(), permissions);
    QCOMPARE(f->owner.toString(), owner);
    QCOMPARE(f->group.toString(), group);
    QCOMPARE(f->linkTarget.toString(), linkTarget);
    // Each non-empty view must point inside line's own buffer, which proves ParseListFields
    // returns slices of the line and not copies.
    for (QStringView part : {f->fileName, f->permissions, f->owner, f->group, f->linkTarget})
        QVERIFY(part.isEmpty() ||
                (part.data() >= line.constData() && part.data() + part.size() <= line.constData() + line.size()));

    // So does a listing parser, which keeps the line itself as dirEntry.
    ListParser parser;
    const std::optional<ListEntry> p = parser.parseLine(line);
    QVERIFY(p.has_value());
    QCOMPARE(p->dirEntry, line);
    // Equal data pointers show the parser's entry shares the caller's QString storage instead of
    // holding a separate copy.
    QCOMPARE(p->dirEntry.constData(), line.constData());
    QCOMPARE(p->fileName, fileName);
    QCOMPARE(p->isDir, isDir);
    QCOMPARE(p->fileSize, fileSize);
    QCOMPARE(p->listedTime, listedTime);
    QCOMPARE(p->permissions, permissions);
    QCOMPARE(p->owner, owner);
    QCOMPARE(p->group, group);
    QCOMPARE(p->linkTarget, linkTarget);
}

// One parser across a listing: equal permissions, owners and groups in a row
// are one copy; a changed value is read anew; a line end is dropped.
void TstListParser::listParserSharesRepeats() {
    // A single ListParser keeps state between calls, which these checks rely on.
    ListParser parser;
    const QString first = u"-rw-r--r-- 1 bob users 1 Dec 14 05:23 a"_qs;
    const auto a = parser.parseLine(first);
    const auto b = parser.parseLine(u"-rw-r--r-- 2 bob users 2 Dec 14 05:23 b\r\n"_qs);
    const auto c = parser.parseLine(u"-rw-r--r-- 3 eve users 3 Dec 14 05:23 c"_qs);
    QVERIFY(a && b && c);
    // Equal pointers mean the repeated permission, owner and group strings reuse the first entry's
    // storage.
    QCOMPARE(b->permissions.constData(), a->permissions.constData());
    QCOMPARE(b->owner.constData(), a->owner.constData());
    QCOMPARE(b->group.constData(), a->group.constData());
    QCOMPARE(c->owner, u"eve"_qs);
    QVERIFY(c->owner.constData() != a->owner.constData());
    QCOMPARE(c->group.constData(), a->group.constData());
    QCOMPARE(b->dirEntry, u"-rw-r--r-- 2 bob users 2 Dec 14 05:23 b"_qs);
    QCOMPARE(b->fileName, u"b"_qs);
    // A non-entry line yields nullopt and must not disturb the values already handed out.
    QVERIFY(!parser.parseLine(u"total 3"_qs));
    QCOMPARE(a->owner, u"bob"_qs); // earlier entries keep their values
}

void TstListParser::lineEndsAreDropped() {
    // Each of the three line-end forms is stripped. The two blanks before it stay in the name.
    for (const QString& end : {u"\r\n"_qs, u"\n"_qs, u"\r"_qs}) {
        const QString line = u"-rw-r--r-- 1 u g 7 Dec 14 05:23 name  "_qs;
        const auto e = ParseListLine(line + end);
        QVERIFY(e.has_value());
        QCOMPARE(e->dirEntry, line);
        QCOMPARE(e->fileName, u"name  "_qs);
    }
}

void TstListParser::notEntries_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("total") << "total 123";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   \t ";
    QTest::newRow("CRLF only") << "\r\n";
    QTest::newRow("reply text") << "226 Transfer complete.";
    QTest::newRow("permissions only") << "drwxr-xr-x";
    // A line ending right after the time has no name, so it is not an entry.
    QTest::newRow("no name after time") << "-rw-r--r-- 1 u g 12 Dec 14 05:23";
    // A single blank after the time is only the separator, so the name would be empty.
    QTest::newRow("only the separator after time") << "-rw-r--r-- 1 u g 12 Dec 14 05:23 ";
    QTest::newRow("no date") << "-rw-r--r-- 1 u g 12 name";
    QTest::newRow("bad month") << "-rw-r--r-- 1 u g 12 Foo 14 05:23 name";
    // Day 0 and day 32 bound the accepted day range from both sides.
    QTest::newRow("day 0") << "-rw-r--r-- 1 u g 12 Dec 0 05:23 name";
    QTest::newRow("day 32") << "-rw-r--r-- 1 u g 12 Dec 32 05:23 name";
    // "5:2" has a one-digit minute, and the row expects the line rejected.
    QTest::newRow("bad time") << "-rw-r--r-- 1 u g 12 Dec 14 5:2 name";
    // With two blanks before the arrow, the separator takes one and the name before " -> " is
    // empty.
    QTest::newRow("symlink without a name") << "lrwxrwxrwx 1 u g 7 Dec 14 05:23  -> target";
    QTest::newRow("symlink without a name or target") << "lrwxrwxrwx 1 u g 7 Dec 14 05:23  -> ";
    QTest::newRow("size 0x without digits") << "-rw-r--r-- 1 u g 0x Dec 14 05:23 name";
    QTest::newRow("size not hexadecimal") << "-rw-r--r-- 1 u g 0x5g Dec 14 05:23 name";
    QTest::newRow("size not a number") << "-rw-r--r-- 1 u g 12k Dec 14 05:23 name";
    // One past the qint64 maximum must fail instead of overflowing.
    QTest::newRow("size overflows 64 bits") << "-rw-r--r-- 1 u g 9223372036854775808 Dec 14 05:23 f";
    QTest::newRow("short permissions") << "-rw-r-- 1 u g 12 Dec 14 05:23 name";
    QTest::newRow("bad permission letter") << "-rw-r--r-Q 1 u g 12 Dec 14 05:23 name";
    QTest::newRow("unknown type letter") << "Xrw-r--r-- 1 u g 12 Dec 14 05:23 name";
    // A line of '?' placeholders is rejected because its permission letters are not valid.
    QTest::newRow("unreadable entry") << "-????????? ? ? ? ? ? name";
    // An IIS directory line with nothing after the padding has no name.
    QTest::newRow("DOS without name") << "12-14-26  05:23AM       <DIR>          ";
    QTest::newRow("DOS bad date") << "12-14  05:23AM  123 name";
    QTest::newRow("DOS bad kind") << "12-14-26  05:23AM  <LINK> name";
    QTest::newRow("DOS bad time") << "12-14-26  5AM  123 name";
    QTest::newRow("digits junk") << "1 2 3 4 5 6 7 8 9";
    // A NUL where the type letter belongs is rejected; the NUL row in listingEdgeStreams shows one
    // inside a name is kept.
    QTest::newRow("NUL bytes") << QString(QChar(0)) + "rw-r--r-- 1 u g 1 Dec 14 05:23 f";
}

// All three entry points must reject each of these lines.
void TstListParser::notEntries() {
    QFETCH(QString, line);
    QVERIFY(!ParseListLine(line).has_value());
    QVERIFY(!ParseListFields(line).has_value());
    ListParser parser;
    QVERIFY(!parser.parseLine(line).has_value());
}

// Every prefix of real lines, and random bytes, through the whole path; under
// the sanitizers this catches any read past a field or line end.
void TstListParser::prefixesAndGarbageNeverCrash() {
    // Samples of device, padded symlink, IIS and missing-group layouts, so the prefixes stop
    // inside many field kinds.
    const QStringList lines = {
        u"crw-rw-rw- 1 root root 1, 3 Dec 14 05:23 null"_qs,
        u"lrwxrwxrwx    1 0        0               7 Jan 03  2025 bin -> usr/bin"_qs,
        u"12-14-26  05:23AM       <DIR>          Some Dir"_qs,
        u"12-14-26  05:23PM             123456 file name.txt"_qs,
        u"drwxr-xr-x 2 owner 4096 Dec 1 12:00 name"_qs,
    };
    for (const QString& line : lines) {
        // n runs from 0 to the full size inclusive, covering the empty prefix and the whole line.
        for (qsizetype n = 0; n <= line.size(); ++n) {
            const auto e = ParseListLine(QStringView(line).first(n));
            if (e) // whatever is found lies inside the prefix
                QVERIFY(!e->fileName.isEmpty() && e->dirEntry == line.first(n));
            // The view form must accept exactly the prefixes the owning form accepts.
            QCOMPARE(ParseListFields(QStringView(line).first(n)).has_value(), e.has_value());
        }
    }
    // A fixed seed makes every run draw the same bytes, so a failure repeats.
    QRandomGenerator rng(20260614);
    // Characters from LIST syntax mixed with line ends, a tab and non-ASCII bytes, so random data
    // often comes close to real lines.
    const QByteArray alphabet = "drwx-l 0123456789:,<DIR>JanDec\r\n\t\xC3\xA9\xFF";
    for (int round = 0; round < 2000; ++round) {
        // Each stream is 0 to 119 bytes long and is filled from the alphabet below.
        QByteArray data(rng.bounded(120), '\0');
        for (char& c : data)
            c = alphabet[int(rng.bounded(int(alphabet.size())))];
        // ParseListing takes raw bytes and splits them into lines itself; only non-empty names are
        // required of whatever it finds.
        const QList<ListEntry> entries = ParseListing(data);
        for (const ListEntry& e : entries)
            QVERIFY(!e.fileName.isEmpty());
    }
}

// The stream mixes a total line, \r\n and \n ends, an empty line, junk, an IIS line among Unix
// lines, and a last line with no end. Only the five real entries must come out, in order.
void TstListParser::listingStream() {
    const QByteArray data = "total 20\r\n"
                            "drwxr-xr-x  5 root root 4096 Dec 14 05:23 .\r\n"
                            "drwxr-xr-x 20 root root 4096 Dec 14 05:23 ..\n"
                            "\r\n"
                            "-rw-r--r--  1 bob  users  5000000000 Jan  3  2025 big file.iso\r\n"
                            "junk line here\n"
                            "12-14-26  05:23AM       <DIR>          Some Dir\n"
                            "lrwxrwxrwx  1 bob  users  3 Feb 28 10:00 last -> big file.iso";
    const QList<ListEntry> entries = ParseListing(data);
    QStringList names;
    for (const ListEntry& e : entries)
        names << e.fileName;
    QCOMPARE(names, QStringList({u"."_qs, u".."_qs, u"big file.iso"_qs, u"Some Dir"_qs, u"last"_qs}));
    // dirEntry keeps the original padding while dropping the line end.
    QCOMPARE(entries[1].dirEntry, u"drwxr-xr-x 20 root root 4096 Dec 14 05:23 .."_qs);
    QCOMPARE(entries[2].dirEntry, u"-rw-r--r--  1 bob  users  5000000000 Jan  3  2025 big file.iso"_qs);
    QCOMPARE(entries[2].fileSize, qint64(5000000000LL));
    QCOMPARE(entries[2].listedTime, u"Jan 3 2025"_qs);
    QVERIFY(entries[3].isDir);
    QCOMPARE(entries[4].linkTarget, u"big file.iso"_qs);
}

// Each line is decoded by itself. Valid UTF-8 is read as UTF-8, and a line that is not, judged by
// the expectations, maps each byte to the code point of the same value, as Latin-1 does.
void TstListParser::listingDecoding() {
    const QByteArray utf8 = "-rw-r--r-- 1 u g 1 Dec 14 05:23 caf\xC3\xA9\r\n";
    const QByteArray latin1 = "-rw-r--r-- 1 u g 2 Dec 14 05:23 caf\xE9\r\n";
    const QByteArray truncated = "-rw-r--r-- 1 u g 3 Dec 14 05:23 \xE6\x97\r\n"; // cut multibyte sequence
    const QByteArray overlong = "-rw-r--r-- 1 u g 4 Dec 14 05:23 \xC0\xAF\n";
    // The stream starts with a UTF-8 byte-order mark before the Latin-1 line.
    const QList<ListEntry> entries = ParseListing("\xEF\xBB\xBF" + latin1 + utf8 + truncated + overlong + utf8);
    QCOMPARE(entries.size(), 5);
    // Had the mark been kept, it would precede the permissions and the line could not be read as
    // an entry.
    QCOMPARE(entries[0].dirEntry.left(10), u"-rw-r--r--"_qs); // byte-order mark dropped
    QCOMPARE(entries[0].fileSize, qint64(2));
    QCOMPARE(entries[0].fileName, u"caf\u00e9"_qs);
    QCOMPARE(entries[1].fileName, u"caf\u00e9"_qs);
    // The two bytes of the cut sequence come out as the two Latin-1 characters with the same
    // values.
    QCOMPARE(entries[2].fileName, u"\u00e6\u0097"_qs);
    QCOMPARE(entries[3].fileName, u"\u00c0\u00af"_qs);
    QCOMPARE(entries[4].fileName, u"caf\u00e9"_qs); // a bad line does not spoil the next
}

// Boundary streams for ParseListing, each given with the exact names it must produce.
void TstListParser::listingEdgeStreams_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("names");
    const QStringList none;
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("line ends only") << QByteArray("\r\n\n\r\n") << none;
    QTest::newRow("total only") << QByteArray("total 0\r\n") << none;
    QTest::newRow("one line, no line end") << QByteArray("-rw-r--r-- 1 u g 1 Dec 14 05:23 a") << QStringList{"a"};
    // A lone \r at the very end of the data is also a line end and stays out of the name "b".
    QTest::newRow("CR stays out of the name")
        << QByteArray("-rw-r--r-- 1 u g 1 Dec 14 05:23 a\r\n-rw-r--r-- 1 u g 1 Dec 14 05:23 b\r")
        << QStringList{"a", "b"};
    // The NUL byte is kept as a character of the name, so it must not end the line.
    QTest::newRow("NUL inside a name") << QByteArray("-rw-r--r-- 1 u g 1 Dec 14 05:23 a") + '\0' + "b\n"
                                       << QStringList{QString("a") + QChar(0) + "b"};
}

// Compares only names in order, which catches lines that are dropped, duplicated or split.
void TstListParser::listingEdgeStreams() {
    QFETCH(QByteArray, data);
    QFETCH(QStringList, names);
    QStringList got;
    for (const ListEntry& e : ParseListing(data))
        got << e.fileName;
    QCOMPARE(got, names);
}

namespace {
// Renders a spans result as text so the quick and general readings compare as byte strings, and a
// mismatch prints readably. Each span is shown as begin+size in the units of the parsed view.
QByteArray describe(const std::optional<tb::ListSpans>& s) {
    if (!s)
        return "not an entry";
    // QByteArray::number of the bool prints 0 or 1.
    QByteArray out = "dir " + QByteArray::number(s->isDir) + " size " + QByteArray::number(s->fileSize);
    const std::pair<const char*, tb::ListSpan> spans[] = {
        {"name", s->fileName}, {"target", s->linkTarget}, {"permissions", s->permissions},
        {"owner", s->owner},   {"group", s->group},       {"month", s->time[0]},
        {"day", s->time[1]},   {"clock", s->time[2]}};
    // Every span is printed, including empty ones, so a difference in position alone is also
    // caught.
    for (const auto& [what, span] : spans)
        out += ' ' + QByteArray(what) + ' ' + QByteArray::number(span.begin) + '+' + QByteArray::number(span.size);
    return out;
}

// ParseListSpans (quick reading first) against the general path alone, for
// the bytes, for the line decoded as Latin-1 (the same places) and for it
// decoded as UTF-8 (characters beyond Latin-1).
// Spans that tell their permissions, owner and group are where
// OwnerGroupRights finds them in line hold what it finds.
template <typename View>
bool spacedFieldsHold(const std::optional<tb::ListSpans>& s, View line, const char* kind, QByteArray* why) {
    if (!s || !s->spacedFields)
        return true;
    // Slices line at the span offsets. This is valid because the spans and line use the same
    // units.
    const auto field = [line](tb::ListSpan f) { return line.sliced(f.begin, f.size); };
    View owner, group, rights;
    try {
        // OwnerGroupRights fills its three output views from line. A tb::Error it throws counts as
        // disagreement, like different fields.
        tb::OwnerGroupRights(line, owner, group, rights);
        if (rights == field(s->permissions) && owner == field(s->owner) && group == field(s->group))
            return true;
    } catch (const tb::Error&) {
    }
    *why = QByteArray(kind) + " spans of [" + line.toString().toUtf8().toPercentEncoding(" ") +
           "] are not OwnerGroupRights' fields";
    return false;
}

// Compares ParseListSpans with ParseListSpansGeneral on the raw bytes, on their Latin-1 decoding
// and on their UTF-8 decoding. It also checks the spacedFields claim of each quick result.
bool agrees(const QByteArray& line, QByteArray* why) {
    const QByteArray quick = describe(tb::ParseListSpans(QByteArrayView(line)));
    const QByteArray general = describe(tb::ParseListSpansGeneral(QByteArrayView(line)));
    // Latin-1 maps each byte to one character, so offsets equal byte offsets and the byte and
    // Latin-1 descriptions must match character for character.
    const QString latin1 = QString::fromLatin1(line);
    const QByteArray quick16 = describe(tb::ParseListSpans(QStringView(latin1)));
    const QByteArray general16 = describe(tb::ParseListSpansGeneral(QStringView(latin1)));
    // UTF-8 can merge several bytes into one character, so its offsets differ from the byte ones
    // and are compared only between its own quick and general pair.
    const QString utf8 = QString::fromUtf8(line);
    const QByteArray quickUtf8 = describe(tb::ParseListSpans(QStringView(utf8)));
    const QByteArray generalUtf8 = describe(tb::ParseListSpansGeneral(QStringView(utf8)));
    // Read into the fields of an entry, as the control reads a listing.
    tb::ListSpans into;
    // This overload fills an existing ListSpans and reports success by its return value; it must
    // describe the same as the optional form.
    const bool taken = tb::ParseListSpans(QByteArrayView(line), into);
    const QByteArray quickInto = describe(taken ? std::optional<tb::ListSpans>(into) : std::nullopt);
    // Only \r\n or \n is cut; the line handed to OwnerGroupRights must end where the parser's line
    // ends.
    const qsizetype lineEnd = line.endsWith("\r\n") ? 2 : line.endsWith('\n') ? 1 : 0;
    const QByteArrayView bytes = QByteArrayView(line).chopped(lineEnd);
    // The spacedFields checks run first, so why reports that failure before any disagreement in
    // the descriptions.
    if (!spacedFieldsHold(tb::ParseListSpans(QByteArrayView(line)), QLatin1StringView(bytes), "8-bit", why) ||
        !spacedFieldsHold(taken ? std::optional<tb::ListSpans>(into) : std::nullopt, QLatin1StringView(bytes),
                          "entry's", why) ||
        !spacedFieldsHold(tb::ParseListSpans(QStringView(latin1)), QStringView(latin1), "Latin-1", why) ||
        !spacedFieldsHold(tb::ParseListSpans(QStringView(utf8)), QStringView(utf8), "UTF-8", why))
        return false;
    // All five must match; quickInto is compared against the byte form only.
    if (quick == general && quick16 == general16 && quick == quick16 && quickUtf8 == generalUtf8 &&
        quickInto == quick)
        return true;
    *why = "line [" + line.toPercentEncoding(" ") + "]\n  quick        " + quick + "\n  general      " + general +
           "\n  Latin-1 quick " + quick16 + "\n  Latin-1      " + general16 + "\n  UTF-8 quick  " + quickUtf8 +
           "\n  UTF-8        " + generalUtf8 + "\n  into fields  " + quickInto;
    return false;
}
} // namespace

// Lines of the usual shape, and ones that look like it but differ in one way
// the quick reading must notice.
void TstListParser::quickAndGeneralAgree_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("directory")
        << "drwxr-xr-x  12 alpha    Users            4096 Mar  7 12:34 Some.Release.Name-GRP123"_ba;
    QTest::newRow("file with year") << "-rw-r--r--   1 bravo    Trial      1234567890 Nov 21  2004 grp-42.r17"_ba;
    QTest::newRow("symlink") << "lrwxrwxrwx   1 u g 7 Jan 03  2025 bin -> usr/bin"_ba;
    QTest::newRow("symlink without a name") << "lrwxrwxrwx 1 u g 7 Dec 14 05:23  -> target"_ba;
    QTest::newRow("one-digit hour") << "-rw-r--r-- 1 u g 1 Dec 14 5:23 f"_ba;
    QTest::newRow("markers") << "-rw-r--r--+ 1 u g 1 Dec 14 05:23 f"_ba;
    // 'x' after the ten permission letters is not one of the accepted markers.
    QTest::newRow("bad marker") << "-rw-r--r--x 1 u g 1 Dec 14 05:23 f"_ba;
    QTest::newRow("tabs for blanks") << "-rw-r--r--\t1\tu\tg\t1\tDec\t14\t05:23\tf"_ba;
    QTest::newRow("tab before the name") << "-rw-r--r-- 1 u g 1 Dec 14 05:23\t\tf"_ba;
    QTest::newRow("leading blank") << " -rw-r--r-- 1 u g 1 Dec 14 05:23 f"_ba;
    // Owner, group and size read "may 12 2004", a valid month, day and year, placed right before
    // the real date.
    QTest::newRow("owner, group and size a date") << "-rw-r--r-- 1 may 12 2004 Dec 14 05:23 f"_ba;
    QTest::newRow("owner a month, size not a year") << "-rw-r--r-- 1 may 12 20045 Dec 14 05:23 f"_ba;
    QTest::newRow("device numbers") << "crw-rw-rw- 1 root root 1, 3 Dec 14 05:23 null"_ba;
    QTest::newRow("device numbers, group gone") << "crw-rw-rw- 1 root 5, 0 Dec 14 05:23 tty"_ba;
    QTest::newRow("device in hexadecimal") << "crw-rw-rw- 1 root wheel 0x5e Dec 14 05:23 bpf0"_ba;
    // The group "8," ends in a comma like a device major number, with "12" after it.
    QTest::newRow("group ends in a comma") << "-rw-r--r-- 1 u 8, 12 Dec 14 05:23 f"_ba;
    QTest::newRow("no link count") << "drwxr-xr-x folder 0 Dec 1 12:00 name"_ba;
    QTest::newRow("no group") << "drwxr-xr-x 2 owner 4096 Dec 1 12:00 name"_ba;
    QTest::newRow("extra column") << "-rw-r--r-- 1 u g x 1 Dec 14 05:23 f"_ba;
    QTest::newRow("size 18 digits") << "-rw-r--r-- 1 u g 999999999999999999 Dec 14 05:23 f"_ba;
    QTest::newRow("size 19 digits") << "-rw-r--r-- 1 u g 9223372036854775807 Dec 14 05:23 f"_ba;
    QTest::newRow("size past qint64") << "-rw-r--r-- 1 u g 9223372036854775808 Dec 14 05:23 f"_ba;
    // Twenty-five digits whose value is only 42, so digit count alone must not decide overflow.
    QTest::newRow("size of leading zeros") << "-rw-r--r-- 1 u g 0000000000000000000000042 Dec 14 05:23 f"_ba;
    QTest::newRow("day 0") << "-rw-r--r-- 1 u g 1 Dec 0 05:23 f"_ba;
    QTest::newRow("day 32") << "-rw-r--r-- 1 u g 1 Dec 32 05:23 f"_ba;
    // The day "007" has three digits for a value in range.
    QTest::newRow("day 007") << "-rw-r--r-- 1 u g 1 Dec 007 05:23 f"_ba;
    QTest::newRow("time 1:2") << "-rw-r--r-- 1 u g 1 Dec 14 1:2 f"_ba;
    QTest::newRow("time 12:345") << "-rw-r--r-- 1 u g 1 Dec 14 12:345 f"_ba;
    QTest::newRow("time 123:4") << "-rw-r--r-- 1 u g 1 Dec 14 123:4 f"_ba;
    QTest::newRow("year of five digits") << "-rw-r--r-- 1 u g 1 Dec 14 20045 f"_ba;
    QTest::newRow("month odd case") << "-rw-r--r-- 1 u g 1 dEC 14 05:23 f"_ba;
    QTest::newRow("month of symbols") << "-rw-r--r-- 1 u g 1 D@C 14 05:23 f"_ba;
    QTest::newRow("month not ASCII") << "-rw-r--r-- 1 u g 1 D\xC5\x83 14 05:23 f"_ba;
    QTest::newRow("nothing after the time") << "-rw-r--r-- 1 u g 1 Dec 14 05:23"_ba;
    QTest::newRow("only the blank after the time") << "-rw-r--r-- 1 u g 1 Dec 14 05:23 "_ba;
    QTest::newRow("name of blanks") << "-rw-r--r-- 1 u g 1 Dec 14 05:23    "_ba;
    QTest::newRow("name that looks like a date") << "-rw-r--r-- 1 u g 9 Mar 1 10:00 Dec 14 05:23 x"_ba;
    QTest::newRow("name not ASCII") << "-rw-r--r-- 1 u g 1 Dec 14 05:23 caf\xC3\xA9 \xE6\x97\xA5"_ba;
    QTest::newRow("U+8020 and U+0120 in owner and group") << "-rw-r--r-- 1 a\xE8\x80\xA0 \xC4\xA0 1 Dec 14 05:23 f"_ba;
    QTest::newRow("line ends") << "-rw-r--r-- 1 u g 1 Dec 14 05:23 f\r\n"_ba;
    // Long owner and group push the date beyond the 64 characters the quick reading looks at.
    QTest::newRow("date past the 64th character")
        << "-rw-r--r--    1 averyveryverylongowner averyveryverylonggroup    123 Dec 14 05:23 f"_ba;
    QTest::newRow("time ends at the 64th character")
        << "-rw-r--r--    1 owner1234567 group12345678901234        12345 Dec 14 05:23 f"_ba;
    QTest::newRow("DOS line") << "12-14-26  05:23PM             123456 file name.txt"_ba;
    QTest::newRow("total") << "total 123"_ba;
    // The _ba literal keeps the embedded NUL because it uses the literal's full length.
    QTest::newRow("NUL in a field") << "-rw-r--r-- 1 u\0x g 1 Dec 14 05:23 f"_ba;
}

// QVERIFY2 prints the description built by agrees when the readings differ.
void TstListParser::quickAndGeneralAgree() {
    QFETCH(QByteArray, line);
    QByteArray why;
    QVERIFY2(agrees(line, &why), why.constData());
}

// Real lines changed at random in the ways servers and damaged data differ:
// every result of the quick reading must be the general path's.
void TstListParser::quickAndGeneralAgreeOnMutatedLines() {
    // Seeds cover a padded directory, a year date, a symlink, markers with a one-digit hour, a
    // device and numeric owners, so mutations start from every layout.
    const QList<QByteArray> seeds = {
        "drwxr-xr-x  12 alpha    Users            4096 Mar  7 12:34 Some.Release.Name-GRP123"_ba,
        "-rw-r--r--   1 bravo    Trial      1234567890 Nov 21  2004 grp-42.r17"_ba,
        "lrwxrwxrwx   1 charlie  SiteOps            33 Jan  3 01:02 latest-7 -> Some.Release.Name-GRP7"_ba,
        "-rw-r--r--. 1 may 12 2004 Dec 14 5:23 f"_ba,
        "crw-rw-rw- 1 root root 1, 3 Dec 14 05:23 null"_ba,
        "-rw-r--r--    1 1000     1000         1234 Dec 14 05:23 notes.txt"_ba,
    };
    // Among them UTF-8 for U+0120 and U+8020, whose low bytes are a blank.
    static const char* const kInserts[] = {",",
                                           "0",
                                           "9",
                                           " ",
                                           "\t",
                                           ":",
                                           " -> ",
                                           "\xC3\xA9",
                                           "\xFF",
                                           "\xC4\xA0",
                                           "\xE8\x80\xA0",
                                           "\xE6\x97\xA5",
                                           "Dec",
                                           "31",
                                           "9223372036854775807",
                                           "9223372036854775808",
                                           "18446744073709551616"};
    // Replacements for month, day and clock fields: wrong case, out-of-range days, malformed
    // clocks, a year and zero-padded numbers.
    static const char* const kDateParts[] = {"dEc", "MAY", "0", "32", "1:2", "12:345", "1:23", "2004", "00", "07"};
    QByteArray why;
    // The quick reading looks at the first 64 characters: move the date and
    // the line's end across that border one place at a time.
    for (int pad = 0; pad < 50; ++pad) {
        for (const QByteArray& tail :
             {"Dec 14 05:23 n"_ba, "Dec 14 2004 n"_ba, "Dec 1 5:23 name"_ba, "Dec 14 05:23"_ba}) {
            // The prefix is 16 characters and " 12345 " adds 7, so the date starts at index
            // 23+pad: index 64 at pad 41, and index 72 at pad 49. The last tail has no name and
            // must be rejected by both readings.
            const QByteArray line = "-rw-r--r-- 1 u g" + QByteArray(pad, ' ') + " 12345 " + tail;
            if (!agrees(line, &why))
                QFAIL(why.constData());
        }
    }

    // A separate fixed seed keeps the 20000 mutated lines the same on each run.
    QRandomGenerator rng(20261214);
    int entries = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray line = seeds[rng.bounded(int(seeds.size()))];
        // One to three mutations per line; the loop stops early if a chop empties the line.
        for (int changes = 1 + rng.bounded(3); changes > 0 && !line.isEmpty(); --changes) {
            // QByteArray::split keeps empty parts between adjacent blanks, so join(' ') below
            // restores the original spacing.
            QList<QByteArray> fields = line.split(' ');
            const int at = rng.bounded(int(fields.size()));
            switch (rng.bounded(9)) {
            case 0: // a blank becomes a tab
                // Searches for a blank from a random start; when none follows, the line stays
                // unchanged.
                if (const qsizetype b = line.indexOf(' ', rng.bounded(int(line.size()))); b >= 0)
                    line[b] = '\t';
                // continue skips the join, which would rebuild the line from fields split before
                // this change and undo it. The chop and byte cases do the same.
                continue;
            case 1: fields.removeAt(at); break;
            // Duplicates a field in place, giving extra columns such as two owners.
            case 2: fields.insert(at, fields[at]); break;
            case 3:
                fields[at].insert(rng.bounded(int(fields[at].size()) + 1),
                                  kInserts[rng.bounded(int(std::size(kInserts)))]);
                break;
            case 4: // a size near or past 2^63
                // Values from max-2 to max+2 in quint64, so the sum cannot overflow. An optional
                // trailing zero multiplies by ten, giving 20-digit sizes.
                fields[at] = QByteArray::number(quint64(std::numeric_limits<qint64>::max()) - 2 + rng.bounded(5)) +
                             QByteArray(rng.bounded(2), '0');
                break;
            case 5: // odd case, or a day or time out of shape
                fields[at] = kDateParts[rng.bounded(int(std::size(kDateParts)))];
                break;
            // A run of 0 to 29 'w' characters, so a field can also become empty.
            case 6: fields[at] = QByteArray(rng.bounded(30), 'w'); break; // longer or empty
            case 7: line.chop(rng.bounded(int(line.size()) + 1)); continue;
            // Any byte value, including NUL, CR, LF and bytes above 0x7F, may replace one
            // character.
            default: line[rng.bounded(int(line.size()))] = char(rng.bounded(256)); continue;
            }
            line = fields.join(' ');
        }
        if (!agrees(line, &why))
            QFAIL(why.constData());
        // Counts lines the quick reading accepts, so the final check can tell how much was
        // compared.
        entries += tb::ParseListSpans(QByteArrayView(line)).has_value();
    }
    // The changes must leave plenty of entries, or the quick reading is
    // hardly compared at all.
    QVERIFY2(entries > 4000, QByteArray::number(entries).constData());
}

// The usual Unix lines tell that their permissions, owner and group are
// where OwnerGroupRights finds them, unless a tab could be read otherwise
// there; other lines never tell (see agrees for what holds when they do).
void TstListParser::spacedFields_data() {
    // spaced is the expected spacedFields flag for both the byte and the Latin-1 reading.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("spaced");
    QTest::newRow("directory")
        << "drwxr-xr-x  12 alpha    Users            4096 Mar  7 12:34 Some.Release.Name-GRP123"_ba << true;
    QTest::newRow("one blank each") << "-rw-r--r-- 1 u g 1 Dec 14 05:23 f"_ba << true;
    QTest::newRow("marker") << "-rw-r--r--+ 1 u g 1 Dec 14 05:23 f"_ba << true;
    // The tab lies in the name beyond 64 characters, and the row still expects the flag.
    QTest::newRow("tab in the name, past 64")
        << "-rw-r--r-- 1 u g 1 Dec 14 05:23 a-name-long-enough-to-end-past-the-64th-character\tx"_ba << true;
    QTest::newRow("tabs for blanks") << "-rw-r--r--\t1\tu\tg\t1\tDec\t14\t05:23\tf"_ba << false;
    QTest::newRow("tab after the group") << "-rw-r--r-- 1 u g\t1 Dec 14 05:23 f"_ba << false;
    QTest::newRow("tab before the owner") << "-rw-r--r-- 1\tu g 1 Dec 14 05:23 f"_ba << false;
    QTest::newRow("tab before the name") << "-rw-r--r-- 1 u g 1 Dec 14 05:23\t\tf"_ba << false;
    // A single leading blank is enough to clear the flag, although the line still parses.
    QTest::newRow("leading blank") << " -rw-r--r-- 1 u g 1 Dec 14 05:23 f"_ba << false;
    QTest::newRow("no group") << "drwxr-xr-x 2 owner 4096 Dec 1 12:00 name"_ba << false;
    QTest::newRow("date past the 64th character")
        << "-rw-r--r--    1 averyveryverylongowner averyveryverylonggroup    123 Dec 14 05:23 f"_ba << false;
    QTest::newRow("DOS line") << "12-14-26  05:23PM             123456 file name.txt"_ba << false;
}

void TstListParser::spacedFields() {
    QFETCH(QByteArray, line);
    QFETCH(bool, spaced);
    // Each row must parse; the rows only differ in what the flag says.
    const std::optional<tb::ListSpans> s = tb::ParseListSpans(QByteArrayView(line));
    QVERIFY(s);
    QCOMPARE(s->spacedFields, spaced);
    const QString text = QString::fromLatin1(line);
    // The Latin-1 view must give the same flag as the bytes, since its offsets are identical.
    const std::optional<tb::ListSpans> s16 = tb::ParseListSpans(QStringView(text));
    QVERIFY(s16);
    QCOMPARE(s16->spacedFields, spaced);
    QByteArray why;
    // Also requires that a claimed flag matches OwnerGroupRights and that the quick and general
    // readings agree.
    QVERIFY2(agrees(line, &why), why.constData());
}

// Runs the suite without creating an application object. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_APPLESS_MAIN(TstListParser)
#include "tst_listparser.moc"
