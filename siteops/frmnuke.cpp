/*
 * Two modal dialogs laid out in twips converted to pixels: the nuke dialog and a read-only text
 * viewer. The nuke dialog is made once by NukeDialog and reused. SetTitle loads it for the current
 * blnUnnuke, SetDirname fills it, and then the dialog is shown. The caller reads blnOK afterwards,
 * which only cmdYes_Click sets true after every input check passes. Unload closes it and empties
 * it; the next SetTitle loads it again. frmNFO shows text with CR LF line ends and fits itself to
 * the free room of a screen each time it is shown.
 */
#include "siteops/frmnuke.h"

#include "core/inputcheck.h"
#include "core/seams.h"
#include "shell/hourglass.h"
#include "shell/page.h"
#include "siteops/browserlisting.h"
#include "siteops/typedvalues.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace tb {

namespace {

// Twips per pixel at 96 dpi (1440 / 96); every twip value is divided by this with integer
// truncation.
constexpr int kTwips = 15;
// The captions "Multiplier", "Reason" and "Directory" whole in the dialog
// font, and the boxes beside them ending where the layout ends them.
constexpr int kCaptionWidth = 780;
// 945 / 15 = 63 px; the boxes from here to kBoxRight are (5115 - 945) / 15 = 278 px wide.
constexpr int kBoxLeft = 945;
constexpr int kBoxRight = 5115;
const QColor kDarkBlue(0x00, 0x00, 0x80); // &H800000

// Converts each value by integer division; for example, twips(120, 60, 4995, 345) gives QRect(8,
// 4, 333, 23).
QRect twips(int left, int top, int width, int height) {
    return QRect(left / kTwips, top / kTwips, width / kTwips, height / kTwips);
}

// Auto-fill is needed for the Window colour to be painted behind the widget; the palette alone
// does not fill it.
void darkBlueWindow(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kDarkBlue);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Makes a child label with the caption painted in color through the WindowText role.
QLabel* label(QWidget* parent, const char* name, const QString& caption, const QColor& color) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// Room for the window manager's borders and title bar around a dialog.
constexpr int kFrameAllowance = 8;
// Used by fitOnScreen only before the window is shown, when Qt cannot yet report the real frame.
constexpr int kTitleAllowance = 40;

// CustomizeWindowHint drops the default decorations, so only a title bar and a close button
// remain, with no minimise or maximise.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

} // namespace

// Shared by every frmNuke; callers set it before SetTitle, because Form_Load reads it.
bool frmNuke::blnUnnuke = false;

frmNuke::frmNuke() : QDialog(nullptr, kDialogFlags) {
    setObjectName(QStringLiteral("frmNuke"));
    setWindowTitle(QStringLiteral("Nuke/Unnuke Directory"));
    setModal(true);
    // 349 x 116 px. The directory row placed at 1740 twips (116 px) therefore lies just outside
    // the client area.
    setFixedSize(5235 / kTwips, 1740 / kTwips);
    darkBlueWindow(this);
    // Laid out in twips for the dialog font, as the pages are.
    setFont(DialogFont());

    // The directory is shown as plain text, so a name containing markup characters is not rendered
    // as rich text.
    lblDirName = label(this, "lblDirName", QString(), Qt::yellow);
    lblDirName->setGeometry(twips(120, 60, 4995, 345));
    lblDirName->setTextFormat(Qt::PlainText);
    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setGeometry(0, 330 / kTwips, width(), 1); // across the window, not past its edge
    Line1->setAutoFillBackground(true);
    QPalette white = Line1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Line1->setPalette(white);

    // The ampersand makes Alt+M move focus to the buddy combo box.
    lbl1 = label(this, "lbl1", QStringLiteral("&Multiplier"), Qt::white);
    lbl1->setGeometry(twips(120, 480, kCaptionWidth, 285));
    cboNukeMultiplier = new QComboBox(this);
    cboNukeMultiplier->setObjectName(QStringLiteral("cboNukeMultiplier"));
    cboNukeMultiplier->setEditable(true);
    // Enter confirms the dialog; it does not add the typed text to the list.
    cboNukeMultiplier->setInsertPolicy(QComboBox::NoInsert);
    cboNukeMultiplier->setGeometry(twips(kBoxLeft, 450, 705, 315));
    lbl1->setBuddy(cboNukeMultiplier);

    Label1 = label(this, "Label1", QStringLiteral("&Reason"), Qt::white);
    Label1->setGeometry(twips(120, 870, kCaptionWidth, 285));
    txtNukeReason = new QLineEdit(this);
    txtNukeReason->setObjectName(QStringLiteral("txtNukeReason"));
    txtNukeReason->setGeometry(twips(kBoxLeft, 840, kBoxRight - kBoxLeft, 285));
    Label1->setBuddy(txtNukeReason);

    lblDirectory = label(this, "lblDirectory", QStringLiteral("Directory"), Qt::white);
    lblDirectory->setGeometry(twips(120, 1770, kCaptionWidth, 285));
    txtDirectory = new QLineEdit(this);
    txtDirectory->setObjectName(QStringLiteral("txtDirectory"));
    txtDirectory->setGeometry(twips(kBoxLeft, 1740, kBoxRight - kBoxLeft, 285));
    txtDirectory->setToolTip(QStringLiteral("This has to be the ORIGINAL directory, without NUKED- indicator"));

    cmdYes = new QPushButton(QStringLiteral("&Yes"), this);
    cmdYes->setObjectName(QStringLiteral("cmdYes"));
    cmdYes->setGeometry(twips(1380, 1260, 1215, 375));
    // Enter presses Yes. cmdNo is kept from becoming the default when it has focus, so Enter never
    // answers No by accident.
    cmdYes->setDefault(true);
    cmdNo = new QPushButton(QStringLiteral("&No"), this);
    cmdNo->setObjectName(QStringLiteral("cmdNo"));
    cmdNo->setGeometry(twips(2700, 1260, 1215, 375));
    cmdNo->setAutoDefault(false);
    connect(cmdYes, &QPushButton::clicked, this, &frmNuke::cmdYes_Click);
    connect(cmdNo, &QPushButton::clicked, this, &frmNuke::cmdNo_Click);
}

