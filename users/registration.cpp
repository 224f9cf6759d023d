#include "users/registration.h"

#include "shell/pages.h"
#include "users/frmgroupmanagement.h"
#include "users/frmtrialmanagement.h"
#include "users/pagesetup.h"

namespace tb {

void RegisterUserPages() {
    SetPageMaker(PageId::GroupManagement, []() -> Page* { return new frmGroupManagement; });
    SetPageMaker(PageId::TrialManagement, []() -> Page* { return new frmTrialManagement; });
    RegisterUserPageSetUps();
}

} // namespace tb
