// The about page: its texts, and the e-mail link handed to the desktop.

#include "shell/frmabout.h"
#include "shell/pages.h"
#include "tests/support/testsupport.h"

#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// Returns the About page from the page registry; the static_cast is only valid while
// GetPage(PageId::About) yields a frmAbout, so every check below depends on that pairing.
tb::frmAbout& about() {
    return static_cast<tb::frmAbout&>(tb::GetPage(tb::PageId::About));
}
// Looks up a QLabel child by object name; when no such label exists it returns the "<missing>"
// marker, so the comparison fails showing that marker instead of dereferencing a null pointer.
QString text(const char* name) {
    auto* l = about().findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : u"<missing>"_s;
}
} // namespace

// m_home is a member, so its tbtest::TempHome exists for the whole lifetime of the test object,
// before any slot runs.
class TstAbout : public QObject {
    Q_OBJECT

    tbtest::TempHome m_home;

private slots:
    void texts() {
        QCOMPARE(about().formName(), u"frmAbout"_s);
        QCOMPARE(about().contentFrame()->objectName(), u"fraAbout"_s);
        QCOMPARE(text("lblTitleApp"), u"Tollbrook"_s);
        QCOMPARE(text("lblVersion"), u"Version 1.0.0"_s);
        // Both Label2 labels carry the same object name, so findChild could not tell them apart;
        // they are reached through the page's Label2 array, index 0 and then 1.
        QCOMPARE(about().Label2[0]->objectName(), u"Label2"_s);
        QCOMPARE(about().Label2[0]->text(), u"IRC Network :"_s);
        QCOMPARE(about().Label2[1]->objectName(), u"Label2"_s);
        QCOMPARE(about().Label2[1]->text(), u"IRC Chan :"_s);
        QCOMPARE(text("Label3"), u"TollNet"_s);
        QCOMPARE(text("Label35"), u"#tollbrook"_s);
        QCOMPARE(text("Label33"), u"Website :"_s);
        QCOMPARE(text("Label34"), u"https://www.tollbrook.example"_s);
        QCOMPARE(text("Label1"), u"Email bugs or suggestions to"_s);
        QCOMPARE(text("lblEmail"), u"support@tollbrook.example"_s);
        QCOMPARE(about().lblEmail->toolTip(), u"Click here to email the coder :)"_s);
        // Only the presence of a pixmap is checked; its pixels are never compared.
        QVERIFY(!about().picIcon->pixmap().isNull());

        // The description is a single label whose lines are separated by CRLF; the split must give
        // exactly 13 pieces.
        const QStringList lines = text("lblDescription").split(u"\r\n"_s);
        QCOMPARE(lines.size(), 13);
        const QStringList fixed = {
            u"I will code the basic FTP functions as: "_s,
            u"File System Browser: Browse the Server    "_s,
            u"User Management: Add/Edit/Misc User funcs"_s,
            u"Group Management: "_s,
            u"Site Functions: Specific Site functions  "_s,
            u"Site Statistics: Specific upload/download statistics "_s,
        };
        QCOMPARE(lines.mid(4, 6), fixed);
        QVERIFY(lines[10].contains(u"#tollbrook"_s));
        QCOMPARE(lines[11], u" "_s);
        QCOMPARE(lines[12], u"And a lot more ........ "_s);
        // The first four lines are joined with a space, so the name is found whichever of those
        // lines holds it.
        QVERIFY(lines.mid(0, 4).join(u' ').contains(u"Qorvex"_s));
    }

    // The navigation bar stands where it stands on every other page: a page
    // switch to or from the about page does not shift it.
    void barInPlace() {
        // The bar frame of each of three other pages must have the same geometry, which Qt gives
        // relative to the page, as the About page's frame.
        for (const tb::PageId other : {tb::PageId::Options, tb::PageId::IRC, tb::PageId::MainNew})
            QCOMPARE(about().PVOutlookBar1->geometry(), tb::GetPage(other).PVOutlookBar1->geometry());
    }

    // A click on the address opens a new mail; a desktop without a mail
    // program is not reported.
    void emailLink_data() {
        // Each row sets what the open of the link reports back: success in the first row, failure
        // in the second.
        QTest::addColumn<bool>("opens");
        QTest::newRow("mail program") << true;
        QTest::newRow("no mail program") << false;
    }
    void emailLink() {
        QFETCH(bool, opens);
        // ui records every URL the page asks to open and every message it shows; openUrlResult is
        // the result those opens report.
        tbtest::ScriptedInteraction ui;
        ui.openUrlResult = opens;
        // The page is shown first so that the label can receive the mouse click.
        about().show();
        QTest::mouseClick(about().lblEmail, Qt::LeftButton);
        // Exactly one URL is opened, and its scheme is spelled "Mailto:" with a capital M.
        QCOMPARE(ui.openedUrls, QStringList{u"Mailto:support@tollbrook.example"_s});
        // Even in the failing row no message appears.
        QVERIFY(ui.messages.isEmpty());
        // The page is hidden again so that the next data row starts from the same state.
        about().hide();
    }
};

QTEST_MAIN(TstAbout)
#include "tst_about.moc"
