/*
 * Builds the yes/no and password dialogs by hand, with fixed geometry, and keeps one of each in a
 * function-local QPointer so it is made on first use and reused. Both buttons of each dialog set
 * Confirmed and hide the dialog, and reject sends Esc through the No or Cancel button. Closing the
 * yes/no window sets Confirmed false. Closing the password window also marks it for unloading, and
 * the next EnterPasswordPrompt deletes it and makes a new one. UnloadEnterPassword clears the
 * typed text before deleting.
 */
#include "shell/prompts.h"

#include "shell/page.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace tb {
namespace {

// Each button is 81 by 26 pixels at an absolute position, named so findChild can reach it.
QPushButton* button(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, 81, 26);
    return b;
}

// A dialog deleted elsewhere makes the pointer null, and YesNoPrompt then makes a new one.
QPointer<frmYesNo>& yesNo() {
    static QPointer<frmYesNo> dialog;
    return dialog;
}
QPointer<frmEnterPassword>& password() {
    static QPointer<frmEnterPassword> dialog;
    return dialog;
}

} // namespace

frmYesNo::frmYesNo() {
    setObjectName(QStringLiteral("frmYesNo"));
    setModal(true);
    setFixedSize(361, 118);
    setFont(DialogFont());
    // White message text on the console's dark blue.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x1d, 0x2b, 0x45));
    setPalette(pal);
    // Without auto-fill the Window colour set above would not be painted behind the children.
    setAutoFillBackground(true);

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry(12, 10, 337, 57); // about four lines
    lblMessage->setWordWrap(true);
    // Plain text, so a message is shown as written and never read as rich text.
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The style hint picks a sans-serif fallback where that family is not installed.
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    lblMessage->setFont(font);
    QPalette text = lblMessage->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    lblMessage->setPalette(text);

    cmdYes = button(this, "cmdYes", QStringLiteral("&Yes"), 180, 80);
    cmdNo = button(this, "cmdNo", QStringLiteral("&No"), 268, 80);
    cmdNo->setDefault(true); // Enter and Esc both answer No
    // The answer is carried by Confirmed; the buttons hide the dialog rather than setting a result
    // code.
    connect(cmdYes, &QPushButton::clicked, this, [this] {
        Confirmed = true;
        hide();
    });
    connect(cmdNo, &QPushButton::clicked, this, [this] {
        Confirmed = false;
        hide();
    });
}

void frmYesNo::SetMessage(const QString& strMessage) {
    lblMessage->setText(strMessage);
}

void frmYesNo::SetTitle(const QString& strTitle) {
    setWindowTitle(strTitle);
}

// Esc answers exactly as clicking No does.
void frmYesNo::reject() {
    cmdNo->click();
}

void frmYesNo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus goes back to No each time the dialog is shown.
    cmdNo->setFocus();
}

void frmYesNo::closeEvent(QCloseEvent* event) {
    // Closing from the title bar bypasses the buttons, so the answer is set to No here.
    Confirmed = false;
    QDialog::closeEvent(event);
}

frmEnterPassword::frmEnterPassword() {
    setObjectName(QStringLiteral("frmEnterPassword"));
    setModal(true);
    setWindowTitle(QStringLiteral("Enter Password"));
    setFixedSize(281, 96);
    setFont(DialogFont());

    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setGeometry(80, 14, 189, 24);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    Label1 = new QLabel(QStringLiteral("Password"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 17, 64, 18);
    // The buddy ties the label to the password box it names.
    Label1->setBuddy(txtPassword);

    cmdYes = button(this, "cmdYes", QStringLiteral("&Ok"), 100, 56);
    cmdNo = button(this, "cmdNo", QStringLiteral("&Cancel"), 188, 56);
    // Here Enter answers Ok, unlike the yes/no prompt where it answers No.
    cmdYes->setDefault(true);
    connect(cmdYes, &QPushButton::clicked, this, [this] {
        Confirmed = true;
        hide();
    });
    connect(cmdNo, &QPushButton::clicked, this, [this] {
        Confirmed = false;
        hide();
    });
}

void frmEnterPassword::reject() {
    cmdNo->click();
}

void frmEnterPassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    txtPassword->setFocus();
}

void frmEnterPassword::closeEvent(QCloseEvent* event) {
    Confirmed = false;
    // The window is kept until the next EnterPasswordPrompt, which replaces it.
    m_unload = true;
    QDialog::closeEvent(event);
}

frmYesNo& YesNoPrompt() {
    QPointer<frmYesNo>& d = yesNo();
    if (!d)
        d = new frmYesNo;
    return *d;
}

frmEnterPassword& EnterPasswordPrompt() {
    QPointer<frmEnterPassword>& d = password();
    // A closed prompt is deleted first, so the null check below makes a fresh one.
    if (d && d->unloadRequested())
        UnloadEnterPassword();
    if (!d)
        d = new frmEnterPassword;
    return *d;
}

void UnloadEnterPassword() {
    if (password())
        password()->txtPassword->clear();
    delete password().data();
    // Set to null explicitly, so the next EnterPasswordPrompt makes a new dialog.
    password() = nullptr;
}

} // namespace tb
