// The console's stop of the identd copy it started for a login, on real
// processes: a copy of /bin/sleep stands in for identd. This program makes
// itself the reaper of the processes it starts detached, so it learns of
// their end at once and their numbers are free when it says so.

#include "core/heldprocess.h"
#include "core/identdcopy.h"
#include "core/seams.h"
#include "tests/support/processnumbers.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

using namespace Qt::Literals::StringLiterals;
using namespace tbtest;

namespace {

char stateOf(qint64 pid) {
    return tb::ProcessState(pid);
}

} // namespace

class TstIdentdCopy : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A copy of /bin/sleep at this name in the test's folder.
    QString sleepCopy(const QString& name) {
        const QString path = m_dir.path() + u'/' + name;
        QFile::remove(path);
        [&] {
            QVERIFY(QFile::copy(u"/bin/sleep"_s, path));
            QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner));
        }();
        return path;
    }

    // Starts the copy for a login and waits until it runs; its number.
    pid_t startCopy(const QString& program) {
        QString why;
        [&] { QVERIFY2(tb::StartLoginIdentd(program, {u"300"_s}, &why), qPrintable(why)); }();
        QList<qint64> copies;
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!(copies = tb::EarlierLoginIdentd()).isEmpty(), 30000); }();
        return copies.size() == 1 ? pid_t(copies.first()) : 0;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The copies, started detached, become our children when their
        // starter leaves.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void cleanup() {
        tb::UsePidfds(true);
        tb::SetPause({});
        tb::StopLoginIdentd();
    }

    // The stop signals only the copy it identified. The copy here is held
    // stopped, so the request to end waits. Without more, the forced signal
    // ends it. In the other rows it is ended while the stop waits and its
    // number goes to a sleep of the same user before the forced signal: the
    // sleep is not touched.
    void stopReachesOnlyTheCopy_data() {
        QTest::addColumn<bool>("pidfd");
        QTest::addColumn<bool>("taken");
        QTest::newRow("pidfd, copy ignores the request to end") << true << false;
        QTest::newRow("no pidfd, copy ignores the request to end") << false << false;
        QTest::newRow("pidfd, number taken by a sleep") << true << true;
        QTest::newRow("no pidfd, number taken by a sleep") << false << true;
    }
    void stopReachesOnlyTheCopy() {
        QFETCH(bool, pidfd);
        QFETCH(bool, taken);
        if (taken && !CanChooseProcessNumbers())
            QSKIP("Process numbers can be chosen only by root (/proc/sys/kernel/ns_last_pid).");
        const QString program = sleepCopy(u"identd"_s);
        pid_t copy = startCopy(program);
        QVERIFY(copy > 0);
        pid_t other = 0;
        const auto endChildren = qScopeGuard([&] {
            EndChild(copy); // each is 0 once reaped: its number may be anyone's by then
            EndChild(other);
        });
        QCOMPARE(::kill(copy, SIGSTOP), 0);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(copy), 'T', 10000);

        // Runs inside the stop's wait, after its first signal.
        bool swapped = false;
        if (taken)
            tb::SetPause([&](int) {
                if (swapped)
                    return;
                swapped = true;
                other = ReplaceChild(copy, NumberTaker::Sleep);
            });
        tb::UsePidfds(pidfd);
        QVERIFY(tb::StopLoginIdentd());
        QVERIFY(tb::EarlierLoginIdentd().isEmpty());
        if (!taken) {
            QCOMPARE(ReapChild(copy), SIGKILL);
            return;
        }
        QVERIFY(swapped);
        if (other == 0)
            QSKIP("Other processes kept taking the number.");
        QVERIFY(ChildRunning(other));
    }

    // The stop finds its copy by the program file that was started, also
    // when ident/identd has been pointed at another file since, and by its
    // mark: the same program started otherwise runs on.
    void stopFindsItsCopyOnly_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("program file") << false;
        QTest::newRow("link pointed elsewhere since") << true;
    }
    void stopFindsItsCopyOnly() {
        QFETCH(bool, link);
        QString program = sleepCopy(u"identd"_s);
        if (link) {
            const QString first = sleepCopy(u"identd-1"_s);
            QFile::remove(program);
            QVERIFY(QFile::link(first, program));
        }
        QProcess unmarked;
        unmarked.start(program, {u"300"_s});
        QVERIFY(unmarked.waitForStarted(10000));
        const auto endUnmarked = qScopeGuard([&] {
            unmarked.kill();
            unmarked.waitForFinished(10000);
        });

        pid_t copy = startCopy(program);
        QVERIFY(copy > 0);
        const auto endCopy = qScopeGuard([&] { EndChild(copy); });
        if (link) {
            QVERIFY(QFile::remove(program));
            QVERIFY(QFile::link(sleepCopy(u"identd-2"_s), program));
        }
        QCOMPARE(tb::EarlierLoginIdentd(), QList<qint64>{copy});
        QVERIFY(tb::StopLoginIdentd());
        QCOMPARE(ReapChild(copy), SIGTERM);
        QCOMPARE(unmarked.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TstIdentdCopy)
#include "tst_identdcopy.moc"
