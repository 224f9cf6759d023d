// The page frame (Page, declared in page.h): the frame's controls and their
// places, the skin (ShapedForm) and the kind of window it makes, following
// the log panes, the Enter key and the title bar's mouse, and the frame's
// handlers: the exit sequence, F5 and F12, the log pane's menu and the
// command lines. The parts the frame is built from have files of their own,
// declared in page_p.h: the log mirror, the title bar's pictures, the key
// preview, the console's style and the font stand-ins.

#include "shell/page.h"
#include "shell/page_p.h"

#include "core/ini.h"
#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "platform/place.h"
#include "shell/caption.h"
#include "shell/frmoptions.h"
#include "shell/fullscreen.h"
#include "shell/hooks.h"
#include "shell/hourglass.h"
#include "shell/navigation.h"
#include "shell/options.h"
#include "shell/paintpacer.h"
#include "shell/trayicon.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextEdit>
#include <QWindow>

namespace tb {
namespace {

// The command lines' "SITE Command" labels: narrow letters, so that the
// caption fits the room the box leaves it.
void useCommandLabelFont(QWidget* label) {
    QFont font = label->font();
    // Half a point smaller than the label's current size, so each call shrinks the font again.
    // Each label gets one call: in the constructor or in bindSecondCommandLine.
    font.setPointSizeF(font.pointSizeF() - 0.5);
    font.setStretch(QFont::SemiCondensed);
    label->setFont(font);
}

void setColors(QWidget* w, QPalette::ColorRole role, const QColor& color) {
    // Copies the widget's palette and changes one role, so every other role it had stays as it
    // was.
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

std::function<void(Page&)>& unloadHandler() {
    // A function-local static, so the handler exists before any page is made. SetPageUnloadHandler
    // replaces it, and Form_QueryUnload calls it only when it is set.
    static std::function<void(Page&)> handler;
    return handler;
}

} // namespace

// ---- skin -------------------------------------------------------------------

ShapedForm::ShapedForm(Page* page) : QObject(page), m_page(page) {
    setObjectName(QStringLiteral("ShapedForm1"));
}

void ShapedForm::setTransparent(bool on) {
    if (m_transparent == on)
        return;
    // Only a real change gets here. The page then works out its window flags again from
    // transparent() and repaints, because paintEvent draws the skin only while transparent()
    // holds.
    m_transparent = on;
    m_page->applyWindowKind();
    m_page->update();
}

void ShapedForm::Drag() {
    QWindow* window = m_page->windowHandle();
    // startSystemMove returns false when the platform cannot move the window. eventFilter then
    // drags by hand from the page's current position, using the press point it stored before
    // calling this.
    if (window && window->startSystemMove())
        return;
    // The platform cannot move it: the page follows the mouse itself until
    // the button is released.
    m_page->m_dragging = true;
    m_page->m_dragOrigin = m_page->pos();
}

// ---- page -------------------------------------------------------------------

const QStringList& Page::LogMenuEntries() {
    // The "-" separators sit at indexes 1 and 3, so txtLog_MouseDown acts only on 0 (Copy), 2
    // (Clear Log) and 4 (Export Log).
    static const QStringList entries = {QStringLiteral("Copy"), QStringLiteral("-"), QStringLiteral("Clear Log"),
                                        QStringLiteral("-"), QStringLiteral("Export Log")};
    return entries;
}

// Builds the whole frame at fixed skin coordinates on a kSkinWidth by kSkinHeight window. The
// controls are made before the event filters are installed, the window kind is set and the log
// text is followed, since each of those steps uses the controls.
Page::Page(const QString& formName, const QString& contentFrameName, bool hasCommandLine) : m_formName(formName) {
    setObjectName(formName);
    // Closing a page does not end the application by itself. Form_QueryUnload ends the program
    // explicitly.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(kSkinWidth, kSkinHeight);
    // Only the first page made installs the application's key filter; later calls return at once.
    installKeyPreview();
    installConsoleStyle();
    PaintPacer::instance();
    setFont(DialogFont());

    ShapedForm1 = new ShapedForm(this);
    lblWindowTitle = Place<QLabel>(this, "lblWindowTitle", 434, 13, 267, 21);
    lblWindowTitle->setText(QStringLiteral("Label2"));
    lblWindowTitle->setTextFormat(Qt::PlainText);
    lblWindowTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setColors(lblWindowTitle, QPalette::WindowText, kDimText);
    lblConnectedTo = Place<QLabel>(this, "lblConnectedTo", 706, 13, 223, 21);
    lblConnectedTo->setText(QStringLiteral("connected"));
    lblConnectedTo->setTextFormat(Qt::PlainText);
    lblConnectedTo->setIndent(8);
    setColors(lblConnectedTo, QPalette::WindowText, kSiteText);
    // The title pictures call back into the page's click handlers through these lambdas.
    imgMinimizeWindow = new TitlePicture(this, TitlePicture::Minimise, [this] { imgMinimizeWindow_Click(); });
    imgMinimizeWindow->setObjectName(QStringLiteral("imgMinimizeWindow"));
    imgMinimizeWindow->setGeometry(938, 12, 31, 18);
    imgExitWindow = new TitlePicture(this, TitlePicture::Exit, [this] { imgExitWindow_Click(); });
    imgExitWindow->setObjectName(QStringLiteral("imgExitWindow"));
    imgExitWindow->setGeometry(974, 12, 31, 18);
    // This frame only marks the bar's place. InstallOutlookBar later puts the bar inside it, and
    // paintSkin outlines it.
    PVOutlookBar1 = Place<QFrame>(this, "PVOutlookBar1", 10, 42, 246, 455);
    PVOutlookBar1->setAutoFillBackground(true);
    setColors(PVOutlookBar1, QPalette::Window, kPanel);
    lblExecutedCommandLog = Place<QLabel>(this, "lblExecutedCommandLog", 16, 510, 235, 19);
    lblExecutedCommandLog->setText(QStringLiteral("Command Log"));
    setColors(lblExecutedCommandLog, QPalette::WindowText, kDimText);
    txtExecutedCommands = Place<QPlainTextEdit>(this, "txtExecutedCommands", 10, 530, 246, 141);
    txtExecutedCommands->setReadOnly(true);
    {
        // Black on the button colour.
        QPalette p = txtExecutedCommands->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        p.setColor(QPalette::Text, Qt::black);
        txtExecutedCommands->setPalette(p);
        txtExecutedCommands->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); // "Terminal"
    }
    // The content frame takes the name the page kind passes in. It starts at x 266, right of the
    // 10 to 256 bar column, and addSecondCommandLine and bindSecondCommandLine build in it and
    // search it.
    m_content = Place<QFrame>(this, contentFrameName.toLatin1().constData(), 266, 36, 749, 345);
    m_content->setAutoFillBackground(true);
    setColors(m_content, QPalette::Window, kContentBack);
    fraLog = Place<QFrame>(this, "fraLog", 266, 380, 749, 299);
    fraLog->setAutoFillBackground(true);
    setColors(fraLog, QPalette::Window, kLogFrameBack);
    // With a command line the log box is 24 pixels shorter (253 against 277), leaving the row at y
    // 270 to 295 for the label, box and button.
    txtLog = Place<QPlainTextEdit>(fraLog, "txtLog", 8, 14, 731, hasCommandLine ? 253 : 277);
    txtLog->setReadOnly(true);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLog->setContextMenuPolicy(Qt::PreventContextMenu); // the log menu takes its place
    for (QPlainTextEdit* box : {txtLog, txtExecutedCommands})
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ApplyLogLook(txtLog);
    if (hasCommandLine) {
        lblSiteCommand = Place<QLabel>(fraLog, "lblSiteCommand", 6, 276, 85, 19);
        lblSiteCommand->setText(QStringLiteral("SITE Command"));
        useCommandLabelFont(lblSiteCommand);
        cboSiteCMD1 = Place<QComboBox>(fraLog, "cboSiteCMD1", 82, 272, 581, 21);
        cboSiteCMD1->setEditable(true);
        cboSiteCMD1->setInsertPolicy(QComboBox::NoInsert); // the command line keeps its own list
        cmdSiteCmdExecute1 = Place<QPushButton>(fraLog, "cmdSiteCmdExecute1", 668, 270, 73, 25);
        cmdSiteCmdExecute1->setText(QStringLiteral("E&xecute"));
        // The default button: keyPressEvent presses it on Enter whenever no push button has the
        // focus.
        cmdSiteCmdExecute1->setDefault(true);
        connect(cmdSiteCmdExecute1, &QPushButton::clicked, this, [this] { cmdSiteCmdExecute1_Click(); });
    }
    // Mouse events reach eventFilter from the title label (for dragging) and from the log's
    // viewport (for the right-click menu). The viewport, not the edit, receives the edit's mouse
    // presses.
    lblWindowTitle->installEventFilter(this);
    txtLog->viewport()->installEventFilter(this);
    // The page is still hidden here, so applyWindowKind sets the flags at once instead of queueing
    // the change.
    applyWindowKind();
    // Runs last, once txtLog and txtExecutedCommands exist, because the mirrors write into them
    // straight away.
    followLogText();
}

Page::~Page() = default;

void Page::followLogText() {
    LogPanes& panes = LogPanes::instance();
    // Each box starts from the panes' current text, so a page made late still shows the whole log.
    // The mirrors are children of their boxes and go with them.
    auto* log = new MirroredText(txtLog, panes.logText());
    auto* history = new MirroredText(txtExecutedCommands, panes.historyText());
    connect(&panes, &LogPanes::logReset, this, [this, log](const QString& text) {
        log->reset(text);
        // After a reset the log box jumps to its end. The history box is reset with no scroll.
        txtLog->verticalScrollBar()->setValue(txtLog->verticalScrollBar()->maximum());
    });
    // Appended lines go to the mirror, which holds them while blocking work runs.
    connect(&panes, &LogPanes::logAppended, log, &MirroredText::append);
    connect(&panes, &LogPanes::historyReset, history, &MirroredText::reset);
    connect(&panes, &LogPanes::historyAppended, history, &MirroredText::append);
    connect(&panes, &LogPanes::bannerCaption, this, [this](const QString& caption) { setWindowTitle(caption); });
}

// Builds a second command line inside the content frame at x, y with the given width.
// bindSecondCommandLine later finds these controls by name and wires them up.
void Page::addSecondCommandLine(int x, int y, int width) {
    auto* heading = Place<QLabel>(m_content, "lblSiteCommandHeading", x, y, width, 19);
    heading->setText(QStringLiteral("Site Command"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* label = Place<QLabel>(m_content, "Label17", x, y + 26, 85, 19);
    label->setText(QStringLiteral("SITE Command"));
    const int buttonWidth = 77;
    // The box fills what the label column, the button and an 8-pixel gap leave. For example, width
    // 400 gives a box 400 - 88 - 77 - 8 = 227 wide, and the button starts at x + 323.
    auto* box = Place<QComboBox>(m_content, "cboSiteCMD", x + 88, y + 24, width - 88 - buttonWidth - 8, 22);
    box->setEditable(true);
    auto* button = Place<QPushButton>(m_content, "cmdSiteCmdExecute", x + width - buttonWidth, y + 22, buttonWidth, 25);
    button->setText(QStringLiteral("E&xecute"));
}

void Page::bindSecondCommandLine() {
    // Runs once: a stored box means the button is already connected.
    if (m_secondBox)
        return;
    auto* box = m_content->findChild<QComboBox*>(QStringLiteral("cboSiteCMD"));
    auto* button = m_content->findChild<QPushButton*>(QStringLiteral("cmdSiteCmdExecute"));
    // Pages without a second command line stop here. m_secondBox stays null, so
    // cmdSiteCmdExecute_Click sends nothing.
    if (!box || !button)
        return;
    m_secondBox = box;
    m_secondButton = button;
    if (auto* label = m_content->findChild<QLabel*>(QStringLiteral("Label17")))
        useCommandLabelFont(label);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Not the default button, so Enter still presses cmdSiteCmdExecute1 unless this button has the
    // focus.
    button->setDefault(false);
    connect(button, &QPushButton::clicked, this, [this] { cmdSiteCmdExecute_Click(); });
}

void Page::clearBackgroundPicture() {
    if (!m_picture)
        return;
    // From now on paintEvent fills the plain window colour, even while the skin is on.
    m_picture = false;
    update();
}

void Page::applyWindowKind() {
    const bool skinned = ShapedForm1->transparent();
    // A window the tray icon stands for stays a tool window (no taskbar entry).
    const bool tool = (windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
    // For example, a skinned page that is not a tool gets Qt::Window | Qt::FramelessWindowHint,
    // and a tray tool window in Window Mode gets Qt::Tool alone. Any other flag is dropped when
    // the set is replaced.
    const Qt::WindowFlags wanted =
        Qt::WindowFlags(tool ? Qt::Tool : Qt::Window) | (skinned ? Qt::FramelessWindowHint : Qt::WindowFlags());
    if (windowFlags() != wanted) {
        if (isVisible()) {
            // A shown window changes its kind between events, not inside one.
            QMetaObject::invokeMethod(
                this,
                [this, wanted] {
                    // setWindowFlags hides a shown window, so the place is kept and the window is
                    // shown again afterwards.
                    const QRect place = geometry();
                    setWindowFlags(wanted);
                    setGeometry(place);
                    show();
                },
                Qt::QueuedConnection);
        } else {
            setWindowFlags(wanted);
        }
    }
}

void Page::setVisible(bool visible) {
    // In Window Mode the skin is off before the page first shows.
    if (visible && gFullScreen)
        ShapedForm1->setTransparent(false);
    QWidget::setVisible(visible);
}

// Draws the skin by hand: a vertical gradient over the whole page, a 35-pixel title bar with the
// mark, name and subtitle, then outlines around the panels, taken from their current geometry.
void Page::paintSkin(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = rect();
    QLinearGradient back(all.topLeft(), all.bottomLeft());
    back.setColorAt(0, kSkinTop);
    back.setColorAt(1, kSkinBottom);
    p.fillRect(all, back);

    // Title bar with the program's mark on the left.
    const QRectF title(0, 0, width(), 35);
    QLinearGradient bar(title.topLeft(), title.bottomLeft());
    bar.setColorAt(0, kTitleTop);
    bar.setColorAt(1, kTitleBottom);
    p.fillRect(title, bar);
    // A one-pixel accent line along the title bar's bottom row, y 34.
    p.fillRect(QRectF(0, 34, width(), 1), kAccent);

    const QRectF mark(14, 7, 21, 21);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(mark, 4, 4);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(mark.left() + 5, mark.top() + 6), QPointF(mark.right() - 5, mark.top() + 6));
    p.drawLine(QPointF(mark.center().x(), mark.top() + 6), QPointF(mark.center().x(), mark.bottom() - 4));

    QFont name = font();
    name.setBold(true);
    name.setPointSizeF(font().pointSizeF() * 1.35);
    p.setFont(name);
    p.setPen(kTitleText);
    const QRectF nameBox(44, 0, 200, 35);
    QRectF used;
    // used receives the rectangle the name took, so the subtitle starts 10 pixels after the name
    // whatever the font.
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tollbrook"), &used);
    QFont small = font();
    p.setFont(small);
    p.setPen(kDimText);
    p.drawText(QRectF(used.right() + 10, 1, 240, 35), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Site administration console"));

    // Panels: the navigation column, the command history, the content and
    // log frames.
    p.setPen(QPen(kPanelEdge, 1));
    p.setBrush(Qt::NoBrush);
    const QRect bar1 = PVOutlookBar1->geometry();
    // Outlines sit 1.5 pixels outside each frame's geometry, so the line does not cover the
    // frame's own fill.
    p.drawRoundedRect(QRectF(bar1).adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);
    // Fixed coordinates around the "Command Log" label and the history box, which together run
    // from (10, 510) to (256, 671).
    const QRectF history(8.5, 503.5, 249, 171);
    p.setBrush(kPanel);
    p.drawRoundedRect(history, 4, 4);
    p.setBrush(Qt::NoBrush);
    // The content and log frames share one outline, the rectangle that covers both.
    const QRect content = m_content->geometry().united(fraLog->geometry());
    p.drawRoundedRect(QRectF(content).adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);

    // The window's own edge.
    p.setPen(QPen(kPanelEdge.lighter(130), 1));
    p.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
}

void Page::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The skin is drawn only while it is on and the background picture has not been cleared;
    // otherwise the page fills with its palette's window colour.
    if (ShapedForm1->transparent() && m_picture)
        paintSkin(p);
    else
        p.fillRect(rect(), palette().window());
}

bool Page::event(QEvent* e) {
    // Each activation runs the layout again, as resizes and shows do.
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(e);
}

void Page::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Form_Resize();
}

void Page::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    Form_Resize();
}

void Page::closeEvent(QCloseEvent* e) {
    // The close is always accepted. Form_QueryUnload ends the program, and its own flag turns a
    // close started inside it into a no-op.
    Form_QueryUnload();
    e->accept();
}

void Page::keyPressEvent(QKeyEvent* e) {
    // Enter that no control took presses the push button with the focus, or
    // else the page's default button, the command line's Execute. A check
    // box or option button with the focus is not pressed: Enter would toggle
    // it (on the options page that writes the setting at once).
    const int key = e->key();
    // Only pages with the bottom command line handle Enter here; on the others the key goes to the
    // base handler.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && cmdSiteCmdExecute1) {
        QWidget* focus = focusWidget();
        // Multi-line text boxes keep Enter for themselves.
        if (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus)) {
            QWidget::keyPressEvent(e);
            return;
        }
        QAbstractButton* button = qobject_cast<QPushButton*>(focus);
        if (!button)
            button = cmdSiteCmdExecute1;
        // A disabled or hidden button lets Enter fall through to the base handler.
        if (button->isEnabled() && button->isVisibleTo(this)) {
            e->accept();
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

bool Page::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lblWindowTitle) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The press point is stored before Drag, which needs it when the platform cannot move
            // the window. Returning true keeps the label from handling the press.
            m_pressGlobal = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            lblWindowTitle_MouseDown();
            return true;
        case QEvent::MouseMove:
            if (m_dragging) {
                const QPoint now = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
                // Moves by how far the mouse went since the press, starting from the place the
                // page had then. For example, a press at (500, 20) with the page at (100, 50), and
                // the mouse now at (530, 25), moves the page to (130, 55).
                move(m_dragOrigin + (now - m_pressGlobal));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                m_dragging = false;
                return true;
            }
            break;
        default: break;
        }
        return false;
    }
    // Right presses are swallowed, so the pane's selection stays as it is while the menu opens.
    // Other buttons pass on to the pane.
    if (watched == txtLog->viewport() && e->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(e)->button();
        txtLog_MouseDown(button);
        return button == Qt::RightButton;
    }
    return QWidget::eventFilter(watched, e);
}

