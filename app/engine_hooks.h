// The upward calls of the lower layers, filled with the entries of the layers above them.
#pragma once

namespace KMT
{
// Installs the core, kernel, object-model and script hooks: start-up's first block, run before
// any thread starts; tests that start the engine's layers install them the same way.
void InstallEngineHooks();
} // namespace KMT
