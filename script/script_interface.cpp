// SCRIPT_INTERFACE binding, unbinding and dispatch.
#include "script/script_interface.h"

#include "script/script_services.h"
#include "script/value_array.h"
#include "script/vm_service.h"

#include "core/spin_lock.h"

#include <cstdint>
#include <cstring>

namespace KMT
{
namespace
{
// Every constructed interface: pointers handed back by scripts are checked against it. Game-object
// entries are made on the factory's workers too, so the set is locked, and bucketed by address so
// that thousands of live objects keep each test short.
class LIVE_INTERFACE_SET
{
public:
    void Add(const SCRIPT_INTERFACE* item)
    {
        SPIN_LOCK_SCOPE scope(_lock);
        _buckets[BucketOf(item)].PushBack(item);
    }
    void Remove(const SCRIPT_INTERFACE* item)
    {
        SPIN_LOCK_SCOPE scope(_lock);
        _buckets[BucketOf(item)].RemoveValueUnordered(item);
    }
    bool Contains(const void* pointer)
    {
        SPIN_LOCK_SCOPE scope(_lock);
        for (const SCRIPT_INTERFACE* item : _buckets[BucketOf(pointer)])
            if (item == pointer)
                return true;
        return false;
    }

private:
    static constexpr u32 BUCKET_COUNT = 1024;
    static u32 BucketOf(const void* pointer)
    {
        return static_cast<u32>(reinterpret_cast<uintptr_t>(pointer) >> 4) & (BUCKET_COUNT - 1);
    }

    SPIN_LOCK _lock;
    ARRAY<const SCRIPT_INTERFACE*> _buckets[BUCKET_COUNT];
};

LIVE_INTERFACE_SET& LiveInterfaces()
{
    static LIVE_INTERFACE_SET live;
    return live;
}
} // namespace

u32 SCRIPT_INTERFACE::HashName(const char* name)
{
    u32 h = 0;
    for (const char* p = name; *p != 0; ++p)
    {
        h = (h << 4) + static_cast<u32>(static_cast<i32>(static_cast<signed char>(*p)));
        const u32 g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

bool SCRIPT_INTERFACE::IsLive(const void* pointer)
{
    return pointer != nullptr && LiveInterfaces().Contains(pointer);
}

SCRIPT_INTERFACE::SCRIPT_INTERFACE() : _registration(this)
{
    LiveInterfaces().Add(this);
}

SCRIPT_INTERFACE::~SCRIPT_INTERFACE()
{
    Unbind();
    NotifyWatchers(NOTIFY_DESTROYED);
    _watchers.RemoveAllListeners();
    LiveInterfaces().Remove(this);
}

void SCRIPT_INTERFACE::NotifyWatchers(u32 code)
{
    SPIN_LOCK_SCOPE scope(_watchers.GetLock());
    _watchers.ForEachListener([this, code](LISTENER* listener)
                              { listener->Notify1(reinterpret_cast<LISTENER_ARG>(this), code, 0); });
}

bool SCRIPT_INTERFACE::Bind(const char* tableName, const char* entryName)
{
    if (tableName == nullptr || entryName == nullptr || tableName[0] == 0 ||
        std::strlen(tableName) >= NAME_CAPACITY || std::strlen(entryName) >= NAME_CAPACITY)
        return false;
    Unbind();
    std::strcpy(_tableName, tableName);
    std::strcpy(_entryName, entryName);
    if (VM_SERVICE* service = VM_SERVICE::Get(); service != nullptr)
        service->BindScriptInterface(_tableName, _entryName, this);
    SCRIPT_INTERFACE_ID id;
    id._high = HashName(_tableName);
    id._low = HashName(_entryName);
    SCRIPT_INTERFACE_MANAGER::Register(&_registration, id);
    NotifyWatchers(NOTIFY_BOUND);
    return true;
}

void SCRIPT_INTERFACE::Unbind()
{
    if (_tableName[0] == 0)
        return;
    NotifyWatchers(NOTIFY_UNBINDING);
    SCRIPT_INTERFACE_MANAGER::Unregister(&_registration);
    if (VM_SERVICE* service = VM_SERVICE::Get(); service != nullptr)
        service->UnbindScriptInterface(_tableName, _entryName);
    _tableName[0] = 0;
    _entryName[0] = 0;
}

i32 SCRIPT_INTERFACE::Dispatch(i32 functionId, VALUE_ARRAY& arguments, VALUE_ARRAY& results)
{
    const SCRIPT_INTERFACE_DESCRIPTION* description = GetDescription();
    if (description == nullptr)
        return DISPATCH_UNKNOWN;
    for (const SCRIPT_INTERFACE_FUNCTION& function : description->_functions)
        if (function._functionId == functionId)
            return function._handler(this, arguments, results) ? DISPATCH_HANDLED : DISPATCH_FAILED;
    return DISPATCH_UNKNOWN;
}

} // namespace KMT