// ---- handlers -------------------------------------------------------------------

void Page::Form_Load() {
    // KeyPreview checks this flag and passes each key press to Form_KeyDown first.
    keyPreview = true;
    CreateCaptionWindow(*this);
    // Makes the navigation bar, if the page has none yet, and wires the second command line if the
    // page built one.
    InstallOutlookBar(*this);
    bindSecondCommandLine();
}

void Page::Form_Activate() {
    Form_Resize();
}

void Page::Form_Resize() {
    // Every layout goes through ArrangeFullScreenLayout, which does nothing in Skin Mode.
    ArrangeFullScreenLayout(this);
}

void Page::Form_QueryUnload() {
    if (m_exiting)
        return; // a close asked for while this one runs is the same close
    m_exiting = true;
    // The flag is cleared on every way out of this function.
    const auto closeDone = qScopeGuard([this] { m_exiting = false; });
    const QString traceLogging =
        ReadINI(QStringLiteral("APPL"), QStringLiteral("TRACE_LOGGING"), QString(), IniPath(kGeneralIni));
    // Closes the logging file when TRACE_LOGGING is Y, or is missing or empty. Any other value
    // leaves the file open.
    if (traceLogging == QLatin1String("Y") || traceLogging.isEmpty())
        CloseLoggingFile();
    Form_Unload(*this); // the tray icon goes
    // The registered unload handler runs after the tray icon goes and before the page hides.
    if (unloadHandler())
        unloadHandler()(*this);
    hide();
    EndProgramNow();
}

