#pragma once
// What the edit-user page's two files share: reading a record of
// FetchedValues.

#include "users/frmedituser.h"

#include <QString>

namespace tb {

// The text a record holds; empty for an unset record or a check box's state.
inline QString recordText(const FetchedValue& v) {
    const QString* s = std::get_if<QString>(&v);
    return s ? *s : QString();
}

} // namespace tb
