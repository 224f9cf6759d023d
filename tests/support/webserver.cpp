#include "tests/support/webserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace tbtest {

PythonWebServer::~PythonWebServer() {
    stop();
}

bool PythonWebServer::start() {
    stop();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid() || !QDir(m_dir->path()).mkpath(QStringLiteral("www"))) {
        qWarning("PythonWebServer: no temporary folder");
        return false;
    }
    // TB_TEST_PYTHON, when set and not empty, names the interpreter instead of the default.
    QString python = qEnvironmentVariable("TB_TEST_PYTHON");
    if (python.isEmpty())
        python = QStringLiteral("/usr/bin/python3");
    m_process = std::make_unique<QProcess>();
    m_process->setStandardOutputFile(m_dir->filePath(QStringLiteral("out.log")));
    m_process->setStandardErrorFile(m_dir->filePath(QStringLiteral("requests.log")));
    // -u turns off buffering, so the banner reaches out.log at once; port 0 lets the system pick a
    // free port, so no port can be taken before the bind.
    m_process->start(python, {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                              QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                              m_dir->filePath(QStringLiteral("www")), QStringLiteral("0")});
    if (!m_process->waitForStarted(15000)) {
        qWarning("PythonWebServer: cannot start %s", qPrintable(python));
        return false;
    }
    // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
    const QRegularExpression serving(QStringLiteral("port (\\d+)"));
    QElapsedTimer clock;
    clock.start();
    // Every 50 ms out.log is read again whole, for up to 15 s or until the process ends. Example:
    // "port 41234" in the banner sets m_port to 41234.
    while (clock.elapsed() < 15000 && m_process->state() == QProcess::Running) {
        QFile out(m_dir->filePath(QStringLiteral("out.log")));
        if (out.open(QIODevice::ReadOnly)) {
            const QRegularExpressionMatch m = serving.match(QString::fromUtf8(out.readAll()));
            if (m.hasMatch()) {
                m_port = quint16(m.captured(1).toUInt());
                return true;
            }
        }
        m_process->waitForFinished(50);
    }
    qWarning("PythonWebServer: no port named");
    stop();
    return false;
}

// The same shutdown as the ftp fixture: terminate, then kill after 5 s; the folder and its logs
// stay.
void PythonWebServer::stop() {
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }
    m_port = 0;
}

QString PythonWebServer::site() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool PythonWebServer::put(const QString& relativePath, const QByteArray& content) const {
    const QString path = m_dir->filePath(QStringLiteral("www/") + relativePath);
    // Parent folders are made first, so a path like "a/b/c.txt" works; mkpath's result is not
    // checked.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // True only when every byte was written.
    return f.write(content) == content.size();
}

bool PythonWebServer::remove(const QString& relativePath) const {
    return QFile::remove(m_dir->filePath(QStringLiteral("www/") + relativePath));
}

QStringList PythonWebServer::requests() const {
    QStringList out;
    QFile f(m_dir->filePath(QStringLiteral("requests.log")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // 127.0.0.1 - - [date] "GET /x HTTP/1.1" 200 -
    const QRegularExpression line(QStringLiteral("\"([^\"]*)\" \\d{3}"));
    for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            out.append(m.captured(1));
    }
    return out;
}

} // namespace tbtest
