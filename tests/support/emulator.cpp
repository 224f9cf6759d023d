/*
 * Runs the Python site emulator as a child process for tests. start makes a fresh temporary
 * folder, writes a JSON configuration into it, launches the interpreter on the script with that
 * file, and waits for a first stdout line "READY <port>". Every file the emulator writes or reads
 * (command log, ident log, switches, certificates, stderr) lives in that folder under a fixed
 * name, so the accessors find them through path alone and return empty results before any start.
 * stop ends the process and clears the port but keeps the folder, so the logs stay readable until
 * the next start replaces it.
 */
#include "tests/support/emulator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QSslCertificate>

namespace tbtest {

namespace {

// Used twice in start: for waitForStarted, then again with a fresh clock for the READY line, so a
// start that fails late can take about 180 s.
constexpr int kStartTimeoutMs = 90000; // generous: Python and a new certificate on a loaded machine

// QSaveFile replaces the target only when commit succeeds, so the emulator, which reads
// switches.json at its next command, never sees a half-written file.
bool writeFile(const QString& path, const QByteArray& content) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(content);
    return f.commit();
}

} // namespace

QorvexEmulator::QorvexEmulator() = default;

QorvexEmulator::~QorvexEmulator() {
    stop();
}

QString QorvexEmulator::path(const QString& name) const {
    return m_dir ? m_dir->filePath(name) : QString();
}

bool QorvexEmulator::start(const Options& options) {
    // The old folder, with its logs, is deleted when m_dir is replaced below.
    stop();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        qWarning("QorvexEmulator: no temporary folder: %s", qPrintable(m_dir->errorString()));
        return false;
    }
    // Any tls value but "none" counts as TLS; the authority flag matters only then.
    m_tls = options.tls != QLatin1String("none");
    m_authority = m_tls && options.testAuthority;

    // Fixture keys go in first so the explicit settings below overwrite a key of the same name.
    QJsonObject config = options.fixture;
    config.insert(QStringLiteral("tls"), options.tls);
    config.insert(QStringLiteral("generation"), options.generation);
    config.insert(QStringLiteral("users"), options.users);
    config.insert(QStringLiteral("root"), options.root.isEmpty() ? m_dir->path() : options.root);
    if (options.writableTree)
        config.insert(QStringLiteral("writable_tree"), true);
    if (!options.listingFile.isEmpty())
        config.insert(QStringLiteral("listing_file"), options.listingFile);
    if (!options.groups.isEmpty())
        config.insert(QStringLiteral("groups"), options.groups);
    if (options.generatedUsers > 0)
        config.insert(QStringLiteral("generated_users"), options.generatedUsers);
    if (!options.canned.isEmpty())
        config.insert(QStringLiteral("canned"), options.canned);
    config.insert(QStringLiteral("command_log"), path(QStringLiteral("commands.log")));
    if (options.identPort > 0) {
        config.insert(QStringLiteral("ident_port"), options.identPort);
        config.insert(QStringLiteral("ident_log"), path(QStringLiteral("ident.log")));
    }
    config.insert(QStringLiteral("switches_file"), path(QStringLiteral("switches.json")));
    if (m_tls) {
        config.insert(QStringLiteral("certfile"), path(QStringLiteral("cert.pem")));
        config.insert(QStringLiteral("keyfile"), path(QStringLiteral("key.pem")));
        if (m_authority) {
            config.insert(QStringLiteral("ca_certfile"), path(QStringLiteral("ca.pem")));
            config.insert(QStringLiteral("ca_keyfile"), path(QStringLiteral("ca-key.pem")));
        }
    }
    const QString configPath = path(QStringLiteral("config.json"));
    if (!writeFile(configPath, QJsonDocument(config).toJson())) {
        qWarning("QorvexEmulator: cannot write %s", qPrintable(configPath));
        return false;
    }

    // The Python default applies only when the variable is unset; TB_TESTS_DIR has none, and
    // without it the script path becomes "/emulator/qorvex_emulator.py".
    const QString python = qEnvironmentVariable("TB_TEST_PYTHON", QStringLiteral("/usr/bin/python3"));
    const QString script = qEnvironmentVariable("TB_TESTS_DIR") + QStringLiteral("/emulator/qorvex_emulator.py");
    m_process = std::make_unique<QProcess>();
    // A file rather than a pipe, so errorOutput can still read it after the process has gone.
    m_process->setStandardErrorFile(path(QStringLiteral("stderr.log")));
    m_process->setProgram(python);
    // The emulator ends by itself when its stdin closes, so a test that
    // dies leaves no server behind.
    m_process->setArguments({script, QStringLiteral("--config"), configPath, QStringLiteral("--exit-with-stdin")});
    // ReadWrite keeps the emulator's stdin a pipe held by this process, which --exit-with-stdin
    // turns into the emulator's exit once that pipe closes.
    m_process->start(QIODevice::ReadWrite);
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning("QorvexEmulator: cannot start %s: %s", qPrintable(python), qPrintable(m_process->errorString()));
        stop();
        return false;
    }

    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    // Only the first full line counts: "READY 2121" gives port 2121; anything else, a port of 0 or
    // above 65535, or an end without a newline fails.
    while (clock.elapsed() < kStartTimeoutMs) {
        out += m_process->readAllStandardOutput();
        const qsizetype end = out.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = out.left(end).trimmed();
            bool ok = false;
            const uint port = line.startsWith("READY ") ? line.mid(6).toUInt(&ok) : 0;
            if (ok && port > 0 && port <= 65535) {
                m_port = quint16(port);
                return true;
            }
            qWarning("QorvexEmulator: unexpected output: %s", line.constData());
            break;
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
        // The wait is the time left but at least 1 ms, so it is never 0 or negative; Qt reads -1
        // as no limit.
        m_process->waitForReadyRead(int(qMax<qint64>(1, kStartTimeoutMs - clock.elapsed())));
    }
    qWarning("QorvexEmulator: not ready (%s); stderr:\n%s",
             m_process->state() == QProcess::NotRunning ? "ended" : "timed out", qPrintable(errorOutput()));
    stop();
    return false;
}

