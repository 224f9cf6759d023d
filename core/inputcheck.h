#pragma once
// The one check of typed values before they go into a command line: a value
// the server takes as one word (user, group, new name, PID, IP mask,
// password) may hold no white space and no control character; a free-text
// value (reason, message, tagline, description) may hold blanks but no
// control character. A refused value gets a box titled "Insufficient Input"
// and the caller sends nothing.

#include <QString>
#include <QStringView>

namespace tb {

// The characters that end or cut a line of the FTP and IRC protocols and of
// the sites file: CR, LF and NUL. A command holding one is never sent.
constexpr bool IsLineBreakOrNul(char16_t c) {
    return c == u'\r' || c == u'\n' || c == u'\0';
}
// True when text holds a CR, LF or NUL anywhere.
bool HoldsLineBreakOrNul(QStringView text);

// True when the value holds no white space and no control character.
bool IsOneWord(QStringView value);
// True when the value holds no control character (blanks are fine).
bool IsFreeText(QStringView value);
// True when the value is one or more ASCII decimal digits and nothing else
// (no sign, no blank): a count or number as the site writes and takes it.
bool IsDecimalDigits(QStringView value);

// IsOneWord, else the box "<what> may not contain blanks or control
// characters." and false. An empty value passes (callers ask for
// missing input themselves).
bool CheckOneWord(const QString& value, const QString& what);
// IsFreeText, else the box "<what> may not contain control characters." and false.
bool CheckFreeText(const QString& value, const QString& what);

} // namespace tb
