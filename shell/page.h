#pragma once
// A page of the console: a top-level window with the frame every page
// shares (title bar, navigation bar, history box, log pane, command line)
// around its own content frame. One instance per page, created on first use
// and kept until the program ends.
//
// The frame's handlers carry the names the rest of the console knows them
// by; Qt's events call them. In Skin Mode a page is a borderless window with
// our own painted skin at the fixed skin geometry; in Window Mode it is a
// plain window that the full-screen layout arranges to its size.

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tb {

class Page;

// The skin of a page. While transparent (Skin Mode) the page is a borderless
// window drawn with the skin picture; once turned off it is a plain window.
class ShapedForm : public QObject {
    Q_OBJECT
public:
    explicit ShapedForm(Page* page);
    bool transparent() const { return m_transparent; }
    void setTransparent(bool on);
    // Lets the operator move the window while the mouse button is held.
    void Drag();

private:
    Page* m_page;
    bool m_transparent = true;
};

class Page : public QWidget {
    Q_OBJECT
public:
    // formName: "frmSiteManagement", ...; contentFrameName: "fraSiteManager", ...
    Page(const QString& formName, const QString& contentFrameName, bool hasCommandLine);
    ~Page() override;

    const QString& formName() const { return m_formName; }
    QWidget* contentFrame() const { return m_content; }

    // Frame controls, by the names the rest of the console uses.
    ShapedForm* ShapedForm1 = nullptr;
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

    // Every key pressed on the page reaches Form_KeyDown first.
    bool keyPreview = false;

    // The entries of the log pane's menu, separators as "-".
    static const QStringList& LogMenuEntries();

    // Gives the content frame the second command line (Label17 "SITE
    // Command", cboSiteCMD, cmdSiteCmdExecute) at that place, under the
    // heading "Site Command". For pages whose content brings none itself.
    void addSecondCommandLine(int x, int y, int width);
    // The second command line of the content frame, when it has one.
    QComboBox* secondCommandBox() const { return m_secondBox; }
    QPushButton* secondCommandButton() const { return m_secondButton; }

    // The background picture of the skin; cleared in Window Mode.
    bool hasBackgroundPicture() const { return m_picture; }
    void clearBackgroundPicture();

    // ---- the frame's handlers ----
    // Key preview on, title label, navigation bar; a page with steps of its
    // own adds them after these. Run once, when the page is made.
    virtual void Form_Load();
    void Form_Activate();
    virtual void Form_Resize();
    // The exit sequence: closes the log file when TRACE_LOGGING is "Y" or
    // empty, unloads the page and ends the program at once. Runs once for
    // each close, whichever way the close was asked for.
    void Form_QueryUnload();
    // key: a Qt key code. F5 connects to the chosen site, F12 disconnects.
    void Form_KeyDown(int key);
    void imgExitWindow_Click();
    void imgMinimizeWindow_Click();
    void lblWindowTitle_MouseDown();
    void txtLog_MouseDown(Qt::MouseButton button);
    void mnuLogWindowCopy_Click();
    void mnuLogWindowClear_Click();
    void mnuLogWindowExportLog_Click();
    void cmdSiteCmdExecute1_Click();
    void cmdSiteCmdExecute_Click();
    // Sends the box's text as a SITE command and keeps it in the box's list.
    void ExecuteSiteCMD(QComboBox* box);

    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ShapedForm;
    void followLogText();
    void bindSecondCommandLine();
    // Borderless and shaped while the skin is on, a plain window without it.
    void applyWindowKind();
    void paintSkin(QPainter& p);

    QString m_formName;
    QWidget* m_content = nullptr;
    QComboBox* m_secondBox = nullptr;
    QPushButton* m_secondButton = nullptr;
    bool m_picture = true;
    bool m_exiting = false;
    // Moving the window by hand where the platform cannot move it.
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_dragOrigin;
};

// Copies the text box's selection to the clipboard.
void CopySelectionToClipboard(QPlainTextEdit* box);
// The font the pages and the console's dialogs were laid out for: the
// Windows dialog font, "MS Sans Serif" at 8 points, through its substitutes
// (a family of Arial's widths). Installs the substitutes on first use.
QFont DialogFont();

// Also told of every page that the exit sequence unloads, after the tray
// icon went and before the program ends.
void SetPageUnloadHandler(std::function<void(Page&)> handler);

// Pixels of the skin, as the frame places its controls.
constexpr int kSkinWidth = 1024;
constexpr int kSkinHeight = 700;

} // namespace tb
