#include "users/userlists.h"

#include "core/trace.h"

// The fillers come with the user administration; until then they have no
// lists to fill.

void FillUsers(QComboBox*) {
    TraceHook("FillUsers");
}

void FillPublicGroupsList() {
    TraceHook("FillPublicGroupsList");
}

void FillGroupsCombo(QComboBox*, QComboBox*) {
    TraceHook("FillGroupsCombo");
}

void FillGroupsComboAllUsers(QComboBox*, QComboBox*) {
    TraceHook("FillGroupsComboAllUsers");
}

void FilterTrialGroups(QComboBox*) {}

void FillPublicGroupsListTrial() {
    TraceHook("FillPublicGroupsListTrial");
}

void FillGroupFieldCombo(QComboBox*) {
    TraceHook("FillGroupFieldCombo");
}

void FillFlagsCombo(QComboBox*, QComboBox*) {
    TraceHook("FillFlagsCombo");
}
