// USER_MANAGER creation.
#include "app/user_manager.h"

namespace KMT
{
USER_MANAGER* USER_MANAGER::s_instance = nullptr;

USER_MANAGER* USER_MANAGER::Create()
{
    if (s_instance == nullptr)
        s_instance = new USER_MANAGER();
    return s_instance;
}

void USER_MANAGER::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}
} // namespace KMT
