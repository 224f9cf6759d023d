#pragma once
// The two small prompts: the yes/no question whose caller sets caption and
// message, and the start-up password prompt. Each is made on first use and
// stays, hidden, between uses; its flag and text keep their last values
// until a button sets them anew. Callers go through tb::UI() (yesNoPrompt,
// passwordPrompt), which shows these dialogs in the console.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tb {

class frmYesNo : public QDialog {
    Q_OBJECT
public:
    frmYesNo();

    void SetMessage(const QString& strMessage);
    void SetTitle(const QString& strTitle);

    // True after Yes; false after No, Esc, Enter or closing the window.
    bool Confirmed = false;

    QLabel* lblMessage = nullptr;
    QPushButton* cmdYes = nullptr;
    QPushButton* cmdNo = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

class frmEnterPassword : public QDialog {
    Q_OBJECT
public:
    frmEnterPassword();

    // True after Ok; false after Cancel, Esc or closing the window.
    bool Confirmed = false;
    // Closing the window unloads the prompt: the next use gets a new one.
    bool unloadRequested() const { return m_unload; }

    QLabel* Label1 = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdYes = nullptr;
    QPushButton* cmdNo = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_unload = false;
};

// The prompts, made on first use.
frmYesNo& YesNoPrompt();
frmEnterPassword& EnterPasswordPrompt();
// Unloads the password prompt, its text cleared (start-up does once its
// asking is over, whatever the answer).
void UnloadEnterPassword();

} // namespace tb
