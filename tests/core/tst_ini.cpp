// Settings-file access: profile semantics, start check, file safety.

#include "core/ini.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <unistd.h>

using tbtest::TempHome;

// Tests of the settings-file functions ReadINI, WriteINI, DeleteINISection and
// CheckIfIniFilesExists. Each test builds its own TempHome, writes the file bytes by hand and then
// compares the file bytes afterwards, so every row also checks that nothing else in the file
// moved.
class TstIni : public QObject {
    Q_OBJECT

private:
    // Failure reports gathered during one test, one "path: reason" line each. Tests expect it to
    // stay empty after a good write and to hold something after a refused or failed one.
    QString m_failures;

private slots:
    // Runs before every test function and every data row, so each row starts with no reports and
    // with a handler installed.
    void init() {
        m_failures.clear();
        tb::SetIniFailureHandler([this](const QString& path, const QString& reason) {
            m_failures += path + QStringLiteral(": ") + reason + QLatin1Char('\n');
        });
    }
    // Installs an empty handler after each test, so reports made outside a test do not add to
    // m_failures.
    void cleanup() { tb::SetIniFailureHandler({}); }

    // Reads from a hand-written file: names ignore case, blanks around names
    // and values are dropped, CRLF files read like LF files.
    void read_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // Two sections. EMPTY has a key with no value, and NICKNAME lives only in IRC, which lets
        // the "key of other section" row show that a lookup never leaves its section.
        const QByteArray plain = "[APPL]\nDEBUG=Y\nEMPTY=\n[IRC]\nNICKNAME=bob\n";
        QTest::newRow("exact") << plain << "APPL"
                               << "DEBUG"
                               << "Y";
        QTest::newRow("section case") << plain << "appl"
                                      << "DEBUG"
                                      << "Y";
        QTest::newRow("key case") << plain << "IRC"
                                  << "nickName"
                                  << "bob";
        QTest::newRow("empty value") << plain << "APPL"
                                     << "EMPTY"
                                     << "";
        // read() passes an empty default, so a missing key, a missing section and an empty value
        // all come back as "".
        QTest::newRow("missing key") << plain << "APPL"
                                     << "NOPE"
                                     << "";
        QTest::newRow("missing section") << plain << "SITES"
                                         << "NR_OF_SITES"
                                         << "";
        QTest::newRow("key of other section") << plain << "APPL"
                                              << "NICKNAME"
                                              << "";
        QTest::newRow("crlf") << QByteArray("[APPL]\r\nDEBUG=Y\r\nX=1\r\n") << "APPL"
                              << "DEBUG"
                              << "Y";
        // Blanks inside the header brackets and around the '=' are dropped, but the inner blanks
        // of the value stay: "  on the way  \t" reads as "on the way".
        QTest::newRow("odd whitespace") << QByteArray("  [ APPL ]  \n\t DEBUG \t=  on the way  \t\n") << "APPL"
                                        << "DEBUG"
                                        << "on the way";
        QTest::newRow("comment lines") << QByteArray("[APPL]\n;DEBUG=N\n# x=1\nDEBUG=Y\n") << "APPL"
                                       << "DEBUG"
                                       << "Y";
        // With duplicate keys the first one wins: K reads as 1, not 2.
        QTest::newRow("first of duplicate keys") << QByteArray("[A]\nK=1\nK=2\n") << "A"
                                                 << "K"
                                                 << "1";
        QTest::newRow("value holds equals") << QByteArray("[A]\nK=a=b\n") << "A"
                                            << "K"
                                            << "a=b";
        QTest::newRow("no final newline") << QByteArray("[A]\nK=last") << "A"
                                          << "K"
                                          << "last";
        // The unclosed "[A" header and the line without '=' are skipped, and the later real "[A]"
        // header is still found.
        QTest::newRow("garbage lines") << QByteArray("\x01\x02junk\n[A\nnot a key\n[A]\nK=v\n") << "A"
                                       << "K"
                                       << "v";
        QTest::newRow("utf8") << QByteArray("[A]\nK=Pässwörd\n") << "A"
                              << "K" << QString::fromUtf8("Pässwörd");
        // Reads keep at most 254 characters. 254 x's come back whole, and both 255 and 1000
        // characters are cut to 254. Writes still store the whole value, as the "long value stored
        // whole" row shows.
        QTest::newRow("254 whole") << QByteArray("[A]\nK=" + QByteArray(254, 'x') + "\n") << "A"
                                   << "K" << QString(254, QLatin1Char('x'));
        QTest::newRow("255 cut") << QByteArray("[A]\nK=" + QByteArray(255, 'x') + "\n") << "A"
                                 << "K" << QString(254, QLatin1Char('x'));
        QTest::newRow("1000 cut") << QByteArray("[A]\nK=" + QByteArray(1000, 'y') + "\n") << "A"
                                  << "K" << QString(254, QLatin1Char('y'));
    }
    void read() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TempHome home;
        home.write(QStringLiteral("INI/t.ini"), content);
        QCOMPARE(ReadINI(section, key, QString(), home.ini(QStringLiteral("t.ini"))), expected);
        // The bytes compared after the read prove that a read with an empty default leaves the
        // file exactly as written.
        QCOMPARE(home.read(QStringLiteral("INI/t.ini")), content); // a read never writes
    }

    // Writes: replace in place, append to the section, new sections at the end,
    // the rest of the file byte for byte as it was (line ends included).
    void write_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        // A null before means no file is written first, so WriteINI creates the file with the
        // header and the key, using LF line ends.
        QTest::newRow("new file") << QByteArray() << "APPL"
                                  << "DEBUG"
                                  << "Y" << QByteArray("[APPL]\nDEBUG=Y\n");
        QTest::newRow("replace keeps order") << QByteArray("[A]\nX=1\nK=old\nY=2\n") << "A"
                                             << "K"
                                             << "new" << QByteArray("[A]\nX=1\nK=new\nY=2\n");
        // The section header keeps its own case "[a]", but the key line is written again with the
        // caller's spelling "K".
        QTest::newRow("replace ignoring case") << QByteArray("[a]\nk=old\n") << "A"
                                               << "K"
                                               << "new" << QByteArray("[a]\nK=new\n");
        // The new key goes after the section's last key and before the blank line that leads to
        // [B].
        QTest::newRow("append to section, before the next") << QByteArray("[A]\nX=1\n\n[B]\nY=2\n") << "A"
                                                            << "K"
                                                            << "v" << QByteArray("[A]\nX=1\nK=v\n\n[B]\nY=2\n");
        QTest::newRow("append to last section") << QByteArray("[A]\nX=1\n[B]\nY=2\n") << "B"
                                                << "K"
                                                << "v" << QByteArray("[A]\nX=1\n[B]\nY=2\nK=v\n");
        QTest::newRow("new section at the end") << QByteArray("[A]\nX=1\n") << "B"
                                                << "K"
                                                << "v" << QByteArray("[A]\nX=1\n[B]\nK=v\n");
        QTest::newRow("empty value kept as key") << QByteArray("[A]\nK=v\n") << "A"
                                                 << "K"
                                                 << "" << QByteArray("[A]\nK=\n");
        // The added line copies the file's CRLF line end.
        QTest::newRow("crlf file stays crlf") << QByteArray("[A]\r\nX=1\r\n") << "A"
                                              << "K"
                                              << "v" << QByteArray("[A]\r\nX=1\r\nK=v\r\n");
        // The missing final newline is added to X=1 before K=v is appended.
        QTest::newRow("file without final newline") << QByteArray("[A]\nX=1") << "A"
                                                    << "K"
                                                    << "v" << QByteArray("[A]\nX=1\nK=v\n");
        // Bytes that are not valid UTF-8 and comment lines pass through the rewrite unchanged.
        QTest::newRow("comments and junk untouched") << QByteArray("; top\n[A]\n\xff\xfe odd\nX=1\n") << "A"
                                                     << "X"
                                                     << "2" << QByteArray("; top\n[A]\n\xff\xfe odd\nX=2\n");
        QTest::newRow("long value stored whole")
            << QByteArray() << "A"
            << "K" << QString(300, QLatin1Char('z')) << QByteArray("[A]\nK=" + QByteArray(300, 'z') + "\n");
    }
    void write() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        TempHome home;
        const QString path = home.ini(QStringLiteral("t.ini"));
        // Only a null array skips the file. This is how the "new file" row differs from a file
        // that exists.
        if (!before.isNull())
            home.write(QStringLiteral("INI/t.ini"), before);
        QVERIFY(WriteINI(section, key, value, path));
        QCOMPARE(home.read(QStringLiteral("INI/t.ini")), after);
        // The value read back is cut like any read. For the 300-character row this compares 254
        // z's.
        QCOMPARE(ReadINI(section, key, QString(), path), value.left(254));
        QVERIFY(m_failures.isEmpty());
    }

    void missingAndEmptyReadAlike() {
        TempHome home;
        const QString path = home.ini(QStringLiteral("t.ini"));
        // A key stored with an empty value and a key never stored read alike.
        QVERIFY(WriteINI(QStringLiteral("A"), QStringLiteral("EMPTY"), QString(), path));
        QCOMPARE(ReadINI(QStringLiteral("A"), QStringLiteral("EMPTY"), QString(), path), QString());
        QCOMPARE(ReadINI(QStringLiteral("A"), QStringLiteral("NEVER"), QString(), path), QString());
    }

    // A non-empty default is returned and stored, for a missing and for an empty key.
    void defaultIsWritten() {
        TempHome home;
        const QString path = home.ini(QStringLiteral("t.ini"));
        // The empty EMPTY is filled in place with d1, and NEW is appended after it. The expected
        // bytes show both the order and that neither default is written twice.
        home.write(QStringLiteral("INI/t.ini"), "[A]\nEMPTY=\n");
        QCOMPARE(ReadINI(QStringLiteral("A"), QStringLiteral("EMPTY"), QStringLiteral("d1"), path),
                 QStringLiteral("d1"));
        QCOMPARE(ReadINI(QStringLiteral("A"), QStringLiteral("NEW"), QStringLiteral("d2"), path), QStringLiteral("d2"));
        QCOMPARE(home.read(QStringLiteral("INI/t.ini")), QByteArray("[A]\nEMPTY=d1\nNEW=d2\n"));
        // The stored d1 now comes back even with an empty default.
        QCOMPARE(ReadINI(QStringLiteral("A"), QStringLiteral("EMPTY"), QString(), path), QStringLiteral("d1"));
    }

    void deleteSection() {
        TempHome home;
        const QString path = home.ini(QStringLiteral("t.ini"));
        // Both [SITE1] and [site1] match, ignoring case. Each is removed with its keys and the
        // blank line inside its body. [SITES] stays, because the whole name must match and not
        // just its start.
        home.write(QStringLiteral("INI/t.ini"),
                   "[SITES]\nNR_OF_SITES=2\n[SITE1]\nA=1\nB=2\n\n[site1]\nC=3\n[SITE2]\nA=9\n");
        QVERIFY(DeleteINISection(QStringLiteral("SITE1"), path));
        QCOMPARE(home.read(QStringLiteral("INI/t.ini")), QByteArray("[SITES]\nNR_OF_SITES=2\n[SITE2]\nA=9\n"));
        QCOMPARE(ReadINI(QStringLiteral("SITE1"), QStringLiteral("A"), QString(), path), QString());
        // Deleting an absent section, or deleting from a file that does not exist, counts as
        // success, and the file is not created.
        QVERIFY(DeleteINISection(QStringLiteral("NOPE"), path));
        QVERIFY(DeleteINISection(QStringLiteral("SITE1"), home.ini(QStringLiteral("missing.ini"))));
        QVERIFY(!QFile::exists(home.ini(QStringLiteral("missing.ini"))));
    }

    // Values that would break the file's form are refused, nothing written.
    void refusedWrites_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("LF in value") << "A"
                                     << "K"
                                     << "one\ntwo";
        QTest::newRow("CR in value") << "A"
                                     << "K"
                                     << "one\rtwo";
        // The NUL is appended as a QChar, because a C string literal would end at the NUL.
        QTest::newRow("NUL in value") << "A"
                                      << "K" << QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b");
        QTest::newRow("empty key") << "A"
                                   << ""
                                   << "v";
        // A ']' in the section name or an '=' in the key would make the line parse differently
        // when read back, so both are refused.
        QTest::newRow("bracket in section") << "A]"
                                            << "K"
                                            << "v";
        QTest::newRow("equals in key") << "A"
                                       << "K=X"
                                       << "v";
    }
    void refusedWrites() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        TempHome home;
        const QByteArray before = "[A]\nK=old\n";
        home.write(QStringLiteral("INI/t.ini"), before);
        // A refused write returns false, leaves the bytes of "[A]\nK=old\n" unchanged and makes a
        // report.
        QVERIFY(!WriteINI(section, key, value, home.ini(QStringLiteral("t.ini"))));
        QCOMPARE(home.read(QStringLiteral("INI/t.ini")), before);
        QVERIFY(!m_failures.isEmpty());
    }

    // A file that exists but can't be read is never replaced by a write.
    void unreadableFileIsNeverOverwritten() {
        // For root the permission bits do not stop a read, so the file would not be unreadable.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        TempHome home;
        const QString path = home.ini(QStringLiteral("t.ini"));
        home.write(QStringLiteral("INI/t.ini"), "[A]\nK=precious\n");
        // Write-only mode makes a file that exists but cannot be read. The read gives "", and both
        // the write and the delete refuse instead of replacing the content.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        QCOMPARE(ReadINI(QStringLiteral("A"), QStringLiteral("K"), QString(), path), QString());
        QVERIFY(!WriteINI(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("lost?"), path));
        QVERIFY(!DeleteINISection(QStringLiteral("A"), path));
        QVERIFY(m_failures.contains(QStringLiteral("nothing was")));
        // Read permission is given back so the test can check that the original content is still
        // there.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(home.read(QStringLiteral("INI/t.ini")), QByteArray("[A]\nK=precious\n"));
    }

    // A settings path that is a folder reads as empty and is left alone.
    void folderInPlaceOfFile() {
        TempHome home;
        const QString path = home.ini(QStringLiteral("t.ini"));
        // A folder now sits where the settings file should be.
        QVERIFY(QDir().mkpath(path));
        QCOMPARE(ReadINI(QStringLiteral("A"), QStringLiteral("K"), QString(), path), QString());
        QVERIFY(!WriteINI(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("v"), path));
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(!m_failures.isEmpty());
    }

    // A folder that can't be written: the write fails, is reported, and the file stays whole.
    void failedWriteIsReported() {
        TempHome home;
        // The parent folder does not exist, so the file cannot be created. The report must name
        // the full path.
        const QString path = home.path() + QStringLiteral("/no-such-folder/t.ini");
        QVERIFY(!WriteINI(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("v"), path));
        QVERIFY(m_failures.contains(path));
    }

    // New settings files are the owner's only; an existing file keeps its mode.
    void fileModes() {
        TempHome home;
        const QString path = home.ini(QStringLiteral("new.ini"));
        QVERIFY(WriteINI(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("v"), path));
        // A file created by WriteINI gets mode 0600.
        QCOMPARE(tbtest::fileMode(path), 0600);
        const QString shared = home.ini(QStringLiteral("shared.ini"));
        home.write(QStringLiteral("INI/shared.ini"), "[A]\n");
        // The file is set to 0640 by hand, and the rewrite must keep that mode instead of
        // narrowing it to 0600.
        QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        QVERIFY(WriteINI(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("v"), shared));
        QCOMPARE(tbtest::fileMode(shared), 0640);
    }

    // Several writers in a row see each other's values: nothing is cached.
    void noCache() {
        TempHome home;
        const QString path = home.ini(QStringLiteral("t.ini"));
        QVERIFY(WriteINI(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("1"), path));
        // A hand edit between the write and the read is seen, so each ReadINI goes to the disk.
        home.write(QStringLiteral("INI/t.ini"), "[A]\nK=edited by hand\n");
        QCOMPARE(ReadINI(QStringLiteral("A"), QStringLiteral("K"), QString(), path), QStringLiteral("edited by hand"));
    }

    // The start check of the settings files.
    void startCheck_data() {
        // general, sites and templ tell which of the three files exist. goesOn is the expected
        // return, and named is the file that the message must name.
        QTest::addColumn<bool>("general");
        QTest::addColumn<bool>("sites");
        QTest::addColumn<bool>("templ");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<QString>("named");
        QTest::newRow("all there") << true << true << true << true << "";
        QTest::newRow("general missing") << false << true << true << false << "Tollbrook_General.ini";
        // With several files missing, only Tollbrook_General.ini is named, and there is still one
        // message.
        QTest::newRow("general and sites missing") << false << false << false << false << "Tollbrook_General.ini";
        QTest::newRow("sites made from template") << true << false << true << true << "";
        // The sites file can't be made without the template, so the template is the file named.
        QTest::newRow("sites and template missing") << true << false << false << false << "Tollbrook_Default.ini";
        QTest::newRow("template missing, sites there") << true << true << false << true << "";
    }
    void startCheck() {
        QFETCH(bool, general);
        QFETCH(bool, sites);
        QFETCH(bool, templ);
        QFETCH(bool, goesOn);
        QFETCH(QString, named);
        TempHome home;
        // ui records message and end requests instead of showing them, so the test can count them.
        tbtest::ScriptedInteraction ui;
        // The template uses CRLF, so the copy check below proves the copy is byte for byte.
        const QByteArray templateContent = "[SITES]\r\nNR_OF_SITES=1\r\n[SITE1]\r\nSITENAME=demo\r\n";
        if (general)
            home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        if (sites)
            home.write(QStringLiteral("INI/Tollbrook_Sites.ini"), "[SITES]\nNR_OF_SITES=0\n");
        if (templ)
            home.write(QStringLiteral("INI/Tollbrook_Default.ini"), templateContent);

        QCOMPARE(CheckIfIniFilesExists(), goesOn);
        // Failing the check asks exactly once for the end of the program, and going on asks for
        // none.
        QCOMPARE(ui.endRequests, goesOn ? 0 : 1);
        if (goesOn) {
            QVERIFY(ui.messages.isEmpty());
            QVERIFY(QFile::exists(home.ini(QStringLiteral("Tollbrook_Sites.ini"))));
            if (!sites) {
                // A sites file made from the template matches it byte by byte and is owner-only.
                QCOMPARE(home.read(QStringLiteral("INI/Tollbrook_Sites.ini")), templateContent);
                QCOMPARE(tbtest::fileMode(home.ini(QStringLiteral("Tollbrook_Sites.ini"))), 0600);
            }
        } else {
            QCOMPARE(ui.messages.size(), 1);
            const tb::MessageRequest& m = ui.messages.front();
            QCOMPARE(m.title, QStringLiteral("Missing Application Files"));
            QCOMPARE(m.icon, tb::MsgIcon::Critical);
            // The message uses a backslash before INI and CRLF between its two sentences.
            QCOMPARE(m.text, named + QStringLiteral(" is not found in the \\INI directory which is needed for the "
                                                    "application.\r\nPlease re-install the application."));
        }
        // No row of the start check creates the colour settings file.
        QVERIFY(!QFile::exists(home.ini(QStringLiteral("Tollbrook_ColorSettings.ini"))));
    }

    void userAndComputerNames() {
        // GetUserNameAndPCName fills the globals gUserName and gComputerName. The checks ask for
        // non-empty names, a user name without surrounding blanks and a computer name without NUL
        // characters.
        GetUserNameAndPCName();
        QVERIFY(!gUserName.isEmpty());
        QVERIFY(!gComputerName.isEmpty());
        QCOMPARE(gUserName, gUserName.trimmed());
        QVERIFY(!gComputerName.contains(QChar(0)));
    }
};

QTEST_GUILESS_MAIN(TstIni)
#include "tst_ini.moc"
