// Script-layer managers that start-up creates: SCRIPT_MANAGER, GAME_MANAGER_LIST and
// SCRIPT_INTERFACE_MANAGER; each created once and holding nothing yet.
#pragma once

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class SCRIPT_INTERFACE;
class VALUE_ARRAY;
struct SCRIPT_INTERFACE_ID;

class SCRIPT_MANAGER
{
public:
    static constexpr u32 CLASS_ID = 4040;

    static SCRIPT_MANAGER* GetSingleton();
    static SCRIPT_MANAGER* Peek() { return s_instance; }
    static void Destroy();

private:
    static SCRIPT_MANAGER* s_instance;
};

// {interface; list of game managers}: created empty.
class GAME_MANAGER_LIST
{
public:
    static GAME_MANAGER_LIST* Create();
    static GAME_MANAGER_LIST* Get() { return s_instance; }
    static void Destroy();

    u32 GetCount() const { return _count; }

private:
    void* _head = nullptr;
    void* _tail = nullptr;
    u32 _count = 0;
    static GAME_MANAGER_LIST* s_instance;
};

// The registry of script interfaces; the exit handler deletes it and clears the global.
class SCRIPT_INTERFACE_MANAGER
{
public:
    static SCRIPT_INTERFACE_MANAGER* Create();
    static SCRIPT_INTERFACE_MANAGER* Get() { return s_instance; }
    static void Destroy();

    // Registration by the interface's id (its registration record); no lock: frame thread only.
    void Register(SCRIPT_INTERFACE* scriptInterface);
    void Unregister(SCRIPT_INTERFACE* scriptInterface);
    SCRIPT_INTERFACE* Find(const SCRIPT_INTERFACE_ID& id) const;
    // The interface's dispatch between its third (before) and fourth (after) listener lists.
    i32 Dispatch(SCRIPT_INTERFACE* scriptInterface, i32 functionId, VALUE_ARRAY& arguments,
                 VALUE_ARRAY& results);
    u32 GetCount() const { return _interfaces.GetCount(); }

private:
    ARRAY<SCRIPT_INTERFACE*> _interfaces;
    static SCRIPT_INTERFACE_MANAGER* s_instance;
};
} // namespace KMT
