/*
 * Checks a typed value before it goes into a command. A one-word value may hold no whitespace or
 * control character, and free text may hold no control character. When a check fails, an
 * information box names the value and the check returns false.
 */
#include "siteops/typedvalues.h"

#include "core/seams.h"

#include <algorithm>

namespace tb {
namespace {

const QString kTitle = QStringLiteral("Insufficient Input");

bool hasControl(const QString& value) {
    // Only Unicode category Cc counts here, such as tab, CR and LF.
    return std::any_of(value.begin(), value.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

bool CheckOneWord(const QString& value, const QString& what) {
    // isSpace also counts tabs and line breaks, so both "a b" and "a\tb" fail.
    const bool blank = std::any_of(value.begin(), value.end(), [](QChar c) { return c.isSpace(); });
    if (!blank && !hasControl(value))
        return true;
    MsgBox(QStringLiteral("%1 may not contain blanks or control characters.").arg(what), kTitle,
           MsgIcon::Information);
    return false;
}

bool CheckFreeText(const QString& value, const QString& what) {
    if (!hasControl(value))
        return true;
    MsgBox(QStringLiteral("%1 may not contain control characters.").arg(what), kTitle, MsgIcon::Information);
    return false;
}

} // namespace tb
