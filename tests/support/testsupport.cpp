/*
 * Fixtures that change state shared by the whole process while they live and undo it in their
 * destructors: TempHome points TOLLBROOK_HOME at a temporary folder, ScriptedInteraction installs
 * itself as the interaction and an end-program hook, CreatedModes hooks whole-file creation,
 * FolderRightsHold drops capabilities of the calling thread, and FileSizeLimit lowers the file
 * size limit. Each scripted answer method first records what was asked, then takes the front of
 * its queue, and falls back to a fixed refusal or default when that queue is empty.
 */
#include "tests/support/testsupport.h"

#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tbtest {

// The old value and whether it was set are read before the constructor body overwrites the
// variable, so the destructor can tell an unset variable from one that was set to an empty value.
TempHome::TempHome()
    : m_previous(qgetenv("TOLLBROOK_HOME")), m_hadPrevious(qEnvironmentVariableIsSet("TOLLBROOK_HOME")) {
    // The result of mkpath is not checked; ini() paths assume this folder exists.
    QDir(m_dir.path()).mkpath(QStringLiteral("INI"));
    qputenv("TOLLBROOK_HOME", QFile::encodeName(m_dir.path()));
}

TempHome::~TempHome() {
    if (m_hadPrevious)
        qputenv("TOLLBROOK_HOME", m_previous);
    else
        qunsetenv("TOLLBROOK_HOME");
}

// On a failed open, QVERIFY2 records a test failure and returns from this helper only; the calling
// test carries on.
void TempHome::write(const QString& relativePath, const QByteArray& content) const {
    QFile f(m_dir.path() + QLatin1Char('/') + relativePath);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
    f.write(content);
}

// A missing or unreadable file gives an empty array, the same as an empty file.
QByteArray TempHome::read(const QString& relativePath) const {
    QFile f(m_dir.path() + QLatin1Char('/') + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Whatever SetInteraction returns is kept and handed back to it in the destructor.
ScriptedInteraction::ScriptedInteraction() : m_previous(tb::SetInteraction(this)) {
    // End requests are counted, and the latest code is kept, instead of ending the test process.
    tb::SetEndProgram([this](int code) {
        ++endRequests;
        lastExitCode = code;
    });
}

ScriptedInteraction::~ScriptedInteraction() {
    tb::SetInteraction(m_previous);
    // The end-program hook is cleared, not put back to an earlier one.
    tb::SetEndProgram({});
}

tb::MsgResult ScriptedInteraction::messageBox(const tb::MessageRequest& request) {
    messages.append(request);
    if (!answers.empty()) {
        const tb::MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    // Example: with no queued answers, an Ok-only box gives Ok and any other set of buttons gives
    // No.
    return request.buttons == tb::MsgButtons::Ok ? tb::MsgResult::Ok : tb::MsgResult::No;
}

bool ScriptedInteraction::chooseFolder(const QString& title, QString* folder) {
    folderTitles.append(title);
    if (folders.empty())
        return false;
    const QString f = folders.front();
    folders.pop_front();
    // An empty queued string cancels just as an empty queue does; *folder is left untouched in
    // both cases.
    if (f.isEmpty())
        return false;
    *folder = f;
    return true;
}

int ScriptedInteraction::certificateChoice(const tb::CertificateQuestion& question) {
    certificateQuestions.append(question);
    if (certificateAnswers.empty())
        return tb::CertDecline;
    const int answer = certificateAnswers.front();
    certificateAnswers.pop_front();
    return answer;
}

// The custom colours argument is ignored; qint64 holds every quint32 colour and also a negative
// value, which cancels.
bool ScriptedInteraction::chooseColor(quint32*, quint32* chosen) {
    ++colorRequests;
    if (colorAnswers.empty())
        return false;
    const qint64 answer = colorAnswers.front();
    colorAnswers.pop_front();
    if (answer < 0)
        return false;
    *chosen = quint32(answer);
    return true;
}

int ScriptedInteraction::popupMenu(const QStringList& entries) {
    menus.append(entries);
    // The callback runs before a choice is taken, so it can still push onto menuChoices to answer
    // this same menu.
    if (onPopupMenu)
        onPopupMenu(entries);
    if (menuChoices.empty())
        return -1;
    const int choice = menuChoices.front();
    menuChoices.pop_front();
    return choice;
}

bool ScriptedInteraction::yesNoPrompt(const QString& title, const QString& message) {
    yesNoQuestions.append({title, message});
    if (yesNoAnswers.empty())
        return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

bool ScriptedInteraction::passwordPrompt(QString* password) {
    ++passwordPrompts;
    if (passwordAnswers.empty())
        return false;
    const std::optional<QString> answer = passwordAnswers.front();
    passwordAnswers.pop_front();
    // An empty optional cancels, while an empty string is a confirmed empty password.
    if (!answer)
        return false;
    *password = *answer;
    return true;
}

bool ScriptedInteraction::openUrl(const QString& url) {
    openedUrls.append(url);
    return openUrlResult;
}

namespace {

// The capabilities that pass over a folder's or file's rights.
constexpr quint32 kRightsOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// Version 3 of the interface spreads the capability bits over two 32-bit words; pid 0 in the
// header means the calling thread. The three rights overrides are all below bit 32, so only word 0
// carries them.
bool threadCapabilities(__user_cap_data_struct (&data)[2], bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

CreatedModes::CreatedModes() {
    // Each file the whole-file writer creates reports its descriptor here; the permission bits are
    // masked with 07777, and -1 is recorded when fstat fails.
    tb::SetWholeFileCreatedHook([this](int descriptor) {
        struct stat st {};
        modes.append(::fstat(descriptor, &st) == 0 ? int(st.st_mode & 07777) : -1);
    });
}

CreatedModes::~CreatedModes() {
    tb::SetWholeFileCreatedHook({});
}

FolderRightsHold::FolderRightsHold() {
    __user_cap_data_struct data[2] = {};
    // When capget fails or none of the three capabilities is effective (an ordinary user), nothing
    // is dropped and the destructor does nothing.
    if (!threadCapabilities(data, false) || !(data[0].effective & kRightsOverrides))
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // Only the effective set is cleared; the permitted set stays, which lets the destructor raise
    // these capabilities again.
    data[0].effective &= ~kRightsOverrides;
    m_dropped = threadCapabilities(data, true);
}

FolderRightsHold::~FolderRightsHold() {
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2] = {};
    // The current sets are read again, so only the effective words are put back.
    if (!threadCapabilities(data, false))
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    threadCapabilities(data, true);
}

FileSizeLimit::FileSizeLimit(qint64 bytes) {
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    m_old[0] = qint64(old.rlim_cur);
    m_old[1] = qint64(old.rlim_max);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; the hard limit is unchanged, so the destructor can raise it
    // again without privilege. Example: with 100, a 150-byte write to an empty file writes 100
    // bytes, and the next write fails.
    small.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &small);
}

FileSizeLimit::~FileSizeLimit() {
    const rlimit old{rlim_t(m_old[0]), rlim_t(m_old[1])};
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, m_oldHandler);
}

int fileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Example: a file created with mode 0600 gives 384. stat follows symbolic links; -1 when it
    // fails.
    return int(st.st_mode & 07777);
}

} // namespace tbtest
