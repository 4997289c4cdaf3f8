// The render context's global.
#include "renderer/vulkan/render_context.h"

namespace KMT
{
RENDER_CONTEXT* RENDER_CONTEXT::s_instance = nullptr;
} // namespace KMT
