// Tests of the user-interface module's own start-up settings and the video thread's start.
#include "ui/ui_module.h"

#include "testing/scoped_settings.h"

#include <gtest/gtest.h>

#include <string>

using namespace KMT;

TEST(UiModule, SubtitleSettingTurnsSubtitlesOffOnlyWhenPresentAndOff)
{
    struct CASE
    {
        const char* _file;
        u8 _expected;
    };
    const CASE cases[] = {
        // The file's first "[INI]" section is set aside as a detached one; the second is read.
        {"[INI]\n[INI]\n", 1},
        {"[INI]\n[INI]\nEnableSubtitle=1\n", 1},
        {"[INI]\n[INI]\nEnableSubtitle=0\n", 0},
        {"[INI]\n[INI]\nEnableSubtitle=yes\n", 0},
    };
    for (const CASE& c : cases)
    {
        const KMT::TESTING::SCOPED_SETTINGS settings(c._file);
        UI_MODULE* ui = UI_MODULE::Create();
        ui->_subtitlesEnabled = 1;
        ui->ReadSubtitleSetting();
        EXPECT_EQ(ui->_subtitlesEnabled, c._expected) << c._file;
        UI_MODULE::Destroy();
    }
}

TEST(UiModule, VideoThreadStartsOnceAndIsJoinedOnDestroy)
{
    VIDEO_SYSTEM* video = VIDEO_SYSTEM::Create();
    video->StartThread();
    const u32 first = video->_threadId;
    EXPECT_NE(first, 0u);
    video->StartThread();
    EXPECT_EQ(video->_threadId, first);
    VIDEO_SYSTEM::Destroy();
    EXPECT_EQ(VIDEO_SYSTEM::Get(), nullptr);
}
