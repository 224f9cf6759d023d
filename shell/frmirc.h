#pragma once
// The IRC page: the support channel's traffic in a read-only pane and one
// input line, driven by our own IRC client; and the shell's procedures that
// connect, store the IRC settings and disconnect.

#include "shell/page.h"

#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Filled at each connection attempt from the settings or their defaults.
extern QString gIRCNickname;
extern QString gIRCIdent;
extern QString gIRCServer;
extern QString gIRCPort;
extern QString gIRCChannel;

namespace tb {

class IrcClient;

// The send button's caption before a channel is joined.
inline const QString kSendToChanCaption = QStringLiteral("Send Text to chan: ");
// txtChan is cut to its newest kLogKeepOnCut characters before it would hold more.
constexpr qsizetype kChanPaneCapacity = 65535;

class frmIRC : public Page {
    Q_OBJECT
public:
    frmIRC();

    QPlainTextEdit* txtChan = nullptr;
    QPlainTextEdit* txtUsers = nullptr;
    QLineEdit* txtSay = nullptr;
    QPushButton* cmdSendToChan = nullptr;
    IrcClient* ActiveIRC1 = nullptr;

    // Sends txtSay's text to the channel (without a stored channel key).
    void cmdSendToChan_Click();
    // One console line of the client into txtChan (some dropped, lines of the
    // default channel with a time stamp).
    void ActiveIRC1_Console(const QString& line);
    // Appends a line to txtChan as plain text, cutting the pane first when
    // it would overflow, and shows the end.
    void AppendChanLine(const QString& line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

frmIRC& IRCPage();

// Stores the options page's five IRC boxes; false (nothing stored) for a
// refused nickname, after telling the operator.
bool PutIRCSettings();
// Leaves IRC (connected or not), empties the page and says so.
void IRCDisconnect();

} // namespace tb
