// The effect clocks: FX_CLOCK (class 1034), a count of seconds that grows with the frames, and
// FX_CLOCK_MANAGER (class 1035), the singleton that owns four of them and advances them once per
// frame in FP_FX_CLOCK_MANAGER; scripts get clocks 1 to 3.
#pragma once

#include "object_model/com_handle.h"
#include "object_model/communicator.h"

#include "kernel/task.h"

namespace KMT
{
class FX_CLOCK : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = 1034;

    FX_CLOCK(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~FX_CLOCK() override;

    // The declaration callback: natives 0/1/4, the float property ElapsedTime (through its two
    // accessor methods) and Reset.
    static void Declare(COM_CLASS_DESCRIPTOR* descriptor);

    double GetElapsedTime() const { return _elapsedTime; }
    void SetElapsedTime(double seconds) { _elapsedTime = seconds; }
    void Advance(double seconds) { _elapsedTime += seconds; }
    void Reset() { _elapsedTime = 0.0; }

private:
    double _elapsedTime = 0.0;
};

constexpr i32 FX_CLOCK_INSTANCE_SIZE = static_cast<i32>(sizeof(FX_CLOCK));

// A plain object (not a COMMUNICATOR), made by its class's singleton access.
class FX_CLOCK_MANAGER
{
public:
    static constexpr i32 CLASS_ID = 1035;
    static constexpr u32 CLOCK_COUNT = 4;

    // Registers the frame task (creating TASK_MANAGER when needed), then makes the four clocks.
    FX_CLOCK_MANAGER();
    // Removes the task when it is registered, then releases the clocks.
    ~FX_CLOCK_MANAGER();
    FX_CLOCK_MANAGER(const FX_CLOCK_MANAGER&) = delete;
    FX_CLOCK_MANAGER& operator=(const FX_CLOCK_MANAGER&) = delete;

    // The declaration callback: natives 0/1 and GetGameClock.
    static void Declare(COM_CLASS_DESCRIPTOR* descriptor);

    // The class's singleton, made on first call; null while the class is not registered.
    static FX_CLOCK_MANAGER* GetSingleton();
    // The singleton when it exists.
    static FX_CLOCK_MANAGER* Peek();
    static void DestroySingleton();

    // The frame step: the previous frame's real duration in seconds added to every clock.
    void Step();
    void Advance(float seconds);
    // Clock 0 to 3; null for another index or a clock that was not made.
    FX_CLOCK* GetClock(i32 index) const;
    const COM_HANDLE& GetClockHandle(u32 index) const { return _clocks[index]; }
    // What scripts are handed: clock index + 1 for 0, 1 and 2; an empty handle otherwise.
    COM_HANDLE GetGameClock(i32 index) const;
    const CALLBACK_TASK& GetTask() const { return _task; }

private:
    static void* StepCallback(void* owner, void*, void*, void*);

    COM_HANDLE _clocks[CLOCK_COUNT];
    CALLBACK_TASK _task;
};

constexpr i32 FX_CLOCK_MANAGER_INSTANCE_SIZE = static_cast<i32>(sizeof(FX_CLOCK_MANAGER));
} // namespace KMT
