// The display record and its change flags.
#include "engine3d/display_manager.h"

#include "kernel/settings.h"

namespace KMT
{
namespace
{
DISPLAY_MANAGER* s_record = nullptr;
bool s_started = false;
} // namespace

DISPLAY_MANAGER& DISPLAY_MANAGER::GetRecord()
{
    // Allocated once and kept for the process: other threads may read it up to the end.
    if (s_record == nullptr)
        s_record = new DISPLAY_MANAGER();
    return *s_record;
}

DISPLAY_MANAGER* DISPLAY_MANAGER::Get()
{
    return s_started ? &GetRecord() : nullptr;
}

void DISPLAY_MANAGER::SetStarted(bool started)
{
    s_started = started;
}

void DISPLAY_MANAGER::SetClientSize(i32 width, i32 height)
{
    if (width == _clientWidth && height == _clientHeight)
        return;
    _clientWidth = width;
    _clientHeight = height;
    RaiseFlags(CHANGE_SIZE);
}

void DISPLAY_MANAGER::SetClientOrigin(i32 x, i32 y)
{
    if (x == _clientX && y == _clientY)
        return;
    _clientX = x;
    _clientY = y;
    RaiseFlags(CHANGE_POSITION);
}

void DISPLAY_MANAGER::ToggleFullscreenMode()
{
    if (_mode == 2)
        _mode = 0;
    else if (_mode <= 1)
        _mode = 2;
    else
        return;
    RaiseFlags(CHANGE_MODE);
    _temporaryMode = 0;
}

void DISPLAY_MANAGER::DrawDebugText(const char*, i32, i32)
{
    ++_debugLinesThisFrame;
}

float DISPLAY_MANAGER::ComputeFrameTimeTarget(i32 targetFps)
{
    const i32 fps = targetFps > 0 ? targetFps : -1;
    return 1000.0f / static_cast<float>(fps);
}

u32 DISPLAY_MANAGER::ClampRenderQueueMode(i32 mode)
{
    const u32 value = static_cast<u32>(mode);
    return value > 2 ? 2 : value;
}

void DISPLAY_MANAGER::ReadTextureSetting()
{
    if (GetSettingFlag("UseLowQualityTexture", false))
        _lowQualityTextures = 1;
}

void DISPLAY_MANAGER::MarkWindowCreated()
{
    _state = STATE_WINDOW_CREATED;
    _driverCheck = GetSettingFlag("EnableDriverCheck", true) ? 1 : 0;
}

void DISPLAY_MANAGER::ReadRenderSettings(void* window)
{
    _renderQueueMode = ClampRenderQueueMode(GetSettingInt("RenderQueueMode", 2));
    const i32 renderX = GetSettingInt("ResolutionX", 0);
    const i32 renderY = GetSettingInt("ResolutionY", 0);
    const bool both = renderX != 0 && renderY != 0;
    _renderWidth = both ? renderX : 0;
    _renderHeight = both ? renderY : 0;
    _window = window;
    _fullscreen = IsFullscreen() ? 1 : 0;
    _frameTimeTarget = ComputeFrameTimeTarget(GetSettingInt("TargetFPS", -1));
}

void DISPLAY_MANAGER::ReadFrameRendererSetting()
{
    _frameRendererMode = IsFrameRendererMode() ? 1 : 0;
    _offlineRenderFlags[0] = 0;
    _offlineRenderFlags[1] = 0;
}

void DISPLAY_MANAGER::ReadGuiSetting()
{
    _guiEnabled = GetSettingFlag("EnableGUI", true) ? 1 : 0;
}

void DISPLAY_MANAGER::ReadReflectionSetting()
{
    if (GetSettingFlag("SSRFullResolution", false))
        _ssrFullResolution = 1;
}

void DISPLAY_MANAGER::RecordFirstFrame()
{
    _renderQueue.BeginFrame(_renderQueueArguments);
    const u8 cinemaRatio = GetSettingFlag("UseCinemaRatio", false) ? 1 : 0;
    if (cinemaRatio != _cinemaRatio)
    {
        _cinemaRatio = cinemaRatio;
        _renderQueue.UpdateCinemaRatio();
    }
    _renderQueue.EndFrame(1);
}
} // namespace KMT
