#pragma once
// Operations of the user and group pages that the page switch calls.

// Edit-user page: empties the values kept from its last reading of a user
// (an account read back at a logon stays until the page has been shown).
void ClearAllEditUSerInputFields();
// Edit-user page: shows the group panes of the selected tab.
void EditUserTabStrip1_Click();
// A logon opened the session: the edit-user page reads back an account that
// an update left unknown (nothing when the page was never made).
void EditUserSessionOpened();
// Group manager: the site's groups into its grid.
void FillExistingGroupsListbox();
// Trial page: empties its user grid (header row only).
void CreateFlexGridTrialUsers();