// Kill, then up to 5 s for the end, so a following start does not overlap the old process; m_dir
// stays.
void QorvexEmulator::stop() {
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }
    m_port = 0;
}

bool QorvexEmulator::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

// The final newline leaves an empty last entry, which is dropped, so an empty file gives an empty
// list.
QStringList QorvexEmulator::commandLog() const {
    QFile f(path(QStringLiteral("commands.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray QorvexEmulator::identReplies() const {
    QFile f(path(QStringLiteral("ident.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The whole object replaces the previous file, so a switch not repeated is gone; before start the
// path is empty and only the warning follows.
void QorvexEmulator::setSwitches(const QJsonObject& switches) {
    const QString file = path(QStringLiteral("switches.json"));
    if (file.isEmpty() || !writeFile(file, QJsonDocument(switches).toJson()))
        qWarning("QorvexEmulator: cannot write the switches");
}

QString QorvexEmulator::certFile() const {
    return m_tls ? path(QStringLiteral("cert.pem")) : QString();
}

QByteArray QorvexEmulator::certSha256() const {
    if (!m_tls)
        return {};
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(certFile(), QSsl::Pem);
    return certs.isEmpty() ? QByteArray() : certs.first().digest(QCryptographicHash::Sha256);
}

QString QorvexEmulator::authorityFile() const {
    return m_authority ? path(QStringLiteral("ca.pem")) : QString();
}

QString QorvexEmulator::workDir() const {
    return m_dir ? m_dir->path() : QString();
}

QString QorvexEmulator::errorOutput() const {
    QFile f(path(QStringLiteral("stderr.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QJsonObject QorvexEmulator::defaultUsers() {
    return QJsonObject{
        {QStringLiteral("siteop"), QJsonObject{{QStringLiteral("password"), QStringLiteral("s3cret")},
                                               {QStringLiteral("flags"), QStringLiteral("1ABC5")},
                                               {QStringLiteral("group"), QStringLiteral("SiteOps")}}},
        {QStringLiteral("plain"), QJsonObject{{QStringLiteral("password"), QStringLiteral("pw")},
                                              {QStringLiteral("flags"), QStringLiteral("3")},
                                              {QStringLiteral("group"), QStringLiteral("Users")}}},
    };
}

QByteArray QorvexEmulator::readmeContent() {
    return QByteArrayLiteral("Qorvex test site\n"
                             "\n"
                             "Rules: be nice.\n");
}

// Can run on an existing tree: mkpath accepts existing folders, files are overwritten, and the
// link is made only when latest is not a symlink yet. The link target is relative, so it resolves
// inside dir wherever dir lies. Failure only warns; dir is returned regardless.
QString QorvexEmulator::makeFixtureTree(const QString& dir) {
    QDir root(dir);
    root.mkpath(QStringLiteral("."));
    root.mkpath(QStringLiteral("incoming"));
    root.mkpath(QStringLiteral("archive/2004"));
    root.mkpath(QStringLiteral("Some Dir With Spaces"));
    QByteArray bytes;
    // Every byte value 0 to 255 once, in order, so any transfer that alters a byte value changes
    // the zip.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    const bool ok = writeFile(root.filePath(QStringLiteral("readme.nfo")), readmeContent()) &&
                    writeFile(root.filePath(QStringLiteral("file with spaces.txt")), "spaces in the name\n") &&
                    writeFile(root.filePath(QStringLiteral("Some Dir With Spaces/inner.txt")), "inner\n") &&
                    writeFile(root.filePath(QStringLiteral("archive/2004/old release.zip")), bytes);
    const QString link = root.filePath(QStringLiteral("latest"));
    if (!ok || (!QFileInfo(link).isSymLink() && !QFile::link(QStringLiteral("archive/2004"), link)))
        qWarning("QorvexEmulator: cannot build the fixture tree in %s", qPrintable(dir));
    return dir;
}

} // namespace tbtest
