// DISPLAY_MANAGER: the display record the shell and the window fill in (mode, change flags,
// client size and origin, the settings handed over at start) and the display state word.
#pragma once

#include "core/types.h"
#include "renderer/render_queue.h"

namespace KMT
{
using HDR_QUERY_FUNCTION = bool (*)();

class DISPLAY_MANAGER
{
public:
    // Change flags.
    static constexpr u32 CHANGE_FRAME = 0x2;
    static constexpr u32 CHANGE_MOVING = 0x4;
    static constexpr u32 CHANGE_SIZE = 0x10;
    static constexpr u32 CHANGE_POSITION = 0x20;
    static constexpr u32 CHANGE_MODE = 0x31;
    static constexpr u32 CHANGE_DISPLAY = 0x100;
    // The state word once the window exists.
    static constexpr u32 STATE_WINDOW_CREATED = 5;

    // The record; it exists from the start, the shell writes it before the engine runs.
    static DISPLAY_MANAGER& GetRecord();
    // Null until the 3-D engine has started.
    static DISPLAY_MANAGER* Get();
    static void SetStarted(bool started);

    void RaiseFlags(u32 flags) { _changeFlags |= flags; }
    // Stores the client size and raises the size flag when it changed.
    void SetClientSize(i32 width, i32 height);
    // Stores the client origin and raises the position flag when it changed.
    void SetClientOrigin(i32 x, i32 y);
    // Alt+Enter: mode 2 becomes 0, modes 0 and 1 become 2, modes 3 and above stay.
    void ToggleFullscreenMode();
    // One line of debug text for this frame (drawn by the renderer once it exists).
    void DrawDebugText(const char* text, i32 column, i32 line);

    // 1000 / TargetFPS, a TargetFPS of 0 or less counting as -1.
    static float ComputeFrameTimeTarget(i32 targetFps);
    // Values above 2 are used as 2.
    static u32 ClampRenderQueueMode(i32 mode);

    // Start-up: the reflection setting (SSRFullResolution) read before the engine starts.
    void ReadReflectionSetting();
    // Engine start, in this order: UseLowQualityTexture; the window exists (state 5) with
    // EnableDriverCheck; the render settings and the window (RenderQueueMode, ResolutionX and
    // ResolutionY when both are set, the full-screen setting, TargetFPS); FrameRendererMode with
    // the offline-render flags cleared; EnableGUI.
    void ReadTextureSetting();
    void MarkWindowCreated();
    void ReadRenderSettings(void* window);
    void ReadFrameRendererSetting();
    void ReadGuiSetting();
    // Start-up: the first render-queue frame, which hands the cinema-ratio setting
    // (UseCinemaRatio) to the queue when it differs from the current one.
    void RecordFirstFrame();

    // 0 full screen, 1 and 2 windowed, 3 and above fixed.
    u8 _mode = 1;
    u8 _temporaryMode = 0;
    u32 _changeFlags = 0;
    i32 _clientWidth = 0;
    i32 _clientHeight = 0;
    i32 _clientX = 0;
    i32 _clientY = 0;
    u8 _frameless = 0;
    u8 _guiEnabled = 1;
    u8 _lowQualityTextures = 0;
    u8 _ssrFullResolution = 0;
    u8 _frameRendererMode = 0;
    u8 _offlineRenderFlags[2] = {0, 0};
    u8 _offlineRenderFinished = 0;
    u8 _driverCheck = 1;
    u32 _renderQueueMode = 2;
    i32 _renderWidth = 0;
    i32 _renderHeight = 0;
    void* _window = nullptr;
    void* _moduleInstance = nullptr;
    u8 _fullscreen = 0;
    u8 _keepForegroundExempt = 0;
    u8 _cinemaRatio = 0;
    HDR_QUERY_FUNCTION _hdrQuery = nullptr;
    float _frameTimeTarget = -1.0f;
    u32 _state = 0;
    u32 _debugLinesThisFrame = 0;
    RENDER_QUEUE _renderQueue;
    u8 _renderQueueArguments[64] = {};
};
} // namespace KMT
