/*
 * In Window Mode, lays out a page's controls for its window size and paints them in the log
 * colours. ArrangeFullScreenLayout measures the page in twips and runs step lists in a fixed
 * order: window frame; shared navigation bar, history box and log frame; the content frame and
 * extra steps of the first table row matching the page's name; and last the log pane and command
 * line. Each step reads geometry that earlier steps left, so order matters; a step throwing
 * StepFailed, for a missing control, a negative size or a bad column, is skipped alone.
 * ApplyFormColors then sets the palettes.
 */
#include "shell/fullscreen.h"

#include "platform/flexgrid.h"
#include "shell/options.h"
#include "shell/page.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVariant>

#include <cmath>
#include <functional>
#include <vector>

namespace tb {
namespace {

// Positions and sizes are worked out in twips, as the placements give them.
constexpr int kTwipsPerPixel = 15;

// A step that cannot be carried out: it is skipped and the next one runs.
struct StepFailed {};

enum class Prop { Left, Top, Width, Height };

// The page, its lower-case name and its sizes in twips, all measured once before the steps run and
// not updated by them.
struct Layout {
    QWidget* page;
    QString name;               // the page's form name in lower case
    int W = 0, H = 0;           // outer size, border included
    int innerW = 0, innerH = 0; // client area

    // Searched by object name among all descendants; when none is found it throws, so only the
    // step using it is skipped.
    QWidget* control(const char* controlName) const {
        auto* w = page->findChild<QWidget*>(QString::fromLatin1(controlName));
        if (!w)
            throw StepFailed{};
        return w;
    }
    // For a control array: the child of that name whose Index property converts to the wanted
    // number; a child with no usable Index is passed over.
    QWidget* element(const char* arrayName, int index) const {
        for (QWidget* w : page->findChildren<QWidget*>(QString::fromLatin1(arrayName))) {
            bool ok = false;
            if (w->property("Index").toInt(&ok) == index && ok)
                return w;
        }
        throw StepFailed{};
    }
    FlexGrid* grid(const char* controlName) const {
        auto* g = qobject_cast<FlexGrid*>(control(controlName));
        if (!g)
            throw StepFailed{};
        return g;
    }
    int get(const char* controlName, Prop prop) const { return get(control(controlName), prop); }
    // Pixels times 15: a control 100 pixels wide reads as 1500 twips.
    static int get(const QWidget* w, Prop prop) {
        const QRect g = w->geometry();
        switch (prop) {
        case Prop::Left: return g.x() * kTwipsPerPixel;
        case Prop::Top: return g.y() * kTwipsPerPixel;
        case Prop::Width: return g.width() * kTwipsPerPixel;
        case Prop::Height: return g.height() * kTwipsPerPixel;
        }
        return 0;
    }
    void set(const char* controlName, Prop prop, double twips) const {
        set(control(controlName), prop, twips);
    }
    static void set(QWidget* w, Prop prop, double twips) {
        // A size below zero is refused: the control keeps what it has.
        if ((prop == Prop::Width || prop == Prop::Height) && twips < 0)
            throw StepFailed{};
        // Rounded to the nearest pixel: 4150 twips is 276.67 pixels and becomes 277. Left and Top
        // may go negative.
        const int px = int(std::lround(twips / kTwipsPerPixel));
        // Only one edge or size changes: moveLeft and moveTop keep the size, while setWidth and
        // setHeight keep the top-left corner.
        QRect g = w->geometry();
        switch (prop) {
        case Prop::Left: g.moveLeft(px); break;
        case Prop::Top: g.moveTop(px); break;
        case Prop::Width: g.setWidth(px); break;
        case Prop::Height: g.setHeight(px); break;
        }
        w->setGeometry(g);
    }
    // A grid column's width; -1 gives the default width, below that is refused.
    void setColumn(const char* gridName, int col, double twips) const {
        FlexGrid* g = grid(gridName);
        // Rounded first, so -1.4 becomes -1 and is allowed, while -1.6 becomes -2 and is refused,
        // as is a column past the grid's last.
        const long width = std::lround(twips);
        if (width < -1 || col >= g->cols())
            throw StepFailed{};
        g->setColWidth(col, int(width));
    }
};

using Step = std::function<void(const Layout&)>;

// Control = value, the value worked out from what earlier steps left.
Step place(const char* controlName, Prop prop, std::function<double(const Layout&)> value) {
    // The value function runs when the step runs, not when it is built, so it sees geometry set by
    // earlier steps; the control name is kept as a pointer to a string literal.
    return [=](const Layout& l) { l.set(controlName, prop, value(l)); };
}

// Steps 1 to 3: the skin off, a plain window.
const std::vector<Step>& windowFrame() {
    static const std::vector<Step> steps = {
        [](const Layout& l) {
            // A page without the skin object skips only this step; the later steps still hide the
            // title controls.
            auto* skin =
                qobject_cast<ShapedForm*>(l.page->findChild<QObject*>(QStringLiteral("ShapedForm1")));
            if (!skin)
                throw StepFailed{};
            skin->setTransparent(false);
        },
        [](const Layout& l) {
            QPalette p = l.page->palette();
            p.setColor(QPalette::Window, QColor(0, 0, 128));
            l.page->setPalette(p);
            // The palette is set before the cast, so a widget that is not a Page still takes the
            // colour and only clearing the picture is skipped.
            auto* page = qobject_cast<Page*>(l.page);
            if (!page)
                throw StepFailed{};
            page->clearBackgroundPicture();
        },
        [](const Layout& l) { l.control("imgMinimizeWindow")->hide(); },
        [](const Layout& l) { l.control("imgExitWindow")->hide(); },
        [](const Layout& l) { l.control("lblWindowTitle")->hide(); },
    };
    return steps;
}

// Steps 4 to 12: navigation bar, history box and log frame.
const std::vector<Step>& commonPlacement() {
    // Example: an inner height of 9000 twips with a 1500-twip history box puts it at 7495, which
    // rounds to 500 pixels; a label 300 twips high then sits at 7200, and the bar's height becomes
    // 7190, or 479 pixels.
    static const std::vector<Step> steps = {
        place("PVOutlookBar1", Prop::Top, [](const Layout&) { return 0; }),
        place("PVOutlookBar1", Prop::Left, [](const Layout&) { return 0; }),
        place("txtExecutedCommands", Prop::Top,
              [](const Layout& l) { return l.innerH - l.get("txtExecutedCommands", Prop::Height) - 5; }),
        place("txtExecutedCommands", Prop::Left,
              [](const Layout& l) { return l.get("PVOutlookBar1", Prop::Left); }),
        [](const Layout& l) {
            auto* box = qobject_cast<QFrame*>(l.control("txtExecutedCommands"));
            if (!box)
                throw StepFailed{};
            box->setFrameShape(QFrame::Box);
            box->setFrameShadow(QFrame::Plain);
        },
        place("lblExecutedCommandLog", Prop::Top,
              [](const Layout& l) {
                  return l.get("txtExecutedCommands", Prop::Top) -
                         l.get("lblExecutedCommandLog", Prop::Height);
              }),
        [](const Layout& l) {
            QWidget* label = l.control("lblExecutedCommandLog");
            // The label spans from the left edge to the history box's width on the application's
            // button colour; ApplyFormColors later gives it black text.
            label->setAutoFillBackground(true);
            Layout::set(label, Prop::Left, 0);
            Layout::set(label, Prop::Width, l.get("txtExecutedCommands", Prop::Width));
            if (auto* frame = qobject_cast<QFrame*>(label)) {
                frame->setFrameShape(QFrame::Box);
                frame->setFrameShadow(QFrame::Plain);
            }
            QPalette p = label->palette();
            p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
            label->setPalette(p);
        },
        place("PVOutlookBar1", Prop::Height,
              [](const Layout& l) { return l.get("lblExecutedCommandLog", Prop::Top) - 10; }),
        place("fraLog", Prop::Left,
              [](const Layout& l) {
                  return l.get("PVOutlookBar1", Prop::Left) + l.get("PVOutlookBar1", Prop::Width) + 10;
              }),
        place("fraLog", Prop::Width,
              [](const Layout& l) {
                  return l.innerW - l.get("PVOutlookBar1", Prop::Left) - l.get("PVOutlookBar1", Prop::Width) -
                         15;
              }),
    };
    return steps;
}

// Steps 13 to 16 for the page's content frame.
std::vector<Step> contentFrame(const char* frame) {
    // Built anew for each page from the frame's name; the log frame is then put 5 twips below the
    // frame's bottom, using the frame's height as it already stands.
    return {
        place(frame, Prop::Top, [](const Layout& l) { return l.get("PVOutlookBar1", Prop::Top); }),
        place(frame, Prop::Left,
              [](const Layout& l) {
                  return l.get("PVOutlookBar1", Prop::Left) + l.get("PVOutlookBar1", Prop::Width) + 10;
              }),
        place(frame, Prop::Width, [](const Layout& l) { return l.get("fraLog", Prop::Width); }),
        place("fraLog", Prop::Top,
              [frame](const Layout& l) { return l.get(frame, Prop::Top) + l.get(frame, Prop::Height) + 5; }),
    };
}

// The same Left for each of a column of buttons, aligned on the first one's width.
std::vector<Step> alignButtons(std::initializer_list<const char*> buttons) {
    std::vector<Step> steps;
    // The list must not be empty, as its first name is read; every button's Left uses that first
    // button's width as read when the step runs, so the column lines up on one edge.
    const char* first = *buttons.begin();
    for (const char* b : buttons)
        steps.push_back(place(b, Prop::Left,
                              [first](const Layout& l) { return l.W - l.get(first, Prop::Width) - 4150; }));
    return steps;
}

std::vector<Step> concat(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The pages' own placements, after their content frame.
std::vector<Step> browserSteps() {
    // The listing fills the width up to a fixed margin, the execute button keeps a fixed distance
    // from the right edge, and the command box fills the gap up to that button less 50 twips.
    std::vector<Step> steps = {
        place("lvwListing", Prop::Width,
              [](const Layout& l) { return l.W - l.get("fraLog", Prop::Left) - 3950; }),
        place("cmdSiteCmdExecute", Prop::Left, [](const Layout& l) { return l.W - 5210; }),
        place("cboSiteCMD", Prop::Width,
              [](const Layout& l) {
                  return l.get("cmdSiteCmdExecute", Prop::Left) - l.get("cboSiteCMD", Prop::Left) - 50;
              }),
    };
    // Each column gets a fifth of the listing's width plus an offset: for 9000 twips, column 2
    // gets 5200 and column 4 gets 600; at 4000 twips column 4 would get -400, which setColumn
    // refuses, so that column keeps its width.
    const std::pair<int, int> columns[] = {{2, 3400}, {4, -1200}, {5, -800}, {6, -800}, {7, -1200}};
    for (const std::pair<int, int>& column : columns)
        steps.push_back([col = column.first, offset = column.second](const Layout& l) {
            l.setColumn("lvwListing", col, l.get("lvwListing", Prop::Width) / 5.0 + offset);
        });
    return steps;
}

std::vector<Step> groupSteps() {
    // Frame3's left is read when each step runs, so the three steps using it follow where Frame3
    // was placed just before them.
    auto leftOfFrame3 = [](const Layout& l) { return l.get("Frame3", Prop::Left); };
    return {
        place("fraAddNewGroup", Prop::Left,
              [](const Layout& l) { return l.W - l.get("fraAddNewGroup", Prop::Width) - 4150; }),
        place("Frame2", Prop::Left,
              [](const Layout& l) { return l.W - l.get("Frame2", Prop::Width) - 4150; }),
        place("fraGinfo", Prop::Left,
              [](const Layout& l) {
                  return l.get("fraAddNewGroup", Prop::Left) - l.get("fraGinfo", Prop::Width) - 50;
              }),
        place(
            "Frame3", Prop::Left,
            [](const Layout& l) { return l.get("Frame2", Prop::Left) - l.get("Frame3", Prop::Width) - 50; }),
        place("Frame1", Prop::Left, leftOfFrame3),
        place("fraChangeGroup", Prop::Left, leftOfFrame3),
        [=](const Layout& l) { Layout::set(l.element("lblTitle", 5), Prop::Left, leftOfFrame3(l)); },
        place("fraChangeExistingGroups", Prop::Width,
              [](const Layout& l) {
                  return l.get("Frame3", Prop::Left) - l.get("fraChangeExistingGroups", Prop::Left) - 50;
              }),
        place("lvwExistingGroups", Prop::Width,
              [](const Layout& l) { return l.get("fraChangeExistingGroups", Prop::Width) - 50; }),
        [](const Layout& l) {
            // Columns 1 and 2 share the list's width, each taking half of it less 160 twips.
            l.setColumn("lvwExistingGroups", 1, l.get("lvwExistingGroups", Prop::Width) / 2.0 - 160);
        },
        [](const Layout& l) {
            l.setColumn("lvwExistingGroups", 2, l.get("lvwExistingGroups", Prop::Width) / 2.0 - 160);
        },
    };
}

std::vector<Step> ircSteps() {
    // Chat, input box and send button get the same width, and the input box and button line up on
    // the chat's left edge.
    auto wide = [](const Layout& l) { return l.W - l.get("fraLog", Prop::Left) - 4050; };
    return {
        place("txtChan", Prop::Width, wide),
        place("txtSay", Prop::Left, [](const Layout& l) { return l.get("txtChan", Prop::Left); }),
        place("txtSay", Prop::Width, wide),
        place("cmdSendToChan", Prop::Width, wide),
        place("cmdSendToChan", Prop::Left, [](const Layout& l) { return l.get("txtChan", Prop::Left); }),
    };
}

std::vector<Step> onlineUsersSteps() {
    return concat(
        alignButtons({"cmdOnlSiteFunc_UpdateList", "cmdOnlSiteFunc_ShowUser", "cmdOnlSiteFunc_UserStats",
                      "cmdOnlSiteFunc_KickUser", "cmdOnlSiteFunc_KillPID"}),
        {place("lvwOnlineSiteFunctions", Prop::Width,
               [](const Layout& l) { return l.get("cmdOnlSiteFunc_UpdateList", Prop::Left) - 250; })});
}

std::vector<Step> requestSteps() {
    return concat(
        alignButtons({"cmdSiteRequests_UpdateList", "cmdReqfilled", "cmdWipeRequest", "cmdParseRequest",
                      "cmdAddRequest"}),
        {
            place("lvwSiteRequests", Prop::Width,
                  [](const Layout& l) { return l.get("cmdSiteRequests_UpdateList", Prop::Left) - 250; }),
            place("txtAddRequest", Prop::Width,
                  [](const Layout& l) {
                      return l.get("cmdSiteRequests_UpdateList", Prop::Left) -
                             l.get("txtAddRequest", Prop::Left) - 170;
                  }),
        });
}

struct PageLayout {
    const char* name; // lower case, compared as a whole
    const char* contentFrame;
    std::vector<Step> own;
};

// In this order; the first row whose name matches applies.
const std::vector<PageLayout>& pageLayouts() {
    // Built once on first use; each row's own step list is made then and kept for the whole run.
    static const std::vector<PageLayout> table = {
        {"frmmainnew",
         "fraWelcome",
         {place("cmdCheckForUpdate", Prop::Left, [](const Layout& l) { return l.W - 6700; })}},
        {"frmsitemanagement", "fraSiteManager", {}},
        {"frmabout", "fraAbout", {}},
        {"frmadduser", "fraAddUser", {}},
        {"frmedituser", "fraEditUser", {}},
        {"frmfilesystembrowser", "fraFileSystemBrowser", browserSteps()},
        {"frmgroupmanagement", "fraGroupManagement", groupSteps()},
        {"frmirc", "fraIRC", ircSteps()},
        {"frmmiscsitefunctions", "fraMiscSiteFunctions", {}},
        {"frmmiscuserfunctions", "fraMiscUserFunctions", {}},
        {"frmonlinesitefunctions", "fraOnlineSiteFunctions", onlineUsersSteps()},
        {"frmoptions", "fraOptions", {}},
        {"frmsiterequests", "fraSiteRequests", requestSteps()},
        {"frmsitestatistics", "fraSiteStatistics", {}},
        {"frmtrialmanagement", "fraSiteStatistics", {}}, // the trial page's frame bears this name
    };
    return table;
}

// Steps 17 to 19: the log frame's height, the log pane and the command line.
std::vector<Step> logPlacement(bool welcomePage) {
    // The log frame's height goes first, reaching from its top, as the content-frame steps left
    // it, to 5 twips above the client area's bottom.
    std::vector<Step> steps = {
        place("fraLog", Prop::Height,
              [](const Layout& l) { return l.innerH - l.get("fraLog", Prop::Top) - 5; }),
    };
    // The welcome page sizes only the log pane; other pages get a log pane 400 twips shorter and
    // place the command box, its label and its execute button below it.
    if (welcomePage) {
        steps.push_back(place("txtLog", Prop::Height,
                              [](const Layout& l) { return l.H - l.get("fraLog", Prop::Top) - 5800; }));
        steps.push_back(place("txtLog", Prop::Width,
                              [](const Layout& l) { return l.W - l.get("fraLog", Prop::Left) - 4000; }));
        return steps;
    }
    // The command box's top is set first because its label and button are placed from it, and its
    // width last because it needs the button's new left.
    const std::vector<Step> commandLine = {
        place("txtLog", Prop::Height,
              [](const Layout& l) { return l.H - l.get("fraLog", Prop::Top) - 6200; }),
        place("txtLog", Prop::Width,
              [](const Layout& l) { return l.W - l.get("fraLog", Prop::Left) - 4000; }),
        place("cboSiteCMD1", Prop::Top, [](const Layout& l) { return l.H - 6250; }),
        place("lblSiteCommand", Prop::Top,
              [](const Layout& l) { return l.get("cboSiteCMD1", Prop::Top) + 40; }),
        place("cmdSiteCmdExecute1", Prop::Top,
              [](const Layout& l) { return l.get("cboSiteCMD1", Prop::Top) - 30; }),
        place("cmdSiteCmdExecute1", Prop::Left, [](const Layout& l) { return l.W - 5210; }),
        place("cboSiteCMD1", Prop::Width,
              [](const Layout& l) {
                  return l.get("cmdSiteCmdExecute1", Prop::Left) - l.get("cboSiteCMD1", Prop::Left) - 50;
              }),
    };
    return concat(steps, commandLine);
}

void run(const std::vector<Step>& steps, const Layout& l) {
    // Only StepFailed is caught; any other exception stops the remaining steps and passes to the
    // caller.
    for (const Step& step : steps) {
        try {
            step(l);
        } catch (const StepFailed&) {
        }
    }
}

void setRole(QWidget* w, QPalette::ColorRole role, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

} // namespace

void ArrangeFullScreenLayout(QWidget* frm) {
    // Nothing happens outside Window Mode or for a null page.
    if (!gFullScreen || !frm)
        return;
    Layout l;
    l.page = frm;
    l.name = frm->objectName().toLower();
    // Outer sizes include the window frame, inner ones only the client area; both become twips at
    // 15 per pixel.
    l.W = frm->frameGeometry().width() * kTwipsPerPixel;
    l.H = frm->frameGeometry().height() * kTwipsPerPixel;
    l.innerW = frm->width() * kTwipsPerPixel;
    l.innerH = frm->height() * kTwipsPerPixel;

    run(windowFrame(), l);
    run(commonPlacement(), l);
    // A page with no row still gets the common and log steps, but its content frame is not placed
    // and the log frame keeps its top.
    for (const PageLayout& row : pageLayouts()) {
        if (l.name != QLatin1String(row.name))
            continue;
        run(contentFrame(row.contentFrame), l);
        run(row.own, l);
        break;
    }
    run(logPlacement(l.name == QLatin1String("frmmainnew")), l);
    ApplyFormColors(frm);
}

void ApplyFormColors(QWidget* frm) {
    // Like the layout, this is a no-op outside Window Mode; frmOptions calls it after a colour
    // change so the page takes the colours at once.
    if (!gFullScreen || !frm)
        return;
    const QColor back = WinColor(gLogBackColor);
    const QColor fore = WinColor(gLogForeColor);
    setRole(frm, QPalette::Window, back);
    // The history box takes the background as its Base, the role text boxes paint with.
    auto* history = frm->findChild<QWidget*>(QStringLiteral("txtExecutedCommands"));
    if (history)
        setRole(history, QPalette::Base, back);
    for (QWidget* w : frm->findChildren<QWidget*>()) {
        if (w->window() != frm)
            continue; // popups and dialogs of the page
        // The class name must match exactly, so a subclass of QLabel or QFrame falls through these
        // branches; only the grid test uses qobject_cast and so also catches subclasses.
        const QString kind = QString::fromLatin1(w->metaObject()->className());
        if (w->objectName() == QLatin1String("PVOutlookBar1")) {
            w->setAutoFillBackground(true);
            setRole(w, QPalette::Window, back);
        } else if (kind == QLatin1String("QLabel")) {
            setRole(w, QPalette::WindowText, fore);
        } else if (kind == QLatin1String("QCheckBox") || kind == QLatin1String("QRadioButton") ||
                   kind == QLatin1String("QFrame") || kind == QLatin1String("QGroupBox")) {
            // Buttons of any kind paint with their own roles.
            w->setAutoFillBackground(true);
            QPalette p = w->palette();
            p.setColor(QPalette::Window, back);
            // Setting the widget's own background and foreground roles as well as Window and
            // WindowText covers a widget whose roles are other ones.
            p.setColor(w->backgroundRole(), back);
            p.setColor(QPalette::WindowText, fore);
            p.setColor(w->foregroundRole(), fore);
            w->setPalette(p);
        } else if (qobject_cast<FlexGrid*>(w)) {
            // The cells and the grid's empty area.
            QPalette p = w->palette();
            p.setColor(QPalette::Base, back);
            p.setColor(QPalette::Window, back);
            w->setPalette(p);
        }
    }
    // Set after the loop, which may have given this label the log foreground, so its text ends up
    // black on its button-coloured fill.
    if (auto* label = frm->findChild<QWidget*>(QStringLiteral("lblExecutedCommandLog")))
        setRole(label, QPalette::WindowText, Qt::black);
    frm->update();
}

} // namespace tb
