/*
 * Runs vsftpd as a child process. start makes a fresh temporary folder with an empty subfolder,
 * lets openssl make a key and certificate when TLS is asked for, then tries up to kPortAttempts
 * free loopback ports. For each port, launch writes the configuration, starts the server with its
 * output appended to vsftpd.out, and connects to it repeatedly until it accepts a connection or
 * ends. stop ends the process but keeps the folder, so output(), certFile() and certSha256() still
 * read its files after the server has ended, until the next start replaces the folder.
 */
#include "tests/support/vsftpd.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace tbtest {

namespace {

// This limit bounds both waitForStarted and the connect loop in launch, for each port attempt.
constexpr int kStartTimeoutMs = 60000; // generous: TLS keys are made at start, on a busy machine
constexpr int kStopTimeoutMs = 5000;
// Another program may take the free port before vsftpd binds it.
constexpr int kPortAttempts = 3;

quint16 freePort() {
    // The listener closes when probe goes out of scope, so the port is free only at that moment; 0
    // when listen fails, and start then skips the attempt.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool writeFile(const QString& path, const QByteArray& content) {
    // QSaveFile writes to a temporary file and renames it on commit, so a half-written
    // configuration is never seen; write errors show up in commit's result.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(content);
    return f.commit();
}

QString yesNo(bool on) {
    return on ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

Vsftpd::Vsftpd() = default;

Vsftpd::~Vsftpd() {
    stop();
}

QString Vsftpd::executable() {
    const QString name = QStringLiteral("vsftpd");
    const QString inPath = QStandardPaths::findExecutable(name);
    // PATH is searched first, then the sbin folders, which an ordinary user's PATH often lacks.
    return inPath.isEmpty()
               ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
               : inPath;
}

QString Vsftpd::path(const QString& name) const {
    // Empty before the first start, so every derived path is empty too.
    return m_dir ? m_dir->filePath(name) : QString();
}

bool Vsftpd::makeCertificate() {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        qWarning("Vsftpd: openssl is not installed; no certificate");
        return false;
    }
    QProcess keygen;
    keygen.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key unencrypted, so vsftpd reads it without a passphrase; the certificate
    // is valid for two days for CN localhost.
    keygen.start(openssl,
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                  QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                  QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"), path(QStringLiteral("key.pem")),
                  QStringLiteral("-out"), path(QStringLiteral("cert.pem"))});
    if (!keygen.waitForFinished(30000) || keygen.exitStatus() != QProcess::NormalExit || keygen.exitCode() != 0) {
        qWarning("Vsftpd: openssl failed: %s", keygen.readAll().constData());
        // After a timeout the process may still run; it is killed and reaped before returning.
        keygen.kill();
        keygen.waitForFinished(kStopTimeoutMs);
        return false;
    }
    return true;
}

bool Vsftpd::start(const Options& options) {
    // The old server is ended before the assignment below deletes the folder it writes into.
    stop();
    const QString program = executable();
    if (program.isEmpty()) {
        qWarning("Vsftpd: vsftpd is not installed");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    // The "empty" folder is used as secure_chroot_dir and as the default anon_root.
    if (!m_dir->isValid() || !QDir(m_dir->path()).mkpath(QStringLiteral("empty"))) {
        qWarning("Vsftpd: no temporary folder: %s", qPrintable(m_dir->errorString()));
        return false;
    }
    // Any value other than "none" turns TLS on; implicit TLS only for "implicit", so "explicit"
    // and unknown strings both give explicit TLS.
    m_tls = options.tls != QLatin1String("none");
    if (m_tls && !makeCertificate())
        return false;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        const quint16 port = freePort();
        // A failed launch leaves m_port at 0; the next attempt writes a new configuration for a
        // new port.
        if (port != 0 && launch(options, port)) {
            m_port = port;
            return true;
        }
    }
    qWarning("Vsftpd: not listening; its output:\n%s", qPrintable(output()));
    stop();
    return false;
}

