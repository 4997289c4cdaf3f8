// RUNTIME_APP: the one application object. InitInstance runs the start-up phases
// (runtime_startup.cpp), Run pumps the window events and calls OnIdle (one frame) whenever none
// is waiting, ExitInstance ends the run. The main window's handling is in main_window.cpp.
#pragma once

#include "app/command_line.h"
#include "app/crash_report_channel.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
struct WINDOW_EVENT;

class RUNTIME_APP
{
public:
    // The frame time the clock sleeps up to, so an idle program does not spin a core.
    static constexpr float TARGET_FRAME_MILLISECONDS = 1000.0f / 60.0f;
    // The engine version and build label of the crash reports.
    static constexpr const char* ENGINE_VERSION = "8.0.4";
    static constexpr const char* BUILD_LABEL = "52";
    static constexpr const char* IMMEDIATE_SCRIPT_FILE = "Immediate.lua";

    RUNTIME_APP(i32 argc = 0, const char* const* argv = nullptr);
    ~RUNTIME_APP();
    RUNTIME_APP(const RUNTIME_APP&) = delete;
    RUNTIME_APP& operator=(const RUNTIME_APP&) = delete;

    // The application object of the process (set by the constructor).
    static RUNTIME_APP* Get() { return s_app; }

    // False when start-up failed; nothing is released then.
    bool InitInstance();
    // Runs one frame; true while the program goes on (it may end the process inside).
    bool OnIdle(i32 count);
    // Runs "Immediate.lua" from the working folder on the main script state.
    void RunImmediateScript();
    // The process exit code: 1 after a failed start-up, else 0.
    i32 ExitInstance();
    // InitInstance, then the message loop until asked to quit, then ExitInstance.
    i32 Run();

    // The shell's own start-up steps.
    // Counts the monitors, records the process and the main thread, keeps the display awake.
    void RecordProcess();
    // Pass 0 also takes the warm-up mode, the host window and the platform language.
    void ParseCommandLinePass(i32 pass);
    void RunPendingScriptCalls();
    void ReadCursorSettings();
    void LoadCursors();

    // Main window (main_window.cpp).
    bool StartEngine();
    void CreateMainWindow();
    // The window procedure: one event of the window layer.
    void WindowProc(const WINDOW_EVENT& event);
    void OnFocusGained();
    void OnFocusLost();
    void UpdateCursorClip();
    void ClipCursorToCentre();
    // Starts the exit question on a thread of its own, unless one is on screen.
    void RequestClose();

    u32 GetFramesRun() const { return _framesRun; }

    u32 _monitorCount = 0;
    u32 _warmUpThreadId = 0;
    void* _window = nullptr;
    i64 _hostWindow = 0;
    i64 _hostProcess = -1;
    i32 _hostClientWidth = 0;
    i32 _hostClientHeight = 0;
    i32 _savedCursorX = -1;
    i32 _savedCursorY = -1;
    i32 _processId = 0;
    u8 _startFailed = 0;
    u8 _quitRequested = 0;
    u8 _hasFocus = 0;
    u8 _ownsCursor = 0;
    std::atomic<u8> _closeConfirmationRunning{0};
    u32 _closeConfirmationThreadId = 0;
    i32 _warmUpMode = 0;
    u8 _hostMode = 0;
    // 0 arrow, 1 alternate: the cursor shown while the window has it.
    u8 _currentCursor = 0;
    u8 _cursorsLoaded = 0;
    CRASH_REPORTER _crashReporter;
    COMMAND_LINE_STATE _commandLine;

private:
    // Shows the message box of a fatal start-up condition and marks the start as failed.
    bool FailStart(const char* text);
    // The steps of the warm-up screen and the boot once the warm-up has ended.
    void UpdateWarmUp();

    i32 _argc;
    const char* const* _argv;
    u8 _keepForegroundCopied = 0;
    u8 _keepForegroundExempt = 0;
    u32 _framesRun = 0;
    static RUNTIME_APP* s_app;
};

// The main thread's id, recorded at start-up.
extern u32 g_mainThreadId;
// "Your system does not meet ...": true when the processor has SSE4.1 and POPCNT.
bool HasRequiredProcessorFeatures();
class INPUT_BUTTON;
// The immediate-script button (the pad's right-stick button, in the context "Focus"); each press
// runs "Immediate.lua" from the working folder. Null before start-up creates it.
extern INPUT_BUTTON* g_immediateScriptButton;
} // namespace KMT
