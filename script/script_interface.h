// SCRIPT_INTERFACE: the script-facing side of an engine object, bound by a table name and an
// entry name in KMScript, found by id, dispatching function ids to native handlers.
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/types.h"

namespace KMT
{
class SCRIPT_INTERFACE;
class VALUE_ARRAY;

using SCRIPT_INTERFACE_HANDLER = bool (*)(SCRIPT_INTERFACE* self, VALUE_ARRAY& arguments,
                                          VALUE_ARRAY& results);

struct SCRIPT_INTERFACE_FUNCTION
{
    i32 _functionId;
    SCRIPT_INTERFACE_HANDLER _handler;
};

// The functions an interface offers.
struct SCRIPT_INTERFACE_DESCRIPTION
{
    ARRAY<SCRIPT_INTERFACE_FUNCTION> _functions;
};

struct SCRIPT_INTERFACE_ID
{
    u64 _high = 0;
    u64 _low = 0;
    bool operator==(const SCRIPT_INTERFACE_ID& other) const
    {
        return _high == other._high && _low == other._low;
    }
};

// The manager's record of one interface: the call listeners (before and after CppCall's
// dispatch, before and after the manager's) and the id it is registered under ({0, 0}: none).
class SCRIPT_INTERFACE_REGISTRATION
{
public:
    explicit SCRIPT_INTERFACE_REGISTRATION(SCRIPT_INTERFACE* owner) : _owner(owner) {}
    // Leaves the manager.
    virtual ~SCRIPT_INTERFACE_REGISTRATION();
    SCRIPT_INTERFACE_REGISTRATION(const SCRIPT_INTERFACE_REGISTRATION&) = delete;
    SCRIPT_INTERFACE_REGISTRATION& operator=(const SCRIPT_INTERFACE_REGISTRATION&) = delete;

    // The manager's dispatch: the before-list (last added first), the owner's dispatch, then the
    // after-list when it had listeners before the call. Answers the owner's dispatch result.
    i32 Dispatch(i32 eventId, VALUE_ARRAY& arguments);
    bool IsRegistered() const { return _id._high != 0 || _id._low != 0; }

    LISTENER_LIST _beforeCall;
    LISTENER_LIST _afterCall;
    LISTENER_LIST _beforeDispatch;
    LISTENER_LIST _afterDispatch;
    SCRIPT_INTERFACE_ID _id;
    SCRIPT_INTERFACE* const _owner;
};

class SCRIPT_INTERFACE
{
public:
    static constexpr u32 NAME_CAPACITY = 48;
    // Codes told to the watchers (Notify1 with the interface and the code).
    static constexpr u32 NOTIFY_DESTROYED = 0;
    static constexpr u32 NOTIFY_BOUND = 1;
    static constexpr u32 NOTIFY_UNBINDING = 2;
    // Dispatch answers.
    static constexpr i32 DISPATCH_HANDLED = 0;
    static constexpr i32 DISPATCH_UNKNOWN = 4;
    static constexpr i32 DISPATCH_FAILED = 5;

    SCRIPT_INTERFACE();
    virtual ~SCRIPT_INTERFACE();
    SCRIPT_INTERFACE(const SCRIPT_INTERFACE&) = delete;
    SCRIPT_INTERFACE& operator=(const SCRIPT_INTERFACE&) = delete;

    virtual const SCRIPT_INTERFACE_DESCRIPTION* GetDescription() const { return nullptr; }
    virtual i32 Dispatch(i32 functionId, VALUE_ARRAY& arguments, VALUE_ARRAY& results);

    // Refuses (false, nothing changed) names of 48 characters or more.
    bool Bind(const char* tableName, const char* entryName);
    void Unbind();
    bool IsBound() const { return _tableName[0] != 0; }

    const char* GetTableName() const { return _tableName; }
    const char* GetEntryName() const { return _entryName; }
    LOCKED_LISTENER_LIST& GetWatchers() { return _watchers; }
    SCRIPT_INTERFACE_REGISTRATION& GetRegistration() { return _registration; }

    // Whether the pointer is a live interface (scripts hand pointers back as light userdata).
    static bool IsLive(const void* pointer);
    // ELF hash of the bytes taken as signed characters.
    static u32 HashName(const char* name);

private:
    void NotifyWatchers(u32 code);

    LOCKED_LISTENER_LIST _watchers;
    SCRIPT_INTERFACE_REGISTRATION _registration;
    char _tableName[NAME_CAPACITY] = {};
    char _entryName[NAME_CAPACITY] = {};
};
} // namespace KMT
