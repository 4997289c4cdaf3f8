// LIVE_STREAMING_STATE: the one state record of the live-streaming service while it exists:
// its listener lists, flags, frame task and social commands.
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class TASK;

// One command viewers may send: 88 bytes.
struct SOCIAL_COMMAND
{
    i32 _id = 0;
    STRING _text;
};
static_assert(sizeof(SOCIAL_COMMAND) == 88, "social command records are {i32 id; STRING text}");

class LIVE_STREAMING_STATE
{
public:
    static constexpr u32 LSF_RUNNING = 1;
    static constexpr u32 LSF_ENABLED = 2;
    static constexpr u32 LSF_PERMITTED = 4;
    static constexpr u32 LSF_SERVER_RECORDING_PERMITTED = 8;
    static constexpr u32 INITIAL_FLAGS = LSF_ENABLED | LSF_PERMITTED | LSF_SERVER_RECORDING_PERMITTED;

    LIVE_STREAMING_STATE() = default;
    LIVE_STREAMING_STATE(const LIVE_STREAMING_STATE&) = delete;
    LIVE_STREAMING_STATE& operator=(const LIVE_STREAMING_STATE&) = delete;
    // Stops, then releases the social commands; a task still held is removed and deleted too.
    ~LIVE_STREAMING_STATE();

    // Creates the record when none exists and returns the current one.
    static LIVE_STREAMING_STATE* Create();
    // Destroys the record, if any, and clears the global.
    static void Destroy();
    static LIVE_STREAMING_STATE* Get();

    // While running: clears the enabled flag and removes and deletes the frame task.
    void Stop();

    // Appends unless a command of that id exists; false then.
    bool AddSocialCommand(i32 id, const char* text);
    // False when no command has that id.
    bool RemoveSocialCommand(i32 id);
    void ClearSocialCommands();

    LISTENER_LIST _listeners;
    LISTENER_LIST _secondListeners;
    u32 _flags = INITIAL_FLAGS;
    TASK* _task = nullptr;
    ARRAY<SOCIAL_COMMAND> _socialCommands;

private:
    void ReleaseTask();
};
} // namespace KMT
