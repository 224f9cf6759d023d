#pragma once
// Making a named control at a fixed place, as the pages lay themselves out.

#include <QString>
#include <QWidget>

namespace tb {
// A new W in parent, named as the console names it, at x, y with w x h pixels.
template <typename W> W* Place(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}
} // namespace tb
