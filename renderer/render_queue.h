// RENDER_QUEUE: the queue of render commands the frame renderer records. Nothing draws yet:
// it counts the frames it was asked to record and keeps the cinema-ratio state it was told.
#pragma once

#include "core/types.h"

namespace KMT
{
class RENDER_QUEUE
{
public:
    // Starts recording a frame.
    void BeginFrame(void* argumentBlock);
    // Called when the cinema-ratio flag changed.
    void UpdateCinemaRatio() { ++_cinemaRatioUpdates; }
    // Records the end-of-frame command.
    void EndFrame(u8 argument);

    bool IsRecording() const { return _recording != 0; }

    // 0 inline, 1 and 2 threaded.
    u32 _mode = 0;
    u32 _framesBegun = 0;
    u32 _framesEnded = 0;
    u32 _cinemaRatioUpdates = 0;
    u8 _lastEndArgument = 0;

private:
    u8 _recording = 0;
};

// Whether the pipeline-state files under "ShaderCache" are usable. The renderer has no
// pipeline-state file form yet, so no cache is ever valid.
bool PipelineStateCacheExists();
} // namespace KMT
