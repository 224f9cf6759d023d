#pragma once
// The misc user functions page in its start state, shown through the page
// switch against the emulator, and the operator's acts on it: picking list
// entries by key, typing, clicking.

#include "tests/users/userfixture.h"
#include "users/frmmiscuserfunctions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTest>

#include <memory>

namespace tbtest {

// Puts the page's own controls back as they are at creation, without
// sending anything.
inline void ResetMiscUserPage() {
    tb::frmMiscUserFunctions& p = tb::MiscUserFunctionsPage();
    {
        const QSignalBlocker quiet(p.chkOnlyDeletedUsers);
        p.chkOnlyDeletedUsers->setChecked(false);
    }
    p.optListGroup->setChecked(true);
    p.optListGroup_Click();
    p.chkMegaBytes->setChecked(true);
    p.txtMiscUserCmdsAmount->setText(QStringLiteral("0.0"));
    for (QLineEdit* box : {p.txtMiscUserCmdsOptMsg, p.txtNewUserName, p.txtReAddUser})
        box->clear();
    for (QComboBox* box : {p.cboMiscUserCmdUsername, p.cboOldUserName, p.cboListPublicUserGroups,
                           p.cboListPrivateUserGroups, p.cboInvisibleListPrivateUserGroups})
        box->clear();
}

// Shows the page from the welcome page, so that the page switch fills its lists.
inline tb::frmMiscUserFunctions& ShowMiscUserPage() {
    tb::Page& main = tb::GetPage(tb::PageId::MainNew);
    ShowOnly(main);
    tb::ShowMiscUserCommands(main);
    return tb::MiscUserFunctionsPage();
}

// One connected site that test cases share while none of them changed it:
// starting an emulator and logging on for every case costs more than the
// case. The session is the console's only one, so a test that makes a
// fixture of its own releases this one first.
class SharedSite {
public:
    // The site of that generation and those users (the default users when
    // empty), logged on as its siteop and with the page shown; the questions
    // of earlier cases forgotten. Null when the emulator did not start.
    UserFixture* get(int generation, const QJsonObject& users = {}) {
        if (!m_fixture || m_changed || m_generation != generation || m_users != users) {
            release();
            m_fixture = std::make_unique<UserFixture>();
            QorvexEmulator::Options o;
            o.generation = generation;
            o.users = users;
            if (!m_fixture->connect(o, QStringLiteral("siteop"), QStringLiteral("s3cret"),
                                    generation == 2 ? QStringLiteral("1") : QStringLiteral("0"))) {
                release();
                return nullptr;
            }
            m_generation = generation;
            m_users = users;
        }
        gCurrentSiteName = QStringLiteral("Site");
        ScriptedInteraction& ui = *m_fixture->ui;
        ui.messages.clear();
        ui.answers.clear();
        ui.folders.clear();
        ui.folderTitles.clear();
        ShowMiscUserPage();
        return m_fixture.get();
    }
    // The case changed the site: the next one gets a fresh site.
    void changed() { m_changed = true; }
    void release() {
        m_fixture.reset();
        m_changed = false;
    }

private:
    std::unique_ptr<UserFixture> m_fixture;
    int m_generation = 0;
    QJsonObject m_users;
    bool m_changed = false;
};

// Replaces the text of the box by typing.
inline void TypeInto(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// A click with the mouse: on the face of a push button, on the round or
// square mark of an option button or check box.
inline void ClickButton(QAbstractButton* button) {
    if (qobject_cast<QPushButton*>(button))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

} // namespace tbtest
