// The one check of typed values before they become part of a command line.

#include "core/inputcheck.h"
#include "tests/support/testsupport.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TstInputCheck : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a value and whether CheckOneWord and CheckFreeText accept it: any blank, a
    // space or a no-break space, fails only the one-word check, while tabs, line breaks, NUL, DEL,
    // C1 controls and the line separator fail both; the empty value and non-ASCII letters pass
    // both.
    void check_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("oneWord");
        QTest::addColumn<bool>("freeText");
        QTest::newRow("empty") << u""_s << true << true;
        QTest::newRow("a word") << u"bob_1-x@10.*"_s << true << true;
        QTest::newRow("a blank") << u"two words"_s << false << true;
        QTest::newRow("a tab") << u"a\tb"_s << false << false;
        QTest::newRow("CR LF") << u"bob\r\nSITE DELUSER x"_s << false << false;
        QTest::newRow("NUL") << u"a"_s + QChar(0) << false << false;
        QTest::newRow("DEL") << u"a\x7f"_s << false << false;
        QTest::newRow("C1 control") << u"a\u0085"_s << false << false;
        QTest::newRow("line separator") << u"a\u2028b"_s << false << false;
        QTest::newRow("no-break space") << u"a\u00a0b"_s << false << true;
        QTest::newRow("non-ASCII letters") << u"Jürgen"_s << true << true;
    }
    void check() {
        QFETCH(QString, value);
        QFETCH(bool, oneWord);
        QFETCH(bool, freeText);
        // The checks' message requests are read back from ui.messages below.
        tbtest::ScriptedInteraction ui;
        QCOMPARE(tb::CheckOneWord(value, u"The user name"_s), oneWord);
        QCOMPARE(tb::CheckFreeText(value, u"The tagline"_s), freeText);
        QStringList asked;
        for (const tb::MessageRequest& m : ui.messages) {
            QCOMPARE(m.title, u"Insufficient Input"_s);
            asked.append(m.text);
        }
        // Each refused check must ask exactly once, naming the field given as its second argument,
        // the one-word check first as called; an accepted value must ask nothing, so the lists
        // match exactly.
        QStringList expected;
        if (!oneWord)
            expected.append(u"The user name may not contain blanks or control characters."_s);
        if (!freeText)
            expected.append(u"The tagline may not contain control characters."_s);
        QCOMPARE(asked, expected);
    }
};

QTEST_GUILESS_MAIN(TstInputCheck)
#include "tst_inputcheck.moc"
