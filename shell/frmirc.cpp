/*
 * Runs the support channel page and the shell's IRC procedures. DoIRCSettingsConnect reads the IRC
 * section of the general settings into the gIRC globals, using a default for each empty value, and
 * checks them. It then connects the page's IrcClient, waits for the connection and joins the
 * channel. The client's console lines pass through ActiveIRC1_Console into AppendChanLine, which
 * caps the pane's size. The input line sends through cmdSendToChan_Click. PutIRCSettings stores
 * the options page's boxes for the next attempt, and IRCDisconnect leaves the server and empties
 * the page.
 */
#include "shell/frmirc.h"

#include "core/constants.h"
#include "core/ini.h"
#include "core/ircclient.h"
#include "core/logpanes.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/place.h"
#include "shell/frmoptions.h"
#include "shell/pages.h"
#include "shell/settings.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextCursor>

QString gIRCNickname;
QString gIRCIdent;
QString gIRCServer;
QString gIRCPort;
QString gIRCChannel;

namespace tb {
namespace {

// An empty default, so that a missing key reads as empty and the caller's orDefault supplies its
// own fallback.
QString general(const char* key) {
    return ReadINI(QStringLiteral("IRC"), QString::fromLatin1(key), QString(), IniPath(kGeneralIni));
}

// Any whitespace counts, tabs included, not only the space character.
bool holdsBlank(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isSpace(); });
}

// Why these settings cannot make a connection; empty when they can.
QString settingsFault(quint16* port) {
    // The port is checked first: with port "70000" and an empty nickname, only the port fault is
    // reported. "0", "66a" and "70000" all fail; "6667" passes.
    bool ok = false;
    const uint number = gIRCPort.toUInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return QStringLiteral("the port is not a whole number from 1 to 65535");
    *port = quint16(number);
    if (gIRCNickname.isEmpty() || holdsBlank(gIRCNickname))
        return QStringLiteral("the nickname is empty or holds a blank");
    if (gIRCIdent.isEmpty() || holdsBlank(gIRCIdent))
        return QStringLiteral("the ident is empty or holds a blank");
    return {};
}

void reportConnectFailure(bool silent, const QString& reason) {
    const QString text =
        QStringLiteral("Could not connect to the IRC server %1:%2 (%3).").arg(gIRCServer, gIRCPort, reason);
    // A silent attempt writes the failure into the channel pane instead of raising a message box.
    if (silent)
        IRCPage().AppendChanLine(text);
    else
        MsgBox(text, QStringLiteral("IRC"), MsgIcon::Exclamation);
}

} // namespace

frmIRC::frmIRC() : Page(QStringLiteral("frmIRC"), QStringLiteral("fraIRC"), true) {
    QWidget* f = contentFrame();
    // Only the boxes themselves: a sheet without a selector reaches their
    // scroll bars too, which then lose the platform's look.
    const QString yellowOnBlack =
        QStringLiteral("QPlainTextEdit, QLineEdit { color: yellow; background-color: black; }");
    txtChan = Place<QPlainTextEdit>(f, "txtChan", 8, 8, 600, 262);
    txtChan->setReadOnly(true);
    txtChan->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtChan->setStyleSheet(yellowOnBlack);
    txtUsers = Place<QPlainTextEdit>(f, "txtUsers", 614, 8, 127, 262);
    txtUsers->setReadOnly(true);
    txtSay = Place<QLineEdit>(f, "txtSay", 8, 276, 600, 22);
    txtSay->setStyleSheet(yellowOnBlack);
    cmdSendToChan = Place<QPushButton>(f, "cmdSendToChan", 8, 304, 600, 25);
    cmdSendToChan->setText(kSendToChanCaption);
    cmdSendToChan->setAutoDefault(false);
    // The filter also watches the viewport, because a scroll area's mouse presses arrive at its
    // viewport rather than at the text edit itself.
    for (QObject* watched : {static_cast<QObject*>(txtChan), static_cast<QObject*>(txtChan->viewport()),
                             static_cast<QObject*>(txtUsers), static_cast<QObject*>(txtSay)})
        watched->installEventFilter(this);

    // The client is parented to the page, so it is deleted with the page.
    ActiveIRC1 = new IrcClient(this);
    ActiveIRC1->setObjectName(QStringLiteral("ActiveIRC1"));
    ActiveIRC1->quitMessage = QStringLiteral("Tollbrook Disconnect");
    connect(ActiveIRC1, &IrcClient::Console, this, [this](const QString& line) { ActiveIRC1_Console(line); });
    connect(cmdSendToChan, &QPushButton::clicked, this, [this] { cmdSendToChan_Click(); });
}

