#pragma once
// The user and group list fillers that other pages call. They send their
// commands privately, so that the traffic stays out of the log panes. A
// control of a page that has not been built is passed as null (or not
// found by its name) and left alone; nothing is sent for it.
//
// Lists are filled with every name of the reply (no bound of 500) up to the
// first empty name; drop-down lists keep their entries sorted (AddSorted).
// A list changes only when its commands were accepted: one refused, not sent
// or cut leaves it as it was, and the operator is told why (once per action).

class QComboBox;
class QListWidget;
class QString;

// The site's users, then its deleted users, into the combo. When the site
// refuses SITE USERS to the login's user: the box "Error performing SITE
// USERS command" with the reply, the combo left empty, and nothing more is
// sent.
void FillUsers(QComboBox* combo);
// The site's deleted users into the combo.
void FillDeletedUsers(QComboBox* combo);
// True when the name is not in doubt; otherwise the box "User name in
// doubt" saying why, and false: an action then sends nothing.
bool CheckUserNameWhole(const QComboBox* combo, const QString& name);
// CheckUserNameWhole for every entry of the combo, in one box.
bool CheckUserNamesWhole(const QComboBox* combo);
// The public groups into the first combo and the private ones (without
// their "*") into the second, when one is given.
void FillGroupsCombo(QComboBox* publicGroups, QComboBox* privateGroups);
// As FillGroupsCombo, with the entry "*** All Users ***" in the first combo.
void FillGroupsComboAllUsers(QComboBox* publicGroups, QComboBox* privateGroups);
// Narrows the combo to its first entry holding "TRIAL" (any case),
// selected; unchanged when none does.
void FilterTrialGroups(QComboBox* combo);
// The public and private groups into the four group lists of the edit-user
// page: lstAvailablePublicGroups with lstHiddenAvailablePublicGroups, and
// lstAvailablePrivateGroups with lstHiddenAvailablePrivateGroups (QListWidget).
void FillPublicGroupsList();
// The public groups into the trial page's lstAvailablePublicGroups (QListWidget).
void FillPublicGroupsListTrial();
// The fields of a group that can be changed.
void FillGroupFieldCombo(QComboBox* combo);
// The flag names into the first combo and their keywords into the second,
// pair by pair in the same sorted order.
void FillFlagsCombo(QComboBox* names, QComboBox* keywords);
