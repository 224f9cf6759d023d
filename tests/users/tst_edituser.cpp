// The edit-user page against the Qorvex emulator: fetching a user into the
// fields, flags and group lists, what the fetch records, the clearing, the
// clipboard copy, the group moves and tabs, and the IP completion.

#include "core/roundtrip.h"
#include "platform/readablelabel.h"
#include "tests/users/userfixture.h"
#include "users/frmedituser.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "users/registration.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using tb::frmEditUser;
using tb::PageId;
using tbtest::Entries;
using tbtest::UserFixture;

namespace {

// Fails the assertion if the edit-user page was never registered, rather than dereferencing null.
frmEditUser& page() {
    frmEditUser* p = tb::EditUserPage();
    Q_ASSERT(p);
    return *p;
}

// Bob's record has the flags 13AB, which the fetch must show as four ticks. It has two public
// groups and one private group, and slots "2 3", which split into group slots and leech slots. It
// fills three of the ten IP masks.
QJsonObject bob() {
    return tbtest::User(
        u"b"_s, u"13AB"_s, u"Users"_s,
        QJsonObject{{u"groups"_s, QJsonArray{u"Users"_s, u"trialNew"_s}},
                    {u"priv_groups"_s, QJsonArray{u"Secret"_s}},
                    {u"ratio"_s, u"4"_s},
                    {u"idle_time"_s, u"15"_s},
                    {u"credits_mb"_s, u"12.5"_s},
                    {u"allotment_mb"_s, u"2048"_s},
                    {u"max_logins"_s, u"3"_s},
                    {u"slots"_s, u"2 3"_s},
                    {u"max_ul_kbs"_s, u"100"_s},
                    {u"max_dl_kbs"_s, u"200"_s},
                    {u"max_sim_downloads"_s, u"2"_s},
                    {u"max_sim_uploads"_s, u"-1"_s},
                    {u"expires"_s, u"2027-01-31"_s},
                    {u"tagline"_s, u"Hello there"_s},
                    {u"ips"_s, QJsonArray{u"*@10.0.0.*"_s, u"bob@192.168.1.*"_s, u"*@host.example.com"_s}},
                    {u"added_by"_s, u"siteop"_s}});
}

// The site of the tests with bob, whose record takes the changes.
tbtest::QorvexEmulator::Options siteWithBob(const QJsonObject& changes = {}) {
    // Starts from the shared test site and overlays the changes key by key on Bob's record. A test
    // can thus replace just the tagline or added-by while every other field keeps its known value.
    tbtest::QorvexEmulator::Options o;
    o.users = tbtest::SiteUsers();
    QJsonObject b = bob();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        b.insert(it.key(), it.value());
    o.users.insert(u"bob"_s, b);
    return o;
}

// Shows the page the way the operator reaches it.
void showPage() {
    tb::Page& main = tb::GetPage(PageId::MainNew);
    tbtest::ShowOnly(main);
    tb::ShowEditUser(main);
}

// A listed name is reached with Home and then Down presses, as an operator would choose it. An
// unlisted name is typed over the selected edit text.
void chooseUser(const QString& name) {
    QComboBox* box = page().cboEditUsername;
    const int at = box->findText(name);
    if (at >= 0) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        while (box->currentIndex() < at)
            QTest::keyClick(box, Qt::Key_Down);
    } else {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), name);
        // Typing an empty string changes nothing, so the edit text is cleared explicitly.
        if (name.isEmpty())
            box->clearEditText();
    }
    // A failed QCOMPARE here only returns from this helper; callers that go on afterwards must
    // check QTest::currentTestFailed.
    QCOMPARE(box->currentText(), name);
}

void getDetails() {
    QTest::mouseClick(page().cmdEditUserGetInfo, Qt::LeftButton);
}

// Connects to the site with bob changed so, then fetches bob on the page.
bool fetchBob(UserFixture& fx, const QJsonObject& changes,
              const QJsonObject& switches = {{u"colour"_s, u"flag"_s}}) {
    // The switches are set after connecting, so they govern the reply to this fetch; by default,
    // colour is set to "flag".
    if (!fx.connect(siteWithBob(changes)))
        return false;
    fx.emulator.setSwitches(switches);
    showPage();
    chooseUser(u"bob"_s);
    getDetails();
    // Picks up any comparison that failed inside chooseUser, since that function returns void.
    return !QTest::currentTestFailed();
}

