// UI_MODULE (the user interface's module object, with its subtitle switch) and VIDEO_SYSTEM
// (video playback, whose thread "Video" the shell starts).
#pragma once

#include "core/types.h"

namespace KMT
{
class UI_MODULE
{
public:
    // Creates the module once.
    static UI_MODULE* Create();
    static UI_MODULE* Get() { return s_instance; }
    static void Destroy();
    // "EnableSubtitle" present in the settings file and off turns subtitles off; absent keeps them.
    void ReadSubtitleSetting();

    u8 _subtitlesEnabled = 1;

private:
    static UI_MODULE* s_instance;
};

class VIDEO_SYSTEM
{
public:
    static VIDEO_SYSTEM* Create();
    static VIDEO_SYSTEM* Get() { return s_instance; }
    // Joins the thread when it was started, then frees the module.
    static void Destroy();
    // Starts the "Video" thread once.
    void StartThread();

    // The thread's body: there is nothing to play yet, so it ends at once.
    static u32 ThreadMain(void* videoSystem);

    u32 _threadId = 0;

private:
    static VIDEO_SYSTEM* s_instance;
};
} // namespace KMT
