// The text of a downloaded .nfo: code page 437 bytes and every kind of line end.

#include "siteops/nfotext.h"

#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TstNfoText : public QObject {
    Q_OBJECT

private slots:
    // Every printable byte against Python's own cp437 codec (which reads
    // 0x00-0x1F and 0x7F as control characters, not as the drawn symbols).
    void tableMatchesPython() {
        QProcess python;
        python.start(qEnvironmentVariable("TB_TEST_PYTHON", u"/usr/bin/python3"_s),
                     {u"-c"_s, u"print(' '.join(str(ord(bytes([b]).decode('cp437'))) for b in range(256)))"_s});
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        const QList<QByteArray> codes = python.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(codes.size(), 256);
        for (int b = 0x20; b < 256; ++b)
            if (b != 0x7F)
                QVERIFY2(tb::Cp437Char(uchar(b)).unicode() == codes[b].toUInt(),
                         qPrintable(u"byte %1: %2, expected %3"_s.arg(b).arg(tb::Cp437Char(uchar(b)).unicode())
                                        .arg(QString::fromLatin1(codes[b]))));
    }

    // The low bytes and DEL are the symbols the art is drawn with; TAB and
    // the line ends keep their meaning, NUL is a blank.
    void symbols_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("shown");
        const QString symbols = u" ☺☻♥♦♣♠•◘\t\n♂♀\r♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"_s;
        QCOMPARE(symbols.size(), 32);
        for (int b = 0; b < 32; ++b)
            QTest::addRow("0x%02X", b) << b << QString(symbols[b]);
        QTest::newRow("0x7F") << 0x7F << u"⌂"_s;
    }
    void symbols() {
        QFETCH(int, byte);
        QFETCH(QString, shown);
        QCOMPARE(QString(tb::Cp437Char(uchar(byte))), shown);
    }

    void lines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << ""_ba << u""_s;
        QTest::newRow("CR LF") << "a\r\nb\r\n"_ba << u"a\r\nb\r\n"_s;
        QTest::newRow("LF alone, as an ASCII download leaves it") << "a\nb\n"_ba << u"a\r\nb\r\n"_s;
        QTest::newRow("CR alone") << "a\rb\r"_ba << u"a\r\nb\r\n"_s;
        QTest::newRow("mixed ends and an empty line") << "a\r\n\nb\rc"_ba << u"a\r\n\r\nb\r\nc\r\n"_s;
        QTest::newRow("LF CR is two ends") << "a\n\rb"_ba << u"a\r\n\r\nb\r\n"_s;
        QTest::newRow("last line without an end") << "only"_ba << u"only\r\n"_s;
        QTest::newRow("box art") << "\xC9\xCD\xCD\xBB\n\xBA A\xBA\n\xC8\xCD\xCD\xBC"_ba
                                 << u"╔══╗\r\n║ A║\r\n╚══╝\r\n"_s;
        QTest::newRow("shades, umlaut, sharp s, dot") << "\xB0\xB1\xB2\xDB \x81" "ber \xE1\xFA"_ba
                                                      << u"░▒▓█ über ß·\r\n"_s;
        QTest::newRow("NUL a blank, escape an arrow, TAB kept") << "a\0b\x1b\t\x01\x7F"_ba << u"a b←\t☺⌂\r\n"_s;
        QTest::newRow("no UTF-8 reading") << "\xC3\xA9"_ba << u"├⌐\r\n"_s;
    }
    void lines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(tb::NfoText(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TstNfoText)
#include "tst_nfotext.moc"
