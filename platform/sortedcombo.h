#pragma once
// The drop-down lists of the user and group pages keep their entries sorted:
// alphabetically ignoring case, equal texts in the order they were added.
// Entries are added through these helpers, so any QComboBox can serve.

#include <QStringList>

class QComboBox;

namespace tb {

// Whether a sorts before b in such a list (ignoring case).
bool SortsBefore(const QString& a, const QString& b);
// The texts in list order: sorted ignoring case, ties kept in their order.
QStringList SortedEntries(QStringList texts);

// Adds the texts to the combo (not owned; null is left alone) at their
// sorted places, after equal entries it holds already. The combo's entries
// must be sorted already (as these helpers leave them). The edit text and
// the current entry stay, the current one found again by its place among
// the old entries. Many texts cost one sort and one refill of the list.
void AddSorted(QComboBox* combo, const QStringList& texts);
// One text; returns its index (-1 for a null combo).
int AddSorted(QComboBox* combo, const QString& text);

} // namespace tb
