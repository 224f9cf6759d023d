// Edits of a user sent back to the site: one command per changed field, in
// a fixed order, read back by the next fetch from the Qorvex emulator.

#include "core/ftpscontrol.h"
#include "core/roundtrip.h"
#include "tests/users/userfixture.h"
#include "users/frmedituser.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "users/registration.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using tb::frmEditUser;
using tb::PageId;
using tbtest::Entries;
using tbtest::UserFixture;

using Edit = std::function<void(frmEditUser&)>;
using Readback = QList<QPair<QString, QString>>;
// QTest data columns and QFETCH carry their values in QVariant, so both the edit callback type and
// the list of control/value pairs must be declared to the metatype system before addColumn<Edit>
// or addColumn<Readback> can use them.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Readback)

namespace {

// Every helper and test below reaches the edit-user page through this. It dereferences whatever
// tb::EditUserPage() returns, with no check.
frmEditUser& edit() {
    return *tb::EditUserPage();
}

// The account most cases edit. It has two public groups, one private group, slots "2 3" (group 2,
// leech 3), credits 12.5 and four masks in IP slots 0 to 3, with a host-name mask in slot 2. Cases
// rely on these: slot 4 is the first free IP slot, leech 3 reads back when only group slots
// change, and 12.5 is the credits value the site keeps when a change is cut.
QJsonObject bob() {
    return tbtest::User(
        u"b"_s, u"13AB"_s, u"Users"_s,
        QJsonObject{{u"groups"_s, QJsonArray{u"Users"_s, u"trialNew"_s}},
                    {u"priv_groups"_s, QJsonArray{u"Secret"_s}},
                    {u"ratio"_s, u"4"_s},
                    {u"credits_mb"_s, u"12.5"_s},
                    {u"allotment_mb"_s, u"2048"_s},
                    {u"slots"_s, u"2 3"_s},
                    {u"max_sim_downloads"_s, u"2"_s},
                    {u"expires"_s, u"2027-01-31"_s},
                    {u"tagline"_s, u"Hello there"_s},
                    {u"ips"_s, QJsonArray{u"*@10.0.0.*"_s, u"bob@192.168.1.*"_s, u"*@host.example.com"_s,
                                          u"*@172.16.*.*"_s}}});
}

// The site of the tests with bob, whose tagline reads so when given.
tbtest::QorvexEmulator::Options site(int generation = 1, const QString& tagline = {}) {
    // Starts from the shared site users and puts bob over them. The generation is passed through
    // unchanged, and the expiry cases use it to choose the page's generation-2 behaviour.
    tbtest::QorvexEmulator::Options o;
    o.generation = generation;
    o.users = tbtest::SiteUsers();
    QJsonObject b = bob();
    // An empty tagline keeps bob's own "Hello there", so this helper cannot give bob an empty
    // tagline.
    if (!tagline.isEmpty())
        b.insert(u"tagline"_s, tagline);
    o.users.insert(u"bob"_s, b);
    return o;
}

// Logs on as siteop. The fourth argument follows the generation: "1" for generation 2 and "0" for
// any other.
bool connectTo(UserFixture& fx, int generation = 1) {
    return fx.connect(site(generation), u"siteop"_s, u"s3cret"_s, generation == 2 ? u"1"_s : u"0"_s);
}

// Shows only the main page and then opens the edit page from it, so each call is a page switch.
// The F12 case shows what follows from that: the first switch after a pending read-back shows the
// account read, and the next one clears the page.
void showEdit() {
    tb::Page& main = tb::GetPage(PageId::MainNew);
    tbtest::ShowOnly(main);
    tb::ShowEditUser(main);
}

// Setting the edit text, rather than picking an entry, lets a name the combo does not list be
// fetched, such as "nobody".
void fetch(const QString& name) {
    edit().cboEditUsername->setEditText(name);
    QTest::mouseClick(edit().cmdEditUserGetInfo, Qt::LeftButton);
}

// The test slot named update hides this helper inside the class, so the test bodies call it as
// ::update().
void update() {
    QTest::mouseClick(edit().cmdEditUserUpdate, Qt::LeftButton);
}

// selectAll makes the typing replace the whole text. An empty target needs the Delete key, because
// keyClicks with an empty string types nothing and would leave the selected text in place. The
// final compare catches a box that swallowed some of the keys.
void type(QLineEdit* box, const QString& text) {
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        QTest::keyClicks(box, text);
    QCOMPARE(box->text(), text);
}

void click(QCheckBox* box) {
    // Clicks six pixels from the left edge at half height, not at QTest's default of the widget's
    // centre.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Moves the named group with the page's buttons.
void move(QListWidget* from, QPushButton* button, const QString& group) {
    // An exact match is required, and a missing group fails with its name. The group is made
    // current first, because the button is expected to move the list's current item.
    const QList<QListWidgetItem*> found = from->findItems(group, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(group));
    from->setCurrentItem(found.first());
    QTest::mouseClick(button, Qt::LeftButton);
}

// The SITE commands the emulator received since the mark (a logon made
// again on the way is left out).
QStringList siteCommands(const UserFixture& fx, qsizetype mark) {
    // Only lines that start with "SITE " are kept. The USER and PASS of a logon made again during
    // a run therefore drop out, and the expected lists hold whether or not the control
    // reconnected.
    QStringList out;
    for (const QString& line : fx.sentSince(mark))
        if (line.startsWith(u"SITE "_s))
            out << line;
    return out;
}

// A control's value: a box's text, "1"/"0" for a check box, a list's entries.
QString valueOf(const QString& name) {
    // findChild searches all descendants by object name. A name that matches no control gives a
    // null pointer, which every qobject_cast passes through, so the marker string comes back and
    // the comparison fails with the name shown. Lists come back comma-joined, for example
    // "Users,trialNew".
    QWidget* w = edit().findChild<QWidget*>(name);
    if (auto* box = qobject_cast<QLineEdit*>(w))
        return box->text();
    if (auto* check = qobject_cast<QCheckBox*>(w))
        return check->isChecked() ? u"1"_s : u"0"_s;
    if (auto* list = qobject_cast<QListWidget*>(w))
        return Entries(list).join(u',');
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    return u"<no control %1>"_s.arg(name);
}

// Every named control shows its value.
void expectShown(const Readback& values) {
    // Each failure message names the control and the value it actually holds, so a wrong readback
    // shows what the page displayed.
    for (const auto& [name, value] : values)
        QVERIFY2(valueOf(name) == value, qPrintable(name + u": "_s + valueOf(name)));
}

// The next Update sends these SITE commands and tells nothing.
void expectNextUpdate(const UserFixture& fx, const QStringList& commands) {
    // The mark is taken before the click, so only this Update's commands count. Logon lines are
    // filtered out, and no box may appear.
    const qsizetype mark = fx.mark();
    update();
    QCOMPARE(siteCommands(fx, mark), commands);
    QVERIFY(fx.ui->messages.isEmpty());
}

// Once all is sent: one more Update sends nothing, and a fresh fetch shows
// the site's values.
void expectSettled(const UserFixture& fx, const Readback& site) {
    // Unlike expectNextUpdate, this compares every line sent, unfiltered. Even a logon during the
    // extra Update fails it, and only then is bob fetched again for the site's values.
    const qsizetype mark = fx.mark();
    update();
    QCOMPARE(fx.sentSince(mark), QStringList{});
    fetch(u"bob"_s);
    expectShown(site);
}

// The end of the box of an Update that left the account to be read back
// (the site of these tests is "Site").
const QString kReadBackLater = u"The page reads bob back from Site at the next Connect to Site, or before the next "
                               u"Update sends anything, and shows it here; until then Update sends nothing."_s;

} // namespace

// Each slot opens its own UserFixture against the emulator and drives the edit-user page through
// clicks and keys. Assertions read what the emulator received and what the page shows afterwards.
class TstUserChanges : public QObject {
    Q_OBJECT

private slots:
    // Registers the site, siteops and user page libraries once for the whole run, before any init.
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
    }
    void init() {
        // The page reset is followed by a reset of the custom-flag controls, because the cases
        // below read them to predict a second Update.
        tbtest::ResetPages();
        edit().TabStrip1->setCurrentIndex(0);
        edit().txtDynFlag->clear();
        // A checked auto-exclusive radio button ignores setChecked(false). Plus is therefore made
        // non-exclusive for its uncheck and exclusive again afterwards.
        edit().optDynFlagPlus->setAutoExclusive(false);
        edit().optDynFlagPlus->setChecked(false);
        edit().optDynFlagMinus->setChecked(false);
        edit().optDynFlagPlus->setAutoExclusive(true);
    }

