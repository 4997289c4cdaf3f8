// FX_CLOCK and FX_CLOCK_MANAGER: the objects, the frame step and the script methods.
#include "script/kernel_classes/clocks.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_instance.h"
#include "kernel/engine_time.h"
#include "kernel/task_manager.h"

#include <lua5.1/lua.hpp>

#include <new>

namespace KMT
{
namespace
{
constexpr i32 PROPERTY_STORAGE = 0;

struct CLOCK_METHOD_INDEXES
{
    i32 _getElapsedTime = -1;
    i32 _setElapsedTime = -1;
    i32 _reset = -1;
    i32 _getGameClock = -1;
};
CLOCK_METHOD_INDEXES g_clockMethods;

FX_CLOCK* ClockOf(SCRIPT_METHOD_FRAME& frame)
{
    return frame.HasSelf() ? ComCast<FX_CLOCK>(frame.GetObject()) : nullptr;
}

int GetElapsedTimeMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, FX_CLOCK::CLASS_ID, g_clockMethods._getElapsedTime);
    FX_CLOCK* clock = ClockOf(frame);
    if (clock == nullptr)
        return frame.PushDefault();
    return frame.PushFloat(static_cast<float>(clock->GetElapsedTime()));
}

int SetElapsedTimeMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, FX_CLOCK::CLASS_ID, g_clockMethods._setElapsedTime);
    if (FX_CLOCK* clock = ClockOf(frame); clock != nullptr)
        clock->SetElapsedTime(static_cast<double>(frame.ReadFloat(0)));
    return 0;
}

int ResetMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, FX_CLOCK::CLASS_ID, g_clockMethods._reset);
    if (FX_CLOCK* clock = ClockOf(frame); clock != nullptr)
        clock->Reset();
    return 0;
}

int GetGameClockMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, FX_CLOCK_MANAGER::CLASS_ID, g_clockMethods._getGameClock);
    FX_CLOCK_MANAGER* manager = frame.HasSelf() ? FX_CLOCK_MANAGER::GetSingleton() : nullptr;
    if (manager == nullptr)
        return frame.PushDefault();
    const COM_HANDLE clock = manager->GetGameClock(frame.ReadInt(0));
    if (clock.IsEmpty())
    {
        lua_pushnil(state);
        return 1;
    }
    return frame.PushHandle(clock);
}

i64 ConstructClockManager(void* memory, void*, void*)
{
    new (memory) FX_CLOCK_MANAGER();
    return 0;
}

// The singleton's memory is freed by its descriptor.
i64 DestroyClockManager(void* object, void*, void*)
{
    if (object != nullptr)
        static_cast<FX_CLOCK_MANAGER*>(object)->~FX_CLOCK_MANAGER();
    return 0;
}