// FetchedValues holds one variant per slot. A slot that does not hold text yields a marker string,
// so a comparison against text fails and shows why.
QString slotText(int slot) {
    const tb::FetchedValue& v = page().FetchedValues()[size_t(slot)];
    return std::holds_alternative<QString>(v) ? std::get<QString>(v) : u"<not text>"_s;
}

// Returns -1 for a slot that does not hold an int, which no tick state can equal.
int slotState(int slot) {
    const tb::FetchedValue& v = page().FetchedValues()[size_t(slot)];
    return std::holds_alternative<int>(v) ? std::get<int>(v) : -1;
}

// Collects the object names of checked flag boxes in flagBoxes order, so the order of ticks is
// compared as well as the set.
QStringList ticked() {
    QStringList names;
    for (const frmEditUser::FlagBox& f : page().flagBoxes())
        if (f.box->isChecked())
            names.append(f.box->objectName());
    return names;
}

} // namespace

class TstEditUser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
    }
    // The clearing keeps the custom flag, the two transfer boxes, the added-by label and the group
    // lists (fetchEveryField shows this), so init empties them by hand; otherwise one test's fetch
    // would leak into the next.
    void init() {
        tbtest::ResetPages();
        page().TabStrip1->setCurrentIndex(0);
        page().txtDynFlag->clear();
        page().txtMaxSimDownloads->clear();
        page().txtMaxSimUploads->clear();
        page().lblEditUserAddedBy->clear();
        for (QListWidget* l : {page().lstHiddenAvailablePublicGroups, page().lstHiddenAvailablePrivateGroups,
                               page().lstAvailablePublicGroups, page().lstAvailablePrivateGroups})
            l->clear();
        page().ClearAllEditUSerInputFields();
        QGuiApplication::clipboard()->clear();
    }

    // Every field, tick and list as the reply gives them, and recorded.
    void fetchEveryField() {
        UserFixture fx;
        QVERIFY(fx.connect(siteWithBob()));
        showPage();
        chooseUser(u"bob"_s);
        const qsizetype mark = fx.mark();
        // The history is taken before the fetch, so the comparison below proves exactly one line,
        // ending in CR LF, was added.
        const QString history = tb::LogPanes::instance().historyText();
        getDetails();
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE USER bob"_s});
        QCOMPARE(tb::LogPanes::instance().historyText(), history + u"SITE USER bob\r\n"_s);
        QVERIFY(tb::LogPanes::instance().logText().contains(u"Gadmin/Leech Slots: 2 3"_s));

        frmEditUser& p = page();
        // The password comes back empty because the reply does not give it. Slots "2 3" fill the
        // group-slot box with 2 and the leech-slot box with 3. Boxes 3 and 9 stand for the IP
        // boxes the record leaves unused.
        const QList<QPair<QLineEdit*, QString>> boxes = {
            {p.txtEditUserPassword, u""_s},      {p.txtEditUserIP[0], u"*@10.0.0.*"_s},
            {p.txtEditUserIP[1], u"bob@192.168.1.*"_s}, {p.txtEditUserIP[2], u"*@host.example.com"_s},
            {p.txtEditUserIP[3], u""_s},         {p.txtEditUserIP[9], u""_s},
            {p.txtEditUserRatio, u"4"_s},        {p.txtEditUserMaxLogins, u"3"_s},
            {p.txtEditUserGroupSlots, u"2"_s},   {p.txtEditUserLeechSlots, u"3"_s},
            {p.txtEditUserIdleTime, u"15"_s},    {p.txtEditUserCredits, u"12.5"_s},
            {p.txtEditUserTagline, u"Hello there"_s}, {p.txtEditUserAllotment, u"2048"_s},
            {p.txtEditUserUL, u"100"_s},         {p.txtEditUserDL, u"200"_s},
            {p.txtExpiresAt, u"2027-01-31"_s},   {p.txtMaxSimDownloads, u"2"_s},
            {p.txtMaxSimUploads, u"-1"_s},
        };
        for (const auto& [box, value] : boxes)
            QVERIFY2(box->text() == value, qPrintable(box->objectName() + u": "_s + box->text()));
        QCOMPARE(p.lblEditUserAddedBy->text(), u"siteop"_s);
        QCOMPARE(ticked(), (QStringList{u"chkSiteop"_s, u"chkGroupLock"_s, u"chkNuke"_s, u"chkUnnuke"_s}));
        // Each member list is copied into an "original" list. Each available list is the full list
        // minus the memberships, leaving only SiteOps and admins here.
        QCOMPARE(Entries(p.lstAvailablePublicGroupsMemberOf), (QStringList{u"Users"_s, u"trialNew"_s}));
        QCOMPARE(Entries(p.lstOriginalUserPublicGroups), (QStringList{u"Users"_s, u"trialNew"_s}));
        QCOMPARE(Entries(p.lstAvailablePublicGroups), QStringList{u"SiteOps"_s});
        QCOMPARE(Entries(p.lstAvailablePrivateGroupsMemberOf), QStringList{u"Secret"_s});
        QCOMPARE(Entries(p.lstOriginalUserPrivateGroups), QStringList{u"Secret"_s});
        QCOMPARE(Entries(p.lstAvailablePrivateGroups), QStringList{u"admins"_s});
        // The full lists are untouched.
        QCOMPARE(Entries(p.lstHiddenAvailablePublicGroups), (QStringList{u"SiteOps"_s, u"Users"_s, u"trialNew"_s}));

        // The records: the empty password (UvPassword), then the value table.
        const QStringList texts = {u""_s, u"*@10.0.0.*"_s, u"bob@192.168.1.*"_s, u"*@host.example.com"_s,
                                   u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u"4"_s, u"3"_s, u"2"_s,
                                   u"3"_s, u"15"_s, u"12.5"_s, u"Hello there"_s, u"siteop"_s, u"2048"_s,
                                   u"100"_s, u"200"_s};
        for (int slot = tb::UvPassword; slot <= tb::UvDownloadSpeed; ++slot)
            QVERIFY2(slotText(slot) == texts[slot - tb::UvPassword],
                     qPrintable(u"slot %1: "_s.arg(slot) + slotText(slot)));
        // There are seventeen flag slots, each recording 1 or 0 as an int; positions 0, 2, 8 and 9
        // hold 1.
        const QString states = u"10100000110000000"_s; // 1, 3, A, B in table order
        for (int slot = tb::UvFlag0; slot <= tb::UvFlagLast; ++slot)
            QCOMPARE(slotState(slot), states[slot - tb::UvFlag0] == u'1' ? 1 : 0);
        QCOMPARE(slotText(tb::UvExpires), u"2027-01-31"_s);
        QCOMPARE(slotText(tb::UvMaxSimDownloads), u"2"_s);
        QCOMPARE(slotText(tb::UvMaxSimUploads), u"-1"_s);
        // The slot after UvMaxSimUploads exists and is recorded as empty text.
        QCOMPARE(slotText(tb::UvMaxSimUploads + 1), u""_s);
        QCOMPARE(p.fetchedUser(), u"bob"_s);
        QVERIFY(fx.ui->messages.isEmpty());
        // Both buttons are enabled again once the reply is handled.
        QVERIFY(p.cmdEditUserGetInfo->isEnabled());
        QVERIFY(p.cmdEditUserUpdate->isEnabled());

        // The clearing empties all but the name, the transfer boxes, the
        // added-by label and the custom flag.
        p.txtDynFlag->setText(u"X"_s);
        p.ClearAllEditUSerInputFields();
        for (const auto& [box, value] : boxes) {
            // Of the boxes in the table, only the two transfer boxes keep their values.
            const bool kept = box == p.txtMaxSimDownloads || box == p.txtMaxSimUploads;
            QCOMPARE(box->text(), kept ? value : QString());
        }
        QCOMPARE(p.cboEditUsername->currentText(), u"bob"_s);
        QCOMPARE(p.lblEditUserAddedBy->text(), u"siteop"_s);
        QCOMPARE(p.txtDynFlag->text(), u"X"_s);
        QVERIFY(ticked().isEmpty());
        for (QListWidget* l : {p.lstAvailablePublicGroupsMemberOf, p.lstAvailablePrivateGroupsMemberOf,
                               p.lstOriginalUserPublicGroups, p.lstOriginalUserPrivateGroups})
            QCOMPARE(l->count(), 0);
        // The available list keeps its SiteOps entry, while the member and original lists are
        // emptied.
        QCOMPARE(Entries(p.lstAvailablePublicGroups), QStringList{u"SiteOps"_s});
        // Every slot reads as empty text after the clearing, the flag slots included. Had a flag
        // slot kept its int, slotText would return the marker instead.
        for (int slot = tb::UvPassword; slot <= tb::UvLast; ++slot)
            QCOMPARE(slotText(slot), QString());
        QVERIFY(p.fetchedUser().isEmpty());
    }

    // The added-by label shows the server's text as text, read from the row
    // that "Added by" begins, whether the site writes it after the box or as
    // the box's last row, never from a tagline that holds those words; a
    // site without the row leaves the label empty.
    void addedBy_data() {
        // One row per way the site can present the added-by value.
        QTest::addColumn<QString>("tagline");
        QTest::addColumn<QString>("addedBy"); // the record's; shown when the site writes the row
        QTest::addColumn<QString>("form");    // where the site writes it
        // Tags must show literally, not be interpreted as markup.
        QTest::newRow("markup") << u"Hello there"_s << u"<b>boss</b><img src=\"x.png\">"_s << u"after"_s;
        QTest::newRow("tagline holding added by") << u"Proudly added by nobody"_s << u"siteop"_s << u"after"_s;
        QTest::newRow("both") << u"added by <i>me</i>"_s << u"<u>alice</u>"_s << u"after"_s;
        // The tagline also begins with "Added by"; the value must still come from the box's own
        // row.
        QTest::newRow("boxed row") << u"Added by mallory"_s << u"siteop"_s << u"boxed"_s;
        QTest::newRow("boxed row of markup") << u"Hello there"_s << u"<b>boss</b> and | co"_s << u"boxed"_s;
        // With no added-by row, the label stays empty even though the tagline begins with "Added
        // by".
        QTest::newRow("missing") << u"Added by mallory"_s << u"siteop"_s << u"none"_s;
    }
    void addedBy() {
        QFETCH(QString, tagline);
        QFETCH(QString, addedBy);
        QFETCH(QString, form);
        UserFixture fx;
        QVERIFY(fetchBob(fx, {{u"tagline"_s, tagline}, {u"added_by"_s, addedBy}},
                         {{u"colour"_s, u"flag"_s}, {u"added_by_row"_s, form}}));
        // Only a site that writes the row shows the record's value.
        const QString shown = form == u"none"_s ? QString() : addedBy;
        QLabel* label = page().lblEditUserAddedBy;
        QCOMPARE(label->text(), shown);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Drawn as markup, the tags would take no room.
        QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(shown));
        // The recorded slot matches what the label shows.
        QCOMPARE(slotText(tb::UvAddedBy), shown);
        QCOMPARE(page().txtEditUserTagline->text(), tagline);
        QCOMPARE(page().txtEditUserRatio->text(), u"4"_s);
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // A tagline holding labels of the box shows whole in its own box and
    // changes no other field: every field, tick and list shows the real rows.
    void labelsInTagline_data() {
        // Each tagline copies one or more of the box's labels, in its own case.
        QTest::addColumn<QString>("tagline");
        QTest::newRow("groups") << u"Groups: SiteOps"_s;
        QTest::newRow("private groups") << u"Priv Groups: admins"_s;
        QTest::newRow("IP0") << u"IP0: *@1.2.3.4"_s;
        QTest::newRow("IP5, an empty slot") << u"IP5: *@6.6.6.6"_s;
        QTest::newRow("added by") << u"Added by mallory"_s;
        QTest::newRow("ratio") << u"Ratio: 99"_s;
        QTest::newRow("flags") << u"Flags: 1234567ABCDEFGHI"_s;
        QTest::newRow("units") << u"Credits: 1 MB Max Upload Speed: 2 K/S Weekly Allotment: 3 MB"_s;
        QTest::newRow("every label, lower case") << u"groups: SiteOps priv groups: admins ip1: x added by y"_s;
    }
    void labelsInTagline() {
        QFETCH(QString, tagline);
        UserFixture fx;
        QVERIFY(fetchBob(fx, {{u"tagline"_s, tagline}}));
        frmEditUser& p = page();
        QCOMPARE(p.txtEditUserTagline->text(), tagline);
        // IP box 5 is in the list because one row's tagline names IP5, which this record leaves
        // empty.
        const QList<QPair<QLineEdit*, QString>> boxes = {
            {p.txtEditUserIP[0], u"*@10.0.0.*"_s}, {p.txtEditUserIP[1], u"bob@192.168.1.*"_s},
            {p.txtEditUserIP[5], u""_s},           {p.txtEditUserRatio, u"4"_s},
            {p.txtEditUserCredits, u"12.5"_s},     {p.txtEditUserAllotment, u"2048"_s},
            {p.txtEditUserUL, u"100"_s},           {p.txtEditUserLeechSlots, u"3"_s},
        };
        for (const auto& [box, value] : boxes)
            QVERIFY2(box->text() == value, qPrintable(box->objectName() + u": "_s + box->text()));
        QCOMPARE(p.lblEditUserAddedBy->text(), u"siteop"_s);
        QCOMPARE(ticked(), (QStringList{u"chkSiteop"_s, u"chkGroupLock"_s, u"chkNuke"_s, u"chkUnnuke"_s}));
        QCOMPARE(Entries(p.lstAvailablePublicGroupsMemberOf), (QStringList{u"Users"_s, u"trialNew"_s}));
        QCOMPARE(Entries(p.lstAvailablePublicGroups), QStringList{u"SiteOps"_s});
        QCOMPARE(Entries(p.lstAvailablePrivateGroupsMemberOf), QStringList{u"Secret"_s});
        QCOMPARE(Entries(p.lstAvailablePrivateGroups), QStringList{u"admins"_s});
        QCOMPARE(slotText(tb::UvTagline), tagline);
        QCOMPARE(slotText(tb::UvAddedBy), u"siteop"_s);
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // An empty name sends and changes nothing; a name with a blank is
    // refused; an unknown user empties the fields, leaves the lists full and
    // is told.
    void nothingToFetch() {
        UserFixture fx;
        QVERIFY(fx.connect(siteWithBob()));
        showPage();
        chooseUser(u"bob"_s);
        getDetails();
        // The mark comes after a real fetch, so both the refused fetches and the unknown-user
        // fetch below are measured against Bob's filled fields.
        const qsizetype mark = fx.mark();
        // An empty name sends nothing and leaves Bob's fields, slots and fetched name in place.
        chooseUser(QString());
        getDetails();
        QCOMPARE(fx.sentSince(mark), QStringList{});
        QCOMPARE(page().txtEditUserRatio->text(), u"4"_s);
        QCOMPARE(slotText(tb::UvRatio), u"4"_s);
        QCOMPARE(page().fetchedUser(), u"bob"_s);

        // A name with a blank is refused before sending, with the same message and title the add
        // page uses.
        page().cboEditUsername->setEditText(u"bob x"_s);
        getDetails();
        QCOMPARE(fx.sentSince(mark), QStringList{});
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].text, u"The user name may not contain blanks or control characters."_s);
        QCOMPARE(fx.ui->messages[0].title, u"Insufficient Input"_s);
        QCOMPARE(page().txtEditUserRatio->text(), u"4"_s);

        // The unknown name is sent. The reply empties every field but leaves both available lists
        // full, in the full lists' order, because there are no memberships to take out.
        chooseUser(u"nobody"_s);
        getDetails();
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE USER nobody"_s});
        QCOMPARE(page().txtEditUserRatio->text(), QString());
        QCOMPARE(page().txtEditUserIP[0]->text(), QString());
        QCOMPARE(page().txtMaxSimDownloads->text(), QString());
        QCOMPARE(page().lblEditUserAddedBy->text(), QString());
        QVERIFY(ticked().isEmpty());
        QCOMPARE(Entries(page().lstAvailablePublicGroups), (QStringList{u"SiteOps"_s, u"Users"_s, u"trialNew"_s}));
        QCOMPARE(Entries(page().lstAvailablePrivateGroups), (QStringList{u"Secret"_s, u"admins"_s}));
        QCOMPARE(page().lstAvailablePublicGroupsMemberOf->count(), 0);
        // After a failed fetch, a flag slot holds the int 0, unlike the clearing, which leaves
        // text.
        QCOMPARE(slotState(tb::UvFlag0), 0);
        // The reply names no account: the page says so and has none to update.
        QCOMPARE(fx.ui->messages.size(), 2);
        // The second message quotes the site's whole reply after a line break.
        QCOMPARE(fx.ui->messages[1].text,
                 u"The site's reply holds no account for nobody:\r\n200 User nobody does not exist."_s);
        QCOMPARE(fx.ui->messages[1].title, u"GetUserDetails"_s);
        QCOMPARE(page().fetchedUser(), QString());
    }

    void clipboard_data() {
        // Each row gives the AUTOCOPY_USERNAME_CLIPBOARD value; an empty value writes the section
        // without the key.
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("copied");
        QTest::newRow("Y") << "Y"_ba << u"bob"_s << true;
        QTest::newRow("y") << "y"_ba << u"bob"_s << true;
        QTest::newRow("N") << "N"_ba << u"bob"_s << false;
        QTest::newRow("missing") << ""_ba << u"bob"_s << false;
        // An empty name still overwrites the clipboard, so the copy happens even when the fetch
        // sends nothing.
        QTest::newRow("Y with an empty name") << "Y"_ba << u""_s << true;
    }
    void clipboard() {
        QFETCH(QByteArray, setting);
        QFETCH(QString, name);
        QFETCH(bool, copied);
        UserFixture fx;
        fx.home->write(u"INI/Tollbrook_General.ini"_s,
                       setting.isEmpty() ? "[APPL]\n"_ba : "[APPL]\nAUTOCOPY_USERNAME_CLIPBOARD=" + setting + "\n");
        QVERIFY(fx.connect(siteWithBob()));
        showPage();
        chooseUser(name);
        // The clipboard is set after choosing the name, so any change can come only from Get
        // Details.
        QGuiApplication::clipboard()->setText(u"before"_s);
        getDetails();
        QCOMPARE(QGuiApplication::clipboard()->text(), copied ? name : u"before"_s);
    }

    // Moves change only the visible lists; the next fetch starts again from
    // the full lists, less the memberships.
    void movesAndRefetch() {
        UserFixture fx;
        QVERIFY(fx.connect(siteWithBob()));
        showPage();
        chooseUser(u"bob"_s);
        getDetails();
        frmEditUser& p = page();
        // Nothing selected: nothing moves.
        p.lstAvailablePublicGroups->setCurrentRow(-1);
        QTest::mouseClick(p.cmdAddPublicGroup, Qt::LeftButton);
        QCOMPARE(Entries(p.lstAvailablePublicGroups), QStringList{u"SiteOps"_s});
        // Users back to available: at the end, not at its old place.
        p.lstAvailablePublicGroupsMemberOf->setCurrentRow(0);
        QTest::mouseClick(p.cmdRemovePublicGroup, Qt::LeftButton);
        QCOMPARE(Entries(p.lstAvailablePublicGroups), (QStringList{u"SiteOps"_s, u"Users"_s}));
        QCOMPARE(Entries(p.lstAvailablePublicGroupsMemberOf), QStringList{u"trialNew"_s});
        // Moves never touch the original lists, which keep the fetched memberships.
        QCOMPARE(Entries(p.lstOriginalUserPublicGroups), (QStringList{u"Users"_s, u"trialNew"_s}));
        p.lstAvailablePublicGroups->setCurrentRow(0);
        QTest::mouseClick(p.cmdAddPublicGroup, Qt::LeftButton);
        QCOMPARE(Entries(p.lstAvailablePublicGroupsMemberOf), (QStringList{u"trialNew"_s, u"SiteOps"_s}));
        // The private tab's buttons.
        p.TabStrip1->setCurrentIndex(1);
        p.lstAvailablePrivateGroups->setCurrentRow(0);
        QTest::mouseClick(p.cmdAddPrivateGroup, Qt::LeftButton);
        QCOMPARE(Entries(p.lstAvailablePrivateGroupsMemberOf), (QStringList{u"Secret"_s, u"admins"_s}));
        p.lstAvailablePrivateGroupsMemberOf->setCurrentRow(0);
        QTest::mouseClick(p.cmdRemovePrivateGroup, Qt::LeftButton);
        // After admins was added, the available list was empty; removing Secret leaves it as the
        // only entry.
        QCOMPARE(Entries(p.lstAvailablePrivateGroups), QStringList{u"Secret"_s});

        // The refetch rebuilds all four lists from the full lists and the reply, undoing every
        // move above.
        getDetails();
        QCOMPARE(Entries(p.lstAvailablePublicGroups), QStringList{u"SiteOps"_s});
        QCOMPARE(Entries(p.lstAvailablePublicGroupsMemberOf), (QStringList{u"Users"_s, u"trialNew"_s}));
        QCOMPARE(Entries(p.lstAvailablePrivateGroups), QStringList{u"admins"_s});
        QCOMPARE(Entries(p.lstAvailablePrivateGroupsMemberOf), QStringList{u"Secret"_s});
    }

    // Each tab shows its own controls on the same places; no list loses an entry.
    void tabs() {
        frmEditUser& p = page();
        // The full list is filled before showing the page; showing it must not reset the visible
        // lists that follow.
        p.lstHiddenAvailablePublicGroups->addItems({u"a"_s, u"b"_s});
        showPage();
        p.lstAvailablePublicGroups->addItem(u"x"_s);
        p.lstAvailablePrivateGroups->addItem(u"y"_s);
        const QList<QWidget*> pub{p.fraAvailablePublicGroups, p.fraAvailablePublicGroupsMemberOf,
                                  p.cmdAddPublicGroup, p.cmdRemovePublicGroup};
        const QList<QWidget*> priv{p.fraAvailablePrivateGroups, p.fraAvailablePrivateGroupsMemberOf,
                                   p.cmdAddPrivateGroup, p.cmdRemovePrivateGroup};
        // The controls of the two tabs must overlap exactly, so switching tabs does not shift the
        // layout.
        for (int i = 0; i < pub.size(); ++i)
            QCOMPARE(priv[i]->pos(), pub[i]->pos());
        QCOMPARE(p.lstAvailablePublicGroupsMemberOf->geometry().topLeft(),
                 p.lstAvailablePublicGroups->geometry().topLeft());
        QCOMPARE(p.lstAvailablePublicGroupsMemberOf->height(), p.lstAvailablePublicGroups->height());
        for (int tab : {1, 0, 1, 0}) {
            // Each click lands in the centre of the tab's rectangle, as an operator would click;
            // the order 1, 0, 1, 0 covers both directions twice.
            QTest::mouseClick(p.TabStrip1, Qt::LeftButton, {}, p.TabStrip1->tabRect(tab).center());
            QCOMPARE(p.TabStrip1->currentIndex(), tab);
            for (QWidget* w : pub)
                QCOMPARE(w->isVisible(), tab == 0);
            for (QWidget* w : priv)
                QCOMPARE(w->isVisible(), tab == 1);
        }
        QCOMPARE(Entries(p.lstAvailablePublicGroups), QStringList{u"x"_s});
        QCOMPARE(Entries(p.lstAvailablePrivateGroups), QStringList{u"y"_s});
    }

    // Only masks the operator changed are completed.
    void checkIps() {
        UserFixture fx;
        QVERIFY(fx.connect(siteWithBob()));
        showPage();
        chooseUser(u"bob"_s);
        getDetails();
        frmEditUser& p = page();
        p.txtEditUserIP[1]->setText(u"bob@192.168"_s); // edited
        // The trailing dot is dropped before padding, which gives *@10.1.*.* rather than an empty
        // part.
        p.txtEditUserIP[4]->setText(u"10.1."_s);       // typed
        // The dot in "j.r" counts toward the three, so only two .* are added, giving j.r@10.*.*.
        p.txtEditUserIP[5]->setText(u"j.r@10"_s);      // typed, dots of the ident count
        p.CheckEditUserIPs();
        // "*@host.example.com" has only two dots but was fetched, not edited, so it stays as it
        // is.
        const QStringList expected = {u"*@10.0.0.*"_s, u"bob@192.168.*.*"_s, u"*@host.example.com"_s, u""_s,
                                      u"*@10.1.*.*"_s, u"j.r@10.*.*"_s, u""_s, u""_s, u""_s, u""_s};
        for (int k = 0; k < 10; ++k)
            QCOMPARE(p.txtEditUserIP[size_t(k)]->text(), expected[k]);
    }

    // Get Details and Update User are off while a fetch waits for its reply;
    // a press then starts nothing.
    void buttonsOffDuringFetch() {
        UserFixture fx;
        QVERIFY(fx.connect(siteWithBob()));
        showPage();
        chooseUser(u"bob"_s);
        // The half-second delay on SITE USER keeps the fetch waiting long enough for the timer to
        // run.
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}, {u"delay"_s, QJsonObject{{u"SITE USER"_s, 0.5}}}});
        bool sawOff = false;
        // The zero timer fires only while getDetails is still waiting and processing events. It
        // records whether both buttons were off, then presses Get Details again.
        QTimer::singleShot(0, this, [&] {
            sawOff = !page().cmdEditUserGetInfo->isEnabled() && !page().cmdEditUserUpdate->isEnabled();
            QTest::mouseClick(page().cmdEditUserGetInfo, Qt::LeftButton);
        });
        const qsizetype mark = fx.mark();
        getDetails();
        QVERIFY(sawOff);
        // That second press sent nothing: only one SITE USER line appears.
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE USER bob"_s});
        QCOMPARE(page().txtEditUserRatio->text(), u"4"_s);
        QVERIFY(page().cmdEditUserGetInfo->isEnabled());
    }

    // The added-by value is yellow where yellow reads (a dark page) and
    // the page's text colour on the light skin; either way it stands out
    // from the page at least 3:1.
    void addedByReadable_data() {
        // An invalid colour leaves the skin's own page colour in place.
        QTest::addColumn<QColor>("page");
        QTest::addColumn<bool>("yellow");
        QTest::newRow("light skin") << QColor() << false;
        QTest::newRow("dark blue, as full-screen mode colours it") << QColor(0, 0, 0x80) << true;
        QTest::newRow("white") << QColor(Qt::white) << false;
    }
    void addedByReadable() {
        QFETCH(QColor, page);
        QFETCH(bool, yellow);
        UserFixture fx;
        QVERIFY(fx.connect(siteWithBob()));
        showPage();
        chooseUser(u"bob"_s);
        getDetails();
        // The cast fails unless the label is a ReadableLabel.
        auto* label = qobject_cast<tb::ReadableLabel*>(::page().lblEditUserAddedBy);
        QVERIFY(label);
        QCOMPARE(label->text(), u"siteop"_s);
        // Yellow stays the preferred colour whatever the page colour; only the shown colour
        // changes.
        QCOMPARE(label->preferredColor(), QColor(Qt::yellow));
        QWidget* frame = ::page().contentFrame();
        const QPalette before = frame->palette();
        // The palette is restored even when a check below ends the test early, so later tests see
        // the original page.
        const auto restore = qScopeGuard([&] { frame->setPalette(before); });
        if (page.isValid()) {
            QPalette p = before;
            p.setColor(QPalette::Window, page);
            frame->setPalette(p);
        }
        // Yellow is shown only on the dark page.
        QCOMPARE(label->shownColor() == QColor(Qt::yellow), yellow);
        QVERIFY2(tb::ContrastRatio(label->shownColor(), label->backgroundColor()) >= 3.0,
                 qPrintable(label->shownColor().name() + u" on "_s + label->backgroundColor().name()));
        // As drawn: the glyphs' strokes in that colour (give or take their
        // smoothed edges).
        const QImage drawn = label->grab().toImage();
        const QColor shown = label->shownColor();
        bool found = false;
        for (int y = 0; y < drawn.height() && !found; ++y)
            for (int x = 0; x < drawn.width() && !found; ++x) {
                const QColor c = drawn.pixelColor(x, y);
                // A pixel counts when the summed channel differences from the shown colour stay
                // under 60. This allows for anti-aliased edges; the scan stops at the first match.
                found = std::abs(c.red() - shown.red()) + std::abs(c.green() - shown.green()) +
                            std::abs(c.blue() - shown.blue()) < 60;
            }
        QVERIFY(found);
    }

    void passwordGenerator() {
        QTest::mouseClick(page().imgPassGenerator, Qt::LeftButton);
        const QString pw = page().txtEditUserPassword->text();
        // Each generated password has ten characters, all ASCII letters or digits.
        QCOMPARE(pw.size(), 10);
        for (QChar c : pw)
            QVERIFY(c.isDigit() || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
    }
};

// Creates the application and runs every private slot as a test case.
QTEST_MAIN(TstEditUser)
#include "tst_edituser.moc"
