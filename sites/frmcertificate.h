#pragma once
// The question about a server certificate that the console does not trust:
// accept and save, accept once, or decline.

#include "core/seams.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tb {

class frmCertificate : public QDialog {
    Q_OBJECT
public:
    explicit frmCertificate(const CertificateQuestion& question, QWidget* parent = nullptr);

    // 0 decline (also when the window is closed), 1 accept and save, 2 accept once.
    short CertificateChoice = CertDecline;
    QString CertificateName;
    QString ServerName;

    QLabel* lblName = nullptr;
    QLabel* lblIssued1 = nullptr;
    QLabel* lblIssued2 = nullptr;
    QLabel* lblDetails = nullptr;
    QLabel* lblFingerprint = nullptr;
    QPushButton* cmdNo = nullptr;
    QPushButton* cmdCLean = nullptr;
    QPushButton* cmdYes = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Esc: accept once
};

// A fingerprint "AB:CD:..." in two lines of (nearly) even halves, the
// first ending in its ":"; a text without pairs as it is.
QString FingerprintLines(const QString& fingerprint);

} // namespace tb
