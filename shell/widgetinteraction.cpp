#include "shell/widgetinteraction.h"

#include "core/ini.h"
#include "core/ui/frmcertificate.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace tb {

MsgResult WidgetInteraction::messageBox(const MessageRequest& r) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(r.title);
    box.setTextFormat(Qt::PlainText); // server and file text is never markup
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
    default: return r.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    }
}

bool WidgetInteraction::chooseFolder(const QString& title, QString* folder) {
    const QString chosen =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, QString(), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    *folder = chosen;
    return true;
}

int WidgetInteraction::certificateChoice(const CertificateQuestion& question) {
    frmCertificate dialog(question, QApplication::activeWindow());
    dialog.exec();
    return dialog.CertificateChoice;
}

void InstallWidgetInteraction() {
    static WidgetInteraction interaction;
    SetInteraction(&interaction);
    SetIniFailureHandler([](const QString& path, const QString& reason) {
        MsgBox(QStringLiteral("A setting could not be saved in %1:\r\n%2").arg(path, reason), QStringLiteral("Warning"),
               MsgIcon::Exclamation);
    });
}

} // namespace tb
