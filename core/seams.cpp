/*
 * Connects the program to the world outside it: the program folder, the clock, operator questions,
 * starting programs, pausing and ending. Each piece has a default, and a test or the console can
 * swap it by installing a function or an Interaction. Each installed function sits in a
 * function-local static holder, and an empty holder means the default runs. Operator questions all
 * go through one Interaction pointer, which starts at a console fallback. EndProgramNow stops the
 * login's identd copy before it calls the installed ending or exits directly.
 */
#include "core/seams.h"

#include "core/identdcopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace tb {

// The folder is chosen in this order: TOLLBROOK_HOME, then the executable's folder once a
// QCoreApplication exists, then the working directory.
QString ProgramFolder() {
    const QByteArray home = qgetenv("TOLLBROOK_HOME");
    QString folder;
    if (!home.isEmpty())
        folder = QString::fromLocal8Bit(home);
    else if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QDir::currentPath();
    folder = QDir::cleanPath(folder);
    // "/opt/tb/" becomes "/opt/tb", so IniPath can append "/INI/" without a doubled separator; the
    // size check keeps a lone "/" as it is.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString IniPath(const QString& fileName) {
    return ProgramFolder() + QStringLiteral("/INI/") + fileName;
}

namespace {
// The holders are built on first use, so a setter called during other static initialisation still
// finds its holder constructed.
std::function<QDateTime()>& clockFn() {
    static std::function<QDateTime()> fn;
    return fn;
}

// This is the fallback while nothing else is installed. It prints the message to stderr and gives
// the answer that commits to nothing: Cancel for OkCancel, No for either yes/no set, a declined
// certificate and no folder or colour.
class ConsoleInteraction : public Interaction {
public:
    MsgResult messageBox(const MessageRequest& r) override {
        QTextStream err(stderr);
        err << r.title << ": " << r.text << Qt::endl;
        switch (r.buttons) {
        case MsgButtons::Ok: return MsgResult::Ok;
        case MsgButtons::OkCancel: return MsgResult::Cancel;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgResult::No;
        }
        return MsgResult::Ok;
    }
    bool chooseFolder(const QString&, QString*) override { return false; }
    int certificateChoice(const CertificateQuestion&) override { return CertDecline; }
    bool chooseColor(quint32*, quint32*) override { return false; }
};

ConsoleInteraction g_console;
Interaction* g_interaction = &g_console;

std::function<void(int)>& endFn() {
    static std::function<void(int)> fn;
    return fn;
}
} // namespace

QDateTime Now() {
    if (clockFn())
        return clockFn()();
    return QDateTime::currentDateTime();
}

void SetClock(std::function<QDateTime()> clock) {
    clockFn() = std::move(clock);
}

// These defaults are not pure, so an Interaction only has to override the four pure methods; each
// default gives the declining answer.
int Interaction::popupMenu(const QStringList&) {
    return -1;
}
bool Interaction::yesNoPrompt(const QString&, const QString&) {
    return false;
}
bool Interaction::passwordPrompt(QString*) {
    return false;
}
bool Interaction::openUrl(const QString&) {
    return false;
}

Interaction& UI() {
    return *g_interaction;
}

Interaction* SetInteraction(Interaction* interaction) {
    Interaction* previous = g_interaction;
    g_interaction = interaction ? interaction : &g_console;
    // The console fallback comes back as nullptr, and passing that to SetInteraction installs the
    // fallback again, so saving and restoring the returned value round-trips.
    return previous == &g_console ? nullptr : previous;
}

MsgResult MsgBox(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) {
    return UI().messageBox(MessageRequest{text, title, icon, buttons});
}

bool OpenUrl(const QString& url) {
    return UI().openUrl(url);
}

namespace {
ProcessLauncher& launcherFn() {
    static ProcessLauncher fn;
    return fn;
}
std::function<void(int)>& pauseFn() {
    static std::function<void(int)> fn;
    return fn;
}
} // namespace

bool StartProcess(const QString& program, const QStringList& arguments, QString* error) {
    return StartProcess(program, arguments, {}, error);
}

bool StartProcess(const QString& program, const QStringList& arguments,
                  const QList<std::pair<QString, QString>>& environment, QString* error) {
    // An installed launcher gets only the program, its arguments and error; the environment list
    // is not passed on this path.
    if (launcherFn())
        return launcherFn()(program, arguments, error);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The listed variables are laid over a copy of the system environment; with an empty list the
    // child inherits the environment as it is.
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment)
            env.insert(name, value);
        process.setProcessEnvironment(env);
    }
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

void SetProcessLauncher(ProcessLauncher launcher) {
    launcherFn() = std::move(launcher);
}

void PauseMs(int milliseconds) {
    if (pauseFn()) {
        pauseFn()(milliseconds);
        return;
    }
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void SetPause(std::function<void(int)> pause) {
    pauseFn() = std::move(pause);
}

void EndProgramNow(int exitCode) {
    // The identd copy of the last login goes with us: left running it could
    // answer another program's site with that site's name.
    StopLoginIdentd();
    if (endFn()) {
        endFn()(exitCode);
        return;
    }
    // _exit runs no atexit handlers or static destructors and does not flush stdio, so every C
    // stream is flushed first.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

void SetEndProgram(std::function<void(int)> endProgram) {
    endFn() = std::move(endProgram);
}

} // namespace tb
