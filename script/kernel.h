// KERNEL: the record of class 1000's single instance (process-level services for scripts), the
// cursor and frame-rate values its methods share with the shell, and QuitProcess, the way the
// program ends at once.
#pragma once

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class COM_CLASS_DESCRIPTOR;

// A loaded plug-in: its key (the library's file name without directories and extension) and the
// interface its "GetInterface" answered.
struct KERNEL_PLUGIN
{
    STRING _key;
    void* _interface = nullptr;
};

// A plain record (no virtual table): class 1000's descriptor builds it in its own memory through
// the constructor and destructor natives.
class KERNEL
{
public:
    static constexpr i32 CLASS_ID = 1000;
    // Constants of the enumeration "DEFAULT".
    static constexpr i32 MAX_PRIORITY = 0;
    static constexpr i32 NORMAL_PRIORITY = 5;
    static constexpr i32 MIN_PRIORITY = 6;

    // Class 1000's singleton, created on first call; null while the kernel bank is not
    // registered (no class 1000, or not a singleton class).
    static KERNEL* GetSingleton();
    static KERNEL* Peek();
    // Destroys the singleton (its destructor stops the job manager); the next GetSingleton makes
    // a new one.
    static void Destroy();

    // The declaration callback of class 1000: constants, natives 0 and 1, the method table, the
    // service "KERNEL".
    static void Declare(COM_CLASS_DESCRIPTOR* descriptor);

    // Creates and starts the job manager (entered as "JOB_MANAGER") and the silent sound manager
    // when there is none.
    KERNEL();
    // Stops the job manager's workers, joins them and destroys it; forgets the plug-ins without
    // telling them.
    ~KERNEL();
    KERNEL(const KERNEL&) = delete;
    KERNEL& operator=(const KERNEL&) = delete;

    // Start-up: the title id from the SKU section ("TitleID" in upper case without "-"), kept
    // only when not empty.
    void ReadTitleIdSetting();
    // Start-up: DemoMode = 1 turns the demo flag on.
    void ReadDemoModeSetting();

    // Plug-ins by exact key.
    bool HasPlugin(const STRING& key) const;
    void AddPlugin(const STRING& key, void* pluginInterface);

    STRING _reserved;
    STRING _titleId;
    STRING _serviceId;
    i32 _defaultRenderApi = 0;
    i32 _demoLanguage = 1;
    i32 _ratingLevel = 0;
    u8 _demoMode = 0;
    u8 _reservedByte0 = 0;
    u8 _reservedByte1 = 1;
    u8 _japanBuild = 0;
    float _demoInactivityTimeout = 60.0f;
    float _demoGameplayTimeout = 240.0f;
    ARRAY<KERNEL_PLUGIN> _plugins;
    u64 _reservedWord = 0;
};

// Process-wide values of the kernel's methods and the shell: the window and the idle handler
// show the system cursor by g_showCursor and pick the cursor image by g_cursorKind.
extern u8 g_showCursor;
extern u8 g_neverHideCursor;
extern i32 g_cursorKind;
// Written by SetBoundFPS; nothing but GetBoundFPS reads it.
extern float g_boundFramesPerSecond;

// Runs the script hooks' before-quit call, flushes the standard streams and ends the process
// with code 0.
[[noreturn]] void QuitProcess();
} // namespace KMT
