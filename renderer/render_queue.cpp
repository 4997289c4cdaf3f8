// RENDER_QUEUE frame bracketing.
#include "renderer/render_queue.h"

namespace KMT
{
void RENDER_QUEUE::BeginFrame(void*)
{
    _recording = 1;
    ++_framesBegun;
}

void RENDER_QUEUE::EndFrame(u8 argument)
{
    if (_recording == 0)
        return;
    _recording = 0;
    _lastEndArgument = argument;
    ++_framesEnded;
}

bool PipelineStateCacheExists()
{
    return false;
}
} // namespace KMT
