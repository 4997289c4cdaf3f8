// LANGUAGE_MANAGER creation and change notices.
#include "app/language_manager.h"

#include "core/manager_registry.h"

namespace KMT
{
LANGUAGE_MANAGER* LANGUAGE_MANAGER::s_instance = nullptr;

LANGUAGE_MANAGER* LANGUAGE_MANAGER::Create()
{
    if (s_instance == nullptr)
    {
        s_instance = new LANGUAGE_MANAGER();
        RegisterManager("LANGUAGE_MANAGER", s_instance);
    }
    return s_instance;
}

void LANGUAGE_MANAGER::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

void LANGUAGE_MANAGER::SetLanguage(u32 kind, u8 previous, u8 current)
{
    _listeners.ForEachListener([&](LISTENER* listener) { listener->Notify2(kind, previous, current); });
}
} // namespace KMT
