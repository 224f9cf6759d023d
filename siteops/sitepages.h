#pragma once
// Operations of the site-operation pages that the page switch calls.

// Online-users page: the users online into its grid.
void GetListOnlineUsersPID();
// Request page: the site's requests into its grid.
void GetSiteRequests();
