// The readers of the "SITE SWHO" and "SITE REQUESTS" replies, in the default
// forms and through stored layouts, and the request-name joiner.

#include "siteops/replylayouts.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using tb::OnlineUser;
using tb::SiteRequest;

namespace {

// A ReplyText: the command, the given lines, each ended by CR LF.
QString reply(const QString& command, const QStringList& lines) {
    // The command comes first, as the reply's own first line; a dummy-row count of 0 starts
    // reading at it, so rows must not be placed before it.
    QString text = command + u"\r\n"_s;
    for (const QString& line : lines)
        text += line + u"\r\n"_s;
    return text;
}

// The worked example's row: PID 101 in 1-5, name from 9, ident from 19,
// online from 31, idle from 44; bars at 7, 18, 30 and 40.
QString column(const QString& pid, const QString& name, const QString& ident = u"aliceid"_s) {
    // A negative width left-aligns and a positive one right-aligns, so "101" and "alice" give
    // "200-   101 | alice    |aliceid    |0:12:30  |   0:01". After the five-character "200- ",
    // the PID fills 1-5 and its last digit is the line's tenth character, which the list-ending
    // tests rely on.
    return u"200- "_s + QStringLiteral("%1 | %2|%3|%4|   %5")
                            .arg(pid, 5)
                            .arg(name, -9)
                            .arg(ident, -11)
                            .arg(u"0:12:30"_s, -9)
                            .arg(u"0:01"_s);
}

// The users as the grid shows them: up to the first empty PID.
QStringList shownUsers(const QList<OnlineUser>& users) {
    // Mirrors the grid: the first user with an empty PID hides itself and every user after it, so
    // an empty row in the list shows up as a cut-off list.
    QStringList out;
    for (const OnlineUser& u : users) {
        if (u.pid.isEmpty())
            break;
        // The six fields are joined in grid order; an unread SSL leaves a trailing bar, as in
        // "101|alice|aliceid|0:12:30|0:01|".
        out << QStringList{u.pid, u.name, u.ident, u.online, u.idle, u.ssl}.join(u'|');
    }
    return out;
}

// Same cut-off rule for requests: the first empty id ends the shown list.
QStringList shownRequests(const QList<SiteRequest>& requests) {
    QStringList out;
    for (const SiteRequest& r : requests) {
        if (r.id.isEmpty())
            break;
        out << QStringList{r.id, r.requester, r.text}.join(u'|');
    }
    return out;
}

// Each letter run marks where one value is read; the tests below show that a lower-case or other
// character ends every line's reading at that point.
const QString kWorkedLayout = u"AAAAA|BBBBBBBB|CCCCCCCCCC|DDDDDDDD|EEEEEE"_s;
// The closing line has a blank after 200 rather than a dash, so each layout row puts it last,
// after the listed lines.
const QString kClosing = u"200 Command Successful."_s;

// The default table: three header lines, the rows, three closing lines.
QString table(const QStringList& rows) {
    // Header and footer lines carry the same "200-" prefix as the rows; only the rows with a bar
    // and a PID become users.
    return reply(u"SITE SWHO"_s, QStringList{u"200- +---+"_s, u"200- | PID | User |"_s, u"200- +---+"_s} + rows +
                                     QStringList{u"200- +---+"_s, u"200-  Currently n user(s) online."_s, kClosing});
}

} // namespace

// Each test row compares the parsed list through shownUsers or shownRequests, so both what is read
// and where the shown list stops are checked.
class TstReplyLayouts : public QObject {
    Q_OBJECT

private slots:
    // firstLine is the dummy-row count as typed; empty means none is given. ok is both the
    // expected return and whether why stays empty.
    void onlineUsers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("shown");

        const QString cmd = u"SITE SWHO"_s;
        const QString alice = column(u"101"_s, u"alice"_s);
        const QString bob = column(u"102"_s, u"bob"_s, u"bobid"_s);
        const QString aliceShown = u"101|alice|aliceid|0:12:30|0:01|"_s;
        const QString bobShown = u"102|bob|bobid|0:12:30|0:01|"_s;

