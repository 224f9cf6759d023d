#include "platform/sortedcombo.h"

#include <QComboBox>

#include <algorithm>

namespace tb {

bool SortsBefore(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

QStringList SortedEntries(QStringList texts) {
    std::stable_sort(texts.begin(), texts.end(), SortsBefore);
    return texts;
}

void AddSorted(QComboBox* combo, const QStringList& texts) {
    if (!combo || texts.isEmpty())
        return;
    const QStringList added = SortedEntries(texts);
    const int count = combo->count();
    if (count == 0) {
        // Filling an empty box chooses nothing (QComboBox would choose its
        // first entry), as after a refill of a box with no choice.
        const QString editText = combo->isEditable() ? combo->currentText() : QString();
        const QSignalBlocker quiet(combo);
        combo->addItems(added);
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->setEditText(editText);
        return;
    }
    QStringList old;
    old.reserve(count);
    for (int i = 0; i < count; ++i)
        old.append(combo->itemText(i));
    QStringList merged;
    merged.reserve(count + added.size());
    // Old entries first among equals: they were added earlier.
    std::merge(old.cbegin(), old.cend(), added.cbegin(), added.cend(), std::back_inserter(merged),
               SortsBefore);
    const int current = combo->currentIndex();
    int newCurrent = -1;
    if (current >= 0) {
        // Its place in the merged list: after the new texts that sort before
        // it (equal new texts went after it).
        const QString& text = old.at(current);
        newCurrent = current + int(std::lower_bound(added.cbegin(), added.cend(), text, SortsBefore) -
                                   added.cbegin());
    }
    const QString editText = combo->isEditable() ? combo->currentText() : QString();
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItems(merged);
    combo->setCurrentIndex(newCurrent);
    if (combo->isEditable())
        combo->setEditText(editText);
}

int AddSorted(QComboBox* combo, const QString& text) {
    if (!combo)
        return -1;
    int at = combo->count();
    // After the last entry that does not sort after the text.
    while (at > 0 && SortsBefore(text, combo->itemText(at - 1)))
        --at;
    if (combo->count() > 0) {
        combo->insertItem(at, text);
        return at;
    }
    AddSorted(combo, QStringList{text});
    return 0;
}

} // namespace tb
