// The listing's text routines: owner/group/rights and dates.

#include "core/errors.h"
#include "core/listing.h"
#include "core/seams.h"

#include <QTest>

class TstListing : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { tb::SetClock({}); }

    void ownerGroupRights_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        QTest::newRow("directory") << "drwxr-xr-x   3 alpha    beta         4096 Jun  5 12:34 archive"
                                   << "drwxr-xr-x"
                                   << "alpha"
                                   << "beta";
        QTest::newRow("file") << "-rw-r--r-- 1 bob users 12 Dec 14 2025 a b c.txt"
                              << "-rw-r--r--"
                              << "bob"
                              << "users";
        QTest::newRow("leading blanks shift the fields") << "   drwxr-xr-x 2 alpha beta 0 Jan 1 00:00 x"
                                                         << ""
                                                         << "2"
                                                         << "alpha";
        QTest::newRow("tabs are no separators") << "-rw-r--r--\t1 o g 1 Jan 1 2020 f"
                                                << "-rw-r--r--\t1"
                                                << "g"
                                                << "1";
        QTest::newRow("exactly four fields") << "a b c d"
                                             << "a"
                                             << "c"
                                             << "d";
    }
    void ownerGroupRights() {
        QFETCH(QString, line);
        QFETCH(QString, rights);
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QString o, g, r;
        GetOwnerGroupRights(line, o, g, r);
        QCOMPARE(r, rights);
        QCOMPARE(o, owner);
        QCOMPARE(g, group);
    }

    void shortLines_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("summary") << "total 123";
        QTest::newRow("empty") << "";
        QTest::newRow("three fields") << "a b c";
    }
    void shortLines() {
        QFETCH(QString, line);
        QString o = QStringLiteral("o"), g, r;
        QVERIFY_THROWS_EXCEPTION(tb::Error, GetOwnerGroupRights(line, o, g, r));
    }

    // Dates as the listing gives them, on 14 June 2026 (month 6).
    void parseDate_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("changed"); // the argument afterwards
        QTest::newRow("padded day") << "Jun  5 12:34"
                                    << " 2026-06-05"
                                    << "Jun 05 12:34";
        QTest::newRow("later month is last year") << "Dec 31 2001"
                                                  << " 2025-12-31"
                                                  << "Dec 31 2001";
        QTest::newRow("earlier month") << "jan 3 10:00"
                                       << " 2026-01-03"
                                       << "jan 3 10:00";
        QTest::newRow("dos date") << "06-15-04"
                                  << " 2004-06-15"
                                  << "06-15-04";
        QTest::newRow("unknown") << "UnKnown"
                                 << "UNKNOWN"
                                 << "UnKnown";
        QTest::newRow("zero") << "0"
                              << "UNKNOWN"
                              << "0";
        QTest::newRow("empty") << ""
                               << " "
                               << "";
        QTest::newRow("two blanks twice") << "Jun  5  2020"
                                          << " 2026-06-05"
                                          << "Jun 05 02020";
    }
    void parseDate() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QString, changed);
        tb::SetClock([] { return QDateTime(QDate(2026, 6, 14), QTime(12, 0)); });
        QString s = in;
        QCOMPARE(ParseDate(s), out);
        QCOMPARE(s, changed);
    }

    void badDates_data() {
        QTest::addColumn<QString>("in");
        QTest::newRow("no month") << "Foo 12 2020";
        QTest::newRow("no day") << "Jun";
        QTest::newRow("day not a number") << "Jun xx 12:00";
        QTest::newRow("no calendar date") << "Feb 30 12:00";
        QTest::newRow("dos not numbers") << "ab-cd-ef";
        QTest::newRow("dos time form") << "12-14-26 05:23AM";
    }
    void badDates() {
        QFETCH(QString, in);
        tb::SetClock([] { return QDateTime(QDate(2026, 6, 14), QTime(12, 0)); });
        QString s = in;
        QVERIFY_THROWS_EXCEPTION(tb::Error, ParseDate(s));
    }

    void directoryTest_data() {
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dir");
        QTest::newRow("dir") << true << "x" << true;
        QTest::newRow("file") << false << "x.txt" << false;
        QTest::newRow("incomplete any case") << false << "Movie-(InComplete)" << true;
        QTest::newRow("dot slash") << false << "a./b" << true;
    }
    void directoryTest() {
        QFETCH(bool, isDir);
        QFETCH(QString, name);
        QFETCH(bool, dir);
        QCOMPARE(tb::IsListedDirectory(isDir, name), dir);
    }
};

QTEST_GUILESS_MAIN(TstListing)
#include "tst_listing.moc"
