#pragma once
// The user and group list fillers that other pages call. They send their
// commands privately, so that the traffic stays out of the log panes. A
// combo box of a page that has not been built is passed as null and left
// alone.

class QComboBox;

// The site's users, then its deleted users, into the combo.
void FillUsers(QComboBox* combo);
// The public and private groups into the four group lists of the edit-user page.
void FillPublicGroupsList();
// The public groups into the first combo and the private ones (without
// their "*") into the second, when one is given.
void FillGroupsCombo(QComboBox* publicGroups, QComboBox* privateGroups);
// As FillGroupsCombo, with the entry "*** All Users ***" at the end of the first combo.
void FillGroupsComboAllUsers(QComboBox* publicGroups, QComboBox* privateGroups);
// Narrows the combo to its first trial group, when it has one.
void FilterTrialGroups(QComboBox* combo);
// The public groups into the trial page's group list.
void FillPublicGroupsListTrial();
// The fields of a group that can be changed.
void FillGroupFieldCombo(QComboBox* combo);
// The flag names into the first combo and their keywords into the second.
void FillFlagsCombo(QComboBox* names, QComboBox* keywords);
