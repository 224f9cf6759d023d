#pragma once
// The two small modal windows of the file-system browser: the nuke dialog,
// which collects a nuke's multiplier and reason or an unnuke's directory and
// reason and tells its caller whether the operator confirmed, and the viewer
// of a downloaded .nfo or .diz text.

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tb {

class frmNuke : public QDialog {
    Q_OBJECT
public:
    frmNuke();

    // True asks for the unnuke form (directory and reason), false for the
    // nuke form (multiplier and reason). Read when the dialog is loaded; kept
    // for the whole run, an unload leaves it as it is.
    static bool blnUnnuke;
    // True once Yes accepted the input; false again after No, a close and
    // every unload.
    bool blnOK = false;

    // The directory shown in lblDirName and offered in txtDirectory.
    void SetDirname(const QString& directory);
    // The window caption; loads the dialog (its layout follows blnUnnuke).
    void SetTitle(const QString& title);
    // Lays the dialog out for blnUnnuke, with empty boxes; done by SetTitle
    // when the dialog is not loaded.
    void Form_Load();
    // Closes the dialog and forgets its input: blnOK false, boxes emptied,
    // loaded again by the next SetTitle.
    void Unload();
    bool isLoaded() const { return m_loaded; }

    void cmdYes_Click();
    void cmdNo_Click();

    QLabel* lblDirName = nullptr;
    QFrame* Line1 = nullptr;
    QLabel* lbl1 = nullptr;
    QComboBox* cboNukeMultiplier = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtNukeReason = nullptr;
    QLabel* lblDirectory = nullptr;
    QLineEdit* txtDirectory = nullptr;
    QPushButton* cmdYes = nullptr;
    QPushButton* cmdNo = nullptr;

public slots:
    // Esc and the close box answer No.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_loaded = false;
};

// The one nuke dialog of the program, made on first use.
frmNuke& NukeDialog();

class frmNFO : public QDialog {
    Q_OBJECT
public:
    frmNFO();
    // Shows a text of lines each followed by CR LF (as NfoText makes it),
    // the last line's end included.
    void SetText(const QString& text);
    // Read-only: typed characters are dropped, the text can still be
    // selected and copied.
    QPlainTextEdit* txtNFO = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shrinks the window to the free room of the screen that holds the
    // main window and places it there.
    void fitOnScreen();
};

} // namespace tb
