#pragma once
// The seams between the program and the world around it: the program folder,
// the clock, modal questions (MsgBox, UI()), opening an address, starting a
// program (StartProcess, through which the identd copy of a login starts),
// the pause of the calling thread (PauseMs), and ending the program
// (EndProgramNow, which stops the login's identd copy first). The console
// installs widget implementations at start; tests install scripted ones.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

namespace tb {

// ---- program folder --------------------------------------------------------

// The folder that holds the console's program file, or TOLLBROOK_HOME when
// that is set. Always without a trailing separator.
QString ProgramFolder();
// ProgramFolder() + "/INI/" + fileName.
QString IniPath(const QString& fileName);

// ---- clock -----------------------------------------------------------------

QDateTime Now();
// Replaces the clock; an empty function restores the system clock.
void SetClock(std::function<QDateTime()> clock);

// ---- modal interaction -----------------------------------------------------

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageRequest {
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
};

// What the certificate question shows about the server's certificate.
struct CertificateQuestion {
    QString certificateName; // the issuer as the dialog names it
    QString serverName;      // the host connected to
    QString subject;
    QString issuer;
    QDateTime validFrom;
    QDateTime validTo;
    QString fingerprint; // SHA-256, "AB:CD:..."
    QString status;      // why the certificate is not trusted
};
// The answers to the certificate question.
enum CertificateChoice { CertDecline = 0, CertAcceptAndSave = 1, CertAcceptOnce = 2 };

// Everything that asks the operator something and waits for the answer.
class Interaction {
public:
    virtual ~Interaction() = default;
    virtual MsgResult messageBox(const MessageRequest& request) = 0;
    // Folder picker: true and the chosen folder, or false when cancelled.
    virtual bool chooseFolder(const QString& title, QString* folder) = 0;
    // The server certificate dialog; one of CertificateChoice.
    virtual int certificateChoice(const CertificateQuestion& question) = 0;
    // The colour dialog, opened in its basic form; customColors (16 entries,
    // Windows colour values) is read and updated. True and *chosen (a
    // Windows colour value) when confirmed.
    virtual bool chooseColor(quint32* customColors, quint32* chosen) = 0;
    // A popup menu at the mouse pointer; "-" is a separator line. The index
    // of the chosen entry, or -1 when the menu was closed without a choice.
    virtual int popupMenu(const QStringList& entries);
    // The yes/no prompt with that caption and message: true for Yes; No,
    // Enter, Esc and closing the prompt give false.
    virtual bool yesNoPrompt(const QString& title, const QString& message);
    // The password prompt: true for Ok, with the typed text in *password;
    // Cancel, Esc and closing the prompt give false.
    virtual bool passwordPrompt(QString* password);
    // Hands an address to the desktop to open with its default action (a
    // browser, a mail program). False when nothing could take it; the
    // fallback opens nothing.
    virtual bool openUrl(const QString& url);
};

// The installed interaction; never null (a console fallback is used until
// something else is installed).
Interaction& UI();
// Installs an interaction; returns the previous one. Ownership stays with the caller.
Interaction* SetInteraction(Interaction* interaction);

// Shortcut for a message box.
MsgResult MsgBox(const QString& text, const QString& title, MsgIcon icon = MsgIcon::None,
                 MsgButtons buttons = MsgButtons::Ok);

// Shortcut for opening an address through the installed interaction.
bool OpenUrl(const QString& url);

// ---- processes and pauses ---------------------------------------------------

// Starts a program with an argument list (never through a shell) and does
// not wait for it. False and *error when it could not be started.
bool StartProcess(const QString& program, const QStringList& arguments, QString* error);
// The same, with these variables (name, value) added to the program's
// environment. A launcher that tests install sees the program and its
// arguments only.
bool StartProcess(const QString& program, const QStringList& arguments,
                  const QList<std::pair<QString, QString>>& environment, QString* error);
using ProcessLauncher = std::function<bool(const QString&, const QStringList&, QString*)>;
void SetProcessLauncher(ProcessLauncher launcher);

// Blocks the calling thread for that many milliseconds (tests replace it).
void PauseMs(int milliseconds);
void SetPause(std::function<void(int)> pause);

// ---- ending the program at once --------------------------------------------

// Ends the program immediately; no page is asked or told. The identd copy
// started for the last login is stopped first (StopLoginIdentd), also when
// tests have replaced the ending (the replacement returns, and callers then
// stop what they were doing).
void EndProgramNow(int exitCode = 0);
void SetEndProgram(std::function<void(int)> endProgram);

} // namespace tb
