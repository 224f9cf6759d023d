#pragma once
// The 21 pictures of a page's navigation bar, 32 by 32 pixels, drawn here
// in one style. The bar's items use pictures 0, 3 to 12, 17, 18 and 20; the
// others keep the numbering.

#include <QIcon>
#include <QList>

namespace tb {

constexpr int kBarPictureCount = 21;
constexpr int kBarPictureSize = 32;

// A fresh image list for one page's bar.
QList<QIcon> MakeImageListLarge();

} // namespace tb