bool Vsftpd::launch(const Options& options, quint16 port) {
    // background=NO keeps the server in the child that QProcess started, so stop's terminate
    // reaches it.
    QStringList lines{
        QStringLiteral("listen=YES"),
        QStringLiteral("listen_ipv6=NO"),
        QStringLiteral("listen_address=127.0.0.1"),
        QStringLiteral("listen_port=%1").arg(port),
        QStringLiteral("background=NO"),
        QStringLiteral("run_as_launching_user=YES"),
        QStringLiteral("seccomp_sandbox=NO"),
        QStringLiteral("secure_chroot_dir=") + path(QStringLiteral("empty")),
        QStringLiteral("anonymous_enable=YES"),
        QStringLiteral("anon_root=") + (options.root.isEmpty() ? path(QStringLiteral("empty")) : options.root),
        QStringLiteral("local_enable=NO"),
        QStringLiteral("write_enable=NO"),
        QStringLiteral("dirmessage_enable=NO"),
        QStringLiteral("connect_from_port_20=NO"),
        QStringLiteral("pasv_enable=YES"),
        QStringLiteral("port_enable=YES"),
        QStringLiteral("ascii_download_enable=") + yesNo(options.asciiDownloads),
        QStringLiteral("syslog_enable=NO"),
        QStringLiteral("xferlog_enable=YES"),
        QStringLiteral("xferlog_std_format=NO"),
        QStringLiteral("log_ftp_protocol=YES"),
        QStringLiteral("vsftpd_log_file=") + path(QStringLiteral("vsftpd.log")),
    };
    if (m_tls) {
        // Anonymous logins and data connections are forced onto TLS, using the key and certificate
        // that makeCertificate wrote.
        lines << QStringLiteral("ssl_enable=YES") << QStringLiteral("allow_anon_ssl=YES")
              << QStringLiteral("force_anon_logins_ssl=YES") << QStringLiteral("force_anon_data_ssl=YES")
              << QStringLiteral("require_ssl_reuse=") + yesNo(options.requireSslReuse)
              << QStringLiteral("implicit_ssl=") + yesNo(options.tls == QLatin1String("implicit"))
              << QStringLiteral("ssl_ciphers=HIGH") << QStringLiteral("rsa_cert_file=") + certFile()
              << QStringLiteral("rsa_private_key_file=") + path(QStringLiteral("key.pem"));
    }
    lines << options.extraConfig;
    const QString conf = path(QStringLiteral("vsftpd.conf"));
    // The trailing newline ends the last line as well.
    if (!writeFile(conf, lines.join(QLatin1Char('\n')).toUtf8() + '\n')) {
        qWarning("Vsftpd: cannot write %s", qPrintable(conf));
        return false;
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Append keeps the output of attempts on earlier ports for the warning in start.
    m_process->setStandardOutputFile(path(QStringLiteral("vsftpd.out")), QIODevice::Append);
    m_process->start(executable(), {conf});
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning("Vsftpd: cannot start vsftpd: %s", qPrintable(m_process->errorString()));
        m_process.reset();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Each round tries a 200 ms connect; waitForFinished then lets QProcess notice an exit, which
    // ends the loop through state().
    while (clock.elapsed() < kStartTimeoutMs && m_process->state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
            return true;
        // An ended vsftpd (a port taken meanwhile, a configuration it refused)
        // is noticed here.
        m_process->waitForFinished(100);
    }
    stop();
    return false;
}

// SIGTERM first, SIGKILL after 5 s without an end; m_process is dropped, but m_dir and its files
// stay.
void Vsftpd::stop() {
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(kStopTimeoutMs)) {
                m_process->kill();
                m_process->waitForFinished(kStopTimeoutMs);
            }
        }
        m_process.reset();
    }
    m_port = 0;
}

bool Vsftpd::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

QString Vsftpd::certFile() const {
    return m_tls ? path(QStringLiteral("cert.pem")) : QString();
}

QByteArray Vsftpd::certSha256() const {
    if (!m_tls)
        return {};
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(certFile(), QSsl::Pem);
    // QSslCertificate::digest hashes the certificate's DER form; empty when the file gives no
    // certificate.
    return certs.isEmpty() ? QByteArray() : certs.first().digest(QCryptographicHash::Sha256);
}

QString Vsftpd::output() const {
    QString text;
    // vsftpd.out comes first, then vsftpd.log; a missing file adds nothing.
    for (const char* name : {"vsftpd.out", "vsftpd.log"}) {
        QFile f(path(QString::fromLatin1(name)));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

} // namespace tbtest
