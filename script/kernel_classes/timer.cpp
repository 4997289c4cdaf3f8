// KERNEL_TIMER: the object and the script methods that reach its virtual operations.
#include "script/kernel_classes/timer.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
namespace
{
enum TIMER_METHOD : i32
{
    TM_START,
    TM_PAUSE,
    TM_RESUME,
    TM_STOP,
    TM_ON_EVENT,
};

i32 g_firstTimerMethod = -1;

// The instance's object, loaded when it is not resident; null without a live timer.
KERNEL_TIMER* TimerOf(SCRIPT_METHOD_FRAME& frame)
{
    return frame.HasSelf() ? ComCast<KERNEL_TIMER>(frame.GetObject()) : nullptr;
}

i32 IndexOf(TIMER_METHOD method)
{
    return g_firstTimerMethod < 0 ? -1 : g_firstTimerMethod + method;
}

int StartTimerMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, KERNEL_TIMER::CLASS_ID, IndexOf(TM_START));
    if (KERNEL_TIMER* timer = TimerOf(frame); timer != nullptr)
        timer->Start(frame.ReadInt(0), frame.ReadInt(1));
    return 0;
}

template <TIMER_METHOD METHOD> int TimerOperationMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, KERNEL_TIMER::CLASS_ID, IndexOf(METHOD));
    KERNEL_TIMER* timer = TimerOf(frame);
    if (timer == nullptr)
        return 0;
    switch (METHOD)
    {
    case TM_PAUSE:
        timer->Pause();
        break;
    case TM_RESUME:
        timer->Resume();
        break;
    case TM_STOP:
        timer->Stop();
        break;
    default:
        timer->OnEvent();
        break;
    }
    return 0;
}
} // namespace

KERNEL_TIMER::KERNEL_TIMER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}

KERNEL_TIMER::~KERNEL_TIMER() = default;

void KERNEL_TIMER::Declare(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<KERNEL_TIMER>(d);
    g_firstTimerMethod = static_cast<i32>(d->GetMethodCount());
    const COM_METHOD_ROW methods[] = {
        {"Start", 2, StartTimerMethod, nullptr, {CLASS_INT, CLASS_INT}, CLASS_RESERVED},
        {"Pause", 2, TimerOperationMethod<TM_PAUSE>, nullptr, {}, CLASS_RESERVED},
        {"Resume", 2, TimerOperationMethod<TM_RESUME>, nullptr, {}, CLASS_RESERVED},
        {"Stop", 2, TimerOperationMethod<TM_STOP>, nullptr, {}, CLASS_RESERVED},
        {"OnEvent", 2, TimerOperationMethod<TM_ON_EVENT>, nullptr, {}, CLASS_RESERVED},
    };
    AddMethodRows(d, methods);
}
} // namespace KMT
