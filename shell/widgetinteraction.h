#pragma once
// The console's answers to the interaction seam: real dialogs.

#include "core/seams.h"

class QWidget;

namespace tb {

class WidgetInteraction : public Interaction {
public:
    MsgResult messageBox(const MessageRequest& request) override;
    bool chooseFolder(const QString& title, QString* folder) override;
    int certificateChoice(const CertificateQuestion& question) override;
    int popupMenu(const QStringList& entries) override;
    bool yesNoPrompt(const QString& title, const QString& message) override;
    bool passwordPrompt(QString* password) override;
    bool chooseColor(quint32* customColors, quint32* chosen) override;
    bool openUrl(const QString& url) override;
};

// Installs the dialogs and routes settings-file failures to a warning box.
void InstallWidgetInteraction();

} // namespace tb
