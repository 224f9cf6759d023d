#include "users/registration.h"

#include "shell/pages.h"
#include "users/frmedituser.h"

namespace tb {

void RegisterUserPages() {
    SetPageMaker(PageId::EditUser, []() -> Page* { return new frmEditUser; });
}

} // namespace tb
