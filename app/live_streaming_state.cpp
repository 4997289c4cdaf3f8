// The record is created from MEM and reached through one global pointer.
#include "app/live_streaming_state.h"

#include "core/mem.h"
#include "kernel/task.h"
#include "kernel/task_manager.h"

#include <new>
#include <utility>

namespace KMT
{
namespace
{
LIVE_STREAMING_STATE* g_liveStreamingState = nullptr;
} // namespace

LIVE_STREAMING_STATE::~LIVE_STREAMING_STATE()
{
    Stop();
    // A task left by a record that was not running would otherwise outlive it in its phase.
    ReleaseTask();
    // Releases each text and the storage the array owns; a foreign block keeps its mark.
    _socialCommands.Destroy();
}

LIVE_STREAMING_STATE* LIVE_STREAMING_STATE::Create()
{
    if (g_liveStreamingState != nullptr)
        return g_liveStreamingState;
    void* block = MEM::Allocate(sizeof(LIVE_STREAMING_STATE));
    if (block == nullptr)
        return nullptr;
    LIVE_STREAMING_STATE* state = new (block) LIVE_STREAMING_STATE;
    state->Stop();
    state->_flags &= ~LSF_RUNNING;
    g_liveStreamingState = state;
    return state;
}

void LIVE_STREAMING_STATE::Destroy()
{
    LIVE_STREAMING_STATE* state = g_liveStreamingState;
    if (state == nullptr)
        return;
    state->~LIVE_STREAMING_STATE();
    MEM::Free(state);
    g_liveStreamingState = nullptr;
}

LIVE_STREAMING_STATE* LIVE_STREAMING_STATE::Get()
{
    return g_liveStreamingState;
}

void LIVE_STREAMING_STATE::Stop()
{
    if ((_flags & LSF_RUNNING) == 0)
        return;
    _flags &= ~LSF_ENABLED;
    ReleaseTask();
}

void LIVE_STREAMING_STATE::ReleaseTask()
{
    if (_task == nullptr)
        return;
    if (_task->_registered)
    {
        TASK_MANAGER::Get()->RemoveTask(_task);
        _task->_registered = 0;
    }
    delete _task;
    _task = nullptr;
}

bool LIVE_STREAMING_STATE::AddSocialCommand(i32 id, const char* text)
{
    for (const SOCIAL_COMMAND& command : _socialCommands)
    {
        if (command._id == id)
            return false;
    }
    SOCIAL_COMMAND command;
    command._id = id;
    command._text = text ? text : "";
    _socialCommands.PushBack(std::move(command));
    return true;
}

bool LIVE_STREAMING_STATE::RemoveSocialCommand(i32 id)
{
    for (u32 i = 0; i < _socialCommands.GetCount(); ++i)
    {
        if (_socialCommands[i]._id == id)
        {
            _socialCommands.EraseAt(i);
            return true;
        }
    }
    return false;
}

void LIVE_STREAMING_STATE::ClearSocialCommands()
{
    _socialCommands.Clear();
}
} // namespace KMT
