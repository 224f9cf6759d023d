#pragma once
// Debian's vsftpd as a test fixture: writes its configuration and a fresh
// self-signed certificate into a temporary folder, starts it on a free port
// of 127.0.0.1 and waits until it accepts connections.
//
// Logins are anonymous ("anonymous" or "ftp", any password) and read-only.
// vsftpd checks local (non-anonymous) logins through PAM against the
// system's accounts, which a test cannot provide without root rights and a
// real account; and vsftpd's manual does not expect them to work with
// run_as_launching_user=YES, which lets the server run without root. That
// setting also means no chroot: "/" for the client is the real root of this
// machine, and the served folder appears under its absolute (canonical)
// path, which PWD reports. The server listens on the loopback address only.
//
// The configuration file is written by the test process, so it belongs to
// the user that starts vsftpd, which vsftpd insists on. Running as root
// works too (CI does): secure_chroot_dir is set to an empty folder of our
// own, so no folder of the package is needed.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>

class QProcess;

namespace tbtest {

class Vsftpd {
public:
    struct Options {
        QString tls = QStringLiteral("none"); // "none", "explicit" or "implicit"
        QString root;                         // folder served to anonymous users
        // TLS: TLS session reuse demanded on data connections (vsftpd's default).
        bool requireSslReuse = true;
        // Turns LF into CR LF for TYPE A downloads, as the protocol wants.
        bool asciiDownloads = true;
        QStringList extraConfig; // more "name=value" lines, appended last
    };

    Vsftpd();
    ~Vsftpd();
    Vsftpd(const Vsftpd&) = delete;
    Vsftpd& operator=(const Vsftpd&) = delete;

    // The vsftpd program (looked for in PATH, /usr/sbin and /sbin); empty
    // when it is not installed.
    static QString executable();

    // Starts vsftpd and waits up to 15 s until it accepts connections. A
    // running server is stopped first. On failure: qWarning with the reason
    // and vsftpd's own words, false.
    bool start(const Options& options);
    // Ends vsftpd (its session processes end with it) and waits for its end;
    // also done by the destructor.
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    // The server certificate (PEM), made at start; empty without TLS.
    QString certFile() const;
    // SHA-256 digest of that certificate (32 raw bytes; empty without TLS).
    QByteArray certSha256() const;
    // What vsftpd printed, and its log of commands and replies so far.
    QString output() const;

private:
    bool makeCertificate();
    bool launch(const Options& options, quint16 port);
    QString path(const QString& name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    bool m_tls = false;
};

} // namespace tbtest
