/*
 * Asks the operator, in a modal dialog, whether to trust a server certificate, and records the
 * answer. The constructor fills the labels from a CertificateQuestion and wires the three buttons.
 * Each button sets CertificateChoice, hides the window and ends the dialog with that same value as
 * its result code. Closing the window declines, and Esc goes through Accept Once. An arrow cursor
 * overrides the application cursor while the dialog is up and is restored when it finishes.
 */
#include "sites/frmcertificate.h"

#include "shell/page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tb {

namespace {
// Room around the question, and the width its texts wrap at.
constexpr int kMargin = 14;
constexpr int kTextWidth = 440;
} // namespace

frmCertificate::frmCertificate(const CertificateQuestion& q, QWidget* parent)
    : QDialog(parent), CertificateName(q.certificateName), ServerName(q.serverName) {
    setObjectName(QStringLiteral("frmCertificate"));
    setWindowTitle(QStringLiteral("Server certificate"));
    setModal(true);
    // This is undone by the finished handler at the end of the constructor. The three buttons, Esc
    // and closing all end through done(), which emits finished.
    QApplication::setOverrideCursor(Qt::ArrowCursor);

    setFont(DialogFont());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(10);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setTextFormat(Qt::PlainText);
    lblName->setWordWrap(true);
    // Wide enough for the question in two or three lines, not a tall column.
    lblName->setMinimumWidth(kTextWidth);
    // Plain text format, so a name holding markup characters is shown literally.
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
    lblDetails->setMinimumWidth(kTextWidth);
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm");
    // %5 is empty when the question has no status; otherwise it adds a line "Problem: " plus the
    // status. Both dates use the yyyy-MM-dd HH:mm form.
    lblDetails->setText(QStringLiteral("Subject: %1\nIssuer: %2\nValid from %3 to %4%5\nSHA-256 fingerprint:")
                            .arg(q.subject, q.issuer, q.validFrom.toString(fmt), q.validTo.toString(fmt),
                                 q.status.isEmpty() ? QString() : QStringLiteral("\nProblem: ") + q.status));
    layout->addWidget(lblDetails);
    // The fingerprint in even halves of fixed-width characters, one under
    // the other, never wrapped in the middle of a pair.
    lblFingerprint = new QLabel(this);
    lblFingerprint->setObjectName(QStringLiteral("lblFingerprint"));
    lblFingerprint->setTextFormat(Qt::PlainText);
    lblFingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed-width font is one point larger than the dialog's font, so the hex pairs stay
    // readable.
    fixed.setPointSize(font().pointSize() + 1);
    lblFingerprint->setFont(fixed);
    lblFingerprint->setText(FingerprintLines(q.fingerprint));
    lblFingerprint->setIndent(12);
    layout->addWidget(lblFingerprint);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    cmdNo = new QPushButton(QStringLiteral("Decline"), this);
    cmdNo->setObjectName(QStringLiteral("cmdNo"));
    cmdCLean = new QPushButton(QStringLiteral("A&ccept Once"), this);
    cmdCLean->setObjectName(QStringLiteral("cmdCLean"));
    cmdYes = new QPushButton(QStringLiteral("&Accept && Save"), this);
    cmdYes->setObjectName(QStringLiteral("cmdYes"));
    // As the default button, Enter means accept and save.
    cmdYes->setDefault(true);
    cmdYes->setAutoDefault(true);
    buttons->addStretch();
    buttons->addWidget(cmdNo);
    buttons->addWidget(cmdCLean);
    buttons->addWidget(cmdYes);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    // The dialog takes exactly its layout's size and can't be resized; the minimum widths of the
    // wrapped labels set that width.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The choice is stored before done(), so a caller that reads CertificateChoice after exec()
    // sees the same value exec() returned.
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

// The text is split on ":" and the first half gets the extra pair when the count is odd. For
// example, "AB:CD:EF" gives 3 pairs and half = 2, so the result is "AB:CD:" then a line break then
// "EF". A 32-pair fingerprint splits 16 and 16. Text with no ":" (the empty string too) has one
// piece and comes back unchanged.
QString FingerprintLines(const QString& fingerprint) {
    const QStringList pairs = fingerprint.split(QLatin1Char(':'));
    if (pairs.size() < 2)
        return fingerprint;
    const qsizetype half = (pairs.size() + 1) / 2;
    return pairs.mid(0, half).join(QLatin1Char(':')) + QStringLiteral(":\n") + pairs.mid(half).join(QLatin1Char(':'));
}

void frmCertificate::reject() {
    // Esc and any other reject() go through the Accept Once button, so its handler sets the choice
    // and ends the dialog.
    cmdCLean->click();
}

// Closing from the title bar declines. The event is accepted so the window closes, and done() sets
// the result code and emits finished.
void frmCertificate::closeEvent(QCloseEvent* event) {
    CertificateChoice = CertDecline;
    event->accept();
    done(CertDecline);
}

} // namespace tb
