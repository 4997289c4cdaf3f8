// Joins the input manager to the platform's input layer: the layer's name lookups and log, the
// manager's platform calls, and the input APIs the manager creates.
#pragma once

#include "core/types.h"

namespace KMT
{
// Installs both directions; log receives the platform layer's lines (null: they are dropped).
void ConnectInputPlatform(void (*log)(const char* line));
// Makes the manager create the DualShock, DirectInput and XInput APIs, in this order.
void InstallInputApis();
} // namespace KMT
