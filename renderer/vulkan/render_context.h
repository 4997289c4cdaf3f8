// RENDER_CONTEXT: the Vulkan back end's device context, as the shell reads it. No device is
// created yet: the renderer is not ready and Get answers null.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class RENDER_CONTEXT
{
public:
    // Null until a device exists.
    static RENDER_CONTEXT* Get() { return s_instance; }
    // The status text shown while no context exists.
    static const char* GetNotReadyText() { return "renderer not ready"; }

    u32 _frameCounter = 0;
    u8 _warmUpDone = 0;
    STRING _deviceName;
    STRING _driverVersion;
    STRING _statusText;
    u32 _pipelinesFromOptimizationFiles = 0;

private:
    static RENDER_CONTEXT* s_instance;
};
} // namespace KMT
