#include "sites/frmcertificate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tb {

frmCertificate::frmCertificate(const CertificateQuestion& q, QWidget* parent)
    : QDialog(parent), CertificateName(q.certificateName), ServerName(q.serverName) {
    setObjectName(QStringLiteral("frmCertificate"));
    setWindowTitle(QStringLiteral("Server certificate"));
    setModal(true);
    QApplication::setOverrideCursor(Qt::ArrowCursor);

    auto* layout = new QVBoxLayout(this);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setTextFormat(Qt::PlainText);
    lblName->setWordWrap(true);
    lblName->setText(QStringLiteral("The common name on the certificate , '") + CertificateName +
                     QStringLiteral("' is invalid or does not match the server name, '") + ServerName +
                     QStringLiteral("'."));
    layout->addWidget(lblName);

    auto* grid = new QGridLayout;
    lblIssued1 = new QLabel(CertificateName, this);
    lblIssued1->setObjectName(QStringLiteral("lblIssued1"));
    lblIssued2 = new QLabel(CertificateName, this);
    lblIssued2->setObjectName(QStringLiteral("lblIssued2"));
    grid->addWidget(new QLabel(QStringLiteral("Issued to:"), this), 0, 0);
    grid->addWidget(lblIssued1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Issued by:"), this), 1, 0);
    grid->addWidget(lblIssued2, 1, 1);
    for (QLabel* l : {lblIssued1, lblIssued2})
        l->setTextFormat(Qt::PlainText);
    layout->addLayout(grid);

    // What the operator needs to judge the certificate.
    lblDetails = new QLabel(this);
    lblDetails->setObjectName(QStringLiteral("lblDetails"));
    lblDetails->setTextFormat(Qt::PlainText);
    lblDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDetails->setWordWrap(true);
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm");
    lblDetails->setText(QStringLiteral("Subject: %1\nIssuer: %2\nValid from %3 to %4\nSHA-256 fingerprint:\n%5%6")
                            .arg(q.subject, q.issuer, q.validFrom.toString(fmt), q.validTo.toString(fmt), q.fingerprint,
                                 q.status.isEmpty() ? QString() : QStringLiteral("\nProblem: ") + q.status));
    layout->addWidget(lblDetails);

    auto* buttons = new QHBoxLayout;
    cmdNo = new QPushButton(QStringLiteral("Decline"), this);
    cmdNo->setObjectName(QStringLiteral("cmdNo"));
    cmdCLean = new QPushButton(QStringLiteral("A&ccept Once"), this);
    cmdCLean->setObjectName(QStringLiteral("cmdCLean"));
    cmdYes = new QPushButton(QStringLiteral("&Accept && Save"), this);
    cmdYes->setObjectName(QStringLiteral("cmdYes"));
    cmdYes->setDefault(true);
    cmdYes->setAutoDefault(true);
    buttons->addWidget(cmdNo);
    buttons->addWidget(cmdCLean);
    buttons->addWidget(cmdYes);
    layout->addLayout(buttons);

    connect(cmdYes, &QPushButton::clicked, this, [this] {
        CertificateChoice = CertAcceptAndSave;
        hide();
        done(CertAcceptAndSave);
    });
    connect(cmdCLean, &QPushButton::clicked, this, [this] {
        CertificateChoice = CertAcceptOnce;
        hide();
        done(CertAcceptOnce);
    });
    connect(cmdNo, &QPushButton::clicked, this, [this] {
        CertificateChoice = CertDecline;
        hide();
        done(CertDecline);
    });
    connect(this, &QDialog::finished, this, [] { QApplication::restoreOverrideCursor(); });
}

void frmCertificate::reject() {
    cmdCLean->click();
}

void frmCertificate::closeEvent(QCloseEvent* event) {
    CertificateChoice = CertDecline;
    event->accept();
    done(CertDecline);
}

} // namespace tb
