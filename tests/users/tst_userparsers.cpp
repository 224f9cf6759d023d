// Reading the site's user and group replies: the name lists, the labelled
// values of a user, the flag letters, the group memberships, IP masks and
// expiry dates.

#include "core/errors.h"
#include "core/replytext.h"
#include "tests/support/testsupport.h"
#include "users/userparsers.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tb;

namespace {

// Readers of labelInTagline besides ParseUserInfo's kinds.
constexpr int kReadFlags = -1;
// labelInTagline checks its kind column against these two values first and sends every other kind
// to ParseUserInfo, so a real kind must not equal either of them.
constexpr int kReadGroups = -2;

// A reply as the command call returns it: the command, then the lines, each
// ended by CR LF.
QString reply(const QString& command, const QStringList& lines) {
    QString text = command + u"\r\n"_s;
    for (const QString& line : lines)
        text += line + u"\r\n"_s;
    return text;
}

} // namespace

// QtTest runs each private slot as a test function and feeds each *_data table into the slot of
// the same name, one row at a time. m_ui is where expirationDate finds the messages that were
// shown.
class TstUserParsers : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::ScriptedInteraction> m_ui;

private slots:
    // QtTest calls init before every test function and before every data row, so each
    // expirationDate row starts with an empty message list.
    void init() { m_ui = std::make_unique<tbtest::ScriptedInteraction>(); }
    // Runs after every test function and row, so no ScriptedInteraction outlives the row that
    // created it.
    void cleanup() { m_ui.reset(); }

    void parseUsers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // Neither this header nor the closing summary rows contain the upper-case pair UL, so only
        // the two user rows produce names.
        const QString head = u"200- Username          Uploaded    Downloaded  Group"_s;
        // The expected order is the reply's order, bob then alice. No sorting takes place.
        QTest::newRow("site layout") << reply(u"SITE USERS"_s,
                                              {head, u"200- bob              UL:    12MB DL:     3MB Users"_s,
                                               u"200- alice            UL:     0MB DL:     0MB SiteOps"_s,
                                               u"200- ------"_s, u"200- SITEOPS: 1 GADMINS: 0 LEECHES: 0"_s,
                                               u"200 TOTAL USERS: 2"_s})
                                     << QStringList{u"bob"_s, u"alice"_s};
        QTest::newRow("line 0 is never read")
            << reply(u"200- fromcommand      UL"_s, {u"200 TOTAL USERS: 0"_s}) << QStringList{};
        // A name longer than the padded column is read up to the first blank, not cut at the
        // column's width.
        QTest::newRow("a long name is read to its blank")
            << reply(u"SITE USERS"_s, {u"200- abcdefghijklmnopqrstuvwxyz UL: 1MB"_s})
            << QStringList{u"abcdefghijklmnopqrstuvwxyz"_s};
        // bob's line has "up" but no UL and is dropped. eve's line ends in UL and still counts.
        QTest::newRow("a line without UL is no user")
            << reply(u"SITE USERS"_s, {u"200- bob              up: 1MB"_s, u"200- eve              UL"_s})
            << QStringList{u"eve"_s};
        QTest::newRow("UL right after a short name")
            << reply(u"SITE USERS"_s, {u"200- eve UL"_s}) << QStringList{u"eve"_s};
        // The lower-case "ul" does not match, so the line gives no name.
        QTest::newRow("UL compared in upper case only")
            << reply(u"SITE USERS"_s, {u"200- bob              ul: 1MB"_s}) << QStringList{};
        // A blank name column still produces an entry. The empty string keeps its place between
        // bob and eve.
        QTest::newRow("blank name column gives an empty name")
            << reply(u"SITE USERS"_s, {u"200- bob              UL"_s, u"200-                  UL: 1MB"_s,
                                       u"200- eve              UL"_s})
            << QStringList{u"bob"_s, u""_s, u"eve"_s};
        QTest::newRow("short and empty replies") << u"SITE USERS"_s << QStringList{};
        QTest::newRow("nothing at all") << QString() << QStringList{};
        // A last line that ends without CR LF is still read as a user line.
        QTest::newRow("last line without CR LF")
            << u"SITE USERS\r\n200- bob              UL: 1MB"_s << QStringList{u"bob"_s};
    }
    // QCOMPARE on QStringList checks the count, the order and every entry.
    void parseUsers() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QCOMPARE(ParseUsers(text), names);
    }

    // "200- " takes five characters and the name column the next sixteen. A blank follows, then
    // UL, as with bob plus fourteen blanks in the padded row.
    void userLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inDoubt");
        // Seventeen characters push UL one place right. The name is read whole to its blank, and
        // the expected empty doubt says this layout is not ambiguous.
        QTest::newRow("17 characters overflow the column")
            << u"200- abcdefghijklmnopq UL:     0MB DL:     0MB Users"_s << u"abcdefghijklmnopq"_s << false;
        QTest::newRow("16 characters fill the column")
            << u"200- abcdefghijklmnop UL:     0MB DL:     0MB Users"_s << u"abcdefghijklmnop"_s << false;
        QTest::newRow("a short name padded") << u"200- bob              UL:    12MB"_s << u"bob"_s << false;
        // With no blank between name and UL, everything up to the first blank is taken as the
        // name, including "UL:". The doubt text must be non-empty.
        QTest::newRow("the name runs into UL") << u"200- abcdefghijklmnopqUL: 1MB"_s << u"abcdefghijklmnopqUL:"_s
                                               << true;
        // The line has no blank after the name at all, so the rest of the line becomes the name,
        // still marked in doubt.
        QTest::newRow("the line ends in the name") << u"200- abcdefghijklmnopqrUL"_s << u"abcdefghijklmnopqrUL"_s
                                                   << true;
        // A blank inside the column cannot be told from padding, so both words are kept and the
        // result is flagged.
        QTest::newRow("two words in the column")
            << u"200- ann lee          UL:     0MB"_s << u"ann lee"_s << true;
        // Once the name has overflowed the column, reading stops at its first blank. The trailing
        // "x" is dropped without doubt.
        QTest::newRow("a word after a long name is not in the column")
            << u"200- abcdefghijklmnopq x UL: 1MB"_s << u"abcdefghijklmnopq"_s << false;
        // An all-blank column yields an empty name and no doubt.
        QTest::newRow("blank column") << u"200-                  UL: 1MB"_s << QString() << false;
    }
    // A name is read whole past its 16-character column; where the layout
    // leaves it in doubt, it says so.
    void userLines() {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(bool, inDoubt);
        const QList<tb::ListedUser> users = tb::ParseUserLines(reply(u"SITE USERS"_s, {line}));
        QCOMPARE(users.size(), 1);
        QCOMPARE(users[0].name, name);
        // Only whether doubt is non-empty is checked. Its wording is not pinned by this test.
        QCOMPARE(!users[0].doubt.isEmpty(), inDoubt);
    }

    // Two kinds of group line are expected: public lines "(n) Name" and private lines that start
    // with two blanks and a star. Other lines, such as the heading and the final status, give
    // nothing.
    void parseGroups_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("site layout")
            << reply(u"SITE GROUPS"_s, {u"200- Groups of this site:"_s, u"200- (  2) SiteOps            the ops"_s,
                                        u"200-  *Secret          hidden ones"_s, u"200- ( 10) Users              all"_s,
                                        u"200 Command Successful."_s})
            << QStringList{u"SiteOps"_s, u"*Secret"_s, u"Users"_s};
        // The name field starts at the blank after ")" and spans 19 characters, so "Grp descr"
        // fits whole and the description joins the name.
        QTest::newRow("text within 19 characters joins the name")
            << reply(u"SITE GROUPS"_s, {u"200- (1) Grp descr"_s}) << QStringList{u"Grp descr"_s};
        // The blank after ")" plus 18 letters, A through R, fill the 19 characters. "STUVW" falls
        // outside.
        QTest::newRow("19 characters from the blank")
            << reply(u"SITE GROUPS"_s, {u"200- (1) ABCDEFGHIJKLMNOPQRSTUVW"_s})
            << QStringList{u"ABCDEFGHIJKLMNOPQR"_s};
        // A line with "(" but no ")" is skipped, and the following line is still read.
        QTest::newRow("no closing parenthesis: skipped, list goes on")
            << reply(u"SITE GROUPS"_s, {u"200- (1 Broken"_s, u"200- (1) Next"_s}) << QStringList{u"Next"_s};
        // A private name keeps its star and takes 16 characters in all: the star plus "A" through
        // "O".
        QTest::newRow("private name keeps star, 16 characters")
            << reply(u"SITE GROUPS"_s, {u"200-  *ABCDEFGHIJKLMNOPQRS"_s}) << QStringList{u"*ABCDEFGHIJKLMNO"_s};
        // With one blank before the star, the line is neither private nor public (it has no
        // parenthesis), so nothing is read.
        QTest::newRow("one blank before the star is not private")
            << reply(u"SITE GROUPS"_s, {u"200- *Nope"_s}) << QStringList{};
        // A public line with nothing after the blank still yields an entry, an empty name.
        QTest::newRow("public line with nothing after it gives an empty name")
            << reply(u"SITE GROUPS"_s, {u"200- (1) "_s, u"200- (2) B"_s}) << QStringList{u""_s, u"B"_s};
        // QString::trimmed would also strip the tab and U+00A0. These expectations show that only
        // space characters are removed from the ends.
        QTest::newRow("only blanks are removed at the ends")
            << reply(u"SITE GROUPS"_s, {u"200- (1) \tTabbed             x"_s, u"200- (2) Nbsp\u00a0              y"_s})
            << QStringList{u"\tTabbed"_s, u"Nbsp\u00a0"_s};
        QTest::newRow("empty reply") << QString() << QStringList{};
    }
    void parseGroups() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QCOMPARE(ParseGroups(text), names);
    }

    // The list is cut at the first empty entry. That entry and everything after it are dropped.
    void namesUntilEmpty() {
        QCOMPARE(NamesUntilEmpty({u"a"_s, u"b"_s, u""_s, u"c"_s}), (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(NamesUntilEmpty({u"a"_s}), QStringList{u"a"_s});
        // A leading empty entry leaves nothing.
        QCOMPARE(NamesUntilEmpty({u""_s, u"a"_s}), QStringList{});
    }

    // Each row gives a label, a kind and the expected value. The label is matched without regard
    // to case, and the kind decides where the value ends.
    void parseUserInfo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        // The final "200 Command Successful." line gives the last box row a CR LF after it.
        // Several rows below depend on that line end.
        const QString box = reply(
            u"SITE USER bob"_s,
            {u"200- | Username: bob   Ratio: 3   Idle time: 10 |"_s, u"200- | Credits: 12.5 MB   Weekly Allotment: 2048mb |"_s,
             u"200- | Max Upload Speed: 100k/s   Max Download Speed: 55 K/S |"_s,
             u"200- | Gadmin/Leech Slots: 2 3   |"_s, u"200- | Tagline: Hello there      |"_s,
             u"200- | IP3: *@10.0.0.*"_s, u"200-  Added by siteop"_s, u"200 Command Successful."_s});
        QTest::newRow("word") << box << u"Ratio:"_s << 0 << u"3"_s;
        QTest::newRow("label ignores case") << box << u"IDLE TIME:"_s << 0 << u"10"_s;
        QTest::newRow("missing label") << box << u"Expires:"_s << 0 << u""_s;
        QTest::newRow("credits up to MB") << box << u"Credits:"_s << 97 << u"12.5"_s;
        // "2048mb" gives "2048": the unit is matched in lower case and needs no blank before it.
        QTest::newRow("allotment unit directly after, lower case") << box << u"Weekly Allotment:"_s << 97 << u"2048"_s;
        QTest::newRow("speed lower-case unit") << box << u"Max Upload Speed:"_s << 96 << u"100"_s;
        QTest::newRow("speed upper-case unit") << box << u"Max Download Speed:"_s << 96 << u"55"_s;
        QTest::newRow("first slot number") << box << u"Gadmin/Leech Slots:"_s << 0 << u"2"_s;
        QTest::newRow("second slot number") << box << u"Gadmin/Leech Slots:"_s << 2 << u"3"_s;
        // The padding and the closing bar of the box row are dropped, and the inner blank of
        // "Hello there" is kept.
        QTest::newRow("tagline less border") << box << u"Tagline:"_s << 99 << u"Hello there"_s;
        // The value runs from after the label to the end of its line, with no border on this
        // unboxed row.
        QTest::newRow("added by, whole line") << box << u"Added by"_s << 98 << u"siteop"_s;
        QTest::newRow("last word of a line ends with it") << box << u"IP3:"_s << 0 << u"*@10.0.0.*"_s;
        // A kind value the reader does not single out falls back to reading one word, as kind 0
        // does.
        QTest::newRow("unknown kind reads a word") << box << u"Ratio:"_s << 5 << u"3"_s;
        // The value starts one character past the label and ends at the next blank. The second
        // blank ends it at once, so the result is empty.
        QTest::newRow("two blanks after the label: empty word")
            << reply(u"SITE USER x"_s, {u"200- Ratio:  4 x"_s}) << u"Ratio:"_s << 0 << u""_s;
        // The second-word read skips the empty first word and lands on "4".
        QTest::newRow("two blanks after the label: second word is the first")
            << reply(u"SITE USER x"_s, {u"200- Ratio:  4 x"_s}) << u"Ratio:"_s << 2 << u"4"_s;
        // The character right after the label is skipped as if it were the separating blank, so
        // "45" reads as "5".
        QTest::newRow("value right after the label loses its first character")
            << reply(u"SITE USER x"_s, {u"200- Ratio:45 x"_s}) << u"Ratio:"_s << 0 << u"5"_s;
        // The "Ratio:" inside the tagline is not taken. The later row that holds the label on its
        // own is used.
        QTest::newRow("first occurrence that stands as a label, never inside the tagline")
            << reply(u"SITE USER x"_s, {u"200- Tagline: my Ratio: 9 x"_s, u"200- Ratio: 3 x"_s}) << u"Ratio:"_s << 0
            << u"3"_s;
        QTest::newRow("first of two occurrences as labels")
            << reply(u"SITE USER x"_s, {u"200- Ratio: 2 x"_s, u"200- Ratio: 3 x"_s}) << u"Ratio:"_s << 0 << u"2"_s;
        // After "3" comes neither a blank nor CR LF, so the word has no end and the result is
        // empty rather than "3".
        QTest::newRow("no end marker: empty") << u"SITE USER x\r\n200- Ratio: 3"_s << u"Ratio:"_s << 0 << u""_s;
        QTest::newRow("no MB after credits: empty")
            << reply(u"SITE USER x"_s, {u"200- Credits: 12"_s}) << u"Credits:"_s << 97 << u""_s;
        // A bordered or whole-line value needs its CR LF. Without it the result is empty.
        QTest::newRow("no line end for the tagline: empty") << u"x\r\nTagline: abc"_s << u"Tagline:"_s << 99 << u""_s;
        QTest::newRow("line end right at the start of a bordered value")
            << u"x\r\n200- Tagline:\r\n"_s << u"Tagline:"_s << 99 << u""_s;
        QTest::newRow("second word missing") << reply(u"x"_s, {u"200- Slots: 2"_s}) << u"Slots:"_s << 2 << u""_s;
        QTest::newRow("label at the very end") << u"x\r\nRatio:"_s << u"Ratio:"_s << 0 << u""_s;
        QTest::newRow("empty reply") << QString() << u"Ratio:"_s << 0 << u""_s;
        // An empty label matches nothing, so the result is empty.
        QTest::newRow("empty label") << box << QString() << 0 << u""_s;
    }
    void parseUserInfo() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QFETCH(int, kind);
        QFETCH(QString, value);
        QCOMPARE(ParseUserInfo(text, label, kind), value);
    }

    // "Added by" is read from the row it begins, boxed or not, never from
    // inside another value.
    void addedByRow_data() {
        // The last column is the exact text expected after "Added by", with borders and padding
        // removed where the rows show.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        const QString tagline = u"200- | Tagline: Proudly added by nobody   |"_s;
        QTest::newRow("site layout") << reply(u"SITE USER bob"_s, {u"200- | Ratio: 3 |"_s, u"200-  Added by siteop"_s,
                                                                   u"200 Command Successful."_s})
                                     << u"siteop"_s;
        // On a row that opens with "|", the closing bar and the padding before it belong to the
        // box and are removed.
        QTest::newRow("boxed row: the border is the box's")
            << reply(u"SITE USER bob"_s, {u"200- | Ratio: 3 |"_s, u"200- | Added by siteop            |"_s,
                                          u"200- +====+"_s, u"200 Command Successful."_s})
            << u"siteop"_s;
        QTest::newRow("boxed row of two words")
            << reply(u"SITE USER bob"_s, {u"200- |Added by the desk|"_s, u"200 Command Successful."_s})
            << u"the desk"_s;
        // An unboxed row keeps a bar at its end as part of the value.
        QTest::newRow("a bar that ends an unboxed row is the value's")
            << reply(u"SITE USER bob"_s, {u"200-  Added by pipe|"_s, u"200 Command Successful."_s}) << u"pipe|"_s;
        QTest::newRow("boxed row after a tagline holding the words")
            << reply(u"SITE USER bob"_s, {tagline, u"200- | Added by siteop |"_s, u"200- +====+"_s})
            << u"siteop"_s;
        // "Added by" after other text on the same row is not a row of its own, so neither of these
        // rows yields a value.
        QTest::newRow("after other text on its row: not a row of its own")
            << reply(u"SITE USER bob"_s, {u"200- | Groups: x Added by mallory |"_s, u"200- | Ratio: 3 Added by y |"_s})
            << u""_s;
        // The tagline's lower-case "added by" is passed over, and the later unboxed row gives
        // "siteop".
        QTest::newRow("a tagline holding the words comes first")
            << reply(u"SITE USER bob"_s, {tagline, u"200- +====+"_s, u"200-  Added by siteop"_s}) << u"siteop"_s;
        QTest::newRow("only the tagline holds them: empty")
            << reply(u"SITE USER bob"_s, {tagline, u"200 Command Successful."_s}) << u""_s;
        // The label matches in upper case on the final "200 " line. The blanks on both sides of
        // the value are trimmed.
        QTest::newRow("label in any case, on the final line")
            << reply(u"SITE USER bob"_s, {u"200 ADDED BY  alice  "_s}) << u"alice"_s;
        // Markup is returned as typed, with no escaping or stripping.
        QTest::newRow("markup stays text")
            << reply(u"SITE USER bob"_s, {u"200-  Added by <b>x</b><img src=y>"_s}) << u"<b>x</b><img src=y>"_s;
        QTest::newRow("line 0 is never read") << reply(u"Added by me"_s, {}) << u""_s;
        QTest::newRow("nothing after the label") << reply(u"x"_s, {u"200- Added by"_s}) << u""_s;
        QTest::newRow("empty reply") << QString() << u""_s;
    }
    void addedByRow() {
        QFETCH(QString, text);
        QFETCH(QString, value);
        // Every row here uses the same kind, ValueLine, and only the text changes.
        QCOMPARE(ParseUserInfo(text, u"Added by", ValueLine), value);
    }

    // A user sets the tagline: no label inside it is read as that label,
    // whether the real row comes before it, after it or not at all; the
    // tagline itself reads whole.
    void labelInTagline_data() {
        QTest::addColumn<QString>("tagline");
        QTest::addColumn<QString>("label");
        // Each row puts the tagline text into a full reply and expects the value of the real row,
        // not of the tagline.
        QTest::addColumn<int>("kind"); // a ValueKind, or kReadFlags, kReadGroups
        QTest::addColumn<QString>("value");
        // The real row says "Ratio: 3", so 3 is expected even though the tagline says 9.
        QTest::newRow("ratio") << u"Ratio: 9 x"_s << u"Ratio:"_s << 0 << u"3"_s;
        QTest::newRow("ratio in lower case") << u"ratio: 9 x"_s << u"Ratio:"_s << 0 << u"3"_s;
        QTest::newRow("credits") << u"Credits: 99999 MB"_s << u"Credits:"_s << int(ValueUpToMb) << u"12.5"_s;
        QTest::newRow("speed") << u"Max Upload Speed: 1 K/S"_s << u"Max Upload Speed:"_s << int(ValueUpToKs)
                               << u"100"_s;
        QTest::newRow("second slot number") << u"Gadmin/Leech Slots: 8 9 x"_s << u"Gadmin/Leech Slots:"_s
                                            << int(ValueSecondWord) << u"3"_s;
        // The expected "Never" comes from the Expires field in the last box row.
        QTest::newRow("expiry") << u"Expires: 2099-01-01 x"_s << u"Expires:"_s << 0 << u"Never"_s;
        QTest::newRow("IP0 of the real row") << u"IP0: *@1.2.3.4 x"_s << u"IP0:"_s << 0 << u"*@10.0.0.*"_s;
        // The real "IP3:" has an empty value, and the tagline's mask must not fill it.
        QTest::newRow("IP3, empty on the real row") << u"IP3: *@1.2.3.4 x"_s << u"IP3:"_s << 0 << u""_s;
        // Only the tagline mentions IP9, so the result is empty.
        QTest::newRow("IP9, missing from the reply") << u"IP9: *@1.2.3.4 x"_s << u"IP9:"_s << 0 << u""_s;
        QTest::newRow("added by") << u"Added by mallory"_s << u"Added by"_s << int(ValueLine) << u"siteop"_s;
        // Reading "Tagline:" gives the tagline's whole text, including the label written inside
        // it.
        QTest::newRow("tagline in the tagline") << u"Tagline: x"_s << u"Tagline:"_s << int(ValueLineLessLast)
                                                << u"Tagline: x"_s;
        // The flags come from the real "Flags: 13A" row, not from the seven digits in the tagline.
        QTest::newRow("flags") << u"Flags: 1234567 x"_s << u"Flags:"_s << kReadFlags << u"13A"_s;
        QTest::newRow("groups") << u"Groups: SiteOps"_s << u"Groups:"_s << kReadGroups << u"Users"_s;
        QTest::newRow("private groups") << u"Priv Groups: admins"_s << u"Priv Groups:"_s << kReadGroups
                                        << u"Secret"_s;
        // "Priv Groups:" in the tagline contains "Groups:", yet the public read still returns the
        // real public list.
        QTest::newRow("private groups, read as public") << u"Priv Groups: admins"_s << u"Groups:"_s << kReadGroups
                                                        << u"Users"_s;
        // One tagline carries many labels at once. IP0 must still come from its real row.
        QTest::newRow("every label at once") << u"Groups: a Priv Groups: b IP0: c Added by d Flags: 1"_s
                                             << u"IP0:"_s << 0 << u"*@10.0.0.*"_s;
    }
    void labelInTagline() {
        QFETCH(QString, tagline);
        QFETCH(QString, label);
        QFETCH(int, kind);
        QFETCH(QString, value);
        // The tagline row is padded and closed with a bar like the box rows, so a bordered read
        // has a border to remove.
        const QString taglineRow = u"200- | Tagline: "_s + tagline + u"          |"_s;
        const QStringList box = {
            u"200- | Username: bob            Created: 2004-01-15      Times Nuked: 0 |"_s,
            u"200- | Flags: 13A               Ratio: 3                 Idle time: 10 |"_s,
            u"200- | Credits: 12.5 MB         Weekly Allotment: 0 MB |"_s,
            u"200- | Max Logins: 2            Gadmin/Leech Slots: 2 3 |"_s,
            u"200- | Max Upload Speed: 100 K/S Max Download Speed: 0 K/S |"_s,
            u"200- | Max Sim Downloads: -1    Max Sim Uploads: -1      Expires: Never |"_s,
        };
        const QStringList rest = {
            u"200- | Groups: Users            |"_s,
            u"200- | Priv Groups: Secret      |"_s,
            u"200- | IP0: *@10.0.0.*                     IP1: bob@192.168.1.* |"_s,
            u"200- | IP2: *@host.example.com             IP3:  |"_s,
            u"200- +=====+"_s,
            u"200-  Added by siteop"_s,
            u"200 Command Successful."_s,
        };
        // The site's order, and the tagline before every row.
        const QList<QPair<const char*, QString>> layouts = {
            {"site order", reply(u"SITE USER bob"_s, box + QStringList{taglineRow} + rest)},
            {"tagline first", reply(u"SITE USER bob"_s, QStringList{taglineRow} + box + rest)},
        };
        // Every row is checked against both layouts, so a reader that only skips a tagline placed
        // before or after the real row fails one of them.
        for (const auto& [name, text] : layouts) {
            QString read;
            if (kind == kReadFlags)
                read = ParseUserInfoFlags(text, label);
            else if (kind == kReadGroups)
                read = ParseUserInfoGroups(text, label).join(u',');
            else
                read = ParseUserInfo(text, label, kind);
            // QVERIFY2 is used instead of QCOMPARE so a failure message names the layout and shows
            // the value read.
            QVERIFY2(read == value, qPrintable(QLatin1String(name) + u": "_s + read));
        }
    }

    void parseUserInfoFlags_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("flags");
        QTest::newRow("three flags and a blank") << reply(u"x"_s, {u"200- | Flags: 13A   Ratio: 3 |"_s}) << u"13A"_s;
        // The flags stop at the CR LF. The next line's text is not added to them.
        QTest::newRow("flags at their line end (not the next line)")
            << reply(u"x"_s, {u"200- | Flags: 13AB"_s, u"200- | Ratio: 3 |"_s}) << u"13AB"_s;
        // Two blanks after the label give no flags at all.
        QTest::newRow("no flags") << reply(u"x"_s, {u"200- | Flags:  Ratio: 3 |"_s}) << u""_s;
        QTest::newRow("label missing") << reply(u"x"_s, {u"200- | Ratio: 3 |"_s}) << u""_s;
        // Fifty flag letters are still accepted and returned whole. tooManyFlags shows that 51 are
        // refused.
        QTest::newRow("all of 50")
            << reply(u"x"_s, {u"200- Flags: "_s + QString(50, u'A') + u" |"_s}) << QString(50, u'A');
        // Without a blank or a line end after "13", nothing is returned.
        QTest::newRow("no end at all") << u"x\r\n200- Flags: 13"_s << u""_s;
    }
    void parseUserInfoFlags() {
        QFETCH(QString, text);
        QFETCH(QString, flags);
        QCOMPARE(ParseUserInfoFlags(text, u"Flags:"), flags);
    }
    // More flags than a user has is not a user's reply: the pages and the
    // session's colour check read the flags alike and refuse it alike.
    void tooManyFlags() {
        // Fifty-one letters are one more than parseUserInfoFlags accepts.
        const QString text = reply(u"x"_s, {u"200- Flags: "_s + QString(51, u'A') + u" |"_s});
        QVERIFY_THROWS_EXCEPTION(tb::Error, ParseUserInfoFlags(text, u"Flags:"));
        // The 51 default-constructed strings are only there to fill the argument. The test checks
        // the exception alone.
        QStringList list(51);
        QVERIFY_THROWS_EXCEPTION(tb::Error, ParseUserInfoColorFlags(text, u"Flags:"_s, list));
    }

    void parseUserInfoGroups_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("groups");
        // The public list keeps the reply's order, d b a, without sorting.
        const QString both = reply(u"SITE USER bob"_s, {u"200- | Groups: d b a        |"_s,
                                                        u"200- | Priv Groups: Secret |"_s});
        QTest::newRow("public") << both << u"Groups:"_s << QStringList{u"d"_s, u"b"_s, u"a"_s};
        QTest::newRow("private") << both << u"Priv Groups:"_s << QStringList{u"Secret"_s};
        const QString privFirst = reply(u"SITE USER bob"_s, {u"200- | Priv Groups: Secret |"_s,
                                                             u"200- | groups: Users |"_s});
        // The public label is found in lower case on the later line. The "Groups:" inside "Priv
        // Groups:" on the earlier line is not taken for it.
        QTest::newRow("private line first: public still its own") << privFirst << u"Groups:"_s
                                                                   << QStringList{u"Users"_s};
        QTest::newRow("private line first: private") << privFirst << u"Priv Groups:"_s
                                                      << QStringList{u"Secret"_s};
        QTest::newRow("only a private line: no public groups")
            << reply(u"x"_s, {u"200- | Priv Groups: Secret |"_s}) << u"Groups:"_s << QStringList{};
        // Names are split on single blanks, so two blanks produce an empty name between a and b.
        QTest::newRow("two blanks give an empty name")
            << reply(u"x"_s, {u"200- | Groups: a  b |"_s}) << u"Groups:"_s << QStringList{u"a"_s, u""_s, u"b"_s};
        // A value of only blanks gives an empty list, not a list holding one empty name.
        QTest::newRow("empty value") << reply(u"x"_s, {u"200- | Groups:       |"_s}) << u"Groups:"_s << QStringList{};
        // The line ends right after the label, and the next line is not read as the value.
        QTest::newRow("line ends right after the label")
            << reply(u"x"_s, {u"200- | Groups:"_s, u"200- | next line |"_s}) << u"Groups:"_s << QStringList{};
        // The value needs a CR LF after it. Without one the result is empty.
        QTest::newRow("no line end") << u"x\r\n200- Groups: a b"_s << u"Groups:"_s << QStringList{};
        QTest::newRow("missing label") << reply(u"x"_s, {u"200- nothing"_s}) << u"Groups:"_s << QStringList{};
    }
    void parseUserInfoGroups() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QFETCH(QStringList, groups);
        QCOMPARE(ParseUserInfoGroups(text, label), groups);
    }

    void setFullIP_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("full");
        QTest::newRow("empty") << u""_s << u""_s;
        // The rule these rows show: a trailing dot first gets "*", then ".*" is added until the
        // mask has three dots. Masks with three or more dots get nothing more.
        QTest::newRow("0 dots") << u"10"_s << u"10.*.*.*"_s;
        QTest::newRow("1 dot at the end") << u"10."_s << u"10.*.*.*"_s;
        QTest::newRow("1 dot") << u"10.1"_s << u"10.1.*.*"_s;
        QTest::newRow("2 dots, one at the end") << u"10.1."_s << u"10.1.*.*"_s;
        QTest::newRow("2 dots") << u"10.1.2"_s << u"10.1.2.*"_s;
        QTest::newRow("3 dots, one at the end") << u"10.1.2."_s << u"10.1.2.*"_s;
        QTest::newRow("3 dots") << u"10.1.2.3"_s << u"10.1.2.3"_s;
        // Four dots already pass three, so only the "*" after the trailing dot is added.
        QTest::newRow("4 dots at the end") << u"a.b.c.d."_s << u"a.b.c.d.*"_s;
        QTest::newRow("ident dots count") << u"j.r@10.1"_s << u"j.r@10.1.*"_s;
        QTest::newRow("host name completed like an address") << u"*@host.example.com"_s
                                                             << u"*@host.example.com.*"_s;
    }
    void setFullIP() {
        QFETCH(QString, mask);
        QFETCH(QString, full);
        // Each expected result already has three or more dots and no trailing dot. The second call
        // below relies on that.
        QCOMPARE(SetFullIP(mask), full);
        // Completing twice changes nothing more.
        QCOMPARE(SetFullIP(full), full);
    }

    // A mask without "@" gets "*@" in front and is completed like SetFullIP. An empty mask gains
    // neither.
    void completeIpMask_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("full");
        QTest::newRow("empty stays empty") << u""_s << u""_s;
        QTest::newRow("without ident") << u"10.1"_s << u"*@10.1.*.*"_s;
        // With an ident present, no prefix is added, and three dots need no completion.
        QTest::newRow("ident kept") << u"bob@10.1.2.3"_s << u"bob@10.1.2.3"_s;
        QTest::newRow("only a number") << u"192"_s << u"*@192.*.*.*"_s;
    }
    void completeIpMask() {
        QFETCH(QString, mask);
        QFETCH(QString, full);
        QCOMPARE(CompleteIpMask(mask), full);
        // Passing the result back in must return it unchanged: no second "*@" and no extra ".*".
        QCOMPARE(CompleteIpMask(full), full);
    }

    // The rows expect three forms to pass: an empty entry, a lone "0", or YYYY-MM-DD with month at
    // most 12 and day at most 31. Anything after the date is not checked.
    void expirationDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << u""_s << true;
        QTest::newRow("0") << u"0"_s << true;
        QTest::newRow("valid date") << u"2005-12-31"_s << true;
        // The zero month and day pass, so only the upper bounds 12 and 31 are checked.
        QTest::newRow("zero month and day") << u"2005-00-00"_s << true;
        QTest::newRow("trailing text not examined") << u"2005-12-31 and more"_s << true;
        QTest::newRow("month 13") << u"2005-13-01"_s << false;
        QTest::newRow("day 32") << u"2005-12-32"_s << false;
        QTest::newRow("a number other than 0") << u"12"_s << false;
        QTest::newRow("letter in the month") << u"2005-1a-01"_s << false;
        QTest::newRow("ends after the second dash") << u"2005-12-"_s << false;
        QTest::newRow("a word") << u"never"_s << false;
        // Only a plain "0" is accepted as a number. A sign makes it a rejection.
        QTest::newRow("negative zero") << u"-0"_s << false;
    }
    void expirationDate() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(IsExpirationDateAcceptable(text), accepted);
        // Both functions must agree on every row.
        QCOMPARE(CheckExpirationDateFormat(text), accepted);
        // After both calls an accepted entry has posted nothing, and a refused one has posted
        // exactly one message. The two calls together report a refusal once.
        if (accepted) {
            QVERIFY(m_ui->messages.isEmpty());
        } else {
            QCOMPARE(m_ui->messages.size(), 1);
            // The text, title and icon are all pinned, including the trailing blank at the end of
            // the text.
            QCOMPARE(m_ui->messages[0].text, u"Please enter a correct dateformat (YYYY-MM-DD). "_s);
            QCOMPARE(m_ui->messages[0].title, u"Invalid input"_s);
            QCOMPARE(m_ui->messages[0].icon, MsgIcon::Information);
        }
    }

    void choiceLists() {
        // The names and their order are compared exactly, as spelled here.
        QCOMPARE(GroupFieldNames(), (QStringList{u"Slots"_s, u"Leech Slots"_s, u"Allotement Slots"_s,
                                                 u"Max. Allotement Size"_s, u"Max. Logins"_s, u"Comment"_s}));
        const QList<UserFlagChoice>& flags = UserFlagChoices();
        // The count and the fixed positions pin the list's length and order. Inserting or moving
        // an entry breaks the index checks.
        QCOMPARE(flags.size(), 17);
        QCOMPARE(flags.first().name, u"Siteop"_s);
        QCOMPARE(flags[2].keyword, u"GLOCK"_s);
        QCOMPARE(flags.last().keyword, u"LEECH"_s);
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication and no GUI. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstUserParsers)
#include "tst_userparsers.moc"
