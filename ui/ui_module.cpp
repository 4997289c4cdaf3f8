// UI_MODULE and VIDEO_SYSTEM creation.
#include "ui/ui_module.h"

#include "kernel/settings.h"
#include "kernel/thread.h"

namespace KMT
{
UI_MODULE* UI_MODULE::s_instance = nullptr;
VIDEO_SYSTEM* VIDEO_SYSTEM::s_instance = nullptr;

UI_MODULE* UI_MODULE::Create()
{
    if (s_instance == nullptr)
        s_instance = new UI_MODULE();
    return s_instance;
}

void UI_MODULE::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

void UI_MODULE::ReadSubtitleSetting()
{
    if (FindSetting("EnableSubtitle", SS_INI) != nullptr && !GetSettingFlag("EnableSubtitle", false))
        _subtitlesEnabled = 0;
}

VIDEO_SYSTEM* VIDEO_SYSTEM::Create()
{
    if (s_instance == nullptr)
        s_instance = new VIDEO_SYSTEM();
    return s_instance;
}

void VIDEO_SYSTEM::Destroy()
{
    if (s_instance == nullptr)
        return;
    if (s_instance->_threadId != 0)
        WaitForThread(s_instance->_threadId);
    delete s_instance;
    s_instance = nullptr;
}

void VIDEO_SYSTEM::StartThread()
{
    if (_threadId == 0)
        _threadId = CreateNamedThread(ThreadMain, this, "Video", 2);
}

u32 VIDEO_SYSTEM::ThreadMain(void*)
{
    return 0;
}
} // namespace KMT