bool frmIRC::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Enter is consumed here, before the page frame's filter sees it.
        if (watched == txtSay && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            cmdSendToChan_Click(); // Enter sends the chat line, not the page's SITE command
            return true;
        }
        if (watched == txtChan || watched == txtUsers)
            return true; // the panes take no typing
    }
    // A press in the channel pane moves focus to the input line and is swallowed, so the pane
    // never takes focus or starts a selection.
    if (watched == txtChan->viewport() && e->type() == QEvent::MouseButtonPress) {
        txtSay->setFocus(Qt::MouseFocusReason);
        return true;
    }
    return Page::eventFilter(watched, e);
}

void frmIRC::cmdSendToChan_Click() {
    TraceHook("cmdSendToChan_Click");
    const QString text = txtSay->text();
    if (text.isEmpty())
        return;
    QString channel = gIRCChannel;
    // "#chan key" becomes "#chan". A setting without a blank is used unchanged.
    if (const qsizetype blank = channel.indexOf(QLatin1Char(' ')); blank >= 0)
        channel = channel.left(blank).trimmed(); // the channel's key stays out of the message
    // A line that cannot go out stays for the operator to send later.
    if (!ActiveIRC1->Say(channel, text)) {
        AppendChanLine(QStringLiteral("*** Not connected to IRC: the line was not sent."));
        return;
    }
    txtSay->clear();
}

void frmIRC::ActiveIRC1_Console(const QString& line) {
    // The prefixes are compared case-insensitively, so "Error" and "ping? pong!" lines are dropped
    // too.
    const QString upper = line.toUpper();
    if (upper.startsWith(QLatin1String("ERROR")) || upper.startsWith(QLatin1String("UNKNOWN")) ||
        upper.startsWith(QLatin1String("PING? PONG!")))
        return;
    // Matches lines whose text from the second character on starts with the default channel, such
    // as "(" followed by the channel and ") text". The text after the first ')' is kept; without a
    // ')', indexOf gives -1 and the whole line is kept, trimmed.
    if (line.mid(1, kIrcDefaultChannel.size()) == kIrcDefaultChannel) {
        const qsizetype close = line.indexOf(QLatin1Char(')'));
        AppendChanLine(QLatin1Char('[') + Now().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") +
                       line.mid(close + 1).trimmed());
        return;
    }
    AppendChanLine(line);
}

void frmIRC::AppendChanLine(const QString& line) {
    // characterCount includes the document's closing paragraph separator, hence the minus one.
    const qsizetype held = txtChan->document()->characterCount() - 1;
    // With 65500 characters held and a 40-character line, 65500 + 41 exceeds the capacity, so only
    // the newest kLogKeepOnCut characters are kept before the append.
    if (held + line.size() + 1 > kChanPaneCapacity)
        txtChan->setPlainText(txtChan->toPlainText().right(kLogKeepOnCut));
    QTextCursor end(txtChan->document());
    end.movePosition(QTextCursor::End);
    end.insertText(line + QLatin1Char('\n'));
    // Moves the view's own cursor to the end so that ensureCursorVisible scrolls to the newest
    // line.
    txtChan->moveCursor(QTextCursor::End);
    txtChan->ensureCursorVisible();
}

frmIRC& IRCPage() {
    // The cast relies on GetPage returning the frmIRC page for PageId::IRC.
    return static_cast<frmIRC&>(GetPage(PageId::IRC));
}

bool IsIrcConnected() {
    return IRCPage().ActiveIRC1->IsConnected();
}