void Page::Form_KeyDown(int key) {
    // Only F5 and F12 do anything here, and each does nothing while its hook is empty.
    switch (key) {
    case Qt::Key_F5:
        if (Hooks().connectToSite)
            Hooks().connectToSite();
        break;
    case Qt::Key_F12:
        if (Hooks().disconnectFromSite)
            Hooks().disconnectFromSite();
        break;
    default: break;
    }
}

void Page::imgExitWindow_Click() {
    close();
}

void Page::imgMinimizeWindow_Click() {
    // Drops the active state and adds minimised, while other states, such as maximised, are kept.
    setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void Page::lblWindowTitle_MouseDown() {
    ShapedForm1->Drag();
}

void Page::txtLog_MouseDown(Qt::MouseButton button) {
    if (button != Qt::RightButton)
        return;
    // The pane stands still and opens no menu of its own while ours is up.
    int choice = -1;
    {
        txtLog->setUpdatesEnabled(false);
        txtLog->setEnabled(false);
        const auto paneBack = qScopeGuard([box = txtLog] {
            box->setEnabled(true);
            box->setUpdatesEnabled(true);
        });
        // Pending events run before the menu opens, while the pane takes no input.
        QCoreApplication::processEvents();
        // The scope ends before the switch, so the pane is enabled and updating again before a
        // choice, such as Clear Log, acts on it.
        choice = UI().popupMenu(LogMenuEntries());
    }
    switch (choice) {
    case 0: mnuLogWindowCopy_Click(); break;
    case 2: mnuLogWindowClear_Click(); break;
    case 4: mnuLogWindowExportLog_Click(); break;
    default: break;
    }
}

void Page::mnuLogWindowCopy_Click() {
    CopySelectionToClipboard(txtLog);
}

void Page::mnuLogWindowClear_Click() {
    TraceHook("mnuLogWindowClear_Click");
    ClearWholeLog();
}

void Page::mnuLogWindowExportLog_Click() {
    TraceHook("mnuLogWindowExportLog_Click");
    // Every pane holds the same text; the shared text keeps its CR LF ends.
    ExportLog(LogPanes::instance().logText());
}

void Page::cmdSiteCmdExecute1_Click() {
    ExecuteSiteCMD(cboSiteCMD1);
}

void Page::cmdSiteCmdExecute_Click() {
    // Only the add-user page traces this click.
    if (m_formName == QLatin1String("frmAddUser"))
        TraceHook("cmdSiteCmdExecute_Click");
    ExecuteSiteCMD(m_secondBox);
}

void Page::ExecuteSiteCMD(QComboBox* box) {
    TraceHook("ExecuteSiteCMD");
    // Logging is switched on even when nothing is sent.
    gLogEnabled = true;
    if (!box)
        return;
    const QString text = box->currentText();
    // Nothing is sent for an empty line, or when CheckSiteConnected answers false.
    if (text.isEmpty() || !CheckSiteConnected())
        return;
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    QString command = text;
    // The prefix check ignores case. For example, "site who" goes as typed, while "who" goes as
    // "SITE who".
    if (text.left(4).toUpper() != QLatin1String("SITE"))
        command = QStringLiteral("SITE ") + text;
    const CommandResult r = SendPublicCommand(command);
    TellNotAnswered(r);
    // The list keeps what went out, as the history does.
    if (!r.wentOut())
        return;
    // The list keeps the text as typed, without any added prefix, and only once.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) == text)
            return;
    box->addItem(text);
}

void CopySelectionToClipboard(QPlainTextEdit* box) {
    // A null box is ignored.
    if (box)
        box->copy();
}

void SetPageUnloadHandler(std::function<void(Page&)> handler) {
    // A new handler replaces the old one; an empty handler turns it off.
    unloadHandler() = std::move(handler);
}

} // namespace tb
