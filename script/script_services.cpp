// Creation of the script layer's start-up managers.
#include "script/script_services.h"

#include "script/com_event_queue.h"
#include "script/script_event_controller.h"

#include "core/manager_registry.h"

namespace KMT
{
namespace
{
template <typename T> T* CreateRegistered(T*& instance, const char* name)
{
    if (instance == nullptr)
    {
        instance = new T();
        RegisterManager(name, instance);
    }
    return instance;
}

template <typename T> void DestroyInstance(T*& instance)
{
    delete instance;
    instance = nullptr;
}
} // namespace

SCRIPT_MANAGER* SCRIPT_MANAGER::s_instance = nullptr;
GAME_MANAGER_LIST* GAME_MANAGER_LIST::s_instance = nullptr;

SCRIPT_MANAGER* SCRIPT_MANAGER::GetSingleton()
{
    // A class singleton: reached through its class, not the registry.
    if (s_instance == nullptr)
    {
        s_instance = new SCRIPT_MANAGER();
        // The manager's start: the event queue and the controllers' frame task.
        COM_EVENT_QUEUE::Create();
        SCRIPT_EVENT_CONTROLLER::StartControllerTasks();
    }
    return s_instance;
}
void SCRIPT_MANAGER::Destroy()
{
    if (s_instance != nullptr)
    {
        SCRIPT_EVENT_CONTROLLER::StopControllerTasks();
        COM_EVENT_QUEUE::Destroy();
    }
    DestroyInstance(s_instance);
}

GAME_MANAGER_LIST* GAME_MANAGER_LIST::Create()
{
    return CreateRegistered(s_instance, "GAME_MANAGER_LIST");
}
void GAME_MANAGER_LIST::Destroy()
{
    DestroyInstance(s_instance);
}
} // namespace KMT
