#pragma once
// Checks of values the operator picked or typed before they go into a
// command: a value the command takes as one word must hold no white space
// and no control character, free text no control character. A refused value
// gets an "Insufficient Input" box and must not be sent.

#include <QString>

namespace tb {

// True when value may be sent as one word; otherwise shows
// "<what> may not contain blanks or control characters." and returns false.
bool CheckOneWord(const QString& value, const QString& what);
// True when value may be sent as free text; otherwise shows
// "<what> may not contain control characters." and returns false.
bool CheckFreeText(const QString& value, const QString& what);

} // namespace tb