// Resets the input, then lays out one of the two forms. SetDirname must come after this, because
// the clears below would wipe a directory set earlier.
void frmNuke::Form_Load() {
    m_loaded = true;
    blnOK = false;
    lblDirName->clear();
    txtNukeReason->clear();
    txtDirectory->clear();
    cboNukeMultiplier->clear();
    if (blnUnnuke) {
        lbl1->hide();
        cboNukeMultiplier->hide();
        // For an unnuke, the directory row moves up into the place of the hidden multiplier row.
        lblDirectory->move(lblDirectory->x(), lbl1->y());
        txtDirectory->move(txtDirectory->x(), cboNukeMultiplier->y());
        lblDirectory->show();
        txtDirectory->show();
        txtDirectory->setFocus();
    } else {
        // The directory row waits at the bottom edge, hidden.
        lblDirectory->setGeometry(twips(120, 1770, kCaptionWidth, 285));
        // Puts the row back at its constructor position, because an earlier unnuke load may have
        // moved it up.
        txtDirectory->setGeometry(twips(kBoxLeft, 1740, kBoxRight - kBoxLeft, 285));
        lblDirectory->hide();
        txtDirectory->hide();
        lbl1->show();
        cboNukeMultiplier->show();
        // The list holds 19 entries: 1 to 10, then 20 to 100 in steps of ten.
        for (int n = 1; n <= 10; ++n)
            cboNukeMultiplier->addItem(QString::number(n));
        for (int n = 20; n <= 100; n += 10)
            cboNukeMultiplier->addItem(QString::number(n));
        // No entry is preselected, so Yes refuses until a multiplier is picked or typed.
        cboNukeMultiplier->setCurrentIndex(-1);
        cboNukeMultiplier->setEditText(QString());
        cboNukeMultiplier->setFocus();
    }
}

// Goes straight to QDialog::reject, skipping the override; blnOK is already cleared here. Clearing
// m_loaded makes the next SetTitle run Form_Load.
void frmNuke::Unload() {
    blnOK = false;
    if (isVisible())
        QDialog::reject();
    m_loaded = false;
    lblDirName->clear();
    txtNukeReason->clear();
    txtDirectory->clear();
    cboNukeMultiplier->clear();
}

void frmNuke::SetDirname(const QString& directory) {
    lblDirName->setText(directory);
    txtDirectory->setText(directory);
}

void frmNuke::SetTitle(const QString& title) {
    // Loads first so the caption is set on a laid-out dialog. A dialog that is already loaded
    // keeps its layout, even if blnUnnuke changed since.
    if (!m_loaded)
        Form_Load();
    setWindowTitle(title);
}

// The checks run in order and stop at the first failure, leaving blnOK false and the dialog open.
// The empty-field checks come first, then the one-word checks, the digit check and finally the
// free-text check. An unnuke never checks the multiplier, and a nuke never checks the directory.
void frmNuke::cmdYes_Click() {
    const auto insufficient = [](const QString& text) {
        MsgBox(text, QStringLiteral("Insufficient Input"), MsgIcon::Information);
    };
    if (blnUnnuke && txtDirectory->text().isEmpty()) {
        insufficient(QStringLiteral("Please enter a directory first (without NUKE prefix). "));
        return;
    }
    if (!blnUnnuke && cboNukeMultiplier->currentText().isEmpty()) {
        insufficient(QStringLiteral("Please select/enter a multiplier first. "));
        return;
    }
    if (txtNukeReason->text().isEmpty()) {
        insufficient(QStringLiteral("Please enter a reason first. "));
        return;
    }
    // The values go into the command line as they stand: the directory and
    // the multiplier each as one word, the reason as free text.
    if (blnUnnuke && !CheckOneWord(txtDirectory->text(), QStringLiteral("The directory")))
        return;
    if (!blnUnnuke) {
        const QString multiplier = cboNukeMultiplier->currentText();
        if (!CheckOneWord(multiplier, QStringLiteral("The multiplier")))
            return;
        // A whole number of decimal digits, as the list offers them.
        if (!IsDecimalDigits(multiplier)) {
            insufficient(QStringLiteral("The multiplier must be a whole number."));
            return;
        }
    }
    if (!CheckFreeText(txtNukeReason->text(), QStringLiteral("The reason")))
        return;
    blnOK = true;
    // Accepts only after blnOK is set, so a caller woken by the dialog's end sees the answer.
    QDialog::accept();
}

