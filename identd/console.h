#pragma once
// identd's console: every text goes to standard output whole, in the
// locale's encoding. Releasing the console detaches the process from its
// terminal; later output is lost.

#include <QByteArray>
#include <QString>
#include <functional>

namespace tb::identd {

// Nothing to do on this platform: a process always has standard streams.
void InitConsole();
// The text without a line end.
void ConsoleWrite(const QString& text);
// The text followed by CR LF.
void ConsoleWriteLine(const QString& text);
// A new session without a terminal, standard streams on /dev/null.
void CloseConsole();

// Tests: every write goes to the sink instead of standard output, and
// CloseConsole only stops further writes. An empty function restores stdout.
void SetConsoleSink(std::function<void(const QByteArray&)> sink);

} // namespace tb::identd
