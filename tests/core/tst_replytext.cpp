// The colour-flag reading of a SITE USER reply, and where its labels stand.

#include "core/errors.h"
#include "core/replytext.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// The escape character (code 27) that opens each colour sequence the server puts around a label.
const QString esc(QChar(27));
// The label as the server writes it, in the case given.
QString label(const QString& word) {
    // A label reads as the word, a colour sequence, a colon and blank, then a second colour
    // sequence, so the flag characters start right after the second sequence; the colon sits
    // between the two and never directly after the word.
    return word + esc + u"[1;36m: "_s + esc + u"[1;32m"_s;
}
} // namespace

// Data-driven cases for ParseUserInfoColorFlags and FindUserInfoLabel; each row feeds a whole
// reply text, CR LF line ends included.
class TstReplyText : public QObject {
    Q_OBJECT

private slots:
    // The flags that follow the colour-coded label, one character each.
    void colourFlags_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("flags"); // the characters read, in order
        // Reading stops at the blank after the value, so "Ratio: 1" adds nothing.
        QTest::newRow("plain") << u"200- Name: bob "_s + label(u"Flags"_s) + u"1345 Ratio: 1\r\n"_s << u"1345"_s;
        QTest::newRow("label in other case") << u"200- "_s + label(u"FLAGS"_s) + u"1345 \r\n"_s << u"1345"_s;
        // Upper-casing "ß" gives "SS", so positions in an upper-cased copy run ahead of those in
        // the reply itself; the flags must still come from the right place.
        QTest::newRow("text that upper-casing lengthens")
            << u"200- | Tagline: Straße, Größe |\r\n200- "_s + label(u"Flags"_s) + u"1345 Ratio: 1\r\n"_s
            << u"1345"_s;
        // On the first row the Flags label stands after the row's Tagline label, so only the Flags
        // label on the next row counts, giving "13".
        QTest::newRow("a tagline's label on an earlier row is not read")
            << u"SITE USER bob\r\n200- | "_s + label(u"Tagline"_s) + u"x "_s + label(u"Flags"_s) + u"5 |\r\n200- | "_s +
                   label(u"Flags"_s) + u"13 |\r\n"_s
            << u"13"_s;
        QTest::newRow("a plain tagline's label is not read either")
            << u"SITE USER bob\r\n200- | Tagline: x "_s + label(u"Flags"_s) + u"5 |\r\n200 ok\r\n"_s << QString();
        QTest::newRow("one blank after the label") << u"200- "_s + label(u"Flags"_s) + u" 1345 \r\n"_s << u"1345"_s;
        QTest::newRow("two blanks after the label") << u"200- "_s + label(u"Flags"_s) + u"  1345 \r\n"_s << u"1345"_s;
        QTest::newRow("value at the line end") << u"200- "_s + label(u"Flags"_s) + u"134\r\n200 ok\r\n"_s << u"134"_s;
        QTest::newRow("value at the text end") << u"200- "_s + label(u"Flags"_s) + u"13"_s << u"13"_s;
        QTest::newRow("no value") << u"200- "_s + label(u"Flags"_s) + u"\r\n200 ok\r\n"_s << QString();
        QTest::newRow("no label") << u"200- Flags: 1345 \r\n"_s << QString();
    }
    void colourFlags() {
        QFETCH(QString, reply);
        QFETCH(QString, flags);
        // Fifty-one slots; reading starts at index 1, so up to 50 flag characters fit, one per
        // slot.
        QStringList list(51);
        ParseUserInfoColorFlags(reply, ColorFlagLabel(), list);
        QString read;
        // The loop ends at the first empty slot, so the parser must fill slots in order from index
        // 1.
        for (qsizetype i = 1; i < list.size() && !list[i].isEmpty(); ++i)
            read += list[i];
        QCOMPARE(read, flags);
    }

    // Where a label stands as a label: the same rule for every reader.
    void findUserInfoLabel_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qsizetype>("at"); // -1: stands nowhere
        const QString head = u"SITE USER bob\r\n"_s; // 15 characters
        // The head is 15 characters, "200- " takes the count to 20 and "| " to 22, where the label
        // starts; the search here ignores case.
        QTest::newRow("plain") << head + u"200- | Ratio: 3 |\r\n"_s << u"ratio:"_s << qsizetype(22);
        QTest::newRow("inside the tagline only") << head + u"200- | Tagline: a Ratio: 3 |\r\n"_s << u"Ratio:"_s
                                                 << qsizetype(-1);
        QTest::newRow("the tagline's row only after its label")
            << head + u"200- | Ratio: 3 Tagline: a |\r\n"_s << u"Ratio:"_s << qsizetype(22);
        QTest::newRow("inside a group list") << head + u"200- | Groups: IP0: x |\r\n"_s << u"IP0:"_s << qsizetype(-1);
        // "Groups:" inside "Priv Groups:" is part of a longer label, not a label of its own.
        QTest::newRow("groups inside private groups")
            << head + u"200- | Priv Groups: a |\r\n"_s << u"Groups:"_s << qsizetype(-1);
        // "Added by" counts only right after a row's border, not after other text and not on the
        // reply's first line.
        QTest::newRow("added by after a border") << head + u"200- | Added by x |\r\n"_s << u"Added by"_s
                                                 << qsizetype(22);
        QTest::newRow("added by after other text") << head + u"200- | y Added by x |\r\n"_s << u"Added by"_s
                                                   << qsizetype(-1);
        QTest::newRow("added by on line 0") << u"Added by x\r\n"_s << u"Added by"_s << qsizetype(-1);
        // An empty label is found nowhere.
        QTest::newRow("empty label") << head << u""_s << qsizetype(-1);
    }
    void findUserInfoLabel() {
        QFETCH(QString, reply);
        QFETCH(QString, label);
        QFETCH(qsizetype, at);
        QCOMPARE(FindUserInfoLabel(reply, label), at);
    }

    void tooManyFlags() {
        QStringList list(51);
        // Fifty-one flag characters are one more than the list holds, so the parser throws
        // tb::Error.
        QVERIFY_THROWS_EXCEPTION(tb::Error, ParseUserInfoColorFlags(label(u"Flags"_s) + QString(51, u'1') + u" "_s,
                                                                   ColorFlagLabel(), list));
    }
};

QTEST_GUILESS_MAIN(TstReplyText)
#include "tst_replytext.moc"
