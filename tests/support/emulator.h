#pragma once
// The Qorvex site emulator (tests/emulator/qorvex_emulator.py) as a test
// fixture: writes its configuration, starts it on a free port of 127.0.0.1,
// reads back the commands it received and changes its switches.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>

class QProcess;

namespace tbtest {

class QorvexEmulator {
public:
    struct Options {
        QString tls = QStringLiteral("none"); // "none", "explicit" or "implicit"
        int generation = 1;                   // server generation, 1 or 2
        QJsonObject users;                    // name -> {"password", "flags", "group", ...}
        QString root;                         // folder served read-only
        QString listingFile;                  // when set, the LIST data of every folder
        QJsonObject groups = {};              // name -> {"description", "private"}, in key order
        int generatedUsers = 0;               // adds accounts user00001.. (password "pw", flags "3")
        QJsonObject canned = {};              // command prefix -> {"lines": [...], "times": n}
        int identPort = 0;                    // when set, each control connection asks identd here
        // SITE NUKE, UNNUKE, WIPE and DELE change root (which must then be
        // a copy of the test's own); otherwise they are refused.
        bool writableTree = false;
        // The certificates are signed by a test authority made at start
        // (see authorityFile) instead of by themselves.
        bool testAuthority = false;
        // Further fixture keys of the site's areas, copied into the
        // configuration as they are: "online" (users listed by SITE SWHO),
        // "requests" (the request board), ... See qorvex_emulator.py.
        QJsonObject fixture = {};
    };

    QorvexEmulator();
    ~QorvexEmulator();
    QorvexEmulator(const QorvexEmulator&) = delete;
    QorvexEmulator& operator=(const QorvexEmulator&) = delete;

    // Starts the emulator and waits up to 15 s until it listens. A running
    // emulator is stopped first. On failure: qWarning with the reason, false.
    bool start(const Options& options);
    // Kills the emulator and waits for its end; also done by the destructor.
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    // Every command line received so far, exactly as sent, without CR LF.
    QStringList commandLog() const;
    // Replaces the switches; the emulator reads them at its next command.
    // The keys, their values and effects: the Switches list of the docstring
    // of tests/emulator/qorvex_emulator.py, the only list of them (a new
    // switch goes there; tst_emulator fails for one read but not listed).
    void setSwitches(const QJsonObject& switches);
    // Every ident reply received so far, bytes as received, one after another.
    QByteArray identReplies() const;
    // The server certificate (PEM), made at start; empty without TLS.
    QString certFile() const;
    // SHA-256 digest of that certificate (32 raw bytes; empty without TLS).
    QByteArray certSha256() const;
    // The test authority's certificate (PEM) with testAuthority; else empty.
    QString authorityFile() const;
    // The emulator's own folder (configuration, logs, certificate).
    QString workDir() const;
    // What the emulator wrote to stderr so far (Python warnings, tracebacks).
    QString errorOutput() const;

    // Accounts "siteop" (password "s3cret", flags "1ABC5", group "SiteOps")
    // and "plain" (password "pw", flags "3", group "Users").
    static QJsonObject defaultUsers();
    // Creates the fixture tree in dir (made when missing) and returns dir:
    //   readme.nfo                      readmeContent()
    //   file with spaces.txt            "spaces in the name\n"
    //   Some Dir With Spaces/inner.txt  "inner\n"
    //   archive/2004/old release.zip    the 256 byte values 0..255
    //   incoming/                       empty folder
    //   latest -> archive/2004          symbolic link
    static QString makeFixtureTree(const QString& dir);
    static QByteArray readmeContent();

private:
    QString path(const QString& name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    bool m_tls = false;
    bool m_authority = false;
};

// A canned reply of the emulator (Options::canned, the "canned" switch):
// these lines, for every command of its prefix or, with times, that many.
inline QJsonObject Canned(const QStringList& lines, int times = 0) {
    QJsonObject reply{{QStringLiteral("lines"), QJsonArray::fromStringList(lines)}};
    if (times > 0)
        reply.insert(QStringLiteral("times"), times);
    return reply;
}

} // namespace tbtest
