// FtpsControl's public operations and their frame, Operation (below), which
// refuses a call made while another operation runs. Each then starts with
// beginOperation of ftpscontrol.cpp and logs on first when it must
// (ensureLoggedOn); a listing or download goes through the data connection
// of ftpscontroldata.cpp.

#include "core/ftpscontrol_p.h"

#include "core/blockingwork.h"

#include <QFile>
#include <QSaveFile>
#include <QSslSocket>

namespace tb {

// The operation frame: marks the control busy (Busy) for the lifetime of one
// public operation, and the application as in blocking work. A call made
// while another operation runs (from a handler inside its wait) throws
// FtpsBusy here, before anything is sent or the running one is touched.
class FtpsControl::Operation {
public:
    explicit Operation(FtpsControl* control) : m_control(control) {
        if (m_control->m_operationRuns)
            m_control->fail(FtpsBusy, QStringLiteral("Another operation is in progress; nothing was sent."));
        m_control->m_operationRuns = true;
    }
    ~Operation() {
        m_control->m_operationRuns = false;
        m_control->m_aborted = false;
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    FtpsControl* m_control;
    BlockingWork m_blocking;
};

// ---- public operations ---------------------------------------------------------------

void FtpsControl::Logon() {
    Operation op(this);
    beginOperation();
    // A new session starts in the folder the server places it in.
    m_sessionFolder.clear();
    doLogon();
}

void FtpsControl::Logoff() {
    Operation op(this);
    beginOperation();
    if (!Connected()) {
        dropControl();
        return;
    }
    try {
        exchange(QStringLiteral("QUIT"));
    } catch (const tb::Error& e) {
        dropControl();
        if (e.number() == FtpsErrorNumber(FtpsConnectionLost))
            return; // the server closed first: that is what QUIT asks for
        throw;
    }
    dropControl(true);
}

void FtpsControl::LogoffAtOnce() {
    Operation op(this);
    try {
        beginOperation();
        if (Connected())
            send(QStringLiteral("QUIT"));
    } catch (const tb::Error&) {
        // the connection closes all the same, which is all that was asked
    }
    dropControl(true);
}

void FtpsControl::Abort() {
    // Closed without a word to the handlers: the operator asked for it.
    if (!m_operationRuns) {
        dropControl();
        return;
    }
    if (m_ctl) {
        m_ctl->disconnect(this);
        m_ctl->abort();
    }
    // The operation's own frame closes the rest (its data connection, the
    // listing threads' work) as it throws.
    m_aborted = true;
    m_trafficTimer.stop();
    wake();
}

void FtpsControl::Command(const QString& line) {
    Operation op(this);
    checkCommandText(line, "command");
    beginOperation();
    ensureLoggedOn();
    // A line behind the last reply of that logon answers nothing either; it
    // is told with the logon's lines, not as the first of the command's.
    dropWaitingLines();
    toHandler([&] { emit CommandGoesOut(); });
    exchange(line);
    // A folder changed by a command line is the session's folder too.
    const QString verb = line.section(QLatin1Char(' '), 0, 0).toUpper();
    if (verb == QLatin1String("CWD") || verb == QLatin1String("XCWD"))
        noteFolderChange(line.mid(verb.size() + 1));
    else if (verb == QLatin1String("CDUP") || verb == QLatin1String("XCUP"))
        noteFolderChange(QStringLiteral(".."));
}

QString FtpsControl::RemotePath() {
    Operation op(this);
    beginOperation();
    if (!Connected())
        return QString();
    const Reply reply = exchange(QStringLiteral("PWD"));
    // 257 "<dir>" ...; a quote inside the name is doubled.
    const QString text = reply.last().mid(4);
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    if (reply.code != 257 || open < 0)
        fail(FtpsMalformedReply,
             QStringLiteral("The server's answer to PWD names no directory: \"%1\"").arg(reply.last()));
    QString dir;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('"')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                dir += QLatin1Char('"');
                ++i;
                continue;
            }
            m_sessionFolder = dir;
            return dir;
        }
        dir += text.at(i);
    }
    fail(FtpsMalformedReply, QStringLiteral("The server's answer to PWD names no directory: \"%1\"").arg(reply.last()));
}

void FtpsControl::setRemotePath(const QString& path) {
    Operation op(this);
    checkCommandText(path, "remote path");
    if (path.isEmpty())
        return;
    beginOperation();
    // An absolute path goes where it names from any folder.
    ensureLoggedOn(!path.startsWith(QLatin1Char('/')));
    exchange(QStringLiteral("CWD ") + path);
    noteFolderChange(path);
}

void FtpsControl::ListDirectoryLong() {
    Operation op(this);
    checkCommandText(m_remoteFile, "remote file");
    beginOperation();
    ensureLoggedOn();
    Transfer transfer;
    transfer.listing = true;
    runTransfer(m_remoteFile.isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + m_remoteFile, transfer);
}

void FtpsControl::Download() {
    Operation op(this);
    checkCommandText(m_remoteFile, "remote file");
    if (m_remoteFile.isEmpty())
        fail(FtpsNoRemoteFile, QStringLiteral("No remote file to download (RemoteFile is empty)."));
    if (m_localFile.isEmpty())
        fail(FtpsLocalFile, QStringLiteral("No local file to download into (LocalFile is empty)."));
    if (!m_overwrite && QFile::exists(m_localFile))
        fail(FtpsLocalFile, QStringLiteral("The local file %1 exists already.").arg(m_localFile));
    beginOperation();
    ensureLoggedOn();

    QSaveFile file(m_localFile);
    if (!file.open(QIODevice::WriteOnly))
        fail(FtpsLocalFile, QStringLiteral("Cannot write the local file %1: %2").arg(m_localFile, file.errorString()));
    Transfer transfer;
    transfer.listing = false;
    transfer.ascii = m_transferMode == TransferAscii;
    transfer.file = &file;
    sendTypeFor(transfer.ascii);
    runTransfer(QStringLiteral("RETR ") + m_remoteFile, transfer);
    if (!file.commit())
        fail(FtpsLocalFile, QStringLiteral("Cannot write the local file %1: %2").arg(m_localFile, file.errorString()));
}

} // namespace tb
