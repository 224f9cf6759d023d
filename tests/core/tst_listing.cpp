// The listing's text routines: owner/group/rights and dates.

#include "core/errors.h"
#include "core/listing.h"
#include "core/seams.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TstListing : public QObject {
    Q_OBJECT

private slots:
    // Tests install a fixed clock; the empty function clears it after each test.
    void cleanup() { tb::SetClock({}); }

    void ownerGroupRights_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        // Rights, owner and group are the first, third and fourth fields; a run of spaces is one
        // separator, as alpha and beta show.
        QTest::newRow("directory") << "drwxr-xr-x   3 alpha    beta         4096 Jun  5 12:34 archive"
                                   << "drwxr-xr-x"
                                   << "alpha"
                                   << "beta";
        QTest::newRow("file") << "-rw-r--r-- 1 bob users 12 Dec 14 2025 a b c.txt"
                              << "-rw-r--r--"
                              << "bob"
                              << "users";
        // A leading run of blanks yields an empty first field, shifting each field one place.
        QTest::newRow("leading blanks shift the fields") << "   drwxr-xr-x 2 alpha beta 0 Jan 1 00:00 x"
                                                         << ""
                                                         << "2"
                                                         << "alpha";
        // Only spaces separate, so the tab stays inside the rights field and o becomes the second
        // field.
        QTest::newRow("tabs are no separators") << "-rw-r--r--\t1 o g 1 Jan 1 2020 f"
                                                << "-rw-r--r--\t1"
                                                << "g"
                                                << "1";
        QTest::newRow("exactly four fields") << "a b c d"
                                             << "a"
                                             << "c"
                                             << "d";
        // The blanks after c make a fourth field that is empty, not a missing one.
        QTest::newRow("a trailing blank is an empty field") << "a b  c   "
                                                            << "a"
                                                            << "c"
                                                            << "";
        // Where the fields lie against the first 64 characters, which an
        // 8-bit line is read in at once.
        const auto pad = [](int n) { return QString(n, u' '); };
        // 1 + 55 + 8 characters put the last g at the 64th character; the next row adds one g to
        // reach the 65th.
        QTest::newRow("group ends at character 64") << "r"_L1 + pad(55) + "l o gggg x"_L1
                                                    << "r"
                                                    << "o"
                                                    << "gggg";
        QTest::newRow("group ends past character 64") << "r"_L1 + pad(55) + "l o ggggg x"_L1
                                                      << "r"
                                                      << "o"
                                                      << "ggggg";
        // 5 characters and 60 blanks end the blank run at the 65th character, so g starts beyond
        // the first 64.
        QTest::newRow("blanks run past character 64") << "r l o"_L1 + pad(60) + "g x"_L1
                                                      << "r"
                                                      << "o"
                                                      << "g";
        QTest::newRow("the line ends at character 64, in the group") << "r"_L1 + pad(55) + "l o ggg"_L1
                                                                     << "r"
                                                                     << "o"
                                                                     << "ggg";
        // A rights field longer than 64 characters is returned whole.
        QTest::newRow("a long first field") << QString(70, u'r') + " l o g"_L1 << QString(70, u'r') << "o"
                                            << "g";
        // Letters beyond ASCII but within Latin-1 keep the 8-bit form comparable.
        QTest::newRow("Latin-1 letters") << QStringLiteral("dr\u00E9 1 \u00E5ke gr\u00FCn x")
                                         << QStringLiteral("dr\u00E9") << QStringLiteral("\u00E5ke")
                                         << QStringLiteral("gr\u00FCn");
    }
    void ownerGroupRights() {
        QFETCH(QString, line);
        QFETCH(QString, rights);
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QString o, g, r;
        // Three forms: copies into QStrings, views into the QString, and views into Latin-1 bytes;
        // each row must give the same three fields from all of them.
        GetOwnerGroupRights(line, o, g, r);
        QCOMPARE(r, rights);
        QCOMPARE(o, owner);
        QCOMPARE(g, group);

        QStringView ov, gv, rv;
        tb::OwnerGroupRights(line, ov, gv, rv);
        QCOMPARE(rv.toString(), rights);
        QCOMPARE(ov.toString(), owner);
        QCOMPARE(gv.toString(), group);

        // The same line received as 8-bit text.
        const QByteArray bytes = line.toLatin1();
        QLatin1StringView o8, g8, r8;
        tb::OwnerGroupRights(QLatin1StringView(bytes), o8, g8, r8);
        QCOMPARE(QString(r8), rights);
        QCOMPARE(QString(o8), owner);
        QCOMPARE(QString(g8), group);
    }

    void shortLines_data() {
        QTest::addColumn<QString>("line");
        // Fewer than four fields makes all three forms throw tb::Error, whatever the spacing.
        QTest::newRow("summary") << "total 123";
        QTest::newRow("empty") << "";
        QTest::newRow("three fields") << "a b c";
        // The blank run past the 64th character still leaves only three fields.
        QTest::newRow("three fields past character 64") << "a"_L1 + QString(70, u' ') + " b c"_L1;
    }
    void shortLines() {
        QFETCH(QString, line);
        QString o = QStringLiteral("o"), g, r;
        QVERIFY_THROWS_EXCEPTION(tb::Error, GetOwnerGroupRights(line, o, g, r));
        QStringView ov, gv, rv;
        QVERIFY_THROWS_EXCEPTION(tb::Error, tb::OwnerGroupRights(line, ov, gv, rv));
        const QByteArray bytes = line.toLatin1();
        QLatin1StringView o8, g8, r8;
        QVERIFY_THROWS_EXCEPTION(tb::Error, tb::OwnerGroupRights(QLatin1StringView(bytes), o8, g8, r8));
    }

    // Dates as the listing gives them, on 14 June 2026 (month 6).
    void parseDate_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("changed"); // the argument afterwards
        // Outputs are a blank followed by year-month-day. ParseDate also rewrites its argument,
        // turning the second of two blanks into 0, so Jun  5 becomes Jun 05.
        QTest::newRow("padded day") << "Jun  5 12:34"
                                    << " 2026-06-05"
                                    << "Jun 05 12:34";
        // December lies after June, today's month, so an entry with a time dates to the year
        // before.
        QTest::newRow("later month is last year") << "Dec 31 23:59"
                                                  << " 2025-12-31"
                                                  << "Dec 31 23:59";
        QTest::newRow("listed year") << "Dec 31 2001"
                                     << " 2001-12-31"
                                     << "Dec 31 2001";
        QTest::newRow("listed year, earlier month") << "Mar 3 2025"
                                                    << " 2025-03-03"
                                                    << "Mar 3 2025";
        QTest::newRow("listed year, padded day") << "Mar  3 2025"
                                                 << " 2025-03-03"
                                                 << "Mar 03 2025";
        QTest::newRow("listed year ahead") << "Jan 15 2031"
                                           << " 2031-01-15"
                                           << "Jan 15 2031";
        QTest::newRow("words after the year") << "Feb 2 1999 x"
                                              << " 1999-02-02"
                                              << "Feb 2 1999 x";
        // A third word counts as a year only when it is four digits; otherwise it is read like a
        // time, and December gives 2025.
        QTest::newRow("year of three digits is no year") << "Dec 1 999"
                                                         << " 2025-12-01"
                                                         << "Dec 1 999";
        QTest::newRow("year of five digits is no year") << "Dec 1 20011"
                                                        << " 2025-12-01"
                                                        << "Dec 1 20011";
        QTest::newRow("year with a letter is no year") << "Dec 1 2OO1"
                                                       << " 2025-12-01"
                                                       << "Dec 1 2OO1";
        QTest::newRow("earlier month") << "jan 3 10:00"
                                       << " 2026-01-03"
                                       << "jan 3 10:00";
        // MM-DD-YY: month 06, day 15, and year 04 read as 2004.
        QTest::newRow("dos date") << "06-15-04"
                                  << " 2004-06-15"
                                  << "06-15-04";
        // Unknown in any case, and 0, give UNKNOWN; an empty date gives a lone blank.
        QTest::newRow("unknown") << "UnKnown"
                                 << "UNKNOWN"
                                 << "UnKnown";
        QTest::newRow("zero") << "0"
                              << "UNKNOWN"
                              << "0";
        QTest::newRow("empty") << ""
                               << " "
                               << "";
        // After the rewrite the second two-blank gap turns 2020 into 02020, five digits and so no
        // year; June is today's month and gives 2026.
        QTest::newRow("two blanks twice") << "Jun  5  2020"
                                          << " 2026-06-05"
                                          << "Jun 05 02020";
        QTest::newRow("month in capitals") << "SEP 9 10:20"
                                           << " 2025-09-09"
                                           << "SEP 9 10:20";
        QTest::newRow("month in capitals, year") << "SEP 9 2020"
                                                 << " 2020-09-09"
                                                 << "SEP 9 2020";
        // Long s upper-cases to S, so the month reads as Sep; September is after June, giving
        // 2025.
        QTest::newRow("long s reads as S")
            << QStringLiteral("\u017Fep 9 10:00") << " 2025-09-09" << QStringLiteral("\u017Fep 9 10:00");
        // The current month counts as this year even for a day still ahead, here the 30th against
        // the 14th.
        QTest::newRow("this month is this year") << "Jun 30 10:00"
                                                 << " 2026-06-30"
                                                 << "Jun 30 10:00";
        // A sign before the day number is accepted.
        QTest::newRow("day with a sign") << "Jan +3 10:00"
                                         << " 2026-01-03"
                                         << "Jan +3 10:00";
        // Month 13 and day 40 pass unchecked, and the year text x9 is copied after 20 as written.
        QTest::newRow("dos year kept as written") << "13-40-x9"
                                                  << " 20x9-13-40"
                                                  << "13-40-x9";
    }
    void parseDate() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QString, changed);
        tb::SetClock([] { return QDateTime(QDate(2026, 6, 14), QTime(12, 0)); });
        QString s = in;
        // ParseDate returns the text and changes s in place; ListingDateText takes a const string
        // and gives the text as a view.
        QCOMPARE(ParseDate(s), out);
        QCOMPARE(s, changed);
        // The copy-free form gives the same text and leaves its argument alone.
        const QString untouched = in;
        QCOMPARE(tb::ListingDateText(untouched).text().toString(), out);
        QCOMPARE(untouched, in);
    }

    void badDates_data() {
        QTest::addColumn<QString>("in");
        // Each must throw tb::Error from ParseDate and from ListingDateText's constructor.
        QTest::newRow("no month") << "Foo 12 2020";
        QTest::newRow("no day") << "Jun";
        QTest::newRow("day not a number") << "Jun xx 12:00";
        QTest::newRow("no calendar date") << "Feb 30 12:00";
        QTest::newRow("dos not numbers") << "ab-cd-ef";
        QTest::newRow("dos time form") << "12-14-26 05:23AM";
        // Three blanks give a day field of 0, which is no day.
        QTest::newRow("three blanks make day 0") << "Jun   5 2020";
        // With no year given, February before June means 2026, which has no 29 February.
        QTest::newRow("29 February, no leap year near") << "Feb 29 10:00";
        QTest::newRow("day beyond two digits") << "Jun 100 10:00";
        QTest::newRow("month with a letter beyond ASCII") << QStringLiteral("J\u00FCn 5 10:00");
        // The month must start at the first character.
        QTest::newRow("blank first") << " Jun 5 10:00";
        // Four zeros are taken as year 0, which is refused.
        QTest::newRow("year 0") << "Jun 5 0000";
        QTest::newRow("no calendar date in the listed year") << "Apr 31 2020";
    }
    void badDates() {
        QFETCH(QString, in);
        tb::SetClock([] { return QDateTime(QDate(2026, 6, 14), QTime(12, 0)); });
        QString s = in;
        QVERIFY_THROWS_EXCEPTION(tb::Error, ParseDate(s));
        // The error comes from construction, before text() is ever called.
        QVERIFY_THROWS_EXCEPTION(tb::Error, tb::ListingDateText{in});
    }

    // Dates read against today's date from the clock. 29 February is
    // checked in the year the date is given: the year after a leap year has
    // none, and a listing read in January gives last year's. A DOS form's
    // four digits are the year; its two digits are 20YY unless that date
    // lies more than a year after today, then 19YY (counted to the day).
    void datesAgainstToday_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out"); // empty: the conversion error
        // On 14 June 2025 February lies before June, so 2025, which has no 29 February.
        QTest::newRow("year after a leap year") << QDate(2025, 6, 14) << u"Feb 29 12:00"_s << QString();
        QTest::newRow("listed leap year") << QDate(2025, 3, 1) << u"Feb 29 2024"_s << u" 2024-02-29"_s;
        QTest::newRow("listed year that has none") << QDate(2024, 3, 1) << u"Feb 29 2023"_s << QString();
        QTest::newRow("leap year") << QDate(2024, 6, 14) << u"Feb 29 12:00"_s << u" 2024-02-29"_s;
        // In January February is still ahead, so the date goes to the year before, 2024, a leap
        // year.
        QTest::newRow("January after a leap year") << QDate(2025, 1, 10) << u"Feb 29 12:00"_s << u" 2024-02-29"_s;
        // Likewise January 2028 sends February back to 2027, which has no 29th.
        QTest::newRow("January of a leap year") << QDate(2028, 1, 10) << u"Feb 29 12:00"_s << QString();
        QTest::newRow("on the day") << QDate(2028, 2, 29) << u"feb 29 00:01"_s << u" 2028-02-29"_s;
        const QDate june14(2026, 6, 14);
        QTest::newRow("four digits, last century") << june14 << u"12-14-1998"_s << u" 1998-12-14"_s;
        QTest::newRow("four digits, slashes") << june14 << u"12/14/1998"_s << u" 1998-12-14"_s;
        QTest::newRow("four digits, this century") << june14 << u"06-15-2004"_s << u" 2004-06-15"_s;
        QTest::newRow("four digits far ahead stay") << june14 << u"12-14-2098"_s << u" 2098-12-14"_s;
        // 2098 would lie more than a year ahead of 14 June 2026, so 98 becomes 1998.
        QTest::newRow("two digits far ahead") << june14 << u"12-14-98"_s << u" 1998-12-14"_s;
        QTest::newRow("two digits, past") << june14 << u"06-15-04"_s << u" 2004-06-15"_s;
        QTest::newRow("later this year") << june14 << u"12-31-26"_s << u" 2026-12-31"_s;
        // 14 June 2027 is exactly one year after today and keeps 20; one day later it moves to
        // 1927.
        QTest::newRow("a year ahead to the day") << june14 << u"06-14-27"_s << u" 2027-06-14"_s;
        QTest::newRow("a year and a day ahead") << june14 << u"06-15-27"_s << u" 1927-06-15"_s;
        QTest::newRow("a year ahead, earlier month") << june14 << u"05-31-27"_s << u" 2027-05-31"_s;
        QTest::newRow("a year ahead, later month") << june14 << u"07-01-27"_s << u" 1927-07-01"_s;
        QTest::newRow("two years ahead, January") << june14 << u"01-01-28"_s << u" 1928-01-01"_s;
        // Even with no calendar date the century is chosen: 26 stays in 2026, and 98 goes to 1998.
        QTest::newRow("no calendar date, this year") << june14 << u"13-40-26"_s << u" 2026-13-40"_s;
        QTest::newRow("no calendar date, far ahead") << june14 << u"13-40-98"_s << u" 1998-13-40"_s;
        // Read in 2099, 2098 is in the past, so it keeps 20.
        QTest::newRow("98 read in 2099") << QDate(2099, 6, 14) << u"12-14-98"_s << u" 2098-12-14"_s;
        QTest::newRow("00 read in 2099") << QDate(2099, 6, 14) << u"01-01-00"_s << u" 2000-01-01"_s;
        // From 29 February 2028 a year ahead reaches 28 February 2029; 1 March is beyond and goes
        // to 1929.
        QTest::newRow("from a leap day, a year ahead") << QDate(2028, 2, 29) << u"02-28-29"_s << u" 2029-02-28"_s;
        QTest::newRow("from a leap day, beyond") << QDate(2028, 2, 29) << u"03-01-29"_s << u" 1929-03-01"_s;
    }
    void datesAgainstToday() {
        QFETCH(QDate, today);
        QFETCH(QString, in);
        QFETCH(QString, out);
        tb::SetClock([today] { return QDateTime(today, QTime(12, 0)); });
        QString s = in;
        if (out.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(tb::Error, ParseDate(s));
            QVERIFY_THROWS_EXCEPTION(tb::Error, tb::ListingDateText{in});
        } else {
            QCOMPARE(ParseDate(s), out);
            QCOMPARE(tb::ListingDateText(in).text().toString(), out);
            // In a listing's scope, against the day it opened on, whatever
            // the clock says afterwards.
            const tb::ListingDateScope scope;
            tb::SetClock([] { return QDateTime(QDate(2000, 1, 1), QTime(0, 0)); });
            QCOMPARE(tb::ListingDateText(in).text().toString(), out);
        }
    }

    // In a listing scope the clock is read once, when the outermost scope
    // opens; outside one, at every date.
    void listingScopeReadsClockOnce() {
        int reads = 0;
        QDate day(2026, 6, 14);
        // Counts each time the clock is read; the date it returns can be changed through day.
        tb::SetClock([&] {
            ++reads;
            return QDateTime(day, QTime(12, 0));
        });
        {
            const tb::ListingDateScope scope;
            const tb::ListingDateScope inner;
            // The inner scope, opened inside the outer one, reads nothing more.
            QCOMPARE(reads, 1);
            day = QDate(2027, 1, 1); // midnight on new year's eve, within the listing
            QString a = QStringLiteral("Dec 31 23:59");
            // Both dates still use 14 June 2026 from the scope's one read, so December is last
            // year, 2025.
            QCOMPARE(ParseDate(a), QStringLiteral(" 2025-12-31"));
            QCOMPARE(tb::ListingDateText(u"Jun 1 00:00").text().toString(), QStringLiteral(" 2026-06-01"));
            QCOMPARE(reads, 1);
        }
        QString b = QStringLiteral("Dec 31 23:59");
        // Outside the scopes the clock is read again and gives 1 January 2027, so December goes
        // back to 2026.
        QCOMPARE(ParseDate(b), QStringLiteral(" 2026-12-31"));
        QCOMPARE(reads, 2);
        // A scope opened after the clock was replaced sees the replacement.
        tb::SetClock([] { return QDateTime(QDate(2030, 3, 1), QTime(0, 0)); });
        const tb::ListingDateScope later;
        // January is before March, so 2030.
        QCOMPARE(tb::ListingDateText(u"Jan 2 10:00").text().toString(), QStringLiteral(" 2030-01-02"));
    }

    // Around new year: a time is dated within the last twelve months, a
    // listed year is the year, whatever the day; the looked-up dates of a
    // listing agree.
    void turnOfTheYear_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The two clocks are two minutes apart across midnight at the new year.
        const QDateTime lastMinute(QDate(2026, 12, 31), QTime(23, 59));
        const QDateTime firstMinute(QDate(2027, 1, 1), QTime(0, 1));
        QTest::newRow("old year's eve, time on the day") << lastMinute << u"Dec 31 23:58"_s << u" 2026-12-31"_s;
        // On 31 December every month is at or before today's, so 1 January with a time is in 2026.
        QTest::newRow("old year's eve, time in January") << lastMinute << u"Jan 1 00:01"_s << u" 2026-01-01"_s;
        QTest::newRow("old year's eve, next year listed") << lastMinute << u"Jan 1 2027"_s << u" 2027-01-01"_s;
        // A minute into 2027 December is after January, so the eve's time dates to 2026.
        QTest::newRow("new year, time of the eve") << firstMinute << u"Dec 31 23:58"_s << u" 2026-12-31"_s;
        QTest::newRow("new year, time of the day") << firstMinute << u"Jan 1 00:00"_s << u" 2027-01-01"_s;
        QTest::newRow("new year, last year listed") << firstMinute << u"Dec 31 2026"_s << u" 2026-12-31"_s;
        QTest::newRow("new year, an old year listed") << firstMinute << u"Dec 31 2001"_s << u" 2001-12-31"_s;
    }
    void turnOfTheYear() {
        QFETCH(QDateTime, now);
        QFETCH(QString, in);
        QFETCH(QString, out);
        tb::SetClock([now] { return now; });
        QString s = in;
        QCOMPARE(ParseDate(s), out);
        const tb::ListingDateScope scope;
        tb::ListingDates dates;
        const QByteArray bytes = in.toLatin1();
        // The date is split on single blanks into month, day and time or year, which each row's
        // text keeps.
        const QList<QByteArray> words = bytes.split(' ');
        // Eleven characters are the length of a text such as  2026-12-31: a blank and ten for the
        // date.
        char room[11];
        QCOMPARE(dates.text(QLatin1StringView(words[0]), QLatin1StringView(words[1]), QLatin1StringView(words[2]), room)
                     .toString(),
                 out);
    }

    void directoryTest_data() {
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dir");
        QTest::newRow("dir") << true << "x" << true;
        QTest::newRow("file") << false << "x.txt" << false;
        // Besides isDir, a name counts as a directory if it holds incomplete in any case or a dot
        // directly before a slash.
        QTest::newRow("incomplete any case") << false << "Movie-(InComplete)" << true;
        QTest::newRow("dot slash") << false << "a./b" << true;
        QTest::newRow("dot, then slash later") << false << "a.b/c" << false;
        // All ten letters of the word are needed.
        QTest::newRow("word cut short") << false << "x-incomplet" << false;
        QTest::newRow("word at the end") << false << "Release-INCOMPLETE" << true;
        QTest::newRow("beside other letters") << false << QStringLiteral("\u00DCber-incomplete") << true;
        // Dotless i upper-cases to I, so the word is matched on upper case.
        QTest::newRow("dotless i upper-cases to I") << false << QStringLiteral("\u0131ncomplete") << true;
        QTest::newRow("other letters only") << false << QStringLiteral("\u00DCber") << false;
        // Long names, read eight characters at a time where they are bytes:
        // a match across the eighth and ninth character, a match after
        // false starts in the same eight, and a character beyond ASCII after
        // or before the match.
        QTest::newRow("dot slash across eight") << false << "abcdefg./hij" << true;
        QTest::newRow("dot slash as the ninth") << false << "abcdefg./" << true;
        QTest::newRow("word across eight") << false << "abcdefgIncomplete-x" << true;
        QTest::newRow("false starts, then the word") << false << "in.Inbox.INCOMPLETE.r00" << true;
        QTest::newRow("false starts only") << false << "Inside.Interview.Info-iND2004.nfo" << false;
        QTest::newRow("dots without slash") << false << "Midnight.Express.2004.720p.BluRay.x264-iND42" << false;
        // A slash before a dot does not count.
        QTest::newRow("slash dot") << false << "Midnight.Express/.2004.720p-iND42" << false;
        QTest::newRow("word, then beyond ASCII") << false << QStringLiteral("Release.INCOMPLETE-\u00E9t\u00E9") << true;
        QTest::newRow("beyond ASCII, then the word") << false << QStringLiteral("\u00E9t\u00E9.Release.INCOMPLETE") << true;
        QTest::newRow("beyond ASCII, no word") << false << QStringLiteral("Release.Summer-\u00E9t\u00E9.2004") << false;
    }
    void directoryTest() {
        QFETCH(bool, isDir);
        QFETCH(QString, name);
        QFETCH(bool, dir);
        QCOMPARE(tb::IsListedDirectory(isDir, name), dir);
        // The same name received as Latin-1 bytes.
        if (name.toLatin1() == name.toLatin1().constData() && QString::fromLatin1(name.toLatin1()) == name) {
            const QByteArray bytes = name.toLatin1();
            QCOMPARE(tb::IsListedDirectory(isDir, QLatin1StringView(bytes)), dir);
        }
    }

    // The looked-up dates of a listing, one at a time or all worked out
    // first, are what each date read on its own gives, for every month and
    // day (any case, one or two digits), in a leap year and in another, early
    // and late in the year; a day that is no date is not looked up, so it is
    // read the long way and told.
    void listingDatesMatchEachDate_data() {
        QTest::addColumn<QDate>("today");
        QTest::newRow("leap year, June") << QDate(2024, 6, 14);
        QTest::newRow("January after a leap year") << QDate(2025, 1, 10);
        QTest::newRow("December") << QDate(2026, 12, 14);
    }
    void listingDatesMatchEachDate() {
        QFETCH(QDate, today);
        tb::SetClock([today] { return QDateTime(today, QTime(12, 0)); });
        const tb::ListingDateScope scope;
        // dates is asked one date at a time, so its second pass reads what its first pass worked
        // out; workedOut works out every date before any is asked.
        tb::ListingDates dates;
        tb::ListingDates workedOut; // every date worked out at once, as a listing's threads read them
        workedOut.workOutAll();
        // Month names in mixed case, since the lookup ignores case.
        static const char* const kMonths[] = {"Jan", "FEB", "mar", "Apr", "MAY", "jun",
                                              "Jul", "aUg", "Sep", "Oct", "Nov", "Dec"};
        int refused = 0;
        for (int pass = 0; pass < 2; ++pass) { // the second pass reads what the first worked out
            for (const char* month : kMonths) {
                // Days 0 to 32, each in its bare and zero-padded form, so 5 and 05; from 10 up
                // both are the same.
                for (int day = 0; day <= 32; ++day) {
                    for (const QByteArray& dayText :
                         {QByteArray::number(day), QByteArray::number(day).rightJustified(2, '0')}) {
                        const QString listed =
                            QString::fromLatin1(month) + u' ' + QString::fromLatin1(dayText) + u" 12:34"_s;
                        QString expected;
                        // An error leaves expected empty, and the lookup must then give nothing.
                        try {
                            expected = tb::ListingDateText(listed).text().toString();
                        } catch (const tb::Error&) {
                        }
                        const QLatin1StringView looked =
                            dates.text(QLatin1StringView(month), QLatin1StringView(dayText));
                        QVERIFY2(looked.toString() == expected, qPrintable(listed));
                        QVERIFY2(workedOut.text(QLatin1StringView(month), QLatin1StringView(dayText)).toString() ==
                                     expected,
                                 qPrintable(listed));
                        // Refusals are counted on the first pass only.
                        refused += pass == 0 && expected.isEmpty() ? 1 : 0;
                        // The same day listed with a year (a leap year and
                        // another), or with a time, through the third word.
                        for (const char* third : {"2024", "2023", "12:34"}) {
                            const QString withThird = QString::fromLatin1(month) + u' ' +
                                                      QString::fromLatin1(dayText) + u' ' + QString::fromLatin1(third);
                            QString want;
                            try {
                                want = tb::ListingDateText(withThird).text().toString();
                            } catch (const tb::Error&) {
                            }
                            char room[11];
                            QVERIFY2(dates.text(QLatin1StringView(month), QLatin1StringView(dayText),
                                                QLatin1StringView(third), room)
                                             .toString() == want,
                                     qPrintable(withThird));
                        }
                    }
                }
            }
        }
        // Per month, day 0 as 0 and 00 and day 32 twice make four refusals, 48 in all; dates such
        // as 31 April add to it.
        QVERIFY(refused >= 2 * 12 * 2); // days 0 and 32 at least
        // No month name, or no day.
        QVERIFY(dates.text("Foo"_L1, "1"_L1).isNull());
        QVERIFY(dates.text("Janu"_L1, "1"_L1).isNull());
        QVERIFY(dates.text("Jan"_L1, "1x"_L1).isNull());
        QVERIFY(dates.text("Jan"_L1, "123"_L1).isNull());
        // Days must be bare digits from 1 to 31: signs, separators, blanks, other bytes, 0, 00, 32
        // and 99 are refused.
        for (const char* day : {"x1", "1x", "/1", ":1", "1/", "1:", " 1", "1 ", "\xB1", "0", "00", "32", "99"})
            QVERIFY2(dates.text("Jan"_L1, QLatin1StringView(day)).isNull(), day);
        // A month with any character other than an ASCII letter is refused.
        for (const char* month : {"J@n", "\xCA\xC1\xCE", "Ja\xEE", "Ja."})
            QVERIFY2(dates.text(QLatin1StringView(month), "1"_L1).isNull(), month);
        // Case and a leading zero do not change the date.
        QCOMPARE(dates.text("jaN"_L1, "01"_L1), dates.text("JAN"_L1, "1"_L1));
    }
};

QTEST_GUILESS_MAIN(TstListing)
#include "tst_listing.moc"
