#pragma once
// The trial page's world: a site with a trial group of three members whose
// reply order differs from their name order, and helpers that read the grid.

#include "platform/flexgrid.h"
#include "tests/users/userfixture.h"
#include "users/frmtrialmanagement.h"

#include <QPushButton>

namespace tbtest {

inline tb::frmTrialManagement& TrialPage() {
    tb::frmTrialManagement* p = tb::TrialManagementPage();
    Q_ASSERT(p);
    return *p;
}

// Zed, amy (group admin) and mo (siteop) in Trial, bob in Users; siteop logs on.
inline QJsonObject TrialUsers() {
    using namespace Qt::Literals::StringLiterals;
    return QJsonObject{
        {u"siteop"_s, User(u"s3cret"_s, u"1"_s, u"SiteOps"_s)},
        {u"Zed"_s, User(u"z"_s, u"3"_s, u"Trial"_s,
                        {{u"created"_s, u"03-02-05"_s}, {u"added_by"_s, u"alice"_s}, {u"times_nuked"_s, u"2"_s},
                         {u"uploaded_mb"_s, 120}, {u"downloaded_mb"_s, 0}})},
        {u"amy"_s, User(u"a"_s, u"23"_s, u"Trial"_s,
                        {{u"created"_s, u"01-15-04"_s}, {u"times_nuked"_s, u"0"_s}, {u"downloaded_mb"_s, 55}})},
        {u"mo"_s, User(u"m"_s, u"1"_s, u"Trial"_s, {{u"created"_s, u"UNKNOWN"_s}, {u"uploaded_mb"_s, 7}})},
        {u"bob"_s, User(u"b"_s, u"3"_s, u"Users"_s, {{u"created"_s, u"someday"_s}})},
        {u"plain"_s, User(u"pw"_s, u"3"_s, u"Users"_s)},
    };
}

inline QJsonObject TrialGroups() {
    using namespace Qt::Literals::StringLiterals;
    return QJsonObject{{u"SiteOps"_s, Group(u"ops"_s)}, {u"Users"_s, Group(u"everyone"_s)},
                       {u"Trial"_s, Group(u"on trial"_s)}};
}

// Cells of one row, joined by "|".
inline QString RowText(const tb::FlexGrid* g, int row) {
    QStringList cells;
    for (int c = 0; c < g->cols(); ++c)
        cells.append(g->textMatrix(row, c));
    return cells.join(u'|');
}

inline QStringList DataRows(const tb::FlexGrid* g) {
    QStringList rows;
    for (int r = 1; r < g->rows(); ++r)
        rows.append(RowText(g, r));
    return rows;
}

class TrialFixture : public UserFixture {
public:
    // Connects, shows the trial page through the page switch.
    bool open(QorvexEmulator::Options o = {}, const QString& user = QStringLiteral("siteop"),
              const QString& password = QStringLiteral("s3cret")) {
        if (o.users.isEmpty())
            o.users = TrialUsers();
        if (o.groups.isEmpty())
            o.groups = TrialGroups();
        if (!connect(o, user, password))
            return false;
        tb::Page& main = tb::GetPage(tb::PageId::MainNew);
        ShowOnly(main);
        tb::ShowTrialManagement(main);
        return TrialPage().isVisible();
    }
    void load() { QTest::mouseClick(TrialPage().cmdGetUsers, Qt::LeftButton); }
};

} // namespace tbtest
