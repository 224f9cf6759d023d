// The file written whole: links and files planted at the names it uses are
// never written through, a folder without rights and a full file system
// leave the target as it was, and the file is private from its creation.

#include "core/wholefile.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using tb::WholeFile;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE inside a void helper return from the helper only. The calling test still
// records the failure but goes on running.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// lstat does not follow links, so a link, even a dangling one, is reported as a link and not as
// what it points to. For the same reason isPlainFile is false for a link to a regular file.
bool isLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isPlainFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Hidden and system entries are listed too, sorted by name. A leftover file of any kind then shows
// up, and the comparison with the expected list does not depend on directory order.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class TstWholeFile : public QObject {
    Q_OBJECT

private slots:
    void plantedNamesNeverWrittenThrough_data() {
        QTest::addColumn<QStringList>("links");   // names in the folder that point outside
        QTest::addColumn<QStringList>("files");   // names in the folder that hold a file of their own
        QTest::addColumn<bool>("complete");       // commit, or keep as incomplete
        QTest::addColumn<QString>("written");     // the name the file ends under
        QTest::addColumn<QStringList>("inFolder"); // every entry of the folder afterwards
        const QString t = u"Site.txt"_s;
        QTest::newRow("link at the target")
            << QStringList{t} << QStringList{} << true << t << QStringList{t};
        // The "!" prefix marks a link to outer/missing.txt, which the test never creates. Commit
        // must still leave a plain file at the target and create nothing outside.
        QTest::newRow("link at the target to nothing yet")
            << QStringList{u"!"_s + t} << QStringList{} << true << t << QStringList{t};
        // When ".incomplete" is taken, keepIncomplete moves on to ".incomplete-2", then "-3", and
        // the names already taken stay as they were.
        QTest::newRow("link at the incomplete name")
            << QStringList{t + u".incomplete"_s} << QStringList{} << false << t + u".incomplete-2"_s
            << QStringList{t + u".incomplete"_s, t + u".incomplete-2"_s};
        QTest::newRow("links at the incomplete names")
            << QStringList{t + u".incomplete"_s, t + u".incomplete-2"_s} << QStringList{} << false
            << t + u".incomplete-3"_s
            << QStringList{t + u".incomplete"_s, t + u".incomplete-2"_s, t + u".incomplete-3"_s};
        // A plain file at the incomplete name is passed over in the same way, and its content
        // "earlier" must survive.
        QTest::newRow("an earlier incomplete file is kept")
            << QStringList{} << QStringList{t + u".incomplete"_s} << false << t + u".incomplete-2"_s
            << QStringList{t + u".incomplete"_s, t + u".incomplete-2"_s};
        // Keeping the file incomplete leaves a link at the target name alone; both entries remain.
        QTest::newRow("link at the target, kept incomplete")
            << QStringList{t} << QStringList{} << false << t + u".incomplete"_s
            << QStringList{t, t + u".incomplete"_s};
    }
    // Nothing outside the folder changes; the file ends as a plain private
    // file under its name; what was planted stays as it was.
    void plantedNamesNeverWrittenThrough() {
        QFETCH(QStringList, links);
        QFETCH(QStringList, files);
        QFETCH(bool, complete);
        QFETCH(QString, written);
        QFETCH(QStringList, inFolder);
        QTemporaryDir outer;
        const QString folder = outer.filePath(u"exports"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString outside = outer.filePath(u"outside.txt"_s);
        writeFile(outside, "outside\n");
        // Mode 0644 is set so that the later 0644 check proves no rights outside the folder were
        // changed.
        QVERIFY(QFile::setPermissions(outside, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup | QFileDevice::ReadOther));
        for (QString name : links) {
            // "!": a link to a file that does not exist yet.
            const bool dangling = name.startsWith(u'!');
            name.remove(0, dangling ? 1 : 0);
            // Dangling links point at missing.txt; the others point at outside.txt, whose content
            // and mode must stay unchanged.
            QVERIFY(QFile::link(dangling ? outer.filePath(u"missing.txt"_s) : outside, folder + u'/' + name));
        }
        for (const QString& name : files)
            writeFile(folder + u'/' + name, "earlier\n");

        WholeFile file(folder + u"/Site.txt"_s);
        QVERIFY2(file.open(), qPrintable(file.errorString()));
        QVERIFY(file.write("new export\r\n"));
        // A successful commit puts the file under target(), and keepIncomplete() returns the name
        // it chose. A failed commit gives an empty string, which the next comparison rejects.
        const QString kept = complete ? (file.commit() ? file.target() : QString()) : file.keepIncomplete();
        QCOMPARE(kept, folder + u'/' + written);

        QCOMPARE(readAll(outside), QByteArray("outside\n"));
        QCOMPARE(tbtest::fileMode(outside), 0644);
        // The outer folder must still hold only these two entries: nothing was created through a
        // dangling link at missing.txt.
        QCOMPARE(entries(outer.path()), (QStringList{u"exports"_s, u"outside.txt"_s}));
        QCOMPARE(entries(folder), inFolder);
        QVERIFY(isPlainFile(kept));
        QCOMPARE(readAll(kept), QByteArray("new export\r\n"));
        QCOMPARE(tbtest::fileMode(kept), 0600);
        for (const QString& name : links) {
            // The entries in links still carry their "!" marker, because the setup loop stripped
            // only copies. Those entries are skipped, and so is the name now held by the written
            // file.
            if (folder + u'/' + name != kept && !name.startsWith(u'!'))
                QVERIFY(isLink(folder + u'/' + name));
        }
        for (const QString& name : files)
            QCOMPARE(readAll(folder + u'/' + name), QByteArray("earlier\n"));
    }

    void failuresLeaveTheTarget_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("opens");
        QTest::newRow("read-only folder") << u"read-only"_s << false;
        // Open succeeds here; the write or the commit then fails once the file passes the size
        // limit.
        QTest::newRow("full file system") << u"full"_s << true;
        QTest::newRow("folder gone") << u"missing"_s << false;
    }
    // No success, the earlier target untouched, nothing else left behind.
    void failuresLeaveTheTarget() {
        QFETCH(QString, fault);
        QFETCH(bool, opens);
        QTemporaryDir outer;
        QString folder = outer.filePath(u"exports"_s);
        QVERIFY(QDir().mkpath(folder));
        writeFile(folder + u"/Site.txt"_s, "an earlier export\r\n");
        // Points one level below the real folder, at a path that does not exist, so open fails.
        // The variable home, set further on, still names the real folder for the checks.
        if (fault == "missing"_L1)
            folder += u"/gone"_s;
        const QFileDevice::Permissions rights = QFile::permissions(folder);
        if (fault == "read-only"_L1)
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Restores the rights even if a check returns early, so QTemporaryDir can remove the
        // folder.
        const auto rightsBack = qScopeGuard([&] { QFile::setPermissions(folder, rights); });
        // 64 KiB is far past the 4096-byte limit used in the "full" case, so the write must run
        // into it.
        const QByteArray big(64 * 1024, 'x');
        bool ok = false;
        QString why;
        {
            // Both holds and the WholeFile live only in this block. They end, with the file
            // destroyed first, before the checks below.
            tbtest::FolderRightsHold asAUser;
            std::unique_ptr<tbtest::FileSizeLimit> full;
            if (fault == "full"_L1)
                full = std::make_unique<tbtest::FileSizeLimit>(4096);
            WholeFile file(folder + u"/Site.txt"_s);
            QCOMPARE(file.open(), opens);
            // The && skips commit after a failed write; ok is false either way.
            ok = file.write(big) && file.commit();
            // Read while the file object still exists; every fault must give a non-empty reason.
            why = file.errorString();
        }
        QVERIFY(!ok);
        QVERIFY(!why.isEmpty());
        // The rights are put back before the checks, and the scope guard sets them again at exit.
        QFile::setPermissions(folder, rights);
        const QString home = outer.filePath(u"exports"_s);
        QCOMPARE(readAll(home + u"/Site.txt"_s), QByteArray("an earlier export\r\n"));
        // Only Site.txt remains: no incomplete or temporary file survives a failure.
        QCOMPARE(entries(home), QStringList{u"Site.txt"_s});
    }

    // The file is the owner's alone from the moment it exists, whatever the
    // umask, not narrowed afterwards.
    void privateFromItsCreation() {
        QTemporaryDir folder;
        // With umask 0 a file created with a wider mode would keep it, so a final 0600 can only
        // come from the creation mode itself. The guard restores the old mask.
        const mode_t oldMask = ::umask(0);
        const auto maskBack = qScopeGuard([oldMask] { ::umask(oldMask); });
        tbtest::CreatedModes created;
        QString why;
        QVERIFY(tb::WriteWholeFile(folder.filePath(u"Tollbrook.txt"_s), "log\r\n", &why));
        // Exactly one creation is recorded, with mode 0600: no second file and no wider first
        // mode.
        QCOMPARE(created.modes, QList<int>{0600});
        QCOMPARE(tbtest::fileMode(folder.filePath(u"Tollbrook.txt"_s)), 0600);
    }
};

QTEST_GUILESS_MAIN(TstWholeFile)
#include "tst_wholefile.moc"
