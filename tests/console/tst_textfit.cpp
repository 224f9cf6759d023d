// Every text on every page, dialog and window of the console can be read
// whole: the captions of labels, buttons, check and option boxes, frames,
// tab strips and the fixed rows of grids fit the room their control gives
// them in the font the window uses, a label's text runs into no control
// beside it, a wrapped text has the lines it needs, no control lies partly
// outside the frame that holds it, no frame sits on the content's right
// edge, a dialog's texts keep clear of its edges, and a label shows no
// mnemonic marker as a literal "&". Failures list each misfit with its
// control's name and text.

#include "platform/flexgrid.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "shell/prompts.h"
#include "siteops/frmnuke.h"
#include "siteops/registration.h"
#include "sites/frmcertificate.h"
#include "sites/registration.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <memory>

using tb::Page;
using tb::PageId;

namespace {

// The style options the controls build for themselves (protected members).
struct GroupBoxAccess : QGroupBox {
    using QGroupBox::initStyleOption;
};
struct PushButtonAccess : QPushButton {
    using QPushButton::initStyleOption;
};
struct CheckBoxAccess : QCheckBox {
    using QCheckBox::initStyleOption;
};
struct RadioButtonAccess : QRadioButton {
    using QRadioButton::initStyleOption;
};

// The text as drawn: "&&" shows one "&", a single "&" only marks the mnemonic.
QString shownText(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// The widest line of a text.
int textWidth(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// A single "&" before a letter or digit: meant as a mnemonic marker.
bool hasMnemonicMarker(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        if (text[i + 1].isLetterOrNumber())
            return true;
    }
    return false;
}

// The control's name, or for an unnamed one its kind and the name of its holder.
QString nameOf(const QWidget* w) {
    if (!w->objectName().isEmpty())
        return w->objectName();
    const QWidget* holder = w->parentWidget();
    return QStringLiteral("(%1 in %2)")
        .arg(QString::fromLatin1(w->metaObject()->className()), holder ? nameOf(holder) : QString());
}

QString describe(const QWidget* w, const QString& text, int need, int room) {
    return QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(nameOf(w), text).arg(need).arg(room);
}

// Where a label's text is drawn, in its parent's coordinates.
QRect drawnText(const QLabel* label, const QFontMetrics& metrics, int width) {
    const QRect room =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    int x = room.x() + std::max(label->indent(), 0);
    if (align & Qt::AlignRight)
        x = room.right() + 1 - width;
    else if (align & Qt::AlignHCenter)
        x = room.x() + (room.width() - width) / 2;
    int y = room.y() + (room.height() - metrics.height()) / 2;
    if (align & Qt::AlignTop)
        y = room.y();
    else if (align & Qt::AlignBottom)
        y = room.bottom() + 1 - metrics.height();
    return QRect(label->mapToParent(QPoint(x, y)), QSize(width, metrics.height()));
}

// The controls beside the label that its text runs into or touches.
QStringList touched(const QLabel* label, const QRect& text) {
    QStringList out;
    const QRect clear = text.adjusted(-2, 0, 2, 0);
    for (const QObject* o : label->parentWidget()->children()) {
        const auto* other = qobject_cast<const QWidget*>(o);
        if (!other || other == label || !other->isVisible() || other->isWindow())
            continue;
        if (other->geometry().contains(label->geometry()))
            continue; // a backdrop the label lies on
        if (other->geometry().intersects(clear))
            out << QStringLiteral("%1 \"%2\": runs into %3").arg(nameOf(label), label->text(), nameOf(other));
    }
    return out;
}

// The room a dialog's texts keep from its edges.
constexpr int kDialogMargin = 6;

// Every text of the window that does not fit, one line each. A page's
// controls may reach its painted skin's edges; a dialog's texts keep clear
// of its own.
QStringList misfits(QWidget& window, Page* page) {
    QStringList out;
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Hidden controls too (a set-up step or a server generation shows
        // them); not the popups and Qt's own parts.
        if (w->width() <= 0 || w->window() != &window || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // A dialog's controls as its form shows them (the nuke dialog keeps
        // the other form's row hidden below its edge).
        if (!page && !w->isVisibleTo(&window))
            continue;
        QStyle* style = w->style();
        // A control cut off by the frame that holds it.
        if (QWidget* parent = w->parentWidget(); parent && (parent != &window || !page) && !w->isWindow() &&
                                                 !qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) &&
                                                 !parent->inherits("QAbstractScrollArea") &&
                                                 !parent->inherits("QTabBar") && !parent->inherits("QComboBox") &&
                                                 !w->inherits("QScrollBar") && !w->inherits("QHeaderView")) {
            if (!parent->rect().contains(w->geometry()))
                out << QStringLiteral("%1 lies outside %2 (%3,%4 %5x%6 in %7x%8)")
                           .arg(nameOf(w), nameOf(parent))
                           .arg(w->x())
                           .arg(w->y())
                           .arg(w->width())
                           .arg(w->height())
                           .arg(parent->width())
                           .arg(parent->height());
        }
        // A frame of the page's controls drawn against the right edge reads as cut.
        if (page && qobject_cast<QGroupBox*>(w) && w->parentWidget() == page->contentFrame() &&
            w->geometry().right() + 2 > page->contentFrame()->width() - 1)
            out << QStringLiteral("%1 touches the right edge of %2").arg(nameOf(w), nameOf(w->parentWidget()));
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty())
                continue;
            if (!page && w->isVisibleTo(&window)) {
                // The text's place in the dialog: clear of its edges.
                const QRect inner = window.rect().adjusted(kDialogMargin, kDialogMargin, -kDialogMargin,
                                                           -kDialogMargin);
                const QFontMetrics metrics(label->font());
                QRect drawn = drawnText(label, metrics,
                                        std::min(label->contentsRect().width(), textWidth(metrics, label->text())));
                if (label->wordWrap())
                    drawn = label->contentsRect().translated(label->pos());
                drawn.moveTopLeft(label->parentWidget()->mapTo(&window, drawn.topLeft()));
                if (!inner.contains(drawn))
                    out << QStringLiteral("%1 \"%2\": against the edge of %3").arg(nameOf(label), label->text(),
                                                                                     nameOf(&window));
            }
            if (label->wordWrap() && label->textFormat() != Qt::RichText) {
                // A wrapped text has the height of its lines.
                const int room = label->contentsRect().height();
                const int need = label->heightForWidth(label->width()) - (label->height() - room);
                if (need > room)
                    out << QStringLiteral("%1 \"%2\": needs %3 px of height, has %4")
                               .arg(nameOf(label), label->text())
                               .arg(need)
                               .arg(room);
                continue;
            }
            if (label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
                continue;
            const QString shown = label->buddy() ? shownText(label->text()) : label->text();
            if (!label->buddy() && hasMnemonicMarker(label->text()))
                out << QStringLiteral("%1 \"%2\": shows the mnemonic marker (no buddy)")
                           .arg(nameOf(label), label->text());
            const QFontMetrics metrics(label->font());
            const int room = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
            const int need = textWidth(metrics, shown);
            if (need > room)
                out << describe(label, shown, need, room);
            else
                out << touched(label, drawnText(label, metrics, need));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (group->title().isEmpty())
                continue;
            QStyleOptionGroupBox option;
            (group->*(&GroupBoxAccess::initStyleOption))(&option);
            const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
            if (title.right() > group->rect().right() || title.left() < 0)
                out << describe(group, shownText(group->title()), title.right() + 1, group->width());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty())
                continue;
            const QString shown = shownText(button->text());
            const QFontMetrics metrics(button->font());
            int need = textWidth(metrics, shown);
            int room = 0;
            QStyleOptionButton option;
            if (auto* push = qobject_cast<QPushButton*>(button)) {
                (push->*(&PushButtonAccess::initStyleOption))(&option);
                // Clear of the bevel on both sides.
                room = style->subElementRect(QStyle::SE_PushButtonContents, &option, push).width() -
                       style->pixelMetric(QStyle::PM_ButtonMargin, &option, push);
                if (!push->icon().isNull())
                    need += push->iconSize().width() + 4;
            } else if (auto* check = qobject_cast<QCheckBox*>(button)) {
                (check->*(&CheckBoxAccess::initStyleOption))(&option);
                room = style->subElementRect(QStyle::SE_CheckBoxContents, &option, check).width();
            } else if (auto* radio = qobject_cast<QRadioButton*>(button)) {
                (radio->*(&RadioButtonAccess::initStyleOption))(&option);
                room = style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
            } else {
                room = button->contentsRect().width();
            }
            if (need > room)
                out << describe(button, shown, need, room);
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            // Whole tabs, side by side, without scroll arrows.
            const int need = tabs->sizeHint().width();
            if (need > tabs->width()) {
                QStringList texts;
                for (int i = 0; i < tabs->count(); ++i)
                    texts << tabs->tabText(i);
                out << describe(tabs, texts.join(QLatin1Char('|')), need, tabs->width());
            }
        } else if (auto* grid = qobject_cast<tb::FlexGrid*>(w)) {
            grid->refresh(); // the widths the next paint shows
            QFont bold = grid->font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
            for (int r = 0; r < grid->fixedRows(); ++r) {
                for (int c = 0; c < grid->cols(); ++c) {
                    const QString text = grid->textMatrix(r, c);
                    const int room = grid->columnWidth(c);
                    if (text.isEmpty() || grid->isColumnHidden(c) || room == 0)
                        continue;
                    const int need = metrics.horizontalAdvance(text) + margins;
                    if (need > room)
                        out << QStringLiteral("column %1 of ").arg(c) + describe(grid, text, need, room);
                }
            }
        }
    }
    return out;
}

} // namespace

class TstTextFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
    }
    void init() { tbtest::ResetConsole(); }
    void cleanup() { tbtest::ResetConsole(); }

    void textsFit_data() {
        QTest::addColumn<int>("page");
        for (int i = 0; i < tb::kPageCount; ++i)
            QTest::newRow(qPrintable(tb::PageFormName(PageId(i)))) << i;
    }
    // Each page as it opens, hidden controls included.
    void textsFit() {
        QFETCH(int, page);
        Page& target = tb::GetPage(PageId(page));
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        const QStringList faults = misfits(target, &target);
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QStringLiteral("%1 on %2:\n  ").arg(faults.size()).arg(target.objectName()) +
                            faults.join(QStringLiteral("\n  "))));
    }

    void dialogsFit_data() {
        QTest::addColumn<QString>("dialog");
        for (const char* name : {"nuke", "unnuke", "text viewer", "certificate", "yes/no prompt", "password prompt"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // Each dialog and window of our own as the console shows it, with the
    // longest texts it is given in use.
    void dialogsFit() {
        QFETCH(QString, dialog);
        std::unique_ptr<QWidget> owned;
        QWidget* window = nullptr;
        const QString release = QStringLiteral("Harbour.Lights.2023.1080p.BluRay.x264-DEMO");
        if (dialog == QLatin1String("nuke") || dialog == QLatin1String("unnuke")) {
            tb::frmNuke& nuke = tb::NukeDialog();
            nuke.Unload();
            tb::frmNuke::blnUnnuke = dialog == QLatin1String("unnuke");
            nuke.SetTitle(dialog == QLatin1String("nuke") ? QStringLiteral("Nuke Directory")
                                                          : QStringLiteral("UnNuke Directory"));
            nuke.SetDirname(release);
            window = &nuke;
        } else if (dialog == QLatin1String("text viewer")) {
            auto* viewer = new tb::frmNFO;
            viewer->SetText(QStringLiteral("Harbour Lights (2023)\r\n"));
            owned.reset(viewer);
            window = viewer;
        } else if (dialog == QLatin1String("certificate")) {
            tb::CertificateQuestion q;
            q.certificateName = QStringLiteral("Tollbrook Demo CA");
            q.serverName = QStringLiteral("ftp.some-rather-long-site-name.example.org");
            q.subject = QStringLiteral("CN=ftp.some-rather-long-site-name.example.org,O=Tollbrook Demo");
            q.issuer = QStringLiteral("CN=Tollbrook Demo CA,O=Tollbrook Demo");
            q.validFrom = QDateTime(QDate(2026, 12, 1), QTime(8, 0));
            q.validTo = QDateTime(QDate(2027, 12, 1), QTime(8, 0));
            QStringList bytes;
            for (int i = 0; i < 32; ++i)
                bytes << QStringLiteral("%1").arg(0xA0 + i, 2, 16).toUpper();
            q.fingerprint = bytes.join(QLatin1Char(':'));
            q.status = QStringLiteral("The certificate is self-signed, and untrusted");
            auto* question = new tb::frmCertificate(q);
            owned.reset(question);
            window = question;
        } else if (dialog == QLatin1String("yes/no prompt")) {
            tb::frmYesNo& prompt = tb::YesNoPrompt();
            prompt.SetTitle(QStringLiteral("Delete User"));
            prompt.SetMessage(QStringLiteral("Are you sure you want to delete this user? The account and its "
                                             "settings stay on the site until they are purged."));
            window = &prompt;
        } else {
            window = &tb::EnterPasswordPrompt();
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QStringList faults = misfits(*window, nullptr);
        const QString name = window->objectName();
        window->hide();
        QApplication::restoreOverrideCursor();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 on %2:\n  ").arg(faults.size()).arg(name) +
                                              faults.join(QStringLiteral("\n  "))));
    }

    // The pages' controls use a narrow, metric-compatible sans: the one
    // their layout was made for is not on the machine.
    void pagesUseTheDialogFont() {
        Page& target = tb::GetPage(PageId::EditUser);
        const QFontInfo used(target.contentFrame()->font());
        QVERIFY2(used.family() == QLatin1String("Liberation Sans"), qPrintable(used.family()));
    }
};

QTEST_MAIN(TstTextFit)
#include "tst_textfit.moc"