        // The bare "200- " before alice is passed over, not read as an empty row.
        QTest::newRow("worked example") << reply(cmd, {u"200- "_s, alice, kClosing}) << kWorkedLayout << u""_s
                                        << true << QStringList{aliceShown};
        QTest::newRow("bare 200- between users is skipped")
            << reply(cmd, {alice, u"200- "_s, bob, kClosing}) << kWorkedLayout << u""_s << true
            << QStringList{aliceShown, bobShown};
        QTest::newRow("empty line ends the list")
            << reply(cmd, {alice, u""_s, bob, kClosing}) << kWorkedLayout << u""_s << true << QStringList{aliceShown};
        // The extra bar moves every later column one character to the right, so each value loses
        // its first character: "alice" reads as "lice".
        QTest::newRow("two bars shift the later columns")
            << reply(cmd, {alice, kClosing}) << u"AAAAA||BBBBBBBB|CCCCCCCCCC|DDDDDDDD|EEEEEE"_s << u""_s << true
            << QStringList{u"101|lice|liceid|:12:30|:01|"_s};
        QTest::newRow("lower-case token ends each line there")
            << reply(cmd, {alice, bob, kClosing}) << u"AAAAA|BBBBBBBB|cccccccccc|DDDDDDDD|EEEEEE"_s << u""_s << true
            << QStringList{u"101|alice||||"_s, u"102|bob||||"_s};
        QTest::newRow("other character ends each line there")
            << reply(cmd, {alice, kClosing}) << u"AAAAA|BBBBBBBB|XXXXXXXXXX|DDDDDDDD|EEEEEE"_s << u""_s << true
            << QStringList{u"101|alice||||"_s};
        // B starts before A here, and the expected row keeps the PID but leaves the name and every
        // later value empty.
        QTest::newRow("B before A leaves the name empty")
            << reply(cmd, {u"200- alice  |  101"_s, kClosing}) << u"BBBBB|AAAAA"_s << u""_s << true
            << QStringList{u"101|||||"_s};
        // Before the first user, a row whose PID is not a number (the header, "abc") is dropped
        // rather than ending the list.
        QTest::newRow("non-numeric PIDs before the first user are passed over")
            << reply(cmd, {u"200-   PID | User     | Ident"_s, column(u"abc"_s, u"x"_s), alice, kClosing}) << kWorkedLayout
            << u""_s << true << QStringList{aliceShown};
        // "  xyz" puts 'z' at the tenth character, so after alice the list ends and bob is never
        // read.
        QTest::newRow("after a user, no digit as tenth character ends the list")
            << reply(cmd, {alice, column(u"xyz"_s, u"x"_s), bob, kClosing}) << kWorkedLayout << u""_s << true
            << QStringList{aliceShown};
        // "  1x2" has '2' at the tenth character, so reading goes on; the row itself adds nobody
        // and bob still follows.
        QTest::newRow("after a user, a non-numeric PID ending in a digit adds nobody")
            << reply(cmd, {alice, column(u"1x2"_s, u"x"_s), bob, kClosing}) << kWorkedLayout << u""_s << true
            << QStringList{aliceShown, bobShown};
        // A count of 2 skips the command line and alice; the bare "200- " is then passed over and
        // bob is the only user.
        QTest::newRow("dummy rows pass over the first lines")
            << reply(cmd, {alice, u"200- "_s, bob, kClosing}) << kWorkedLayout << u"2"_s << true
            << QStringList{bobShown};
        // With 0 the command line is read as a row, but as a non-numeric PID before any user it
        // adds nobody.
        QTest::newRow("dummy rows 0 read the command line too")
            << reply(cmd, {alice, kClosing}) << kWorkedLayout << u"0"_s << true << QStringList{aliceShown};
        // "200-" and "2" before alice add nobody; "200" after alice becomes an empty row in the
        // list, which hides bob from the shown list.
        QTest::newRow("short lines read as an empty row")
            << reply(cmd, {u"200-"_s, u"2"_s, alice, u"200"_s, bob, kClosing}) << kWorkedLayout << u""_s << true
            << QStringList{aliceShown};
        QTest::newRow("values past the end of a short row are empty")
            << reply(cmd, {u"200-   101 | alice"_s, kClosing}) << kWorkedLayout << u""_s << true
            << QStringList{u"101|alice||||"_s};
        // A sixth run, F, fills the SSL field; the C and D runs start left of their values, and
        // the expected row still holds "id" and "1:00".
        QTest::newRow("SSL is read, C and D a little to the left")
            << reply(cmd, {u"200-   7   bob  id  1:00     2:00   yes"_s, kClosing}) << u"AAA|BBB|CC|DDDD|EEEE|FFF"_s
            << u""_s << true << QStringList{u"7|bob|id|1:00|2:00|yes"_s};
        // A count that is not a whole number, or is negative, fails and leaves the list empty.
        QTest::newRow("dummy rows not a number") << reply(cmd, {alice}) << kWorkedLayout << u"two"_s << false
                                                 << QStringList{};
        QTest::newRow("dummy rows negative") << reply(cmd, {alice}) << kWorkedLayout << u"-1"_s << false
                                             << QStringList{};

