// The render context's global and the back end's answers to the renderer's device queries.
#include "renderer/vulkan/render_context.h"

#include "renderer/render_device.h"

namespace KMT
{
RENDER_CONTEXT* RENDER_CONTEXT::s_instance = nullptr;

bool RenderDeviceExists()
{
    return RENDER_CONTEXT::Get() != nullptr;
}

bool RenderDeviceWarmedUp()
{
    const RENDER_CONTEXT* context = RENDER_CONTEXT::Get();
    return context != nullptr && context->_warmUpDone != 0;
}

void RenderDeviceMarkWarmedUp()
{
    if (RENDER_CONTEXT* context = RENDER_CONTEXT::Get())
        context->_warmUpDone = 1;
}

const char* RenderDeviceName()
{
    const RENDER_CONTEXT* context = RENDER_CONTEXT::Get();
    return context != nullptr ? context->_deviceName.GetData() : "";
}

const char* RenderDeviceDriverVersion()
{
    const RENDER_CONTEXT* context = RENDER_CONTEXT::Get();
    return context != nullptr ? context->_driverVersion.GetData() : "";
}

u32 RenderDevicePipelinesFromOptimizationFiles()
{
    const RENDER_CONTEXT* context = RENDER_CONTEXT::Get();
    return context != nullptr ? context->_pipelinesFromOptimizationFiles : 0;
}
} // namespace KMT
