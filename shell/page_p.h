#pragma once
// What the page frame's files share (the rest of the console includes
// page.h): the skin's colours, and the parts the frame is built from, each
// defined in a file of its own: the log mirror (mirroredtext.cpp), the title
// bar's pictures (titlepicture.cpp), the key preview (keypreview.cpp), the
// console's style (consolestyle.cpp) and the font stand-ins
// (fontsubstitutes.cpp).

#include <QColor>
#include <QLabel>
#include <QObject>
#include <QString>

#include <functional>

class QPlainTextEdit;

namespace tb {

// The skin's colours.
constexpr QColor kSkinTop(0x1b, 0x25, 0x36);
constexpr QColor kSkinBottom(0x10, 0x17, 0x22);
constexpr QColor kTitleTop(0x2b, 0x3c, 0x58);
constexpr QColor kTitleBottom(0x20, 0x2e, 0x46);
constexpr QColor kAccent(0x3f, 0x8c, 0xd9);
constexpr QColor kPanel(0x22, 0x30, 0x48);
constexpr QColor kPanelEdge(0x36, 0x48, 0x66);
constexpr QColor kTitleText(0xe9, 0xef, 0xf7);
constexpr QColor kDimText(0x9d, 0xb0, 0xca);
constexpr QColor kSiteText(0x8e, 0xd8, 0x9a);
constexpr QColor kContentBack(0xf2, 0xf4, 0xf8);
constexpr QColor kLogFrameBack(0xe4, 0xe9, 0xf0);

// A text box that mirrors a CR LF text of the log panes. Each insertion
// lays the box out and scrolls it, so lines that arrive during blocking work
// (a reply line each) are held and go in together: just before a window
// repaints, and when the work ends, so that the box holds every line once
// the operation has returned. The view stays at the end when it was there.
// A child of the box: it lives as long as the box does.
class MirroredText : public QObject {
public:
    MirroredText(QPlainTextEdit* box, const QString& text);

    // Shows this text in place of everything the box held.
    void reset(const QString& text);
    // Adds a piece of the text; held while blocking work runs.
    void append(const QString& line);
    // Puts the held pieces in the box; nothing when none are held.
    void flush();

private:
    QPlainTextEdit* m_box;
    QString m_held;
    bool m_pendingBreak = false; // the mirrored text ends with a line break not yet shown
    bool m_atEnd = true;         // the box shows its last line
};

// The minimise and exit pictures of the title bar: drawn here, lit while
// the mouse is over them, clicked by a left press and release on them.
class TitlePicture : public QLabel {
public:
    enum Kind { Minimise, Exit };
    // onClick runs on each click; it may be empty.
    TitlePicture(QWidget* parent, Kind kind, std::function<void()> onClick);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    Kind m_kind;
    std::function<void()> m_onClick;
    bool m_hover = false;
    bool m_pressed = false;
};

// Gives every page its key preview (Page::keyPreview, Page::Form_KeyDown):
// one filter on the application, installed on the first call; nothing
// before the application exists.
void installKeyPreview();

// Makes the console's style the application's, over the platform style,
// with the font stand-ins; once, and nothing before the application exists.
void installConsoleStyle();

// Stands readable installed families in for the Windows families the pages
// name ("MS Sans Serif", "Arial", "Impact", ...): run by installConsoleStyle
// and on DialogFont's first use.
void installFontSubstitutes();

} // namespace tb
