// The font stand-ins: readable installed families for the Windows families
// the pages name (installFontSubstitutes, declared in page_p.h), and the
// dialog font the pages were laid out for (DialogFont, declared in page.h).

#include "shell/page_p.h"

#include "shell/page.h"

#include <QFont>
#include <QStringList>

namespace tb {

// The Windows families the pages name, each with readable families of its
// kind. Without them fontconfig matches a missing family to whatever is
// installed, and "Impact" came out in a dingbats font on a desktop with the
// standard PostScript fonts.
void installFontSubstitutes() {
    const QStringList sans = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                              QStringLiteral("Noto Sans"),   QStringLiteral("Nimbus Sans"),
                              QStringLiteral("FreeSans"),    QStringLiteral("Sans Serif")};
    const QStringList condensed =
        QStringList{QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                    QStringLiteral("Nimbus Sans Narrow")} +
        sans;
    const QStringList mono = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                              QStringLiteral("Noto Sans Mono"),   QStringLiteral("Noto Mono"),
                              QStringLiteral("Nimbus Mono PS"),   QStringLiteral("FreeMono"),
                              QStringLiteral("Monospace")};
    // Arial's metric twin first: the pages' places and sizes were made for
    // a dialog font of that width, and the wider DejaVu Sans cuts captions.
    const QStringList arialWidth = QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                               QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans Condensed")} +
                                   sans;
    QFont::insertSubstitutions(QStringLiteral("Impact"), condensed);
    for (const char* family : {"Tahoma", "Verdana"})
        QFont::insertSubstitutions(QString::fromLatin1(family), sans);
    for (const char* family : {"Arial", "MS Sans Serif"})
        QFont::insertSubstitutions(QString::fromLatin1(family), arialWidth);
    for (const char* family : {"Terminal", "Courier New"})
        QFont::insertSubstitutions(QString::fromLatin1(family), mono);
}

QFont DialogFont() {
    static const bool substituted = (installFontSubstitutes(), true);
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

} // namespace tb
