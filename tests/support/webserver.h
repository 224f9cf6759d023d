#pragma once
// Debian's Python web server (python3 -m http.server) as a test fixture:
// serves a temporary folder on a free port of 127.0.0.1 and keeps its
// request log.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include <QProcess>

namespace tbtest {

class PythonWebServer {
public:
    PythonWebServer() = default;
    ~PythonWebServer();
    PythonWebServer(const PythonWebServer&) = delete;
    PythonWebServer& operator=(const PythonWebServer&) = delete;

    // Starts the server (TB_TEST_PYTHON, else /usr/bin/python3) and waits up
    // to 15 s until it names its port. On failure: qWarning, false.
    bool start();
    void stop();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString site() const;
    // Writes a file below the served folder (folders made as needed).
    bool put(const QString& relativePath, const QByteArray& content) const;
    bool remove(const QString& relativePath) const;
    // The request lines the server logged so far ("GET /x HTTP/1.1").
    QStringList requests() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace tbtest
