/*
 * Answers the Interaction seam with Qt dialogs, each parented to the active window.
 * InstallWidgetInteraction installs a single static instance and sends settings-file write
 * failures to a warning box through MsgBox. Because MsgBox goes through the installed interaction,
 * those warnings come back into messageBox here. The yes/no and password prompts reuse the shared
 * frmYesNo and frmEnterPassword forms and read their Confirmed flag after exec returns.
 */
#include "shell/widgetinteraction.h"

#include "core/ini.h"
#include "shell/hooks.h"
#include "shell/prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

namespace tb {

MsgResult WidgetInteraction::messageBox(const MessageRequest& r) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(r.title);
    box.setTextFormat(Qt::PlainText); // server and file text is never markup
    // CRLF pairs become plain line feeds for the box. Plain-text format keeps tag-like text from
    // being rendered.
    box.setText(QString(r.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (r.icon) {
    case MsgIcon::None: break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    }
    switch (r.buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    // This branch takes the Ok button and a box closed without a listed button. For a Yes/No box
    // the latter counts as No; otherwise it counts as Ok.
    default: return r.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    }
}

bool WidgetInteraction::chooseFolder(const QString& title, QString* folder) {
    const QString chosen =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, QString(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty path: false, with *folder left unchanged.
    if (chosen.isEmpty())
        return false;
    *folder = chosen;
    return true;
}

int WidgetInteraction::certificateChoice(const CertificateQuestion& question) {
    // Without an askCertificate hook, every certificate is declined.
    return Hooks().askCertificate ? Hooks().askCertificate(question) : CertDecline;
}

bool WidgetInteraction::chooseColor(quint32* customColors, quint32* chosen) {
    // Colours are packed with red in the lowest byte. For example, 0x00336699 gives red 0x99,
    // green 0x66 and blue 0x33; toValue packs them back the same way.
    auto toColor = [](quint32 v) { return QColor(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff)); };
    auto toValue = [](const QColor& c) {
        return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
    };
    // customColors must hold at least min(16, customCount()) values. They are copied back even
    // when the dialog is cancelled, while *chosen is written only on accept.
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, toColor(customColors[i]));
    QColorDialog dialog(QApplication::activeWindow());
    const bool ok = dialog.exec() == QDialog::Accepted;
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
        customColors[i] = toValue(QColorDialog::customColor(i));
    if (ok)
        *chosen = toValue(dialog.selectedColor());
    return ok;
}

int WidgetInteraction::popupMenu(const QStringList& entries) {
    QMenu menu(QApplication::activeWindow());
    // A "-" entry becomes a separator with no action. Each action's data is its index in entries,
    // so for {"Open", "-", "Close"} choosing Close returns 2, and closing the menu returns -1.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i] == QLatin1String("-"))
            menu.addSeparator();
        else
            menu.addAction(entries[i])->setData(i);
    }
    const QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toInt() : -1;
}

bool WidgetInteraction::yesNoPrompt(const QString& title, const QString& message) {
    frmYesNo& prompt = YesNoPrompt();
    prompt.SetTitle(title);
    prompt.SetMessage(message);
    prompt.exec();
    return prompt.Confirmed;
}

bool WidgetInteraction::openUrl(const QString& url) {
    // Returns true only when the desktop service opened the address. CheckForUpdate ends the
    // program only on true.
    return QDesktopServices::openUrl(QUrl(url));
}

bool WidgetInteraction::passwordPrompt(QString* password) {
    frmEnterPassword& prompt = EnterPasswordPrompt();
    prompt.exec();
    // On cancel *password is left unchanged and the typed text is not read.
    if (!prompt.Confirmed)
        return false;
    *password = prompt.txtPassword->text();
    return true;
}

void InstallWidgetInteraction() {
    // Being static, the instance lives for the whole run, so the pointer given to SetInteraction
    // stays valid.
    static WidgetInteraction interaction;
    SetInteraction(&interaction);
    SetIniFailureHandler([](const QString& path, const QString& reason) {
        MsgBox(QStringLiteral("A setting could not be saved in %1:\r\n%2").arg(path, reason), QStringLiteral("Warning"),
               MsgIcon::Exclamation);
    });
}

} // namespace tb
