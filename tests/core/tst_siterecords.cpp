// The site list in Tollbrook_Sites.ini: save, update, read, delete, lookups.

#include "core/cipher.h"
#include "core/ini.h"
#include "core/siterecords.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using tb::SiteEditorValues;
using tb::SiteStore;
using tbtest::TempHome;

namespace {

// What the editor would show after a read: the last call of each kind wins.
struct EditorState : tb::SiteEditorSink {
    int encrypt = -1, passive = -1, qorvex2 = -1;
    std::array<QString, tb::SvCount> texts;
    QString auth = QStringLiteral("<none>");
    QString siteType = QStringLiteral("<none>");
    int resetShown = -1;
    // Only setEncrypt counts, so this equals the records handed over when each record brings one
    // setEncrypt call.
    int records = 0; // how many records were handed over

    void setEncrypt(int v) override {
        encrypt = v;
        ++records;
    }
    // Texts are indexed by the SiteValue number of the box.
    void setText(tb::SiteValue which, const QString& text) override { texts[size_t(which)] = text; }
    void chooseAuth(const QString& text) override { auth = text; }
    void setPassive(int v) override { passive = v; }
    void setQorvex2(int v) override { qorvex2 = v; }
    void chooseSiteType(const QString& v) override { siteType = v; }
    void showResetCertificate(bool show) override { resetShown = show ? 1 : 0; }
};

// Builds a full record whose thirteen values follow the SiteValue order, which the first save
// writes as IP1, PORT1, USER, PASS, IDENT, SITEREQUEST, SITEREQUEST_DUMMYROWS, SITESWHO,
// SITESWHO_DUMMYROWS, AUTH, TYPE, PASV and QORVEX2.
SiteEditorValues site(const QString& name, const QString& host = QStringLiteral("ftp.example.org"),
                      const QString& pass = QStringLiteral("secret"), int encrypt = 0) {
    SiteEditorValues v;
    v.siteName = name;
    v.values = {host,
                QStringLiteral("2121"),
                QStringLiteral("siteop"),
                pass,
                QStringLiteral("myident"),
                QStringLiteral("%n %u %r"),
                QStringLiteral("3"),
                QStringLiteral("pid user ip"),
                QStringLiteral("4"),
                QStringLiteral("Auth SSL"),
                QStringLiteral("1"),
                QStringLiteral("1"),
                QStringLiteral("1")};
    v.encrypt = encrypt;
    return v;
}

QString sitesPath(const TempHome& home) {
    return home.ini(tb::kSitesIni);
}
QString value(const TempHome& home, const QString& section, const QString& key) {
    // The empty default makes a missing key and an empty value read alike.
    return ReadINI(section, key, QString(), sitesPath(home));
}

} // namespace

