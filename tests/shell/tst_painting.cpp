// How the console's windows paint: tall scroll bars drawn in bands give the
// style's own pixels, and repaints are held back during blocking work.

#include "core/blockingwork.h"
#include "core/logpanes.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "shell/paintpacer.h"
#include "tests/support/console.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// A window that counts its paints.
class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

// Notes the text of a box each time its view paints.
class TextAtPaint : public QObject {
public:
    explicit TextAtPaint(QPlainTextEdit* box) : m_box(box) { box->viewport()->installEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            seen.append(m_box->toPlainText());
        return false;
    }

private:
    QPlainTextEdit* m_box;
};

QString shown(QString crlfText) {
    crlfText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (crlfText.endsWith(QLatin1Char('\n')))
        crlfText.chop(1);
    return crlfText;
}

QImage rendered(QScrollBar& bar) {
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red); // shows through wherever the bar leaves a pixel unpainted
    QPainter painter(&image);
    bar.render(&painter);
    return image;
}

} // namespace

class TstPainting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        tb::AllPages(); // the pages install the console's style and pacer
    }

    void init() {
        tbtest::ResetConsole();
        tb::PaintPacer::instance()->setInterval(tb::PaintPacer::kInterval);
    }

    void scrollBarsMatchTheStyle_data() {
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("value");
        QTest::newRow("short, drawn whole") << Qt::Vertical << 95 << 50;
        QTest::newRow("shortest drawn in bands") << Qt::Vertical << 96 << 50;
        QTest::newRow("whole bands, slider at the top") << Qt::Vertical << 192 << 0;
        QTest::newRow("part band, slider across a band edge") << Qt::Vertical << 641 << 37;
        QTest::newRow("slider at the bottom") << Qt::Vertical << 641 << 100;
        QTest::newRow("horizontal") << Qt::Horizontal << 717 << 40;
    }

    // The console's style draws a scroll bar with the very pixels of the
    // style it stands on, however the bar is cut into bands.
    void scrollBarsMatchTheStyle() {
        QFETCH(Qt::Orientation, orientation);
        QFETCH(int, length);
        QFETCH(int, value);
        auto* console = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(console);
        std::unique_ptr<QStyle> base(QStyleFactory::create(console->baseStyle()->name()));
        QVERIFY(base);
        auto makeBar = [&](QStyle* style) {
            auto bar = std::make_unique<QScrollBar>(orientation);
            if (style)
                bar->setStyle(style);
            bar->resize(orientation == Qt::Vertical ? QSize(16, length) : QSize(length, 16));
            bar->setRange(0, 100);
            bar->setPageStep(10);
            bar->setValue(value);
            return bar;
        };
        auto ours = makeBar(nullptr);
        auto theirs = makeBar(base.get());
        const QImage expected = rendered(*theirs);
        const QImage actual = rendered(*ours);
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
    }

    // Grid cells, plain or with a picture, check box, focus, selection,
    // text cut short, any alignment, either direction: the console's style
    // paints them with the base style's pixels.
    void gridCellsMatchTheStyle_data() {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }

    void gridCellsMatchTheStyle() {
        QFETCH(Qt::LayoutDirection, direction);
        auto* console = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(console);
        std::unique_ptr<QStyle> base(QStyleFactory::create(console->baseStyle()->name()));
        QVERIFY(base);
        const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                            Qt::AlignHCenter | Qt::AlignTop, Qt::AlignLeft | Qt::AlignBottom,
                                            Qt::AlignCenter};
        QStandardItemModel model(12, 6);
        QPixmap picture(12, 12);
        picture.fill(Qt::darkYellow);
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c) {
                QString text =
                    QStringLiteral("entry %1 of column %2, rather long").arg(r).arg(c).left(3 + (r * 7 + c * 5) % 31);
                if ((r + c) % 9 == 4)
                    text.clear();
                if ((r + c) % 11 == 3)
                    text = QStringLiteral("Grüße, ünïcödé ✓");
                auto* item = new QStandardItem(text);
                item->setTextAlignment(alignments[(r + 2 * c) % 5]);
                if (c == 1)
                    item->setIcon(QIcon(picture));
                if (c == 4 && r % 3 == 0)
                    item->setCheckState(r % 2 ? Qt::Checked : Qt::Unchecked);
                model.setItem(r, c, item);
            }
        auto render = [&](QStyle* style) {
            QTableView view;
            view.setLayoutDirection(direction);
            if (style)
                view.setStyle(style);
            view.setModel(&model);
            view.resize(560, 300);
            view.setColumnWidth(2, 38); // text cut short with "..."
            view.selectRow(3);
            view.setCurrentIndex(model.index(5, 2));
            view.setFocus();
            QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            QPainter painter(&image);
            view.viewport()->render(&painter);
            return image;
        };
        const QImage expected = render(base.get());
        QVERIFY(render(nullptr) == expected);
    }

    // During blocking work a window repaints at most once per interval, and
    // what was held back is painted at the next turn once the work ends.
    void repaintsHeldBackDuringBlockingWork() {
        CountingWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.paints > 0);

        // Idle: every update paints.
        int before = window.paints;
        window.update();
        QTRY_COMPARE(window.paints, before + 1);

        tb::PaintPacer::instance()->setInterval(1h);
        before = window.paints;
        {
            std::optional<tb::BlockingWork> work(std::in_place);
            for (int i = 0; i < 5; ++i) {
                window.update();
                QCoreApplication::processEvents();
            }
            {
                tb::BlockingWork nested; // a later operation inside the first
            }
            QCoreApplication::processEvents();
            QCOMPARE(window.paints, before);
            work.reset();
            QTRY_COMPARE(window.paints, before + 1);
        }

        // An operation that follows at once still holds the window back.
        before = window.paints;
        {
            std::optional<tb::BlockingWork> work(std::in_place);
            window.update();
            QCoreApplication::processEvents();
            work.reset();
            tb::BlockingWork next;
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(window.paints, before);
        }
        QTRY_COMPARE(window.paints, before + 1);

        // Once the interval is up, the window paints during the work.
        tb::PaintPacer::instance()->setInterval(0ms);
        before = window.paints;
        tb::BlockingWork work;
        window.update();
        QTRY_COMPARE(window.paints, before + 1);
    }

    // Log lines that arrive during blocking work are in the pane whenever
    // it paints, and all of them once the work has ended, line breaks and
    // all, as outside blocking work.
    void logPaneCurrentWhenPaintedAndAfterWork() {
        tb::Page* page = tb::AllPages().first();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QPlainTextEdit* pane = page->txtLog;
        TextAtPaint painted(pane);
        tb::PaintPacer::instance()->setInterval(0ms);
        {
            tb::BlockingWork work;
            AddToLog(QStringLiteral("first line\r\n"));
            AddToLog(QStringLiteral("second "));
            AddToLog(QStringLiteral("line\r\n"));
            QTRY_VERIFY(!painted.seen.isEmpty());
            QVERIFY2(painted.seen.last().endsWith(QStringLiteral("first line\nsecond line")),
                     qPrintable(painted.seen.last().right(40)));
            AddToLog(QStringLiteral("third line\r\n"));
        }
        QCOMPARE(pane->toPlainText(), shown(tb::LogPanes::instance().logText()));
        QVERIFY(pane->toPlainText().endsWith(QStringLiteral("second line\nthird line")));
        AddToLog(QStringLiteral("idle line\r\n"));
        QCOMPARE(pane->toPlainText(), shown(tb::LogPanes::instance().logText()));
        // A clear during the work drops what was held.
        {
            tb::BlockingWork work;
            AddToLog(QStringLiteral("held line\r\n"));
            ClearWholeLog();
            AddToLog(QStringLiteral("after the clear\r\n"));
        }
        QCOMPARE(pane->toPlainText(), shown(tb::LogPanes::instance().logText()));
        QVERIFY(!pane->toPlainText().contains(QStringLiteral("held line")));
    }

    // A window closed while its repaint is held back is simply forgotten.
    void closedWhileHeldBack() {
        tb::PaintPacer::instance()->setInterval(1h);
        auto window = std::make_unique<CountingWindow>();
        window->resize(120, 80);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        std::optional<tb::BlockingWork> work(std::in_place);
        window->update();
        QTRY_VERIFY(window->paints > 0);
        const int before = window->paints;
        window->update();
        QCoreApplication::processEvents();
        QCOMPARE(window->paints, before);
        window.reset();
        work.reset();
        CountingWindow other;
        other.resize(120, 80);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.update();
        QTRY_VERIFY(other.paints > 0);
    }
};

QTEST_MAIN(TstPainting)
#include "tst_painting.moc"
