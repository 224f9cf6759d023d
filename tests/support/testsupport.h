#pragma once
// Helpers shared by the tests: a private program folder and a scripted
// stand-in for every question the console asks.

#include "core/seams.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <optional>

namespace tbtest {

// A temporary program folder with an INI subfolder, set as TOLLBROOK_HOME
// for the lifetime of the object.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString ini(const QString& file) const { return m_dir.path() + QStringLiteral("/INI/") + file; }
    QString file(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    void write(const QString& relativePath, const QByteArray& content) const;
    QByteArray read(const QString& relativePath) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// Answers questions from a script and records what was asked.
class ScriptedInteraction : public tb::Interaction {
public:
    ScriptedInteraction();
    ~ScriptedInteraction() override;

    tb::MsgResult messageBox(const tb::MessageRequest& request) override;
    bool chooseFolder(const QString& title, QString* folder) override;
    int certificateChoice(const tb::CertificateQuestion& question) override;
    int popupMenu(const QStringList& entries) override;
    bool yesNoPrompt(const QString& title, const QString& message) override;
    bool passwordPrompt(QString* password) override;
    bool chooseColor(quint32* customColors, quint32* chosen) override;
    bool openUrl(const QString& url) override;

    // Answers for the next message boxes, in order; without one, Ok/No.
    std::deque<tb::MsgResult> answers;
    // Next folder answers; an empty string cancels.
    std::deque<QString> folders;

    // Next certificate answers; without one, decline.
    std::deque<int> certificateAnswers;
    // Next colour answers (Windows colour values); -1 cancels; without one, cancel.
    std::deque<qint64> colorAnswers;
    int colorRequests = 0;

    // Next popup-menu choices (entry index, -1 closes the menu); without
    // one, the menu is closed.
    std::deque<int> menuChoices;
    // Called while a popup menu is up, before it is answered.
    std::function<void(const QStringList&)> onPopupMenu;
    // Next yes/no answers; without one, No.
    std::deque<bool> yesNoAnswers;
    // Next password answers: confirmed with this text, or an empty optional
    // for Cancel; without one, Cancel.
    std::deque<std::optional<QString>> passwordAnswers;

    // Every address handed to the desktop to open, and what opening gives.
    QStringList openedUrls;
    bool openUrlResult = true;

    QList<tb::MessageRequest> messages;
    QList<QStringList> menus;
    // Caption and message of every yes/no prompt.
    QList<QPair<QString, QString>> yesNoQuestions;
    int passwordPrompts = 0;
    QList<tb::CertificateQuestion> certificateQuestions;
    QStringList folderTitles;
    int endRequests = 0;
    int lastExitCode = -1;

private:
    tb::Interaction* m_previous;
};

// Permissions of a file as an octal number (e.g. 0600).
int fileMode(const QString& path);

// While it lives, the mode of every file the console's whole-file writer
// creates, read right at its creation (before anything is written).
class CreatedModes {
public:
    CreatedModes();
    ~CreatedModes();
    CreatedModes(const CreatedModes&) = delete;
    CreatedModes& operator=(const CreatedModes&) = delete;
    QList<int> modes; // as fileMode gives them; -1 where it could not be read
};

// While it lives, the calling thread writes files as an ordinary user does:
// it drops the capabilities that let root write into any folder (nothing
// changes for another user), so a folder's rights hold for root too.
class FolderRightsHold {
public:
    FolderRightsHold();
    ~FolderRightsHold();
    FolderRightsHold(const FolderRightsHold&) = delete;
    FolderRightsHold& operator=(const FolderRightsHold&) = delete;

private:
    bool m_dropped = false;
    quint32 m_effective[2] = {};
};

// While it lives, no file of this process grows past that many bytes: a
// write beyond it fails (EFBIG) as one onto a full small file system does
// (ENOSPC), without root or a mount. SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    qint64 m_old[2] = {};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace tbtest
