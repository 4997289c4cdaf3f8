// The render device as the layers above the renderer see it: whether one exists, its names for
// crash reports and its pipeline warm-up. The back end answers; without a device every answer
// is empty or zero and marking the warm-up does nothing.
#pragma once

#include "core/types.h"

namespace KMT
{
bool RenderDeviceExists();
// The device has finished a pipeline warm-up in this run.
bool RenderDeviceWarmedUp();
void RenderDeviceMarkWarmedUp();
// Empty texts without a device.
const char* RenderDeviceName();
const char* RenderDeviceDriverVersion();
u32 RenderDevicePipelinesFromOptimizationFiles();
} // namespace KMT
