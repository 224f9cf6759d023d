#include "shell/page.h"

#include "core/logpanes.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

namespace tb {
namespace {

// Log text uses CR LF line ends; the text boxes show plain line breaks.
QString forDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

template <typename W> W* make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// Appends to a text box that mirrors a CR LF text, keeping the view at the
// end when it was there.
void appendTo(QPlainTextEdit* box, const QString& line, bool& pendingBreak) {
    QScrollBar* bar = box->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QString text = line;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString insert = pendingBreak ? QStringLiteral("\n") : QString();
    pendingBreak = text.endsWith(QLatin1Char('\n'));
    if (pendingBreak)
        text.chop(1);
    insert += text;
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(insert);
    if (atEnd)
        bar->setValue(bar->maximum());
}

} // namespace

Page::Page(const QString& formName, const QString& contentFrameName, bool hasCommandLine) : m_formName(formName) {
    setObjectName(formName);
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(kSkinWidth, kSkinHeight);

    lblWindowTitle = make<QLabel>(this, "lblWindowTitle", 434, 13, 267, 21);
    lblConnectedTo = make<QLabel>(this, "lblConnectedTo", 706, 13, 223, 21);
    lblConnectedTo->setText(QStringLiteral("connected"));
    imgMinimizeWindow = make<QLabel>(this, "imgMinimizeWindow", 938, 12, 31, 18);
    imgExitWindow = make<QLabel>(this, "imgExitWindow", 974, 12, 31, 18);
    PVOutlookBar1 = make<QFrame>(this, "PVOutlookBar1", formName == QLatin1String("frmAbout") ? 9 : 10, 42, 246, 455);
    lblExecutedCommandLog = make<QLabel>(this, "lblExecutedCommandLog", 16, 510, 235, 19);
    lblExecutedCommandLog->setText(QStringLiteral("Command Log"));
    txtExecutedCommands = make<QPlainTextEdit>(this, "txtExecutedCommands", 10, 530, 246, 141);
    txtExecutedCommands->setReadOnly(true);
    m_content = make<QFrame>(this, contentFrameName.toLatin1().constData(), 266, 36, 749, 345);
    fraLog = make<QFrame>(this, "fraLog", 266, 380, 749, 299);
    txtLog = make<QPlainTextEdit>(fraLog, "txtLog", 8, 14, 731, hasCommandLine ? 253 : 277);
    txtLog->setReadOnly(true);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    for (QPlainTextEdit* box : {txtLog, txtExecutedCommands})
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (hasCommandLine) {
        lblSiteCommand = make<QLabel>(fraLog, "lblSiteCommand", 6, 276, 85, 19);
        lblSiteCommand->setText(QStringLiteral("SITE Command"));
        cboSiteCMD1 = make<QComboBox>(fraLog, "cboSiteCMD1", 82, 272, 581, 21);
        cboSiteCMD1->setEditable(true);
        cmdSiteCmdExecute1 = make<QPushButton>(fraLog, "cmdSiteCmdExecute1", 668, 270, 73, 25);
        cmdSiteCmdExecute1->setText(QStringLiteral("E&xecute"));
    }
    followLogText();
}

Page::~Page() = default;

void Page::followLogText() {
    LogPanes& panes = LogPanes::instance();
    txtLog->setPlainText(forDisplay(panes.logText()));
    txtExecutedCommands->setPlainText(forDisplay(panes.historyText()));
    // Whether the mirrored text ends with a line break not yet shown.
    auto logBreak = std::make_shared<bool>(panes.logText().endsWith(QStringLiteral("\r\n")));
    auto historyBreak = std::make_shared<bool>(panes.historyText().endsWith(QStringLiteral("\r\n")));
    connect(&panes, &LogPanes::logReset, this, [this, logBreak](const QString& text) {
        txtLog->setPlainText(forDisplay(text));
        *logBreak = text.endsWith(QStringLiteral("\r\n"));
        txtLog->verticalScrollBar()->setValue(txtLog->verticalScrollBar()->maximum());
    });
    connect(&panes, &LogPanes::logAppended, this,
            [this, logBreak](const QString& line) { appendTo(txtLog, line, *logBreak); });
    connect(&panes, &LogPanes::historyReset, this, [this, historyBreak](const QString& text) {
        txtExecutedCommands->setPlainText(forDisplay(text));
        *historyBreak = text.endsWith(QStringLiteral("\r\n"));
    });
    connect(&panes, &LogPanes::historyAppended, this,
            [this, historyBreak](const QString& line) { appendTo(txtExecutedCommands, line, *historyBreak); });
    connect(&panes, &LogPanes::bannerCaption, this, [this](const QString& caption) { setWindowTitle(caption); });
}

} // namespace tb
