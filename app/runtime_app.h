// RUNTIME_APP: the one application object. InitInstance brings the core managers up, OnIdle
// drives one frame per call, ExitInstance ends the run.
#pragma once

#include "core/types.h"

namespace KMT
{
class RUNTIME_APP
{
public:
    // The frame time the clock sleeps up to, so an idle program does not spin a core.
    static constexpr float TARGET_FRAME_MILLISECONDS = 1000.0f / 60.0f;

    // False when start-up failed; nothing is released then.
    bool InitInstance();
    // Runs one frame; false once the program must end.
    bool OnIdle();
    // The process exit code.
    i32 ExitInstance();
    // InitInstance, OnIdle until it answers false, ExitInstance.
    i32 Run();

    u32 GetFramesRun() const { return _framesRun; }

private:
    bool _started = false;
    u32 _framesRun = 0;
};
} // namespace KMT
