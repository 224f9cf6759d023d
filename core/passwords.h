#pragma once
// Generated passwords (the options page and the user pages make them).

#include <QString>

// A new random password of that many characters from A-Z, a-z and 0-9
// (the kind first, each a third, then the character); "" for 0 or less.
QString PasswordGenerator(short length);