void DoIRCSettingsConnect(bool silent) {
    TraceHook("DoIRCSettingsConnect");
    frmIRC& page = IRCPage();
    IrcClient& irc = *page.ActiveIRC1;
    // A click that lands while an attempt waits does not start a second one.
    static bool attempting = false;
    if (irc.IsConnected() || attempting)
        return;
    attempting = true;
    // Both guards are armed before the first return, so every path clears the flag and restores
    // the pointer.
    const auto attemptOver = qScopeGuard([] { attempting = false; });
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto pointerBack = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    page.txtChan->clear();
    auto orDefault = [](const QString& value, const QString& fallback) { return value.isEmpty() ? fallback : value; };
    // Empty settings fall back to the user and computer names and to the program's server, port
    // and channel defaults.
    gIRCNickname = orDefault(general("NICKNAME"), gUserName);
    gIRCIdent = orDefault(general("IDENT"), gComputerName);
    gIRCServer = orDefault(general("SERVER"), kIrcDefaultServer);
    gIRCPort = orDefault(general("PORT"), kIrcDefaultPort);
    gIRCChannel = orDefault(general("CHAN"), kIrcDefaultChannel);

    const QString upperNick = gIRCNickname.toUpper();
    // The nickname check runs only on attempts that are not silent. Any answer but Yes ends the
    // attempt before connecting.
    if (!silent && (upperNick == QLatin1String("QORVEX") || upperNick == QLatin1String("PELLAM") ||
                    upperNick == QLatin1String("VARNOK-2"))) {
        const MsgResult answer = MsgBox(
            QStringLiteral("The IRC console that is available in the application is ONLY a chatroom. You can NOT use "
                           "the IRC commands as /nick or /join.\r\nTherefor you need to change the default nickname "
                           "(Qorvex) to your OWN nickname.\r\n\r\nDid you changed it ?"),
            QStringLiteral("IRC: Nickname check"), MsgIcon::Question, MsgButtons::YesNo);
        if (answer != MsgResult::Yes)
            return;
    }

    quint16 port = 0;
    if (const QString fault = settingsFault(&port); !fault.isEmpty()) {
        reportConnectFailure(silent, fault);
        return;
    }
    // The nickname doubles as the full name.
    irc.fullname = gIRCNickname;
    irc.ident = gIRCIdent;
    irc.nick = gIRCNickname;
    irc.port = port;
    irc.server = gIRCServer;
    irc.Connect();
    QString why;
    if (!irc.WaitForConnected(&why)) {
        reportConnectFailure(silent, why);
        return;
    }

    // The pane is cleared again, so lines from the connection phase do not stay above the
    // channel's traffic.
    page.txtChan->clear();
    irc.Join(gIRCChannel);
    // The caption names the last channel the client lists, and only when it lists at least one.
    if (const int count = irc.GetChannelCount(); count > 0)
        page.cmdSendToChan->setText(kSendToChanCaption + irc.GetChannelName(count - 1));
    if (!silent)
        MsgBox(QStringLiteral("You have been connected succesfully to the IRC server\r\nClick on Other Tools/IRC to "
                              "chat... "),
               QStringLiteral("IRC"), MsgIcon::Information);
}

bool PutIRCSettings() {
    TraceHook("PutIRCSettings");
    frmOptions& o = OptionsPage();
    const QString upper = o.txtIRCNickName->text().toUpper();
    // The comparison is case-insensitive: one name is refused wherever it appears in the nickname,
    // the other only as the whole nickname.
    if (upper.contains(QLatin1String("PELLAM")) || upper == QLatin1String("VARNOK")) {
        MsgBox(QStringLiteral("This IRC nickname can not be choosen :)"), QStringLiteral("IRC Nickname"),
               MsgIcon::Information);
        return false;
    }
    const QString path = IniPath(kGeneralIni);
    const QString irc = QStringLiteral("IRC");
    // A write that failed was reported by the settings access; no connection follows.
    bool stored = WriteINI(irc, QStringLiteral("NICKNAME"), o.txtIRCNickName->text(), path);
    // Each write comes before "&& stored", so all five keys are attempted even after one fails.
    // The result is false if any write failed.
    stored = WriteINI(irc, QStringLiteral("IDENT"), o.txtIRCIdent->text(), path) && stored;
    stored = WriteINI(irc, QStringLiteral("SERVER"), o.txtIRCServer->text(), path) && stored;
    stored = WriteINI(irc, QStringLiteral("PORT"), o.txtIRCPort->text(), path) && stored;
    stored = WriteINI(irc, QStringLiteral("CHAN"), o.txtIRCChan->text(), path) && stored;
    return stored;
}

void IRCDisconnect() {
    TraceHook("IRCDisconnect");
    frmIRC& page = IRCPage();
    page.ActiveIRC1->Disconnect();
    page.txtSay->clear();
    page.txtChan->clear();
    // The caption goes back to its form without a channel name.
    page.cmdSendToChan->setText(kSendToChanCaption);
    MsgBox(QStringLiteral("You have been disconnected succesfully from the IRC server."), QStringLiteral("IRC"),
           MsgIcon::Information);
}

} // namespace tb
