#pragma once
// The online-users and request pages against the Qorvex emulator: a site
// typed into the site manager like the operator does (with its reply
// layouts, optionally enciphered), a session to it, and the page shown
// through the navigation bar. Also the file-system browser's grid as the
// operator points at it.

#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/trace.h"
#include "platform/flexgrid.h"
#include "shell/pageswitch.h"
#include "siteops/browserlisting.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/shell/shellfixture.h"
#include "tests/sites/sessionfixture.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>

namespace tbtest {

// Every console global and page back to the start.
inline void ResetSiteOpsWorld() {
    ResetConsole();
    ResetPages();
    gCurrentSiteName.clear();
    gLogEnabled = true;
    gBusy = false;
    gPrivateCommand = false;
    gTraceOn = false;
    tb::LogPanes::instance().resetLog(QString());
}

// Accounts of the site: "siteop" (flag 1), "plain" (no flag 1), "bob".
inline QJsonObject SiteOpsUsers() {
    QJsonObject users = QorvexEmulator::defaultUsers();
    // Without the colour flag, which the login would turn off with a message.
    users.insert(QStringLiteral("siteop"), QJsonObject{{QStringLiteral("password"), QStringLiteral("s3cret")},
                                                       {QStringLiteral("flags"), QStringLiteral("1ABC")},
                                                       {QStringLiteral("group"), QStringLiteral("SiteOps")}});
    users.insert(QStringLiteral("bob"), QJsonObject{{QStringLiteral("password"), QStringLiteral("b0b")},
                                                    {QStringLiteral("flags"), QStringLiteral("3")},
                                                    {QStringLiteral("group"), QStringLiteral("Users")}});
    return users;
}

struct SiteLayouts {
    QString swho;
    QString swhoRows;
    QString request;
    QString requestRows;
    bool encrypt = false;
};

class SiteOpsFixture : public SessionFixture {
public:
    bool start(const QJsonObject& fixture, const QJsonObject& switches = {}) {
        QorvexEmulator::Options o;
        o.users = SiteOpsUsers();
        o.root = tree;
        o.fixture = fixture;
        if (!emulator.start(o))
            return false;
        emulator.setSwitches(switches);
        return true;
    }

    // Types a site for the emulator into the site manager and saves it.
    void typeSite(const QString& name, const QString& user, const QString& password, const SiteLayouts& layouts) {
        tb::frmSiteManagement& page = tb::SiteManagementPage();
        page.GetSites();
        page.cmdAddNew->click();
        const QList<QPair<QLineEdit*, QString>> fields = {
            {page.txtSiteName, name},
            {page.txtIP, QStringLiteral("127.0.0.1")},
            {page.txtPort, QString::number(emulator.port())},
            {page.txtUserName, user},
            {page.txtPassword, password},
            {page.txtSiteSWHOLayout, layouts.swho},
            {page.txtDummySiteSWHORows, layouts.swhoRows},
            {page.txtSiteRequestLayout, layouts.request},
            {page.txtDummySiteRequestsRows, layouts.requestRows},
        };
        for (const auto& [box, text] : fields) {
            box->clear();
            QTest::keyClicks(box, text);
        }
        page.cboAuth->setCurrentIndex(page.cboAuth->findData(3));
        page.cboSiteType->setCurrentIndex(0);
        page.chkPassiveMode->setChecked(true);
        if (layouts.encrypt != page.ChkEncrypt->isChecked())
            page.ChkEncrypt->click();
        page.cmdSave->click();
    }

    // Types the site, chooses it and connects.
    void connectAs(const QString& user, const QString& password, const SiteLayouts& layouts = {}) {
        typeSite(QStringLiteral("Emulated"), user, password, layouts);
        choose(QStringLiteral("Emulated"), 3);
        ConnectToSite(gCurrentSiteName);
        QVERIFY(FTPS1().Connected());
    }

    // The commands the emulator received after the login.
    QStringList commandsSince(qsizetype from) const {
        return emulator.commandLog().mid(from);
    }
};

// For looking at: with TB_SCREENSHOT_DIR=<folder> the page is saved there.
inline void Screenshot(tb::Page& page, const QString& name) {
    const QString dir = qEnvironmentVariable("TB_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(page.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// The text of every data row, cells joined by "|".
inline QStringList GridRows(tb::FlexGrid* grid) {
    QStringList rows;
    for (int r = grid->fixedRows(); r < grid->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->cols(); ++c)
            cells << grid->textMatrix(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The first data row whose column col reads text; -1 when none does.
inline int FindRow(tb::FlexGrid* grid, int col, const QString& text) {
    for (int r = grid->fixedRows(); r < grid->rows(); ++r)
        if (grid->textMatrix(r, col) == text)
            return r;
    return -1;
}

// Clicks a data cell of the grid with the left button, as the operator picks a row.
inline void ClickCell(tb::FlexGrid* grid, int row, int col) {
    grid->refresh();
    const QModelIndex index = grid->model()->index(row - grid->fixedRows(), col);
    const QRect rect = grid->visualRect(index);
    QVERIFY2(!rect.isEmpty(), "the cell is not on screen");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(grid->row(), row);
}

// The names the file-system browser lists, top to bottom.
inline QStringList BrowserNames() {
    tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
    QStringList shown;
    for (int r = grid->fixedRows(); r < grid->rows(); ++r)
        shown << grid->textMatrix(r, tb::BrowserName);
    return shown;
}

// The browser grid's row that lists the name; below the first data row
// when none does.
inline int BrowserRowOf(const QString& name) {
    return int(BrowserNames().indexOf(name)) + tb::FileSystemBrowserPage().lvwListing->fixedRows();
}

// A cell's centre in the browser grid's viewport, scrolled into view first.
inline QPoint BrowserCellPoint(int row, int col = tb::BrowserName) {
    tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
    grid->refresh();
    const QModelIndex index = grid->model()->index(row - grid->fixedRows(), col);
    grid->scrollTo(index);
    return grid->visualRect(index).center();
}

} // namespace tbtest