COM_SINGLETON_CLASS_DESCRIPTOR* ManagerClass()
{
    COM_CLASS_DESCRIPTOR* descriptor = GetRegisteredClassDescriptor(FX_CLOCK_MANAGER::CLASS_ID);
    return descriptor != nullptr && descriptor->IsSingletonClass()
               ? static_cast<COM_SINGLETON_CLASS_DESCRIPTOR*>(descriptor)
               : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// FX_CLOCK

FX_CLOCK::FX_CLOCK(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}

FX_CLOCK::~FX_CLOCK() = default;

void FX_CLOCK::Declare(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<FX_CLOCK>(d);
    const i32 first = static_cast<i32>(d->GetMethodCount());
    const COM_METHOD_ROW methods[] = {
        {"GetElapsedTime", 4, GetElapsedTimeMethod, nullptr, {}, CLASS_FLOAT},
        {"SetElapsedTime", 4, SetElapsedTimeMethod, nullptr, {CLASS_FLOAT}, CLASS_RESERVED},
        {"Reset", 4, ResetMethod, nullptr, {}, CLASS_RESERVED},
    };
    AddMethodRows(d, methods);
    g_clockMethods._getElapsedTime = first;
    g_clockMethods._setElapsedTime = first + 1;
    g_clockMethods._reset = first + 2;
    // The elapsed time is a double: the property reaches it through its accessors, not an offset.
    d->AddProperty("ElapsedTime", PROPERTY_STORAGE, 0, nullptr, GetRegisteredClassDescriptor(CLASS_FLOAT),
                   g_clockMethods._setElapsedTime, g_clockMethods._getElapsedTime);
}

// ---------------------------------------------------------------------------------------------
// FX_CLOCK_MANAGER

FX_CLOCK_MANAGER::FX_CLOCK_MANAGER() : _task(this, StepCallback)
{
    _task._phase = FP_FX_CLOCK_MANAGER;
    TASK_MANAGER::Get()->AddTask(&_task);
    _task._registered = 1;
    COM_CLASS_DESCRIPTOR* clockClass = GetInstantiableClassDescriptor(FX_CLOCK::CLASS_ID);
    if (clockClass == nullptr)
        return;
    for (COM_HANDLE& clock : _clocks)
        clock.Assign(clockClass->NewLoadedInstance());
}

FX_CLOCK_MANAGER::~FX_CLOCK_MANAGER()
{
    if (_task._registered)
    {
        if (TASK_MANAGER* tasks = TASK_MANAGER::Peek(); tasks != nullptr)
            tasks->RemoveTask(&_task);
        _task._registered = 0;
    }
    for (COM_HANDLE& clock : _clocks)
        clock.Release();
}

void FX_CLOCK_MANAGER::Declare(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(METHOD_CONSTRUCTOR, ConstructClockManager);
    d->SetMethodNative(METHOD_DESTRUCTOR, DestroyClockManager);
    g_clockMethods._getGameClock = static_cast<i32>(d->GetMethodCount());
    const COM_METHOD_ROW methods[] = {
        {"GetGameClock", 4, GetGameClockMethod, nullptr, {CLASS_INT}, FX_CLOCK::CLASS_ID},
    };
    AddMethodRows(d, methods);
}

FX_CLOCK_MANAGER* FX_CLOCK_MANAGER::GetSingleton()
{
    COM_SINGLETON_CLASS_DESCRIPTOR* descriptor = ManagerClass();
    return descriptor != nullptr ? static_cast<FX_CLOCK_MANAGER*>(descriptor->GetSingleton()) : nullptr;
}

FX_CLOCK_MANAGER* FX_CLOCK_MANAGER::Peek()
{
    COM_SINGLETON_CLASS_DESCRIPTOR* descriptor = ManagerClass();
    return descriptor != nullptr ? static_cast<FX_CLOCK_MANAGER*>(descriptor->PeekSingleton()) : nullptr;
}

void FX_CLOCK_MANAGER::DestroySingleton()
{
    if (COM_SINGLETON_CLASS_DESCRIPTOR* descriptor = ManagerClass(); descriptor != nullptr)
        descriptor->DestroySingleton();
}

void* FX_CLOCK_MANAGER::StepCallback(void* owner, void*, void*, void*)
{
    static_cast<FX_CLOCK_MANAGER*>(owner)->Step();
    return nullptr;
}

void FX_CLOCK_MANAGER::Step()
{
    // TIME measures the frame in FP_TIME, later in the frame: this is the previous frame's real
    // duration, without the time-scale factors.
    const TIME* time = TIME::Get();
    Advance(time != nullptr ? static_cast<float>(time->GetStep()) * 0.001f : 0.0f);
}

void FX_CLOCK_MANAGER::Advance(float seconds)
{
    const double step = static_cast<double>(seconds);
    for (u32 i = 0; i < CLOCK_COUNT; ++i)
    {
        if (FX_CLOCK* clock = GetClock(static_cast<i32>(i)); clock != nullptr)
            clock->Advance(step);
    }
}

FX_CLOCK* FX_CLOCK_MANAGER::GetClock(i32 index) const
{
    if (index < 0 || index >= static_cast<i32>(CLOCK_COUNT) || _clocks[index].IsEmpty())
        return nullptr;
    return ComCast<FX_CLOCK>(_clocks[index].GetObject());
}

COM_HANDLE FX_CLOCK_MANAGER::GetGameClock(i32 index) const
{
    // Clock 0 is the engine's own.
    if (index < 0 || index > 2)
        return COM_HANDLE();
    return _clocks[index + 1];
}
} // namespace KMT
