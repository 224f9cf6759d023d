#pragma once
// A session to the Qorvex emulator for the site-operation page tests: the
// emulator of one generation, a site record for it and the console logged
// on as "siteop"; the commands the emulator received since a mark; typing
// into the page's controls as the operator does.

#include "tests/sites/sessionfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

namespace tbtest {

class SiteOpsSession : public SessionFixture {
public:
    // Starts the emulator of that generation and saves the site "Ops" for it,
    // marked generation 2 when siteGeneration2 is set.
    bool start(int generation, bool siteGeneration2) {
        QorvexEmulator::Options o;
        // siteop without the colour flag, which the console would turn off
        // at login and then log off.
        o.users = QorvexEmulator::defaultUsers();
        QJsonObject siteop = o.users.value(QStringLiteral("siteop")).toObject();
        siteop[QStringLiteral("flags")] = QStringLiteral("1ABC");
        o.users[QStringLiteral("siteop")] = siteop;
        o.root = tree;
        o.generation = generation;
        if (!emulator.start(o))
            return false;
        tb::SiteEditorValues v;
        v.siteName = QStringLiteral("Ops");
        v.values[tb::SvIp] = QStringLiteral("127.0.0.1");
        v.values[tb::SvPort] = QString::number(emulator.port());
        v.values[tb::SvUser] = QStringLiteral("siteop");
        v.values[tb::SvPass] = QStringLiteral("s3cret");
        v.values[tb::SvPasv] = QStringLiteral("1");
        v.values[tb::SvQorvex2] = siteGeneration2 ? QStringLiteral("1") : QStringLiteral("0");
        return tb::SiteStore().save(v);
    }

    // Chooses "Ops" and logs on, unless a session is open already.
    void logOn() {
        if (FTPS1().Connected() && !gCurrentSiteName.isEmpty())
            return;
        choose(QStringLiteral("Ops"), 3);
        ConnectToSite(gCurrentSiteName);
        QVERIFY2(FTPS1().Connected(), qPrintable(emulator.errorOutput()));
    }

    // Disconnects as the operator does (F12): logged off, no site chosen.
    void logOff() {
        DisconnectFromSite();
        QVERIFY(!FTPS1().Connected());
    }

    // From now on, sentSiteCommands() lists only what follows.
    void mark() { m_mark = int(emulator.commandLog().size()); }

    // The SITE commands the emulator received since the mark, as sent.
    QStringList sentSiteCommands() const {
        QStringList site;
        for (const QString& line : emulator.commandLog().mid(m_mark))
            if (line.startsWith(QLatin1String("SITE ")))
                site.append(line);
        return site;
    }

private:
    int m_mark = 0;
};

// Replaces the box's text by typing, as the operator does.
inline void TypeInto(QLineEdit* box, const QString& text) {
    QVERIFY(box);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
    QCOMPARE(box->text(), text);
}

// Clicks a button or option of the page with the mouse.
inline void ClickOn(QWidget* control) {
    QVERIFY(control);
    QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

// Chooses the entry by keys; an entry not listed yet is added first (until
// the page switch fills the lists from the site).
inline void ChooseEntry(QComboBox* box, const QString& text) {
    QVERIFY(box);
    if (box->findText(text) < 0)
        box->addItem(text);
    const int target = box->findText(text);
    box->setFocus();
    box->setCurrentIndex(target == 0 && box->count() > 1 ? 1 : 0);
    QTest::keyClick(box, Qt::Key_Home);
    while (box->currentIndex() < target)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), text);
}

} // namespace tbtest
