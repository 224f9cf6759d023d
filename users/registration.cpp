#include "users/registration.h"

#include "shell/pages.h"
#include "users/frmadduser.h"
#include "users/frmedituser.h"
#include "users/pagesetup.h"

namespace tb {

void RegisterUserPages() {
    SetPageMaker(PageId::AddUser, []() -> Page* { return new frmAddUser; });
    SetPageMaker(PageId::EditUser, []() -> Page* { return new frmEditUser; });
    RegisterUserPageSetUps();
}

} // namespace tb
