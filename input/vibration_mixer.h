// VIBRATION_MIXER: every pad vibration is a request handed to the one mixer, which each frame
// takes the strongest value of each motor per input user and sends it to the user's first pad.
#pragma once

#include "core/array.h"
#include "core/list.h"
#include "core/types.h"
#include "kernel/task.h"

namespace KMT
{
class INPUT_DEVICE_REF;

struct VIBRATION_PAIR
{
    float _small = 0.0f;
    float _big = 0.0f;

    bool operator==(const VIBRATION_PAIR& other) const
    {
        return _small == other._small && _big == other._big;
    }
};

// Owned by whoever asks for vibration; the mixer only keeps a pointer to it. A request leaves the
// mixer when it is destroyed, so an owner cannot leave a dangling one behind.
struct VIBRATION_REQUEST
{
    VIBRATION_REQUEST() = default;
    VIBRATION_REQUEST(const VIBRATION_REQUEST&) = delete;
    VIBRATION_REQUEST& operator=(const VIBRATION_REQUEST&) = delete;
    ~VIBRATION_REQUEST();

    float _small = 0.0f;
    float _big = 0.0f;
    // -1: every user.
    i32 _userIndex = -1;
    const char* _label = nullptr;
    // Seconds; a negative duration never expires.
    float _duration = -1.0f;
    float _elapsed = -1.0f;
};

class VIBRATION_MIXER
{
public:
    // Values at or above this count as full power; below the low one as none (one step of 255).
    static constexpr float FULL_THRESHOLD = 0.99607843f;
    static constexpr float ZERO_THRESHOLD = 0.003921569f;

    // The mixer, created and started on first use and kept for the program's life.
    static VIBRATION_MIXER* Get();
    // The mixer when it exists, without creating it.
    static VIBRATION_MIXER* Peek() { return s_instance; }
    // Ends the mixer (the input manager's destruction, tests).
    static void Destroy();

    VIBRATION_MIXER(const VIBRATION_MIXER&) = delete;
    VIBRATION_MIXER& operator=(const VIBRATION_MIXER&) = delete;

    void Start();
    // Every connected device gets a stop.
    void StopAllDevices();
    // Adding a listed request restarts its duration.
    void AddRequest(VIBRATION_REQUEST* request);
    void RemoveRequest(VIBRATION_REQUEST* request);
    bool HasRequest(VIBRATION_REQUEST* request);
    u32 GetRequestCount() const { return static_cast<u32>(_requests.GetCount()); }

    // The task's body; dt in seconds.
    void Mix(float dt);
    void Send();

    bool IsEnabled() const { return _enabled; }
    void SetEnabled(bool on) { _enabled = on; }
    bool IsStarted() const { return _started; }
    u32 GetUserCount() const { return _lastSent.GetCount(); }
    const VIBRATION_PAIR& GetMixed(u32 user) const { return _mixed[user]; }
    const VIBRATION_PAIR& GetLastSent(u32 user) const { return _lastSent[user]; }

private:
    VIBRATION_MIXER();
    ~VIBRATION_MIXER();

    static void* MixCallback(void* owner, void*, void*, void*);

    LIST<VIBRATION_REQUEST*> _requests;
    bool _started = false;
    bool _enabled = true;
    CALLBACK_TASK _task;
    ARRAY<VIBRATION_PAIR> _lastSent;
    ARRAY<VIBRATION_PAIR> _mixed;
    ARRAY<INPUT_DEVICE_REF*> _devices;

    static VIBRATION_MIXER* s_instance;
};
} // namespace KMT