void frmNuke::cmdNo_Click() {
    blnOK = false;
    QDialog::reject();
}

// Esc, and any other path that rejects the dialog, goes through No, so blnOK is cleared there too.
void frmNuke::reject() {
    cmdNo_Click();
}

void frmNuke::closeEvent(QCloseEvent* event) {
    blnOK = false;
    QDialog::closeEvent(event);
}

// Made on first call with no parent and never deleted, so its state (including m_loaded) lasts for
// the whole run.
frmNuke& NukeDialog() {
    static frmNuke* dialog = new frmNuke;
    return *dialog;
}

frmNFO::frmNFO() : QDialog(nullptr, kDialogFlags) {
    setObjectName(QStringLiteral("frmNFO"));
    setWindowTitle(QStringLiteral("View NFO"));
    setModal(true);
    // 726 x 696 px at most; fitOnScreen shrinks it when the screen is smaller.
    setFixedSize(10890 / kTwips, 10440 / kTwips);
    darkBlueWindow(this);
    txtNFO = new QPlainTextEdit(this);
    txtNFO->setObjectName(QStringLiteral("txtNFO"));
    txtNFO->setGeometry(twips(0, 30, 10875, 10425));
    txtNFO->setReadOnly(true);
    txtNFO->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtNFO->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtNFO->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Terminal, a bitmap font of another platform, where it exists;
    // otherwise the system's fixed-width font at a size that reads like it,
    // so the box art lines up as in the log panes.
    const QString terminal = QStringLiteral("Terminal");
    QFont font(terminal, 6);
    // Compares family names case-insensitively. When Terminal is missing, the 6-point size set
    // above is replaced by 9 points.
    if (!QFontDatabase::families().contains(terminal, Qt::CaseInsensitive)) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(9.0);
    }
    font.setBold(true);
    txtNFO->setFont(font);
    QPalette p = txtNFO->palette();
    p.setColor(QPalette::Base, kDarkBlue);
    p.setColor(QPalette::Text, Qt::white);
    txtNFO->setPalette(p);
}

void frmNFO::SetText(const QString& text) {
    QString shown = text;
    // Turns each CR LF into one line break, so the box shows no extra empty lines.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    txtNFO->setPlainText(shown);
}

void frmNFO::showEvent(QShowEvent* event) {
    // Turns the busy pointer off. The fit and placement happen before the base show, so the window
    // does not first appear at its old size.
    SetHourglass(false);
    fitOnScreen();
    QDialog::showEvent(event);
}

// With a 1366 x 728 free area and the 8 x 40 allowance, the window gets a width of min(726, 1358)
// = 726 and a height of min(696, 688) = 688, then is centred and clamped into that area.
void frmNFO::fitOnScreen() {
    // The screen of the main window, or of whatever window is active.
    const QWidget* owner = QApplication::activeWindow();
    // The dialog itself can be the active window when it is shown again; in that case the parent
    // is used instead.
    if (!owner || owner == this)
        owner = parentWidget();
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // The frame of a window not yet placed is not known: leave room for a
    // title bar and borders.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(kFrameAllowance, kTitleAllowance);
    const QSize full(10890 / kTwips, 10440 / kTwips);
    const QSize fit(std::min(full.width(), room.width() - frame.width()),
                    std::min(full.height(), room.height() - frame.height()));
    setFixedSize(fit);
    // The box keeps its 2 px top offset (30 twips) and takes the rest of the fitted size.
    txtNFO->setGeometry(0, 30 / kTwips, fit.width(), fit.height() - 30 / kTwips);
    QRect place(QPoint(), fit + frame);
    place.moveCenter(owner ? owner->frameGeometry().center() : room.center());
    // QRect::right() is left + width - 1, hence the + 1. std::max keeps the lower bound no greater
    // than the upper one, which std::clamp requires, when the window is wider than the free area.
    place.moveLeft(std::clamp(place.left(), room.left(), std::max(room.left(), room.right() + 1 - place.width())));
    place.moveTop(std::clamp(place.top(), room.top(), std::max(room.top(), room.bottom() + 1 - place.height())));
    move(place.topLeft());
}

} // namespace tb
