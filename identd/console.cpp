/*
 * Sends console text to standard output, or to a sink function if one is set. Once CloseConsole
 * marks the console released, every write is dropped until SetConsoleSink clears the mark. Without
 * a sink, closing also starts a new session and points the standard streams at /dev/null.
 */
#include "identd/console.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tb::identd {

namespace {

std::function<void(const QByteArray&)>& sink() {
    static std::function<void(const QByteArray&)> s;
    return s;
}

bool& released() {
    static bool r = false;
    return r;
}

void writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may take only part of the buffer, so it loops; a call interrupted by a signal is
        // retried.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a closed pipe or a full disk: the console is gone
        p += n;
        left -= n;
    }
}

} // namespace

void InitConsole() {}

void ConsoleWrite(const QString& text) {
    if (released())
        return;
    const QByteArray bytes = text.toLocal8Bit();
    if (sink())
        sink()(bytes);
    else
        writeAll(STDOUT_FILENO, bytes);
}

void ConsoleWriteLine(const QString& text) {
    ConsoleWrite(text + QStringLiteral("\r\n"));
}

void CloseConsole() {
    released() = true;
    if (sink())
        return;
    ::setsid(); // fails harmlessly when we already lead a session
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // The descriptor is closed only if it is not one of the three standard streams it was just
    // copied onto.
    if (null > STDERR_FILENO)
        ::close(null);
}

void SetConsoleSink(std::function<void(const QByteArray&)> s) {
    sink() = std::move(s);
    released() = false;
}

} // namespace tb::identd
