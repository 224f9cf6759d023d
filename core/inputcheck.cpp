/*
 * Character tests that walk a value's UTF-16 code units, and two checks that pair a test with a
 * warning box under one shared title. The checks return false after the box so the caller can stop
 * before sending.
 */
#include "core/inputcheck.h"

#include "core/seams.h"

namespace tb {
namespace {

const QString kTitle = QStringLiteral("Insufficient Input");

// Control characters of every kind: C0, DEL, C1, and the line and paragraph
// separators, which some peers take as line breaks too.
bool isControl(QChar c) {
    // The two separators fall outside Other_Control, so they are tested by name.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

bool HoldsLineBreakOrNul(QStringView text) {
    for (QChar c : text)
        if (IsLineBreakOrNul(c.unicode()))
            return true;
    return false;
}

bool IsOneWord(QStringView value) {
    // A tab or any other Unicode blank fails through isSpace, and NUL fails through isControl. An
    // empty value is never looped over, so it passes.
    for (QChar c : value)
        if (c.isSpace() || isControl(c))
            return false;
    return true;
}

bool IsFreeText(QStringView value) {
    for (QChar c : value)
        if (isControl(c))
            return false;
    return true;
}

bool IsDecimalDigits(QStringView value) {
    // Unlike IsOneWord and IsFreeText, an empty value is refused here.
    if (value.isEmpty())
        return false;
    for (QChar c : value)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool CheckOneWord(const QString& value, const QString& what) {
    if (IsOneWord(value))
        return true;
    // %1 takes what, so "Password" gives "Password may not contain blanks or control characters."
    MsgBox(QStringLiteral("%1 may not contain blanks or control characters.").arg(what), kTitle,
           MsgIcon::Exclamation);
    return false;
}

bool CheckFreeText(const QString& value, const QString& what) {
    if (IsFreeText(value))
        return true;
    MsgBox(QStringLiteral("%1 may not contain control characters.").arg(what), kTitle, MsgIcon::Exclamation);
    return false;
}

} // namespace tb
