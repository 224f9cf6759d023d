#pragma once
// The LIST line parser's general path on its own, without the shortcut for
// the usual `ls -l` line that ParseListSpans takes first; for the tests and
// benchmarks that hold the two side by side.

#include "core/listparser.h"

namespace tb {

// As ParseListSpans (the line end dropped the same way), always by the
// general path; ParseListSpans must give exactly the same for every line.
std::optional<ListSpans> ParseListSpansGeneral(QByteArrayView line);
std::optional<ListSpans> ParseListSpansGeneral(QStringView line);

} // namespace tb
