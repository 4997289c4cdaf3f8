// MOTEUR_3D: the 3-D engine module's singleton. Starting it marks the display as started; it
// owns the frame renderer's offline state and the pipeline warm-up with its counts.
#pragma once

#include "core/types.h"

#include <atomic>

namespace KMT
{
// Set by the warm-up while it runs; read by the idle handler without a lock.
extern std::atomic<u8> g_warmUpInProgress;

class MOTEUR_3D
{
public:
    static constexpr u32 CLASS_ID = 2000;

    // Creates the singleton on first call and starts the 3-D engine module.
    static MOTEUR_3D* GetSingleton();
    static MOTEUR_3D* Peek() { return s_instance; }
    static void Destroy();

    // Builds the shader pipelines for the mode (none exist yet); sets the in-progress flag while
    // it runs and the render context's warm-up-done byte at its end, when there is a context.
    void WarmUpPipelines(i32 mode);

    bool IsFrameRendererOffline() const { return _offlineRenderer != 0; }
    bool IsOfflineSequenceFinished() const { return false; }
    u32 GetAssetsToProcess() const { return _assetsToProcess; }
    u32 GetPipelineStatesToBuild() const { return _pipelineStatesToBuild; }
    u32 GetPipelinesCreated() const { return _pipelinesCreated; }

    u32 _warmUps = 0;

private:
    MOTEUR_3D() = default;

    u8 _offlineRenderer = 0;
    u32 _assetsToProcess = 0;
    u32 _pipelineStatesToBuild = 0;
    u32 _pipelinesCreated = 0;
    static MOTEUR_3D* s_instance;
};

// The engine's component, property and service types, in start-up order: GCP_SHADER_CONTROLLER
// ... GS_3D_ENGINE.
void RegisterEngineComponentTypes();
} // namespace KMT
