#pragma once
// A page of the console: a top-level window with the frame every page
// shares (title bar, navigation bar, history box, log pane, command line)
// around its own content frame. One instance per page, created on first use
// and kept until the program ends.

#include <QWidget>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tb {

class Page : public QWidget {
    Q_OBJECT
public:
    // formName: "frmSiteManagement", ...; contentFrameName: "fraSiteManager", ...
    Page(const QString& formName, const QString& contentFrameName, bool hasCommandLine);
    ~Page() override;

    const QString& formName() const { return m_formName; }
    QWidget* contentFrame() const { return m_content; }

    // Frame controls, by the names the rest of the console uses.
    QLabel* lblWindowTitle = nullptr;
    QLabel* lblConnectedTo = nullptr;
    QLabel* imgMinimizeWindow = nullptr;
    QLabel* imgExitWindow = nullptr;
    QFrame* PVOutlookBar1 = nullptr;
    QLabel* lblExecutedCommandLog = nullptr;
    QPlainTextEdit* txtExecutedCommands = nullptr;
    QFrame* fraLog = nullptr;
    QPlainTextEdit* txtLog = nullptr;
    QLabel* lblSiteCommand = nullptr;
    QComboBox* cboSiteCMD1 = nullptr;
    QPushButton* cmdSiteCmdExecute1 = nullptr;

private:
    void followLogText();

    QString m_formName;
    QWidget* m_content = nullptr;
};

// Pixels of the skin, as the frame places its controls.
constexpr int kSkinWidth = 1024;
constexpr int kSkinHeight = 700;

} // namespace tb
