#include "users/registration.h"

#include "shell/pages.h"
#include "users/frmadduser.h"
#include "users/frmedituser.h"
#include "users/frmgroupmanagement.h"
#include "users/frmmiscuserfunctions.h"
#include "users/frmtrialmanagement.h"
#include "users/pagesetup.h"

namespace tb {

void RegisterUserPages() {
    SetPageMaker(PageId::AddUser, []() -> Page* { return new frmAddUser; });
    SetPageMaker(PageId::EditUser, []() -> Page* { return new frmEditUser; });
    SetPageMaker(PageId::GroupManagement, []() -> Page* { return new frmGroupManagement; });
    SetPageMaker(PageId::TrialManagement, []() -> Page* { return new frmTrialManagement; });
    SetPageMaker(PageId::MiscUserFunctions, []() -> Page* { return new frmMiscUserFunctions; });
    RegisterUserPageSetUps();
}

} // namespace tb