    // Update User after edits: the commands the site received, in order (a
    // run that changed IP slots or groups reads the account back), and what
    // the next fetch reads back.
    void update_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<Edit>("edits");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<Readback>("readback");
        // Prefix of every field change command; each field adds its own key and value after it.
        const QString c = u"SITE CHANGE bob"_s;
        // With no edits, nothing goes out. The host-name mask in slot 2 is not rewritten into
        // address form just because it is shown in a box.
        QTest::newRow("nothing edited, a host-name mask left alone")
            << u"bob"_s << Edit([](frmEditUser&) {}) << QStringList{}
            << Readback{{u"txtEditUserIP2"_s, u"*@host.example.com"_s}};
        QTest::newRow("ratio") << u"bob"_s << Edit([](frmEditUser& p) { type(p.txtEditUserRatio, u"5"_s); })
                               << QStringList{c + u" ratio 5"_s} << Readback{{u"txtEditUserRatio"_s, u"5"_s}};
        // Typed as downloads first and upload speed second, yet max_ulspeed goes out first: the
        // page sends in its own fixed order, not in the order the fields were typed.
        QTest::newRow("unlimited simultaneous downloads, an upload limit")
            << u"bob"_s << Edit([](frmEditUser& p) {
                   type(p.txtMaxSimDownloads, u"-1"_s);
                   type(p.txtEditUserUL, u"50"_s);
               })
            << QStringList{c + u" max_ulspeed 50"_s, c + u" max_sim_down -1"_s}
            << Readback{{u"txtMaxSimDownloads"_s, u"-1"_s}, {u"txtEditUserUL"_s, u"50"_s}};
        // The group_slots command carries both numbers when the leech count changed. Bob's "2 3"
        // with leech set to 5 sends "2 5".
        QTest::newRow("leech slots only")
            << u"bob"_s << Edit([](frmEditUser& p) { type(p.txtEditUserLeechSlots, u"5"_s); })
            << QStringList{c + u" group_slots 2 5"_s}
            << Readback{{u"txtEditUserGroupSlots"_s, u"2"_s}, {u"txtEditUserLeechSlots"_s, u"5"_s}};
        // When only the group count changed, the command carries that one number ("7") and the
        // site keeps leech 3.
        QTest::newRow("group slots only")
            << u"bob"_s << Edit([](frmEditUser& p) { type(p.txtEditUserGroupSlots, u"7"_s); })
            << QStringList{c + u" group_slots 7"_s}
            << Readback{{u"txtEditUserGroupSlots"_s, u"7"_s}, {u"txtEditUserLeechSlots"_s, u"3"_s}};
        // Changing an IP slot ends the run with SITE USER, so the boxes show the slots as the site
        // now holds them.
        QTest::newRow("IP 3 emptied") << u"bob"_s << Edit([](frmEditUser& p) { type(p.txtEditUserIP[3], u""_s); })
                                      << QStringList{u"SITE DELIP bob 3"_s, u"SITE USER bob"_s}
                                      << Readback{{u"txtEditUserIP3"_s, u""_s}, {u"txtEditUserIP2"_s, u"*@host.example.com"_s}};
        // A changed mask is a DELIP of its slot followed by an ADDIP. "10.0.1" is completed to
        // "*@10.0.1.*", and the site puts it back into slot 0, its first free slot after the
        // delete.
        QTest::newRow("IP 0 changed")
            << u"bob"_s << Edit([](frmEditUser& p) { type(p.txtEditUserIP[0], u"10.0.1"_s); })
            << QStringList{u"SITE DELIP bob 0"_s, u"SITE ADDIP bob *@10.0.1.*"_s, u"SITE USER bob"_s}
            << Readback{{u"txtEditUserIP0"_s, u"*@10.0.1.*"_s}, {u"txtEditUserIP1"_s, u"bob@192.168.1.*"_s}};
        // A host name typed in a box is completed like an address. It is typed in box 6, but slots
        // 0 to 3 are full, so the read back shows it in slot 4.
        QTest::newRow("typed host name completed like an address")
            << u"bob"_s << Edit([](frmEditUser& p) { type(p.txtEditUserIP[6], u"host.example.org"_s); })
            << QStringList{u"SITE ADDIP bob *@host.example.org.*"_s, u"SITE USER bob"_s}
            << Readback{{u"txtEditUserIP4"_s, u"*@host.example.org.*"_s}};
        // Worked number: 1500.75 loses its fraction to 1500, and 1500 × 1024 = 1536000. The site's
        // value then reads back as "1500.0".
        QTest::newRow("credits cut at the point")
            << u"bob"_s << Edit([](frmEditUser& p) { type(p.txtEditUserCredits, u"1500.75"_s); })
            << QStringList{c + u" credits 1536000"_s} << Readback{{u"txtEditUserCredits"_s, u"1500.0"_s}};
        // Worked number: 2.5 rounds half to even to 2, and 2 × 1024 = 2048. A plain round-half-up
        // would have sent 3072.
        QTest::newRow("allotment rounded, half to even")
            << u"bob"_s << Edit([](frmEditUser& p) { type(p.txtEditUserAllotment, u"2.5"_s); })
            << QStringList{c + u" wkly_allotment 2048"_s} << Readback{{u"txtEditUserAllotment"_s, u"2.0"_s}};
        // The tagline goes out whole after its key, blanks included, as the rest of one command
        // line.
        QTest::newRow("tagline with blanks")
            << u"bob"_s << Edit([](frmEditUser& p) { type(p.txtEditUserTagline, u"New tag line"_s); })
            << QStringList{c + u" tagline New tag line"_s} << Readback{{u"txtEditUserTagline"_s, u"New tag line"_s}};
        // A password change reads nothing back, so no control is checked afterwards.
        QTest::newRow("password") << u"bob"_s << Edit([](frmEditUser& p) { type(p.txtEditUserPassword, u"pw2"_s); })
                                  << QStringList{u"SITE CHPASS bob pw2"_s} << Readback{};
        // Ticking Deleted sends DELUSER rather than a flag change, and it goes out between the two
        // flag changes ticked with it.
        QTest::newRow("deleted between flags 5 and 7")
            << u"bob"_s << Edit([](frmEditUser& p) {
                   click(p.chkUserEdit);
                   click(p.chkDeleted);
                   click(p.chkColor);
               })
            << QStringList{c + u" flags +5"_s, u"SITE DELUSER bob"_s, c + u" flags +7"_s}
            << Readback{{u"chkDeleted"_s, u"1"_s}, {u"chkColor"_s, u"1"_s}, {u"chkUserEdit"_s, u"1"_s}};
        // Unticking Deleted on an account the site holds as deleted sends READD. The other flags,
        // such as the group lock, survive the round trip.
        QTest::newRow("deleted unticked readds")
            << u"carol"_s << Edit([](frmEditUser& p) { click(p.chkDeleted); })
            << QStringList{u"SITE READD carol"_s} << Readback{{u"chkDeleted"_s, u"0"_s}, {u"chkGroupLock"_s, u"1"_s}};
        // The box starts ticked from bob's flags, so one click unticks it and sends a minus
        // change.
        QTest::newRow("flag off") << u"bob"_s << Edit([](frmEditUser& p) { click(p.chkNuke); })
                                  << QStringList{c + u" flags -A"_s} << Readback{{u"chkNuke"_s, u"0"_s}};
        // Changes are found by comparing with the fetched values, so a box toggled back to its
        // fetched state sends nothing.
        QTest::newRow("flag ticked and unticked")
            << u"bob"_s << Edit([](frmEditUser& p) {
                   click(p.chkKick);
                   click(p.chkKick);
               })
            << QStringList{} << Readback{{u"chkKick"_s, u"0"_s}};
        // Moving a group out and back leaves the membership as fetched, so no CHGRP is sent.
        QTest::newRow("group moved and back")
            << u"bob"_s << Edit([](frmEditUser& p) {
                   move(p.lstAvailablePublicGroups, p.cmdAddPublicGroup, u"SiteOps"_s);
                   move(p.lstAvailablePublicGroupsMemberOf, p.cmdRemovePublicGroup, u"SiteOps"_s);
               })
            << QStringList{} << Readback{{u"lstAvailablePublicGroupsMemberOf"_s, u"Users,trialNew"_s}};
        // Public changes go before private ones, and within each kind the leave goes before the
        // join. The private join was clicked before the private leave, yet Secret's CHGRP still
        // comes first.
        QTest::newRow("groups left and joined, both kinds")
            << u"bob"_s << Edit([](frmEditUser& p) {
                   move(p.lstAvailablePublicGroupsMemberOf, p.cmdRemovePublicGroup, u"trialNew"_s);
                   move(p.lstAvailablePublicGroups, p.cmdAddPublicGroup, u"SiteOps"_s);
                   p.TabStrip1->setCurrentIndex(1);
                   move(p.lstAvailablePrivateGroups, p.cmdAddPrivateGroup, u"admins"_s);
                   move(p.lstAvailablePrivateGroupsMemberOf, p.cmdRemovePrivateGroup, u"Secret"_s);
               })
            << QStringList{u"SITE CHGRP bob trialNew"_s, u"SITE CHGRP bob SiteOps"_s, u"SITE CHGRP bob Secret"_s,
                           u"SITE CHGRP bob admins"_s, u"SITE USER bob"_s}
            << Readback{{u"lstAvailablePublicGroupsMemberOf"_s, u"Users,SiteOps"_s},
                        {u"lstAvailablePrivateGroupsMemberOf"_s, u"admins"_s},
                        {u"lstAvailablePrivateGroups"_s, u"Secret"_s}};
        // Custom flags go out one letter per command, after the group changes. The read back shows
        // D and E ticking the Kick and Kill boxes.
        QTest::newRow("custom flags after the groups")
            << u"bob"_s << Edit([](frmEditUser& p) {
                   move(p.lstAvailablePublicGroups, p.cmdAddPublicGroup, u"SiteOps"_s);
                   type(p.txtDynFlag, u"DE"_s);
                   QTest::mouseClick(p.optDynFlagPlus, Qt::LeftButton);
               })
            << QStringList{u"SITE CHGRP bob SiteOps"_s, c + u" flags +D"_s, c + u" flags +E"_s, u"SITE USER bob"_s}
            << Readback{{u"chkKick"_s, u"1"_s}, {u"chkKill"_s, u"1"_s}};
        // With Minus chosen, the letter is removed. The read back shows the 3 flag gone as the
        // Group Lock box.
        QTest::newRow("custom flags minus")
            << u"bob"_s << Edit([](frmEditUser& p) {
                   type(p.txtDynFlag, u"3"_s);
                   QTest::mouseClick(p.optDynFlagMinus, Qt::LeftButton);
               })
            << QStringList{c + u" flags -3"_s} << Readback{{u"chkGroupLock"_s, u"0"_s}};
        // Letters with neither Plus nor Minus chosen send nothing, and the flags stay as fetched.
        QTest::newRow("custom flags with no option") << u"bob"_s
                                                     << Edit([](frmEditUser& p) { type(p.txtDynFlag, u"DE"_s); })
                                                     << QStringList{} << Readback{{u"chkKick"_s, u"0"_s}};
        // On generation 1 an expiry edit is not sent at all, and the fetched date reads back
        // unchanged.
        QTest::newRow("expiry on generation 1")
            << u"bob"_s << Edit([](frmEditUser& p) { type(p.txtExpiresAt, u"2030-01-01"_s); }) << QStringList{}
            << Readback{{u"txtExpiresAt"_s, u"2027-01-31"_s}};
        // One edit of each kind, typed in a scrambled order. The expected list fixes the page's
        // send order: password, IP slots, logins, slots, idle time, speeds, check-box flags,
        // groups, custom flags, simultaneous uploads, then the read back. The read back shows G
        // ticking the Give box.
        QTest::newRow("every kind at once, in order")
            << u"bob"_s << Edit([](frmEditUser& p) {
                   type(p.txtMaxSimUploads, u"3"_s);
                   type(p.txtDynFlag, u"G"_s);
                   QTest::mouseClick(p.optDynFlagPlus, Qt::LeftButton);
                   move(p.lstAvailablePublicGroupsMemberOf, p.cmdRemovePublicGroup, u"trialNew"_s);
                   click(p.chkIdler);
                   type(p.txtEditUserDL, u"300"_s);
                   type(p.txtEditUserIdleTime, u"20"_s);
                   type(p.txtEditUserLeechSlots, u"4"_s);
                   type(p.txtEditUserMaxLogins, u"6"_s);
                   type(p.txtEditUserIP[1], u""_s);
                   type(p.txtEditUserPassword, u"pw3"_s);
               })
            << QStringList{u"SITE CHPASS bob pw3"_s,          u"SITE DELIP bob 1"_s,
                           c + u" num_logins 6"_s,            c + u" group_slots 2 4"_s,
                           c + u" idle_time 20"_s,            c + u" max_dlspeed 300"_s,
                           c + u" flags +I"_s,                u"SITE CHGRP bob trialNew"_s,
                           c + u" flags +G"_s,                c + u" max_sim_up 3"_s,
                           u"SITE USER bob"_s}
            << Readback{{u"txtEditUserMaxLogins"_s, u"6"_s},  {u"txtEditUserLeechSlots"_s, u"4"_s},
                        {u"txtEditUserIdleTime"_s, u"20"_s},  {u"txtEditUserDL"_s, u"300"_s},
                        {u"chkIdler"_s, u"1"_s},              {u"chkGive"_s, u"1"_s},
                        {u"txtMaxSimUploads"_s, u"3"_s},      {u"txtEditUserIP1"_s, u""_s},
                        {u"lstAvailablePublicGroupsMemberOf"_s, u"Users"_s}};
    }
    // Runs one row: fetch, edit, then one Update whose full, unfiltered output must match. A
    // second Update and a fresh fetch follow.
    void update() {
        QFETCH(QString, user);
        QFETCH(Edit, edits);
        QFETCH(QStringList, sent);
        QFETCH(Readback, readback);
        UserFixture fx;
        QVERIFY(connectTo(fx));
        showEdit();
        fetch(user);
        QCOMPARE(edit().fetchedUser(), user);
        edits(edit());
        const qsizetype mark = fx.mark();
        ::update();
        QCOMPARE(fx.sentSince(mark), sent);
        QVERIFY(fx.ui->messages.isEmpty());
        // A second press sends only the custom flags again.
        const qsizetype second = fx.mark();
        ::update();
        // Builds the expected second run: one flags command per letter still in the custom-flag
        // box, with the sign of the chosen option, and nothing when no option is chosen. Every
        // other change counts as sent after the first press.
        QStringList again;
        const frmEditUser& p = edit();
        for (QChar letter : p.txtDynFlag->text())
            if (p.optDynFlagMinus->isChecked() || p.optDynFlagPlus->isChecked())
                again.append(u"SITE CHANGE %1 flags %2%3"_s.arg(user, p.optDynFlagMinus->isChecked() ? u"-"_s : u"+"_s,
                                                                QString(letter)));
        QCOMPARE(fx.sentSince(second), again);
        // The next fetch reads each change back.
        fetch(user);
        // Checks each pair by hand, as expectShown does, on the fetch just made.
        for (const auto& [name, value] : readback)
            QVERIFY2(valueOf(name) == value, qPrintable(name + u": "_s + valueOf(name)));
    }

    // A tagline that holds labels of the box steers no command: a removed
    // group is a real membership, an IP change goes to the real slot.
    void taglineSteersNothing_data() {
        QTest::addColumn<QString>("tagline");
        QTest::addColumn<Edit>("edits");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<Readback>("readback");
        // The tagline claims SiteOps, yet removing trialNew sends only that one CHGRP. The read
        // back still lists SiteOps as available, so the tagline was not taken for memberships.
        QTest::newRow("public group removed")
            << u"Groups: SiteOps"_s << Edit([](frmEditUser& p) {
                   move(p.lstAvailablePublicGroupsMemberOf, p.cmdRemovePublicGroup, u"trialNew"_s);
               })
            << QStringList{u"SITE CHGRP bob trialNew"_s, u"SITE USER bob"_s}
            << Readback{{u"lstAvailablePublicGroupsMemberOf"_s, u"Users"_s},
                        {u"lstAvailablePublicGroups"_s, u"SiteOps,trialNew"_s}};
        // Same as the public case, for the private list opened on the second tab. admins, named in
        // the tagline, stays available.
        QTest::newRow("private group removed")
            << u"Priv Groups: admins"_s << Edit([](frmEditUser& p) {
                   p.TabStrip1->setCurrentIndex(1);
                   move(p.lstAvailablePrivateGroupsMemberOf, p.cmdRemovePrivateGroup, u"Secret"_s);
               })
            << QStringList{u"SITE CHGRP bob Secret"_s, u"SITE USER bob"_s}
            << Readback{{u"lstAvailablePrivateGroupsMemberOf"_s, u""_s},
                        {u"lstAvailablePrivateGroups"_s, u"Secret,admins"_s}};
        // The box shows the site's mask for slot 0, not the one the tagline names. The change
        // therefore deletes and re-adds slot 0.
        QTest::newRow("IP0 changed")
            << u"IP0: *@1.2.3.4"_s << Edit([](frmEditUser& p) {
                   QCOMPARE(p.txtEditUserIP[0]->text(), u"*@10.0.0.*"_s);
                   type(p.txtEditUserIP[0], u"10.0.1"_s);
               })
            << QStringList{u"SITE DELIP bob 0"_s, u"SITE ADDIP bob *@10.0.1.*"_s, u"SITE USER bob"_s}
            << Readback{{u"txtEditUserIP0"_s, u"*@10.0.1.*"_s}, {u"txtEditUserIP1"_s, u"bob@192.168.1.*"_s}};
        // Emptying slot 3 deletes slot 3 only, although the tagline names another mask for it.
        QTest::newRow("IP3 emptied, named in the tagline as another mask")
            << u"IP3: *@1.2.3.4"_s << Edit([](frmEditUser& p) {
                   QCOMPARE(p.txtEditUserIP[3]->text(), u"*@172.16.*.*"_s);
                   type(p.txtEditUserIP[3], u""_s);
               })
            << QStringList{u"SITE DELIP bob 3"_s, u"SITE USER bob"_s} << Readback{{u"txtEditUserIP3"_s, u""_s}};
        // Slot 7 is empty on the site, so its box stays empty and emptying it sends nothing. The
        // tagline itself reads back unchanged.
        QTest::newRow("a slot only the tagline names stays empty")
            << u"IP7: *@6.6.6.6"_s << Edit([](frmEditUser& p) {
                   QCOMPARE(p.txtEditUserIP[7]->text(), u""_s);
                   type(p.txtEditUserIP[7], u""_s);
               })
            << QStringList{} << Readback{{u"txtEditUserIP7"_s, u""_s}, {u"txtEditUserTagline"_s, u"IP7: *@6.6.6.6"_s}};
    }
    // Uses fx.connect directly, since connectTo cannot pass a tagline. The first compare shows the
    // tagline arrived verbatim.
    void taglineSteersNothing() {
        QFETCH(QString, tagline);
        QFETCH(Edit, edits);
        QFETCH(QStringList, sent);
        QFETCH(Readback, readback);
        UserFixture fx;
        QVERIFY(fx.connect(site(1, tagline)));
        showEdit();
        fetch(u"bob"_s);
        QCOMPARE(edit().txtEditUserTagline->text(), tagline);
        edits(edit());
        const qsizetype mark = fx.mark();
        ::update();
        QCOMPARE(fx.sentSince(mark), sent);
        QVERIFY(fx.ui->messages.isEmpty());
        fetch(u"bob"_s);
        for (const auto& [name, value] : readback)
            QVERIFY2(valueOf(name) == value, qPrintable(name + u": "_s + valueOf(name)));
    }

    // Generation 2: the expiry date is sent after the check; a refused date
    // shows its message once.
    void expiry_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("readback");
        QTest::addColumn<int>("messages");
        // 2028 is a leap year, so 29 February is accepted and sent as typed.
        QTest::newRow("a date") << u"2028-02-29"_s << QStringList{u"SITE CHANGE bob expires 2028-02-29"_s}
                                << u"2028-02-29"_s << 0;
        // An emptied expiry goes out as "expires 0", and the fetch reads it back as "Never".
        QTest::newRow("emptied") << u""_s << QStringList{u"SITE CHANGE bob expires 0"_s} << u"Never"_s << 0;
        // Month 13 is refused before anything is sent, and the fetched date stays in place.
        QTest::newRow("refused") << u"2005-13-01"_s << QStringList{} << u"2027-01-31"_s << 1;
    }
    void expiry() {
        QFETCH(QString, date);
        QFETCH(QStringList, sent);
        QFETCH(QString, readback);
        QFETCH(int, messages);
        UserFixture fx;
        QVERIFY(connectTo(fx, 2));
        showEdit();
        // The expiry box is only expected to be visible on a generation-2 connection.
        QVERIFY(edit().txtExpiresAt->isVisible());
        fetch(u"bob"_s);
        type(edit().txtExpiresAt, date);
        const qsizetype mark = fx.mark();
        ::update();
        ::update();
        QCOMPARE(fx.sentSince(mark), sent);
        QCOMPARE(fx.ui->messages.size(), messages);
        if (messages)
            QCOMPARE(fx.ui->messages[0].title, u"Invalid input"_s);
        fetch(u"bob"_s);
        QCOMPARE(edit().txtExpiresAt->text(), readback);
    }

    // What is refused sends nothing and changes no record.
    void refusals_data() {
        QTest::addColumn<Edit>("edits");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Typing another name after the fetch is enough to refuse the Update, because it names an
        // account that was not fetched.
        QTest::newRow("another name") << Edit([](frmEditUser& p) { p.cboEditUsername->setEditText(u"alice"_s); })
                                      << u"Insufficient Input"_s << u"Please press Get Details for this user first."_s;
        // showEdit is a page switch and clears the page. Retyping bob and a ratio therefore still
        // asks for Get Details.
        QTest::newRow("cleared since the fetch") << Edit([](frmEditUser& p) {
            showEdit();
            p.cboEditUsername->setEditText(u"bob"_s);
            type(p.txtEditUserRatio, u"5"_s);
        }) << u"Insufficient Input"_s << u"Please press Get Details for this user first."_s;
        QTest::newRow("credits not a number")
            << Edit([](frmEditUser& p) { type(p.txtEditUserCredits, u"abc"_s); }) << u"Invalid input"_s
            << u"Credits must be a number of megabytes from -2097152 to 2097151."_s;
        QTest::newRow("credits too large")
            << Edit([](frmEditUser& p) { type(p.txtEditUserCredits, u"2097152"_s); }) << u"Invalid input"_s
            << u"Credits must be a number of megabytes from -2097152 to 2097151."_s;
        // Worked number: 2097151.5 rounds half to even to 2097152, one past the largest allowed,
        // so the check applies after rounding.
        QTest::newRow("allotment rounds past the largest")
            << Edit([](frmEditUser& p) { type(p.txtEditUserAllotment, u"2097151.5"_s); }) << u"Invalid input"_s
            << u"The weekly allotment must be a number of megabytes from -2097152 to 2097151."_s;
        QTest::newRow("allotment not a number")
            << Edit([](frmEditUser& p) { type(p.txtEditUserAllotment, u"nan"_s); }) << u"Invalid input"_s
            << u"The weekly allotment must be a number of megabytes from -2097152 to 2097151."_s;
        QTest::newRow("password with a blank")
            << Edit([](frmEditUser& p) { type(p.txtEditUserPassword, u"a b"_s); }) << u"Insufficient Input"_s
            << u"The password may not contain blanks or control characters."_s;
        // A blank in a mask would split it into more words on the ADDIP line. The message names
        // the box by its index, here 5.
        QTest::newRow("mask with a blank")
            << Edit([](frmEditUser& p) { type(p.txtEditUserIP[5], u"1.2 SITE"_s); }) << u"Insufficient Input"_s
            << u"IP 5 may not contain blanks or control characters."_s;
        // setText puts the tab into the box, where keyClicks would send a Tab key press instead of
        // inserting the character.
        QTest::newRow("tagline with a control character")
            << Edit([](frmEditUser& p) { p.txtEditUserTagline->setText(u"a\tb"_s); }) << u"Insufficient Input"_s
            << u"The tagline may not contain control characters."_s;

        // The counts go into their command line as one word and a whole
        // number: "9 9" in the group slots would set the leech slots too.
        const auto set = [](QLineEdit* frmEditUser::*box, const QString& value) {
            return Edit([box, value](frmEditUser& p) { (p.*box)->setText(value); });
        };
        const QString oneWord = u" may not contain blanks or control characters."_s;
        const QString number = u" must be a whole number from -1 to 2147483647."_s;
        const struct {
            QLineEdit* frmEditUser::*box;
            const char* what;
        } slotBoxes[] = {{&frmEditUser::txtEditUserGroupSlots, "The group slots"},
                         {&frmEditUser::txtEditUserLeechSlots, "The leech slots"}};
        // Each slot box gets four rows. Blanks and control characters are refused as "Insufficient
        // Input", a non-number as "Invalid input", each with its own message.
        for (const auto& [box, what] : slotBoxes) {
            const QString w = QString::fromLatin1(what);
            QTest::addRow("%s: a blank", what) << set(box, u"9 9"_s) << u"Insufficient Input"_s << w + oneWord;
            QTest::addRow("%s: a letter", what) << set(box, u"9x"_s) << u"Invalid input"_s << w + number;
            QTest::addRow("%s: a control character", what)
                << set(box, u"9\u0007"_s) << u"Insufficient Input"_s << w + oneWord;
            QTest::addRow("%s: a pasted line break", what)
                << set(box, u"9\r\nSITE"_s) << u"Insufficient Input"_s << w + oneWord;
        }
        QTest::newRow("ratio with a blank")
            << set(&frmEditUser::txtEditUserRatio, u"3 1"_s) << u"Insufficient Input"_s << u"The ratio"_s + oneWord;
        // -1 is the smallest count allowed, so -2 is out of range.
        QTest::newRow("max logins below -1")
            << set(&frmEditUser::txtEditUserMaxLogins, u"-2"_s) << u"Invalid input"_s << u"Max logins"_s + number;
        QTest::newRow("idle time with a tab") << set(&frmEditUser::txtEditUserIdleTime, u"\t5"_s)
                                              << u"Insufficient Input"_s << u"The idle time"_s + oneWord;
        // Worked number: 2147483648 is 2^31, one past the largest count 2147483647.
        QTest::newRow("upload speed past the largest") << set(&frmEditUser::txtEditUserUL, u"2147483648"_s)
                                                       << u"Invalid input"_s << u"The upload speed"_s + number;
        QTest::newRow("download speed with a point")
            << set(&frmEditUser::txtEditUserDL, u"1.5"_s) << u"Invalid input"_s << u"The download speed"_s + number;
        // An empty speed is not a number either; it is refused, not sent as zero.
        QTest::newRow("download speed emptied")
            << set(&frmEditUser::txtEditUserDL, u""_s) << u"Invalid input"_s << u"The download speed"_s + number;
        QTest::newRow("simultaneous downloads, a letter") << set(&frmEditUser::txtMaxSimDownloads, u"x"_s)
                                                          << u"Invalid input"_s << u"Simultaneous downloads"_s + number;
        // A leading plus sign is refused, although it would parse as 3 elsewhere.
        QTest::newRow("simultaneous uploads, a plus")
            << set(&frmEditUser::txtMaxSimUploads, u"+3"_s) << u"Invalid input"_s << u"Simultaneous uploads"_s + number;
        QTest::newRow("expiry date with a blank") << set(&frmEditUser::txtExpiresAt, u"2028-01-01 x"_s)
                                                  << u"Insufficient Input"_s << u"The expiry date"_s + oneWord;
    }
    void refusals() {
        QFETCH(Edit, edits);
        QFETCH(QString, title);
        QFETCH(QString, text);
        UserFixture fx;
        QVERIFY(connectTo(fx));
        showEdit();
        fetch(u"bob"_s);
        // Max logins is sent early in the page's order, so if any later check ran after sending
        // had begun, this command would show up. An empty send list proves that every check
        // precedes the first command.
        type(edit().txtEditUserMaxLogins, u"9"_s); // would go out first
        edits(edit());
        // Snapshot of the fetched values. A refused Update must leave them as they were, so the
        // next press still compares against the fetch.
        const auto before = edit().FetchedValues();
        const qsizetype mark = fx.mark();
        ::update();
        QCOMPARE(fx.sentSince(mark), QStringList{});
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].title, title);
        QCOMPARE(fx.ui->messages[0].text, text);
        QVERIFY(edit().FetchedValues() == before);
        QVERIFY(edit().cmdEditUserUpdate->isEnabled());
    }

    // A run cut by a lost connection stops at the change whose outcome is
    // unknown, says so and which changes were not sent, and reads the
    // account back at once (the control logs on again): every field shows
    // what the site holds, except the edits that were not sent, which the
    // next Update sends, and nothing else.
    void runCutByDrop() {
        UserFixture fx;
        QVERIFY(connectTo(fx));
        showEdit();
        fetch(u"bob"_s);
        type(edit().txtEditUserRatio, u"5"_s);
        type(edit().txtEditUserCredits, u"20"_s);
        type(edit().txtEditUserTagline, u"New tag"_s);
        // The emulator cuts the connection in the middle of its reply to the credits change, after
        // the ratio change has been answered.
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s},
                                            {u"drop_mid_reply"_s, QJsonArray{u"SITE CHANGE bob credits"_s}}});
        const qsizetype mark = fx.mark();
        ::update();
        // SITE USER after the cut credits shows the control logged on again and read bob back. The
        // filter hides that logon. The tagline change was never sent.
        QCOMPARE(siteCommands(fx, mark), (QStringList{u"SITE CHANGE bob ratio 5"_s, u"SITE CHANGE bob credits 20480"_s,
                                                      u"SITE USER bob"_s}));
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].title, u"UpdateUserInfo"_s);
        QCOMPARE(fx.ui->messages[0].text,
                 u"No answer came from the site to this change, so whether it was applied is unknown:\r\n"
                 "SITE CHANGE bob credits 20480\r\n\r\n"
                 "These changes were not sent:\r\nSITE CHANGE bob tagline New tag\r\n\r\n"
                 "The page now shows what the site holds for bob. The changes that were not sent are still in "
                 "their fields: press Update to send them."_s);
        QVERIFY(edit().cmdEditUserUpdate->isEnabled());
        // The read back already happened during this run, so nothing is left pending for a later
        // connect.
        QVERIFY(!edit().readBackPending());
        // The site took the credits before the connection dropped.
        QCOMPARE(edit().txtEditUserCredits->text(), u"20.0"_s);
        QCOMPARE(edit().txtEditUserRatio->text(), u"5"_s);
        QCOMPARE(edit().txtEditUserTagline->text(), u"New tag"_s);

        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}});
        fx.ui->messages.clear();
        // With the drop switched off, only the unsent tagline remains to go out. Ratio and credits
        // now match the read back.
        const qsizetype again = fx.mark();
        ::update();
        QCOMPARE(siteCommands(fx, again), QStringList{u"SITE CHANGE bob tagline New tag"_s});
        QVERIFY(fx.ui->messages.isEmpty());
        // All applied now: a third press sends nothing.
        const qsizetype third = fx.mark();
        ::update();
        QCOMPARE(fx.sentSince(third), QStringList{});
    }

    // A change that went out and got no final reply (the site applied it and
    // dropped the connection) is read back at once, never sent again: the
    // page shows the site's values, the edits that were not sent stay, and
    // the next Update sends only those.
    void unknownOutcome_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<Edit>("edits");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QString>("unknown");
        QTest::addColumn<QStringList>("notSent");
        QTest::addColumn<Readback>("shown");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<Readback>("site");
        // Switch under which the emulator carries out the named command and then drops the
        // connection without a final reply.
        const QString drop = u"apply_then_drop"_s;
        const QString readBack = u"SITE USER bob"_s, simUp = u"SITE CHANGE bob max_sim_up 3"_s;
        // The leave goes through and the join is cut. The read back shows SiteOps joined, while
        // max_sim_up is still only in its field, so the second Update sends just that.
        QTest::newRow("group joined, dropped after the site applied it")
            << drop << u"SITE CHGRP bob SiteOps"_s << Edit([](frmEditUser& p) {
                   move(p.lstAvailablePublicGroupsMemberOf, p.cmdRemovePublicGroup, u"trialNew"_s);
                   move(p.lstAvailablePublicGroups, p.cmdAddPublicGroup, u"SiteOps"_s);
                   type(p.txtMaxSimUploads, u"3"_s);
               })
            << QStringList{u"SITE CHGRP bob trialNew"_s, u"SITE CHGRP bob SiteOps"_s, readBack}
            << u"SITE CHGRP bob SiteOps"_s << QStringList{simUp}
            << Readback{{u"lstAvailablePublicGroupsMemberOf"_s, u"Users,SiteOps"_s},
                        {u"lstAvailablePublicGroups"_s, u"trialNew"_s},
                        {u"txtMaxSimUploads"_s, u"3"_s}}
            << QStringList{simUp}
            << Readback{{u"lstAvailablePublicGroupsMemberOf"_s, u"Users,SiteOps"_s}, {u"txtMaxSimUploads"_s, u"3"_s}};
        // Only the private leave is made, and it is cut. The read back shows Secret left, and the
        // second run sends only the upload count.
        QTest::newRow("private group left, dropped after the site applied it")
            << drop << u"SITE CHGRP bob Secret"_s << Edit([](frmEditUser& p) {
                   p.TabStrip1->setCurrentIndex(1);
                   move(p.lstAvailablePrivateGroupsMemberOf, p.cmdRemovePrivateGroup, u"Secret"_s);
                   type(p.txtMaxSimUploads, u"3"_s);
               })
            << QStringList{u"SITE CHGRP bob Secret"_s, readBack} << u"SITE CHGRP bob Secret"_s << QStringList{simUp}
            << Readback{{u"lstAvailablePrivateGroupsMemberOf"_s, u""_s},
                        {u"lstAvailablePrivateGroups"_s, u"Secret,admins"_s},
                        {u"txtMaxSimUploads"_s, u"3"_s}}
            << QStringList{simUp} << Readback{{u"lstAvailablePrivateGroupsMemberOf"_s, u""_s}};
        // The mask typed in box 6 lands in slot 4, the first free one. After the read back, box 6
        // is empty, so the second run does not add the mask again, and slot 5 stays empty.
        QTest::newRow("mask added, dropped after the site filled its first free slot")
            << drop << u"SITE ADDIP"_s << Edit([](frmEditUser& p) {
                   type(p.txtEditUserIP[6], u"10.9.9"_s);
                   type(p.txtMaxSimUploads, u"3"_s);
               })
            << QStringList{u"SITE ADDIP bob *@10.9.9.*"_s, readBack} << u"SITE ADDIP bob *@10.9.9.*"_s
            << QStringList{simUp}
            << Readback{{u"txtEditUserIP4"_s, u"*@10.9.9.*"_s},
                        {u"txtEditUserIP6"_s, u""_s},
                        {u"txtMaxSimUploads"_s, u"3"_s}}
            << QStringList{simUp}
            << Readback{{u"txtEditUserIP4"_s, u"*@10.9.9.*"_s},
                        {u"txtEditUserIP5"_s, u""_s},
                        {u"txtEditUserIP6"_s, u""_s}};
        // The DELIP of slot 0 is cut after the site emptied it, so the ADDIP is not sent. Box 0
        // keeps the typed mask as an edit, and the second run adds it, with the site putting it
        // back into slot 0, the first free one.
        QTest::newRow("mask removed, dropped after the site emptied the slot")
            << drop << u"SITE DELIP"_s << Edit([](frmEditUser& p) { type(p.txtEditUserIP[0], u"10.0.1"_s); })
            << QStringList{u"SITE DELIP bob 0"_s, readBack} << u"SITE DELIP bob 0"_s
            << QStringList{u"SITE ADDIP bob *@10.0.1.*"_s}
            << Readback{{u"txtEditUserIP0"_s, u"*@10.0.1.*"_s}, {u"txtEditUserIP1"_s, u"bob@192.168.1.*"_s}}
            << QStringList{u"SITE ADDIP bob *@10.0.1.*"_s, readBack}
            << Readback{{u"txtEditUserIP0"_s, u"*@10.0.1.*"_s}, {u"txtEditUserIP4"_s, u""_s}};
    }
    void unknownOutcome() {
        QFETCH(QString, fault);
        QFETCH(QString, prefix);
        QFETCH(Edit, edits);
        QFETCH(QStringList, first);
        QFETCH(QString, unknown);
        QFETCH(QStringList, notSent);
        QFETCH(Readback, shown);
        QFETCH(QStringList, second);
        QFETCH(Readback, site);
        UserFixture fx;
        QVERIFY(connectTo(fx));
        showEdit();
        fetch(u"bob"_s);
        edits(edit());
        // The row's fault switch is set only after the fetch and the edits, so those go through
        // normally.
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}, {fault, QJsonObject{{prefix, 1}}}});
        const qsizetype mark = fx.mark();
        ::update();
        QCOMPARE(siteCommands(fx, mark), first);
        QCOMPARE(fx.ui->messages.size(), 1);
        const QString told = fx.ui->messages[0].text;
        // The box is checked in parts: the command with an unknown outcome, each unsent command,
        // and the note that the page shows the site's values.
        QVERIFY2(told.contains(u"whether it was applied is unknown:\r\n"_s + unknown + u"\r\n"_s), qPrintable(told));
        for (const QString& command : notSent)
            QVERIFY2(told.contains(u"not sent:\r\n"_s + command), qPrintable(told));
        QVERIFY2(told.contains(u"The page now shows what the site holds for bob."_s), qPrintable(told));
        QVERIFY(!edit().readBackPending());
        expectShown(shown);

        // Messages are cleared so that expectNextUpdate's check for no box covers only the second
        // Update.
        fx.ui->messages.clear();
        expectNextUpdate(fx, second);
        expectSettled(fx, site);
    }

    // A refused change (a 421 closes the session too, and the site did not
    // carry the command out) leaves the site's value: the run goes on (the
    // control logs on again after a 421), no box, and the account is read
    // back, the refused edit kept in its field for the next Update.
    void refusedChange_data() {
        QTest::addColumn<QJsonObject>("switches");
        QTest::addColumn<Edit>("edits");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<Readback>("shown");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<Readback>("site");
        const QString readBack = u"SITE USER bob"_s, simUp = u"SITE CHANGE bob max_sim_up 3"_s;
        const QString credits = u"SITE CHANGE bob credits 20480"_s, tagline = u"SITE CHANGE bob tagline New tag"_s;
        const Edit three([](frmEditUser& p) {
            type(p.txtEditUserRatio, u"5"_s);
            type(p.txtEditUserCredits, u"20"_s);
            type(p.txtEditUserTagline, u"New tag"_s);
        });
        const Readback creditsKept{{u"txtEditUserRatio"_s, u"5"_s},
                                   {u"txtEditUserCredits"_s, u"20"_s},
                                   {u"txtEditUserTagline"_s, u"New tag"_s}};
        const Readback creditsTaken{{u"txtEditUserRatio"_s, u"5"_s},
                                    {u"txtEditUserCredits"_s, u"20.0"_s},
                                    {u"txtEditUserTagline"_s, u"New tag"_s}};
        // A 421 before the site acted: the run goes on after logging on again, so the tagline is
        // still sent. The credits field keeps the typed "20", not the site's 12.5, and the next
        // Update sends it.
        QTest::newRow("credits answered 421 before the site acted")
            << QJsonObject{{u"close_with_421"_s, QJsonObject{{u"SITE CHANGE bob credits"_s, 1}}}} << three
            << QStringList{u"SITE CHANGE bob ratio 5"_s, credits, tagline, readBack} << creditsKept
            << QStringList{credits} << creditsTaken;
        // A 550 leaves the same outcome as the 421 row: no box, and the refused credits stay as an
        // edit for the next Update.
        QTest::newRow("credits answered 550")
            << QJsonObject{{u"canned"_s, QJsonObject{{u"SITE CHANGE bob credits"_s,
                                                      tbtest::Canned({u"550 Not allowed."_s}, 1)}}}}
            << three << QStringList{u"SITE CHANGE bob ratio 5"_s, credits, tagline, readBack} << creditsKept
            << QStringList{credits} << creditsTaken;
        // The refused join is kept in the member list as an edit, and the upload count is still
        // sent. Because it is a group change, the second run reads bob back again.
        QTest::newRow("group joined, answered 421 before the site acted")
            << QJsonObject{{u"close_with_421"_s, QJsonObject{{u"SITE CHGRP bob SiteOps"_s, 1}}}}
            << Edit([](frmEditUser& p) {
                   move(p.lstAvailablePublicGroups, p.cmdAddPublicGroup, u"SiteOps"_s);
                   type(p.txtMaxSimUploads, u"3"_s);
               })
            << QStringList{u"SITE CHGRP bob SiteOps"_s, simUp, readBack}
            << Readback{{u"lstAvailablePublicGroupsMemberOf"_s, u"Users,trialNew,SiteOps"_s},
                        {u"lstAvailablePublicGroups"_s, u""_s},
                        {u"txtMaxSimUploads"_s, u"3"_s}}
            << QStringList{u"SITE CHGRP bob SiteOps"_s, readBack}
            << Readback{{u"lstAvailablePublicGroupsMemberOf"_s, u"Users,trialNew,SiteOps"_s},
                        {u"txtMaxSimUploads"_s, u"3"_s}};
    }
    void refusedChange() {
        QFETCH(QJsonObject, switches);
        QFETCH(Edit, edits);
        QFETCH(QStringList, first);
        QFETCH(Readback, shown);
        QFETCH(QStringList, second);
        QFETCH(Readback, site);
        UserFixture fx;
        QVERIFY(connectTo(fx));
        showEdit();
        fetch(u"bob"_s);
        edits(edit());
        // The colour switch is added to each row's switches before they are set.
        switches.insert(u"colour"_s, u"flag"_s);
        fx.emulator.setSwitches(switches);
        const qsizetype mark = fx.mark();
        ::update();
        QCOMPARE(siteCommands(fx, mark), first);
        QVERIFY2(fx.ui->messages.isEmpty(), qPrintable(fx.ui->messages.value(0).text));
        QVERIFY(!edit().readBackPending());
        expectShown(shown);
        EndAction(); // as once control is back in the event loop
        expectNextUpdate(fx, second);
        expectSettled(fx, site);
    }

    // A Get Details whose reply holds no account (refused, or a line that
    // names none) says so with the server's line and leaves nothing to
    // update: Update asks for Get Details and sends nothing, also for the
    // account fetched before.
    void detailsWithoutAccount_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QJsonObject>("switches");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("ratioShown");
        // A refused Get Details leaves the fields as they were, so the ratio typed earlier still
        // shows "5".
        QTest::newRow("refused")
            << u"bob"_s
            << QJsonObject{{u"canned"_s,
                            QJsonObject{{u"SITE USER bob"_s,
                                         tbtest::Canned({u"550 You may not see bob."_s})}}}}
            << u"The site refused: SITE USER bob\r\n550 You may not see bob."_s << u"5"_s;
        QTest::newRow("answered 421") << u"bob"_s
                                      << QJsonObject{{u"close_with_421"_s, QJsonObject{{u"SITE USER bob"_s, 1}}}}
                                      << u"The site refused: SITE USER bob\r\n421 Service not available, closing "
                                         u"control connection."_s
                                      << u"5"_s;
        // A reply that names no account clears the fields, which is why the ratio shows empty
        // here.
        QTest::newRow("no such user") << u"nobody"_s << QJsonObject{}
                                      << u"The site's reply holds no account for nobody:\r\n"
                                         u"200 User nobody does not exist."_s
                                      << u""_s;
    }
    void detailsWithoutAccount() {
        QFETCH(QString, user);
        QFETCH(QJsonObject, switches);
        QFETCH(QString, told);
        QFETCH(QString, ratioShown);
        UserFixture fx;
        QVERIFY(connectTo(fx));
        showEdit();
        fetch(u"bob"_s);
        type(edit().txtEditUserRatio, u"5"_s);
        switches.insert(u"colour"_s, u"flag"_s);
        fx.emulator.setSwitches(switches);
        const qsizetype mark = fx.mark();
        fetch(user);
        // The failed fetch itself sends only its SITE USER line.
        QCOMPARE(siteCommands(fx, mark), QStringList{u"SITE USER "_s + user});
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].title, u"GetUserDetails"_s);
        QCOMPARE(fx.ui->messages[0].text, told);
        // The fetched user is dropped even though bob was fetched before, so no Update can go out
        // until Get Details succeeds.
        QCOMPARE(edit().fetchedUser(), QString());
        QCOMPARE(edit().txtEditUserRatio->text(), ratioShown);

        fx.ui->messages.clear();
        QCoreApplication::processEvents();
        const qsizetype updated = fx.mark();
        ::update();
        QCOMPARE(fx.sentSince(updated), QStringList{});
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].text, u"Please press Get Details for this user first."_s);
        QCOMPARE(fx.ui->messages[0].title, u"Insufficient Input"_s);
    }

    // F12 while a change of the Update waits for its reply: the box says
    // when the account is read back, and the next Connect does it and shows
    // it, also after the page switch that opens the page; the switch after
    // that clears the page as always.
    void readBackAfterF12AndConnect() {
        UserFixture fx;
        QVERIFY(connectTo(fx));
        showEdit();
        fetch(u"bob"_s);
        type(edit().txtEditUserRatio, u"5"_s);
        type(edit().txtEditUserCredits, u"20"_s);
        type(edit().txtEditUserTagline, u"New tag"_s);
        // The emulator holds back its reply to the credits change, leaving time for F12 to land
        // while the page waits.
        const QString slow = u"SITE CHANGE bob credits"_s;
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}, {u"delay"_s, QJsonObject{{slow, 600}}}});
        // F12 once the site holds the slow change, while the page waits for its reply.
        QTimer f12;
        f12.setInterval(20);
        // Polls the emulator's command log every 20 ms. Once the credits change has arrived, it
        // stops and presses F12 on the page while Update is still waiting for the reply.
        QObject::connect(&f12, &QTimer::timeout, &f12, [&] {
            if (!fx.emulator.commandLog().filter(slow).isEmpty()) {
                f12.stop();
                QTest::keyClick(&edit(), Qt::Key_F12);
            }
        });
        f12.start();
        ::update();
        // A stopped timer means F12 was pressed, and the lost connection shows it ended the
        // session.
        QVERIFY(!f12.isActive());
        QVERIFY(!SiteConnected());
        QCOMPARE(fx.ui->messages.size(), 1);
        const QString told = fx.ui->messages[0].text;
        QVERIFY2(told.contains(u"whether it was applied is unknown:\r\nSITE CHANGE bob credits 20480"_s), qPrintable(told));
        // The box ends with the read-back-later text instead of a read back, because the control
        // did not log on again.
        QVERIFY2(told.endsWith(kReadBackLater), qPrintable(told));
        QVERIFY(edit().readBackPending());

        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}});
        fx.choose(u"Site"_s, 3);
        const qsizetype logon = fx.mark();
        // The connect itself reads bob back. No Get Details is pressed.
        ConnectToSite(gCurrentSiteName);
        QVERIFY(SiteConnected());
        QVERIFY(siteCommands(fx, logon).contains(u"SITE USER bob"_s));
        QVERIFY(!edit().readBackPending());
        // The site never carried the cut change out; the edit not sent stays.
        const Readback site{{u"txtEditUserRatio"_s, u"5"_s},
                            {u"txtEditUserCredits"_s, u"12.5"_s},
                            {u"txtEditUserTagline"_s, u"New tag"_s}};
        expectShown(site);
        QVERIFY(tb::LogPanes::instance().logText().contains(u"The edit-user page read bob back after its last Update."_s));

        // The operator opens the page: it shows what was read.
        showEdit();
        QVERIFY(edit().isVisible());
        QCOMPARE(edit().cboEditUsername->currentText(), u"bob"_s);
        QCOMPARE(edit().fetchedUser(), u"bob"_s);
        expectShown(site);
        const qsizetype again = fx.mark();
        ::update();
        QCOMPARE(siteCommands(fx, again), QStringList{u"SITE CHANGE bob tagline New tag"_s});
        // Seen once, the next switch clears it as it always does.
        showEdit();
        QCOMPARE(edit().fetchedUser(), QString());
        QCOMPARE(edit().txtEditUserRatio->text(), QString());
    }

    // The site puts each added mask into its first free slot, whatever box
    // it was typed in: after Update the boxes show the site's slots, so that
    // a later removal names the slot the mask is in.
    void ipSlotsAsTheSiteFillsThem() {
        UserFixture fx;
        QVERIFY(connectTo(fx));
        showEdit();
        fetch(u"bob"_s);
        // Slot 1 is freed first, so the site's first free slots are 1, then 4.
        type(edit().txtEditUserIP[1], u""_s);
        type(edit().txtEditUserIP[7], u"10.7.7"_s);
        type(edit().txtEditUserIP[9], u"10.9.9"_s);
        const qsizetype mark = fx.mark();
        ::update();
        // Worked example: the delete frees slot 1, "10.7.7" typed in box 7 lands in slot 1, and
        // "10.9.9" typed in box 9 lands in slot 4. The read back puts them in those boxes.
        QCOMPARE(fx.sentSince(mark), (QStringList{u"SITE DELIP bob 1"_s, u"SITE ADDIP bob *@10.7.7.*"_s,
                                                  u"SITE ADDIP bob *@10.9.9.*"_s, u"SITE USER bob"_s}));
        QVERIFY(fx.ui->messages.isEmpty());
        const QStringList siteSlots{u"*@10.0.0.*"_s, u"*@10.7.7.*"_s, u"*@host.example.com"_s, u"*@172.16.*.*"_s,
                                u"*@10.9.9.*"_s, u""_s, u""_s, u""_s, u""_s, u""_s};
        for (int k = 0; k < 10; ++k)
            QCOMPARE(edit().txtEditUserIP[size_t(k)]->text(), siteSlots[k]);
        // Emptying the box the mask now shows in removes that slot.
        type(edit().txtEditUserIP[4], u""_s);
        const qsizetype again = fx.mark();
        ::update();
        QCOMPARE(fx.sentSince(again), (QStringList{u"SITE DELIP bob 4"_s, u"SITE USER bob"_s}));
        fetch(u"bob"_s);
        QCOMPARE(edit().txtEditUserIP[4]->text(), u""_s);
        // Slot 1 is untouched by the second removal.
        QCOMPARE(edit().txtEditUserIP[1]->text(), u"*@10.7.7.*"_s);
    }

    // When the control cannot log on again right away, the unknown change
    // waits: Update sends nothing until the account is read back, and the
    // next logon reads it back by itself.
    void readBackOnceSessionOpenAgain() {
        UserFixture fx;
        QVERIFY(connectTo(fx));
        showEdit();
        fetch(u"bob"_s);
        move(edit().lstAvailablePublicGroups, edit().cmdAddPublicGroup, u"SiteOps"_s);
        type(edit().txtMaxSimUploads, u"3"_s);
        // The group join is applied and the connection dropped, and every logon is then refused,
        // so no read back can happen during this Update.
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s},
                                            {u"apply_then_drop"_s, QJsonObject{{u"SITE CHGRP bob SiteOps"_s, 1}}},
                                            {u"refuse_login"_s, true}});
        const qsizetype mark = fx.mark();
        ::update();
        // Only the join goes out: without a session, neither the read back nor the upload count
        // can follow.
        QCOMPARE(siteCommands(fx, mark), QStringList{u"SITE CHGRP bob SiteOps"_s});
        QCOMPARE(fx.ui->messages.size(), 1);
        QVERIFY2(fx.ui->messages[0].text.endsWith(kReadBackLater), qPrintable(fx.ui->messages[0].text));
        QVERIFY(edit().readBackPending());

        fx.ui->messages.clear();
        // While the read back is pending, Update first tries to read bob back. With the logon
        // refused, it sends no SITE command and reports that it could not.
        const qsizetype refused = fx.mark();
        ::update();
        QCOMPARE(siteCommands(fx, refused), QStringList{});
        QCOMPARE(fx.ui->messages.size(), 1);
        QVERIFY(fx.ui->messages[0].text.startsWith(u"The page could not read bob back from the site"_s));
        QVERIFY(edit().readBackPending());

        DisconnectFromSite();
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}});
        fx.choose(u"Site"_s, 3);
        const qsizetype logon = fx.mark();
        // The next logon reads bob back by itself once logons are accepted again.
        ConnectToSite(gCurrentSiteName);
        QVERIFY(FTPS1().Connected());
        QVERIFY(siteCommands(fx, logon).contains(u"SITE USER bob"_s));
        QVERIFY(!edit().readBackPending());
        // SiteOps shows as joined, since the site applied it, and the unsent upload count is still
        // in its field.
        QCOMPARE(valueOf(u"lstAvailablePublicGroupsMemberOf"_s), u"Users,trialNew,SiteOps"_s);
        QCOMPARE(edit().txtMaxSimUploads->text(), u"3"_s);

        tbtest::ShowOnly(edit());
        const qsizetype again = fx.mark();
        ::update();
        QCOMPARE(siteCommands(fx, again), QStringList{u"SITE CHANGE bob max_sim_up 3"_s});
        // Across the whole command log the join went out exactly once; the unknown change was
        // never sent again.
        QCOMPARE(fx.emulator.commandLog().count(u"SITE CHGRP bob SiteOps"_s), 1);
    }

    // The password stays out of the log pane; the site takes it.
    void passwordMasked() {
        UserFixture fx;
        QVERIFY(connectTo(fx));
        showEdit();
        fetch(u"bob"_s);
        type(edit().txtEditUserPassword, u"Secr3tPw"_s);
        ::update();
        // The emulator received the real password, while the log pane shows eight asterisks in its
        // place and neither the pane nor its history holds the password.
        QVERIFY(fx.emulator.commandLog().contains(u"SITE CHPASS bob Secr3tPw"_s));
        const QString log = tb::LogPanes::instance().logText();
        QVERIFY(log.contains(u"SITE CHPASS bob ********"_s));
        QVERIFY(!log.contains(u"Secr3tPw"_s));
        QVERIFY(!tb::LogPanes::instance().historyText().contains(u"Secr3tPw"_s));
        // A second, separate control logs on as bob with the new password without TLS, which shows
        // the site really took it.
        tb::FtpsControl c;
        c.setRemoteHost(u"127.0.0.1"_s);
        c.setRemotePort(fx.emulator.port());
        c.setUser(u"bob"_s);
        c.setPassword(u"Secr3tPw"_s);
        c.setSSLStartMode(tb::FtpsControl::SslNone);
        c.setTimeout(10);
        c.Logon();
        QVERIFY(c.Connected());
        c.Logoff();
    }
};

// Builds the application object the widget tests need and runs every private slot of the class in
// order.
QTEST_MAIN(TstUserChanges)
#include "tst_userchanges.moc"