        // The default table takes values between bars and trims them; a sixth column fills SSL
        // ("no").
        QTest::newRow("default table")
            << table({u"200- | 101 | alice | aliceid | 0:12:30 | 0:01 |"_s,
                      u"200- | 4712 | bob | *@127.0.0.1 | 0:00:01 | 0:00 | no |"_s})
            << u""_s << u""_s << true
            << QStringList{u"101|alice|aliceid|0:12:30|0:01|"_s, u"4712|bob|*@127.0.0.1|0:00:01|0:00|no"_s};
        QTest::newRow("default table: a blank PID ends the shown list")
            << table({u"200- | 101 | alice | a | 1 | 2 |"_s, u"200- |  | ghost | g | 1 | 2 |"_s,
                      u"200- | 103 | carol | c | 1 | 2 |"_s})
            << u""_s << u""_s << true << QStringList{u"101|alice|a|1|2|"_s};
        QTest::newRow("default table: a line without a bar ends the shown list")
            << table({u"200- | 101 | alice | a | 1 | 2 |"_s, u"200- no bar here"_s, u"200- | 103 | carol | c | 1 | 2 |"_s})
            << u""_s << u""_s << true << QStringList{u"101|alice|a|1|2|"_s};
        QTest::newRow("default table: no users") << table({}) << u""_s << u""_s << true << QStringList{};
        // An empty reply, or a refusal with no rows, is success with no users, not a failure.
        QTest::newRow("empty reply") << u""_s << u""_s << u""_s << true << QStringList{};
        QTest::newRow("empty reply with a layout") << u""_s << kWorkedLayout << u""_s << true << QStringList{};
        QTest::newRow("refusal with a layout") << reply(cmd, {u"550 You do not have access to this command."_s})
                                               << kWorkedLayout << u""_s << true << QStringList{};
    }
    void onlineUsers() {
        QFETCH(QString, text);
        QFETCH(QString, layout);
        QFETCH(QString, firstLine);
        QFETCH(bool, ok);
        QFETCH(QStringList, shown);
        QList<OnlineUser> users;
        QString why;
        // Passing why lets the test require a reason exactly when parsing fails.
        QCOMPARE(tb::ParseOnlineUsers(text, layout, firstLine, &users, &why), ok);
        QCOMPARE(shownUsers(users), shown);
        QCOMPARE(why.isEmpty(), ok);
    }

    // 1001 users fit; the 1002nd is a failure and no list comes back.
    void onlineUsersLimit_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("barlessLines");
        QTest::addColumn<bool>("ok");
        QTest::newRow("layout, 1001 users") << kWorkedLayout << 1001 << 0 << true;
        QTest::newRow("layout, 1002 users") << kWorkedLayout << 1002 << 0 << false;
        QTest::newRow("table, 1001 users") << u""_s << 1001 << 0 << true;
        QTest::newRow("table, 1002 users") << u""_s << 1002 << 0 << false;
        // A barless line after the 1001st user ends the list without counting as a user, so the
        // limit is not passed.
        QTest::newRow("table, 1001 users and a line without a bar") << u""_s << 1001 << 1 << true;
    }
    void onlineUsersLimit() {
        QFETCH(QString, layout);
        QFETCH(int, users);
        QFETCH(int, barlessLines);
        QFETCH(bool, ok);
        QStringList rows;
        for (int i = 0; i < users; ++i)
            rows << (layout.isEmpty() ? QStringLiteral("200- | %1 | u%1 | i | 1 | 2 |").arg(1000 + i)
                                      : column(QString::number(10000 + i), QStringLiteral("u%1").arg(i)));
        for (int i = 0; i < barlessLines; ++i)
            rows << u"200- no bar"_s;
        // Layout replies get no table header, only the rows and the closing line.
        const QString text = layout.isEmpty() ? table(rows) : reply(u"SITE SWHO"_s, rows + QStringList{kClosing});
        QList<OnlineUser> parsed;
        QString why;
        QCOMPARE(tb::ParseOnlineUsers(text, layout, QString(), &parsed, &why), ok);
        // On failure nothing comes back at all, not the first 1001 users.
        QCOMPARE(shownUsers(parsed).size(), ok ? users : 0);
        if (!ok)
            QCOMPARE(why, u"The reply lists more than 1001 users."_s);
    }

    void requests_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("shown");

        // The default form reads "[id] text ~ by requester (date)" after "200-" and two blanks.
        const QString cmd = u"SITE REQUESTS"_s;
        const QString example = u"200-  [12] Some.Release ~ by alice (01/15)"_s;
        // Pair tokens read the value between their two characters; the REQUEST token takes the
        // rest of the line.
        const QString workedLayout = u"[] ]( () REQUEST"_s;
        const QString layoutLine = u"200- [12] alice (01/15) Some.Release"_s;

        QTest::newRow("default: worked example") << reply(cmd, {u"200- Requests:"_s, example, kClosing}) << u""_s
                                                 << u""_s << true << QStringList{u"12|alice|Some.Release"_s};
        // "200- [3]" has only one blank before the bracket, so it is no entry and the example is
        // still read after it.
        QTest::newRow("default: one blank before the bracket is not an entry")
            << reply(cmd, {u"200- [3] x ~ by y (01/01)"_s, example}) << u""_s << u""_s << true
            << QStringList{u"12|alice|Some.Release"_s};
        QTest::newRow("default: no ] is not an entry")
            << reply(cmd, {u"200-  [7 Best ~ by bob (01/15)"_s, example}) << u""_s << u""_s << true
            << QStringList{u"12|alice|Some.Release"_s};
        // Without "~" the request text runs to the line's end and is trimmed; with "~" but no
        // "by", the requester stays empty.
        QTest::newRow("default: no ~, the text runs to the end")
            << reply(cmd, {u"200-  [7] Best Release "_s}) << u""_s << u""_s << true
            << QStringList{u"7||Best Release"_s};
        QTest::newRow("default: ~ without by, no requester")
            << reply(cmd, {u"200-  [7] Best ~ bob (01/15)"_s}) << u""_s << u""_s << true
            << QStringList{u"7||Best"_s};
        QTest::newRow("default: ( in the request text")
            << reply(cmd, {u"200-  [7] Best (2004) ~ by bob (01/15)"_s}) << u""_s << u""_s << true
            << QStringList{u"7|bob|Best (2004)"_s};
        QTest::newRow("default: no ( after the requester")
            << reply(cmd, {u"200-  [7] Best ~ by bob"_s}) << u""_s << u""_s << true << QStringList{u"7|bob|Best"_s};
        // "[ ]" yields an entry with an empty id, which hides the valid example after it from the
        // shown list.
        QTest::newRow("default: an empty id ends the shown list")
            << reply(cmd, {u"200-  [ ] x ~ by y (01/01)"_s, example}) << u""_s << u""_s << true << QStringList{};
        QTest::newRow("default: refusal gives nothing")
            << reply(cmd, {u"550 You do not have access to this command."_s}) << u""_s << u""_s << true
            << QStringList{};

        // The leading blank of the request text is kept, as the expected " Some.Release" shows,
        // while the id and requester come back trimmed.
        QTest::newRow("layout: worked example")
            << reply(cmd, {u"200- Current requests:"_s, layoutLine, kClosing}) << workedLayout << u""_s << true
            << QStringList{u"12|alice| Some.Release"_s};
        QTest::newRow("layout: bare 200- skipped, empty line ends")
            << reply(cmd, {layoutLine, u"200- "_s, u"200- [13] bob (01/16) Other"_s, u""_s, layoutLine})
            << workedLayout << u""_s << true << QStringList{u"12|alice| Some.Release"_s, u"13|bob| Other"_s};
        // "Request" is not upper case, so it reads as a pair token and not as the rest-of-line
        // token; the text stays empty.
        QTest::newRow("layout: mixed-case Request is a pair token")
            << reply(cmd, {u"200- [12] alice (01/15) Rest"_s}) << u"[] ]( () Request"_s << u""_s << true
            << QStringList{u"12|alice|"_s};
        // With REQUEST first, the rest of the line is used up and the id is never read, so the
        // entry's empty id shows nothing.
        QTest::newRow("layout: request token first leaves the id unread")
            << reply(cmd, {layoutLine}) << u"REQUEST [] ]("_s << u""_s << true << QStringList{};
        QTest::newRow("layout: request token second takes the rest of the line")
            << reply(cmd, {layoutLine}) << u"[] REQUEST ]("_s << u""_s << true
            << QStringList{u"12|| alice (01/15) Some.Release"_s};
        // The same character opens and closes a value, so "|12|" gives the id and "| alice |" the
        // requester.
        QTest::newRow("layout: one-character tokens")
            << reply(cmd, {u"200- |12| alice | text"_s}) << u"| | REQUEST"_s << u""_s << true
            << QStringList{u"12|alice| text"_s};
        QTest::newRow("layout: no pair token fills no entry")
            << reply(cmd, {layoutLine}) << u"REQUEST"_s << u""_s << true << QStringList{};
        QTest::newRow("layout: short lines read as an empty row")
            << reply(cmd, {u"200-"_s, layoutLine}) << workedLayout << u""_s << true
            << QStringList{u"12|alice| Some.Release"_s};
        // A count of 2 skips the command line and the first layout line, leaving only bob's
        // request.
        QTest::newRow("layout: dummy rows")
            << reply(cmd, {layoutLine, u"200- [13] bob (01/16) Other"_s}) << workedLayout << u"2"_s << true
            << QStringList{u"13|bob| Other"_s};
        // "1.5" is not a whole number and fails like a negative count.
        QTest::newRow("layout: dummy rows not a number")
            << reply(cmd, {layoutLine}) << workedLayout << u"1.5"_s << false << QStringList{};
        QTest::newRow("layout: dummy rows negative")
            << reply(cmd, {layoutLine}) << workedLayout << u"-2"_s << false << QStringList{};
    }
    void requests() {
        QFETCH(QString, text);
        QFETCH(QString, layout);
        QFETCH(QString, firstLine);
        QFETCH(bool, ok);
        QFETCH(QStringList, shown);
        QList<SiteRequest> parsed;
        QString why;
        // Same contract as for users: the return must match ok, and why must be empty only on
        // success.
        QCOMPARE(tb::ParseRequests(text, layout, firstLine, &parsed, &why), ok);
        QCOMPARE(shownRequests(parsed), shown);
        QCOMPARE(why.isEmpty(), ok);
    }

    void requestsLimit_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("ok");
        QTest::newRow("default, 1001") << u""_s << 1001 << true;
        QTest::newRow("default, 1002") << u""_s << 1002 << false;
        QTest::newRow("layout, 1001") << u"[] ]( () REQUEST"_s << 1001 << true;
        QTest::newRow("layout, 1002") << u"[] ]( () REQUEST"_s << 1002 << false;
    }
    void requestsLimit() {
        QFETCH(QString, layout);
        QFETCH(int, count);
        QFETCH(bool, ok);
        QStringList lines;
        // Ids start at 1 so that each line's id and text stay distinct and non-empty.
        for (int i = 1; i <= count; ++i)
            lines << (layout.isEmpty() ? QStringLiteral("200-  [%1] r%1 ~ by u (01/01)").arg(i)
                                       : QStringLiteral("200- [%1] u (01/01) r%1").arg(i));
        QList<SiteRequest> parsed;
        QString why;
        QCOMPARE(tb::ParseRequests(reply(u"SITE REQUESTS"_s, lines + QStringList{kClosing}), layout, QString(),
                                   &parsed, &why),
                 ok);
        // Past 1001 requests the list comes back empty rather than cut down.
        QCOMPARE(shownRequests(parsed).size(), ok ? count : 0);
        if (!ok)
            QCOMPARE(why, u"The reply lists more than 1001 requests."_s);
    }

    // Outer gaps become "-" and inner gaps "."; five words give "a-b.c.d-e", while two or three
    // words use only "-".
    void joinRequestWords_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("joined");
        QTest::newRow("one word unchanged") << u"Release"_s << u"Release"_s;
        QTest::newRow("two words") << u"a b"_s << u"a-b"_s;
        QTest::newRow("three words") << u"a b c"_s << u"a-b-c"_s;
        QTest::newRow("four words") << u"a b c d"_s << u"a-b.c-d"_s;
        QTest::newRow("five words") << u"a b c d e"_s << u"a-b.c.d-e"_s;
        // Runs of blanks count as one gap, and leading and trailing blanks are dropped before
        // joining.
        QTest::newRow("runs of blanks and blanks at the ends") << u"  a  b c d  "_s << u"a-b.c-d"_s;
        // Only blanks leave no words, so the result is empty.
        QTest::newRow("blanks only") << u"   "_s << u""_s;
    }
    void joinRequestWords() {
        QFETCH(QString, typed);
        QFETCH(QString, joined);
        QCOMPARE(tb::JoinRequestWords(typed), joined);
    }
};

// The parsers need no widgets, so a GUI-less application is enough to run the slots.
QTEST_GUILESS_MAIN(TstReplyLayouts)
#include "tst_replylayouts.moc"