class TstSiteRecords : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Each test runs with a handler that ignores INI failures; cleanup sets an empty handler
        // again afterwards.
        tb::SetIniFailureHandler([](const QString&, const QString&) {});
    }
    void cleanup() { tb::SetIniFailureHandler({}); }

    // The first save into a file without a SITES section.
    void firstSaveLayout() {
        TempHome home;
        home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        int record = 0;
        // The third argument receives the record number saved to, counted from 1.
        QVERIFY(SiteStore().save(site(QStringLiteral("Alpha")), nullptr, &record));
        QCOMPARE(SiteStore().count(), 1); // appended
        QCOMPARE(record, 1);
        // The exact bytes: the SITES count, then one section whose keys follow the editor's
        // values, with ENCRYPTED last.
        QCOMPARE(home.read(QStringLiteral("INI/Tollbrook_Sites.ini")),
                 QByteArray("[SITES]\nNR_OF_SITES=1\n[SITE1]\nSITENAME=Alpha\nIP1=ftp.example.org\nPORT1=2121\n"
                            "USER=siteop\nPASS=secret\nIDENT=myident\nSITEREQUEST=%n %u %r\nSITEREQUEST_DUMMYROWS=3\n"
                            "SITESWHO=pid user ip\nSITESWHO_DUMMYROWS=4\nAUTH=Auth SSL\nTYPE=1\nPASV=1\nQORVEX2=1\n"
                            "ENCRYPTED=0\n"));
        // Only the owner may read or write the file, as it can hold passwords.
        QCOMPARE(tbtest::fileMode(sitesPath(home)), 0600);
    }

    // Saving an existing name updates it in place; a name that differs in case
    // makes a new record; an empty name is refused (it could never be chosen).
    void updateAndAppend() {
        TempHome home;
        SiteStore store;
        QVERIFY(store.save(site(QStringLiteral("Alpha"))));
        QVERIFY(store.save(site(QStringLiteral("Beta"))));
        // A key the editor does not hold, written directly, to show that an update leaves it in
        // place.
        QVERIFY(
            WriteINI(QStringLiteral("SITE1"), QStringLiteral("SSL_ACCEPTED"), QStringLiteral("1"), sitesPath(home)));

        int record = 0;
        QVERIFY(store.save(site(QStringLiteral("Alpha"), QStringLiteral("new.host")), nullptr, &record));
        QCOMPARE(store.count(), 2); // not appended
        QCOMPARE(record, 1);
        QCOMPARE(value(home, QStringLiteral("SITE1"), QStringLiteral("IP1")), QStringLiteral("new.host"));
        QCOMPARE(value(home, QStringLiteral("SITE1"), QStringLiteral("SITENAME")), QStringLiteral("Alpha"));
        QCOMPARE(value(home, QStringLiteral("SITE1"), QStringLiteral("SSL_ACCEPTED")), QStringLiteral("1"));
        QCOMPARE(store.count(), 2);

        // A name that differs only in case is a new record, appended as number 3.
        QVERIFY(store.save(site(QStringLiteral("alpha")), nullptr, &record));
        QCOMPARE(record, 3);
        const QByteArray before = home.read(QStringLiteral("INI/Tollbrook_Sites.ini"));
        QString why;
        // The empty name is refused before anything is written: the file bytes and the count stay
        // as they were.
        QVERIFY(!store.save(site(QString()), &why, &record));
        QCOMPARE(why, QStringLiteral("The Sitename is empty: a site without a name cannot be chosen in the list."));
        QCOMPARE(home.read(QStringLiteral("INI/Tollbrook_Sites.ini")), before);
        QCOMPARE(store.count(), 3);
        QCOMPARE(store.names(),
                 (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("alpha")}));
        // No record answers to the empty name, so findFirst gives 0.
        QCOMPARE(store.findFirst(QString()), 0);
    }

    // Enciphered records: the thirteen values as cipher text, the name and the
    // flags plain, empty values empty; saving again without the box writes plain text.
    void encryptedSave() {
        TempHome home;
        SiteStore store;
        SiteEditorValues v = site(QStringLiteral("Crypt"), QStringLiteral("h.example"), QStringLiteral("pw"), 1);
        // An empty value must stay empty in an enciphered record, not turn into cipher text.
        v.values[tb::SvIdent].clear();
        QVERIFY(store.save(v));
        const QString sec = QStringLiteral("SITE1");
        QCOMPARE(value(home, sec, QStringLiteral("SITENAME")), QStringLiteral("Crypt"));
        QCOMPARE(value(home, sec, QStringLiteral("ENCRYPTED")), QStringLiteral("1"));
        QCOMPARE(value(home, sec, QStringLiteral("IDENT")), QString());
        // Every value key but the emptied IDENT holds 64 upper-case characters of cipher text,
        // whatever the length of the plain value.
        for (const QString& key : tb::kSiteValueKeys) {
            if (key == QLatin1String("IDENT"))
                continue;
            const QString stored = value(home, sec, key);
            QCOMPARE(stored.size(), 64);
            QCOMPARE(stored, stored.toUpper());
        }
        QCOMPARE(Decrypt(value(home, sec, QStringLiteral("PASS"))), QStringLiteral("pw"));

        EditorState ed;
        // readForEditor deciphers before it hands the values over, so the sink sees plain text.
        QVERIFY(store.readForEditor(QStringLiteral("Crypt"), ed));
        QCOMPARE(ed.encrypt, 1);
        QCOMPARE(ed.texts[tb::SvIp], QStringLiteral("h.example"));
        QCOMPARE(ed.texts[tb::SvPass], QStringLiteral("pw"));
        QCOMPARE(ed.texts[tb::SvIdent], QString());
        QCOMPARE(ed.auth, QStringLiteral("Auth SSL"));
        QCOMPARE(ed.siteType, QStringLiteral("1"));
        QCOMPARE(ed.passive, 1);
        QVERIFY(store.isQorvexVersion2(QStringLiteral("Crypt")));

        // The same record saved with the box cleared goes back to plain text and ENCRYPTED=0.
        v.encrypt = 0;
        QVERIFY(store.save(v));
        QCOMPARE(value(home, sec, QStringLiteral("PASS")), QStringLiteral("pw"));
        QCOMPARE(value(home, sec, QStringLiteral("ENCRYPTED")), QStringLiteral("0"));
    }

    // The port of a record: 1 to 65535, or empty for the control's default;
    // anything else (a port the control would cut to 16 bits among them) is
    // refused by a save, which then writes nothing.
    void ports_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // -1: refused
        // A result of 0 means the default port, as opposed to -1 for a refusal.
        QTest::newRow("empty keeps the default") << QString() << 0;
        QTest::newRow("blanks keep the default") << u"  "_s << 0;
        QTest::newRow("lowest") << u"1"_s << 1;
        QTest::newRow("highest") << u"65535"_s << 65535;
        QTest::newRow("blanks around") << u" 2121 "_s << 2121;
        QTest::newRow("leading zeros") << u"0021"_s << 21;
        QTest::newRow("zero") << u"0"_s << -1;
        QTest::newRow("one past the highest") << u"65536"_s << -1;
        // 110209 - 65536 = 44673, a valid-looking port if the value were cut to 16 bits, so it
        // must be refused whole.
        QTest::newRow("cut to 44673") << u"110209"_s << -1;
        // 4294967317 is 2 to the 32nd plus 21, so a cut to 32 bits would read as port 21.
        QTest::newRow("beyond 32 bits") << u"4294967317"_s << -1;
        QTest::newRow("plus sign") << u"+21"_s << -1;
        QTest::newRow("minus sign") << u"-21"_s << -1;
        QTest::newRow("hexadecimal") << u"0x15"_s << -1;
        QTest::newRow("blank inside") << u"2 1"_s << -1;
    }
    void ports() {
        QFETCH(QString, text);
        QFETCH(int, port);
        QString why;
        // SitePort gives the port, 0 for the default or -1 when refused, and fills why only when
        // it refuses.
        QCOMPARE(tb::SitePort(text, &why), port);
        QCOMPARE(why.isEmpty(), port >= 0);
        if (port < 0)
            QCOMPARE(why, u"The Port \"%1\" is not a port number: a port is a whole number from 1 to 65535 (leave "
                          u"the box empty for the default port)."_s.arg(text.trimmed()));

        TempHome home;
        SiteStore store;
        SiteEditorValues v = site(u"P"_s);
        v.values[tb::SvPort] = text;
        // A save follows SitePort: a refused port writes nothing, so no record is counted.
        QCOMPARE(store.save(v), port >= 0);
        QCOMPARE(store.count(), port >= 0 ? 1 : 0);
    }

    // A value that would not read back whole is refused, and nothing is written.
    void refusals_data() {
        QTest::addColumn<int>("field"); // -1: the site name
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("encrypt");
        QTest::addColumn<bool>("refused");
        // Enciphered values are limited below plain ones: a password of 46 characters is taken, 47
        // is not, and a 62-character host is refused too.
        QTest::newRow("enciphered password 46") << int(tb::SvPass) << 46 << 1 << false;
        QTest::newRow("enciphered password 47") << int(tb::SvPass) << 47 << 1 << true;
        QTest::newRow("enciphered host 62") << int(tb::SvIp) << 62 << 1 << true;
        QTest::newRow("plain password 47") << int(tb::SvPass) << 47 << 0 << false;
        // Plain values go up to 254 characters; 255 is too long.
        QTest::newRow("plain layout 254") << int(tb::SvSiteRequest) << 254 << 0 << false;
        QTest::newRow("plain layout 255") << int(tb::SvSiteRequest) << 255 << 0 << true;
        // The site name has the 254 limit even in an enciphered record, since the name is stored
        // plain.
        QTest::newRow("site name 255") << -1 << 255 << 1 << true;
        QTest::newRow("site name 254 enciphered record") << -1 << 254 << 1 << false;
    }
    void refusals() {
        QFETCH(int, field);
        QFETCH(int, length);
        QFETCH(int, encrypt);
        QFETCH(bool, refused);
        TempHome home;
        SiteStore store;
        QVERIFY(store.save(site(QStringLiteral("Keep"))));
        const QByteArray before = home.read(QStringLiteral("INI/Tollbrook_Sites.ini"));
        SiteEditorValues v = site(QStringLiteral("New"), QStringLiteral("h"), QStringLiteral("p"), encrypt);
        // Fills the chosen field, or the name for -1, with `length` copies of "x".
        const QString text(length, QLatin1Char('x'));
        if (field < 0)
            v.siteName = text;
        else
            v.values[size_t(field)] = text;
        QString why;
        QCOMPARE(store.save(v, &why), !refused);
        QCOMPARE(why.isEmpty(), !refused);
        // acceptable gives the same verdict as save, without touching the file.
        QCOMPARE(SiteStore::acceptable(v), !refused);
        if (refused) {
            QVERIFY(why.contains(QStringLiteral("too long")));
            // A refusal leaves the file byte for byte as it was before the save.
            QCOMPARE(home.read(QStringLiteral("INI/Tollbrook_Sites.ini")), before);
        } else {
            EditorState ed;
            QVERIFY(store.readForEditor(v.siteName, ed));
            if (field >= 0)
                QCOMPARE(ed.texts[size_t(field)], text);
        }
    }

    // Reads trim values, so a save trims the name and every value but the
    // password: the same site saved with blanks around its name updates its
    // record, and a password with a blank at either end is refused, as the
    // login would otherwise use another one.
    void blanksAtEitherEnd_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<int>("encrypt");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("loginHost"); // what the login then reads
        QTest::addColumn<QString>("loginPass");
        // Each name trims to "Alpha", so every accepted row updates record 1; refused rows leave
        // the login reading the first save's h1 and old.
        QTest::newRow("name with leading blank updates") << u" Alpha"_s << u"h2"_s << u"pw"_s << 0 << false << u"h2"_s << u"pw"_s;
        QTest::newRow("name with tab and blanks updates") << u"\tAlpha  "_s << u"h2"_s << u"pw"_s << 1 << false << u"h2"_s << u"pw"_s;
        QTest::newRow("host with blanks trimmed") << u"Alpha"_s << u"  h2 "_s << u"pw"_s << 0 << false << u"h2"_s << u"pw"_s;
        QTest::newRow("password blank inside kept") << u"Alpha"_s << u"h2"_s << u"p w"_s << 0 << false << u"h2"_s << u"p w"_s;
        QTest::newRow("plain password trailing blank") << u"Alpha"_s << u"h2"_s << u"pw "_s << 0 << true << u"h1"_s << u"old"_s;
        QTest::newRow("plain password leading tab") << u"Alpha"_s << u"h2"_s << u"\tpw"_s << 0 << true << u"h1"_s << u"old"_s;
        QTest::newRow("enciphered password leading blank") << u"Alpha"_s << u"h2"_s << u" pw"_s << 1 << true << u"h1"_s << u"old"_s;
        QTest::newRow("blanks-only password") << u"Alpha"_s << u"h2"_s << u"  "_s << 0 << true << u"h1"_s << u"old"_s;
    }
    void blanksAtEitherEnd() {
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(QString, pass);
        QFETCH(int, encrypt);
        QFETCH(bool, refused);
        QFETCH(QString, loginHost);
        QFETCH(QString, loginPass);
        TempHome home;
        SiteStore store;
        QVERIFY(store.save(site(u"Alpha"_s, u"h1"_s, u"old"_s)));
        const QByteArray before = home.read(QStringLiteral("INI/Tollbrook_Sites.ini"));
        // Three saves in a row: each must update record 1 again, never append.
        for (int i = 0; i < 3; ++i) {
            QString why;
            int record = 0;
            QCOMPARE(store.save(site(name, host, pass, encrypt), &why, &record), !refused);
            QCOMPARE(store.count(), 1); // not appended
            if (refused) {
                QVERIFY(why.contains(u"Password may not begin or end with a blank"_s));
                QCOMPARE(home.read(QStringLiteral("INI/Tollbrook_Sites.ini")), before);
            } else {
                QCOMPARE(record, 1);
            }
        }
        QCOMPARE(store.names(), QStringList{u"Alpha"_s});
        QString h, port, user, password, ident, passive;
        // The login reads the record back, so the expected host and password show what a login
        // would really use.
        store.loginValues(u"Alpha"_s, h, port, user, password, ident, passive);
        QCOMPARE(h, loginHost);
        QCOMPARE(password, loginPass);

        // Deleting by the name as typed finds the record too.
        QVERIFY(store.remove(name));
        QCOMPARE(store.count(), 0);
    }

    void lineBreakRefused() {
        TempHome home;
        // A host carrying CR LF and a key line would add a key of its own to the file; the save
        // refuses it.
        SiteEditorValues v = site(QStringLiteral("Bad"), QStringLiteral("host\r\nEVIL=1"));
        QString why;
        QVERIFY(!SiteStore().save(v, &why));
        QVERIFY(why.contains(QStringLiteral("line breaks")));
        // The refusal comes before the file is even made.
        QVERIFY(!QFile::exists(sitesPath(home)));
    }

    // Deleting the last record removes it; deleting another moves the last
    // record, every key as stored, into the freed number.
    void deleteAndMove() {
        TempHome home;
        SiteStore store;
        // Five records, the fifth enciphered, so the move below carries cipher text.
        for (int i = 1; i <= 5; ++i)
            QVERIFY(store
                        .save(site(QStringLiteral("S%1").arg(i), QStringLiteral("h%1").arg(i), QStringLiteral("p"),
                                   i == 5 ? 1 : 0)));
        QVERIFY(
            WriteINI(QStringLiteral("SITE5"), QStringLiteral("SSL_ACCEPTED"), QStringLiteral("1"), sitesPath(home)));
        QVERIFY(WriteINI(QStringLiteral("SITE5"), QStringLiteral("SSL_FINGERPRINT"), QStringLiteral("AB:CD"),
                         sitesPath(home)));
        // The fifth record's host as stored, still enciphered.
        const QString cipherHost = value(home, QStringLiteral("SITE5"), QStringLiteral("IP1"));

        // Record 2 freed: the last, SITE5, moves into SITE2 with every key copied as stored,
        // cipher text and the extra SSL keys included, and SITE5 goes.
        QVERIFY(store.remove(QStringLiteral("S2")));
        QCOMPARE(store.count(), 4);
        QCOMPARE(value(home, QStringLiteral("SITE2"), QStringLiteral("SITENAME")), QStringLiteral("S5"));
        QCOMPARE(value(home, QStringLiteral("SITE2"), QStringLiteral("IP1")), cipherHost); // not deciphered
        QCOMPARE(value(home, QStringLiteral("SITE2"), QStringLiteral("TYPE")).size(), 64);
        QCOMPARE(value(home, QStringLiteral("SITE2"), QStringLiteral("ENCRYPTED")), QStringLiteral("1"));
        QCOMPARE(value(home, QStringLiteral("SITE2"), QStringLiteral("SSL_ACCEPTED")), QStringLiteral("1"));
        QCOMPARE(value(home, QStringLiteral("SITE2"), QStringLiteral("SSL_FINGERPRINT")), QStringLiteral("AB:CD"));
        QVERIFY(!home.read(QStringLiteral("INI/Tollbrook_Sites.ini")).contains("[SITE5]"));
        // The moved record takes the freed place in the order.
        QCOMPARE(store.names(),
                 (QStringList{QStringLiteral("S1"), QStringLiteral("S5"), QStringLiteral("S3"), QStringLiteral("S4")}));

        QVERIFY(store.remove(QStringLiteral("S4"))); // the highest number: nothing moves
        QCOMPARE(store.count(), 3);
        QVERIFY(!home.read(QStringLiteral("INI/Tollbrook_Sites.ini")).contains("[SITE4]"));
        QCOMPARE(value(home, QStringLiteral("SITE3"), QStringLiteral("SITENAME")), QStringLiteral("S3"));

        const QByteArray before = home.read(QStringLiteral("INI/Tollbrook_Sites.ini"));
        // An unknown name gives false and leaves the file byte for byte as it was.
        QVERIFY(!store.remove(QStringLiteral("nobody")));
        QCOMPARE(home.read(QStringLiteral("INI/Tollbrook_Sites.ini")), before);

        QVERIFY(store.remove(QStringLiteral("S1")));
        QVERIFY(store.remove(QStringLiteral("S5")));
        QVERIFY(store.remove(QStringLiteral("S3")));
        QCOMPARE(store.count(), 0);
        QVERIFY(store.names().isEmpty());
    }

    // Two records of one name (a hand-edited file): the editor shows the last,
    // every other operation acts on the first.
    void firstVersusLastMatch() {
        TempHome home;
        // A hand-written file: two records named Twin around a nameless record 2.
        home.write(QStringLiteral("INI/Tollbrook_Sites.ini"),
                   "[SITES]\nNR_OF_SITES=3\n"
                   "[SITE1]\nSITENAME=Twin\nIP1=first.host\nPORT1=21\nPASS=one\nQORVEX2=1\nTYPE=1\n"
                   "[SITE2]\nSITENAME=\nIP1=nameless\n"
                   "[SITE3]\nSITENAME=Twin\nIP1=second.host\nPORT1=990\nPASS=two\nQORVEX2=0\nAUTH=bogus\n"
                   "SSL_ACCEPTED=1\n");
        SiteStore store;
        EditorState ed;
        // The editor gets every match in turn, so with the last call of each kind winning, record
        // 3 is what it shows.
        QVERIFY(store.readForEditor(QStringLiteral("Twin"), ed));
        QCOMPARE(ed.records, 2);
        QCOMPARE(ed.texts[tb::SvIp], QStringLiteral("second.host"));
        // AUTH is passed on as stored, even a value the page has no entry for.
        QCOMPARE(ed.auth, QStringLiteral("bogus")); // the page finds no entry for it
        // Record 3 has no TYPE, so the site type comes from its QORVEX2=0.
        QCOMPARE(ed.siteType, QStringLiteral("0")); // no TYPE: from QORVEX2
        QCOMPARE(ed.resetShown, 1);
        QVERIFY(!store.isQorvexVersion2(QStringLiteral("Twin"))); // the last decides

        QString host, port, user, pass, ident, pasv;
        store.loginValues(QStringLiteral("Twin"), host, port, user, pass, ident, pasv);
        QCOMPARE(host, QStringLiteral("first.host"));
        QCOMPARE(pass, QStringLiteral("one"));
        // With no PASV stored the login reads "0".
        QCOMPARE(pasv, QStringLiteral("0")); // none stored
        QCOMPARE(store.findFirst(QStringLiteral("Twin")), 1);
        // findAll lists the numbers of every match; the nameless record 2 is not among them.
        QCOMPARE(store.findAll(QStringLiteral("Twin")), (QList<int>{1, 3}));

        // A save acts on the first match, leaving record 3 as it was.
        QVERIFY(store.save(site(QStringLiteral("Twin"), QStringLiteral("updated"))));
        QCOMPARE(value(home, QStringLiteral("SITE1"), QStringLiteral("IP1")), QStringLiteral("updated"));
        QCOMPARE(value(home, QStringLiteral("SITE3"), QStringLiteral("IP1")), QStringLiteral("second.host"));
        // names leaves out the nameless record, so three records give two names.
        QCOMPARE(store.names(), (QStringList{QStringLiteral("Twin"), QStringLiteral("Twin")}));
    }

    // Reading for the editor: site type from TYPE or QORVEX2, the reset
    // button from SSL_ACCEPTED, check boxes from their numbers.
    void editorRead_data() {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QString>("siteType");
        QTest::addColumn<int>("qorvex2");
        QTest::addColumn<int>("resetShown");
        QTest::addColumn<int>("encrypt");
        // A record with only its name: site type "0", both check boxes 0, no reset button.
        QTest::newRow("bare record") << QByteArray("") << "0" << 0 << 0 << 0;
        QTest::newRow("no TYPE, QORVEX2 1") << QByteArray("QORVEX2=1\n") << "1" << 1 << 0 << 0;
        // A TYPE present wins over QORVEX2 for the site type, while the QORVEX2 box still shows 1.
        QTest::newRow("TYPE wins") << QByteArray("TYPE=0\nQORVEX2=1\n") << "0" << 1 << 0 << 0;
        QTest::newRow("accepted") << QByteArray("SSL_ACCEPTED=1\n") << "0" << 0 << 1 << 0;
        QTest::newRow("accepted reset") << QByteArray("SSL_ACCEPTED=0\n") << "0" << 0 << 0 << 0;
        // ENCRYPTED is handed over as its number, here 2, and IP1 is then read as plain text.
        QTest::newRow("ENCRYPTED other value") << QByteArray("ENCRYPTED=2\nIP1=plain\n") << "0" << 0 << 0 << 2;
    }
    void editorRead() {
        QFETCH(QByteArray, keys);
        QFETCH(QString, siteType);
        QFETCH(int, qorvex2);
        QFETCH(int, resetShown);
        QFETCH(int, encrypt);
        TempHome home;
        // Each row's keys follow a fixed head of one record named X.
        home.write(QStringLiteral("INI/Tollbrook_Sites.ini"), "[SITES]\nNR_OF_SITES=1\n[SITE1]\nSITENAME=X\n" + keys);
        EditorState ed;
        QVERIFY(SiteStore().readForEditor(QStringLiteral("X"), ed));
        QCOMPARE(ed.siteType, siteType);
        QCOMPARE(ed.qorvex2, qorvex2);
        QCOMPARE(ed.resetShown, resetShown);
        QCOMPARE(ed.encrypt, encrypt);
        // Without an AUTH key chooseAuth is never called.
        QCOMPARE(ed.auth, QStringLiteral("<none>"));
        // A name with no record gives false.
        QVERIFY(!SiteStore().readForEditor(QStringLiteral("Y"), ed));
    }

    // Damaged values are errors with clear words, after what was read stays shown.
    void damagedValues() {
        TempHome home;
        home.write(QStringLiteral("INI/Tollbrook_Sites.ini"),
                   "[SITES]\nNR_OF_SITES=2\n[SITE1]\nSITENAME=P\nIP1=h\nPASV=yes\n"
                   "[SITE2]\nSITENAME=C\nENCRYPTED=1\nIP1=XYZ\nQORVEX2=GG\n");
        SiteStore store;
        EditorState ed;
        // The error names the damaged key, and the host read before it stays in the sink.
        try {
            store.readForEditor(QStringLiteral("P"), ed);
            QFAIL("no error");
        } catch (const tb::Error& e) {
            QVERIFY(e.description().contains(QStringLiteral("PASV")));
        }
        QCOMPARE(ed.texts[tb::SvIp], QStringLiteral("h"));
        QVERIFY_THROWS_EXCEPTION(tb::Error, store.readForEditor(QStringLiteral("C"), ed));
        // Both generation checks give false for the damaged record instead of throwing.
        QVERIFY(!store.isQorvexVersion2(QStringLiteral("C")));
        QVERIFY(!IsSiteQorvexVersion2(QStringLiteral("C")));

        // A count that is not a number makes count throw and save refuse, so the damaged list is
        // kept as it is.
        home.write(QStringLiteral("INI/Tollbrook_Sites.ini"), "[SITES]\nNR_OF_SITES=two\n");
        QVERIFY_THROWS_EXCEPTION(tb::Error, store.count());
        QVERIFY(!store.save(site(QStringLiteral("N")))); // the damaged list is not overwritten
        QVERIFY(!IsSiteQorvexVersion2(QStringLiteral("N")));
    }

    // An enciphered password of 47 characters written by another program
    // reads back cut, and so empty.
    void cutCipherTextReadsEmpty() {
        TempHome home;
        const QString longPass(47, QLatin1Char('p'));
        home.write(QStringLiteral("INI/Tollbrook_Sites.ini"),
                   "[SITES]\nNR_OF_SITES=1\n[SITE1]\nSITENAME=L\nENCRYPTED=1\nPASS=" + Encrypt(longPass).toLatin1() +
                       "\nIP1=" + Encrypt(QStringLiteral("host")).toLatin1() + "\n");
        // Port and password are preset to show that a record found overwrites every output, with
        // empty text for keys it lacks and "0" for PASV.
        QString host, port = QStringLiteral("keep"), user, pass = QStringLiteral("x"), ident, pasv;
        GetSiteSettingsFromINI(QStringLiteral("L"), host, port, user, pass, ident, pasv);
        QCOMPARE(host, QStringLiteral("host"));
        QCOMPARE(pass, QString());
        QCOMPARE(port, QString());
        QCOMPARE(pasv, QStringLiteral("0"));

        QString h2 = QStringLiteral("unchanged");
        // For an unknown name the outputs are left untouched.
        GetSiteSettingsFromINI(QStringLiteral("nobody"), h2, port, user, pass, ident, pasv);
        QCOMPARE(h2, QStringLiteral("unchanged"));
    }

    void generationTest_data() {
        QTest::addColumn<QString>("qorvex2");
        QTest::addColumn<int>("encrypt");
        QTest::addColumn<bool>("gen2");
        QTest::newRow("plain 1") << "1" << 0 << true;
        QTest::newRow("plain 0") << "0" << 0 << false;
        QTest::newRow("enciphered 1") << "1" << 1 << true;
        QTest::newRow("enciphered 0") << "0" << 1 << false;
    }
    void generationTest() {
        QFETCH(QString, qorvex2);
        QFETCH(int, encrypt);
        QFETCH(bool, gen2);
        TempHome home;
        SiteEditorValues v = site(QStringLiteral("G"), QStringLiteral("h"), QStringLiteral("p"), encrypt);
        v.values[tb::SvQorvex2] = qorvex2;
        QVERIFY(SiteStore().save(v));
        // The free function reads QORVEX2 the same way whether the record is enciphered or not;
        // the name must match in case, so "g" finds nothing.
        QCOMPARE(IsSiteQorvexVersion2(QStringLiteral("G")), gen2);
        QVERIFY(!IsSiteQorvexVersion2(QStringLiteral("g")));
    }

    // A section left beyond the count by a hand edit lends the new site nothing.
    void staleSectionNotInherited() {
        TempHome home;
        // The count says 0, yet a SITE1 section is left with SSL keys; the new record takes SITE1
        // and none of those keys may survive.
        home.write(QStringLiteral("INI/Tollbrook_Sites.ini"),
                   "[SITES]\nNR_OF_SITES=0\n[SITE1]\nSITENAME=Old\nSSL_ACCEPTED=1\nSSL_FINGERPRINT=AA\n");
        QVERIFY(SiteStore().save(site(QStringLiteral("New"))));
        QCOMPARE(value(home, QStringLiteral("SITE1"), QStringLiteral("SITENAME")), QStringLiteral("New"));
        QCOMPARE(value(home, QStringLiteral("SITE1"), QStringLiteral("SSL_ACCEPTED")), QString());
        QCOMPARE(value(home, QStringLiteral("SITE1"), QStringLiteral("SSL_FINGERPRINT")), QString());
    }

    void saveFailureReported() {
        TempHome home;
        // A store for a path in a folder that does not exist: the values pass the checks, but the
        // write fails and save reports why.
        SiteStore store(home.path() + QStringLiteral("/no/such/Tollbrook_Sites.ini"));
        QString why;
        QVERIFY(SiteStore::acceptable(site(QStringLiteral("A")))); // not a refusal
        QVERIFY(!store.save(site(QStringLiteral("A")), &why));
        QVERIFY(!why.isEmpty());
    }

    void certificateKeys() {
        TempHome home;
        SiteStore store;
        QVERIFY(store.save(site(QStringLiteral("T"))));
        // A key not stored reads back empty; setFirstRecordValues writes the pairs into the first
        // match and gives false when no record has the name.
        QCOMPARE(store.firstRecordValue(QStringLiteral("T"), QStringLiteral("SSL_ACCEPTED")), QString());
        QVERIFY(
            store.setFirstRecordValues(QStringLiteral("T"), {{QStringLiteral("SSL_ACCEPTED"), QStringLiteral("1")}}));
        QCOMPARE(store.firstRecordValue(QStringLiteral("T"), QStringLiteral("SSL_ACCEPTED")), QStringLiteral("1"));
        QVERIFY(!store.setFirstRecordValues(QStringLiteral("nobody"),
                                            {{QStringLiteral("SSL_ACCEPTED"), QStringLiteral("1")}}));
    }
};

QTEST_GUILESS_MAIN(TstSiteRecords)
#include "tst_siterecords.moc"
