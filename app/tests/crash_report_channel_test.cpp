// The crash field table (as the server sees it through its own mapping), the exclusive
// creation of its name, the server's arguments and the registration with a listening server.
#include "app/crash_report_channel.h"

#include "platform/shared_memory/shared_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KMT
{
namespace
{
// Distinct per process and per call, so parallel test processes never share a name.
u64 UniqueSeconds()
{
    static u32 counter = 0;
    return static_cast<u64>(getpid()) * 1000000ull + 1000000000000ull + counter++;
}

std::u16string Name(const char16_t* table, u32 entry)
{
    return std::u16string(table + entry * CRASH_REPORTER::ENTRY_SIZE / 2);
}

std::u16string Value(const char16_t* table, u32 entry)
{
    return std::u16string(table + (entry * CRASH_REPORTER::ENTRY_SIZE + CRASH_REPORTER::VALUE_OFFSET) / 2);
}

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}
} // namespace

TEST(CrashReportChannelTest, WithoutAddressThereIsNoTableAndNoHandler)
{
    CRASH_REPORTER reporter;
    EXPECT_FALSE(reporter.Start(STRING("")));
    EXPECT_EQ(reporter.GetTable(), nullptr);
    reporter.SetField("sentry[release]", "8.0.4.52");
    EXPECT_EQ(reporter._handlerInstalled, 0);
}

TEST(CrashReportChannelTest, FieldsAreReplacedInPlaceAndCut)
{
    const u64 seconds = UniqueSeconds();
    CRASH_REPORTER reporter;
    // No server beside the test program: nothing to register with, so no handler.
    EXPECT_FALSE(reporter.StartAt(STRING("https://crash.example/upload"), seconds));
    ASSERT_NE(reporter.GetTable(), nullptr);
    EXPECT_EQ(reporter._serverLaunched, 0);
    EXPECT_EQ(reporter._mappingName.GetData(), "/INFOS_" + std::to_string(seconds));
    // Only the user may read or write the block.
    struct stat info;
    ASSERT_EQ(stat(("/dev/shm" + std::string(reporter._mappingName.GetData())).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The server's view of the same block.
    SYSTEM_SHARED_MEMORY view;
    ASSERT_TRUE(SystemOpenSharedMemory(reporter._mappingName.GetData(), CRASH_REPORTER::TABLE_SIZE, view));
    const char16_t* table = static_cast<const char16_t*>(view._view);

    reporter.SetField("sentry[user][ip_address]", "{{auto}}");
    for (int i = 0; i < 5; ++i)
        reporter.SetField("sentry[tags][Scene]", ("scene" + std::to_string(i)).c_str());
    EXPECT_EQ(Name(table, 0), u"sentry[user][ip_address]");
    EXPECT_EQ(Value(table, 0), u"{{auto}}");
    EXPECT_EQ(Name(table, 1), u"sentry[tags][Scene]");
    EXPECT_EQ(Value(table, 1), u"scene4");
    EXPECT_EQ(Name(table, 2), u"");

    const std::string longValue(300, 'v');
    reporter.SetField("long", longValue.c_str());
    EXPECT_EQ(Value(table, 2), Wide(std::string(255, 'v')));
    const std::string longName(100, 'n');
    reporter.SetField(longName.c_str(), "x");
    EXPECT_EQ(Name(table, 3), Wide(std::string(63, 'n')));
    // The cut name finds its entry again.
    reporter.SetField(longName.c_str(), "y");
    EXPECT_EQ(Value(table, 3), u"y");
    EXPECT_EQ(Name(table, 4), u"");

    // Non-ASCII text arrives as UTF-16; a null value stores an empty one.
    reporter.SetField("sentry[user][username]", "Jos\xC3\xA9");
    EXPECT_EQ(Value(table, 4), u"Jos\u00E9");
    reporter.SetField("sentry[user][username]", nullptr);
    EXPECT_EQ(Value(table, 4), u"");
    SystemCloseSharedMemory(view);
}

TEST(CrashReportChannelTest, AFullTableDropsNewNames)
{
    CRASH_REPORTER reporter;
    reporter.StartAt(STRING("https://crash.example/upload"), UniqueSeconds());
    const char16_t* table = reporter.GetTable();
    ASSERT_NE(table, nullptr);
    for (u32 i = 0; i < 129; ++i)
        reporter.SetField(("field" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    for (u32 i = 0; i < 128; ++i)
    {
        EXPECT_EQ(Name(table, i), Wide("field" + std::to_string(i)));
        EXPECT_EQ(Value(table, i), Wide(std::to_string(i)));
    }
    // An existing name still takes a new value.
    reporter.SetField("field127", "changed");
    EXPECT_EQ(Value(table, 127), u"changed");
}

TEST(CrashReportChannelTest, AnExistingBlockOfTheSameNameIsRefused)
{
    const u64 seconds = UniqueSeconds();
    const std::string name = "/INFOS_" + std::to_string(seconds);
    SYSTEM_SHARED_MEMORY planted;
    ASSERT_TRUE(SystemCreateSharedMemory(name.c_str(), 4096, planted));
    {
        CRASH_REPORTER reporter;
        EXPECT_FALSE(reporter.StartAt(STRING("https://crash.example/upload"), seconds));
        EXPECT_EQ(reporter.GetTable(), nullptr);
        reporter.SetField("a", "b");
    }
    // The refused reporter did not remove a block it does not own.
    SYSTEM_SHARED_MEMORY again;
    EXPECT_TRUE(SystemOpenSharedMemory(name.c_str(), 4096, again));
    SystemCloseSharedMemory(again);
    SystemCloseSharedMemory(planted);
    EXPECT_TRUE(SystemRemoveSharedMemory(name.c_str()));
}

TEST(CrashReportChannelTest, TheTableIsRemovedWithItsReporter)
{
    std::string name;
    {
        CRASH_REPORTER reporter;
        reporter.StartAt(STRING("https://crash.example/upload"), UniqueSeconds());
        name = reporter._mappingName.GetData();
        CRASH_REPORTER::SetGlobal(&reporter);
        EXPECT_EQ(CRASH_REPORTER::GetGlobal(), &reporter);
    }
    EXPECT_EQ(CRASH_REPORTER::GetGlobal(), nullptr);
    SYSTEM_SHARED_MEMORY view;
    EXPECT_FALSE(SystemOpenSharedMemory(name.c_str(), CRASH_REPORTER::TABLE_SIZE, view));
}

TEST(CrashReportChannelTest, ServerArguments)
{
    const u64 seconds = UniqueSeconds();
    const std::string digits = std::to_string(seconds);
    CRASH_REPORTER reporter;
    reporter.StartAt(STRING("https://crash.example/upload?key=1"), seconds);
    ARRAY<STRING> arguments;
    reporter.GetServerArguments(arguments);
    ASSERT_EQ(arguments.GetCount(), 4u);
    const std::string pipe = arguments[0].GetData();
    EXPECT_EQ(pipe.substr(pipe.size() - digits.size() - 7), "/BRKPD_" + digits);
    EXPECT_STREQ(arguments[1].GetData(), "./");
    EXPECT_STREQ(arguments[2].GetData(), "https://crash.example/upload?key=1");
    EXPECT_EQ(std::string(arguments[3].GetData()), "/INFOS_" + digits);

    CRASH_REPORTER local;
    local._pipeName = "/tmp/BRKPD_7";
    local.GetServerArguments(arguments);
    ASSERT_EQ(arguments.GetCount(), 2u);
    EXPECT_STREQ(arguments[0].GetData(), "/tmp/BRKPD_7");
    EXPECT_STREQ(arguments[1].GetData(), "./");
}

TEST(CrashReportChannelTest, RegistrationWithAListeningServer)
{
    const std::string path = "/tmp/kmt_brkpd_test_" + std::to_string(getpid());
    unlink(path.c_str());
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(server, 1), 0);

    CRASH_REPORTER reporter;
    reporter._serverLaunched = 1;
    reporter._pipeName = path.c_str();
    EXPECT_TRUE(reporter.InstallHandler());
    EXPECT_GE(reporter._crashClient, 0);
    close(server);
    unlink(path.c_str());

    // Nobody listening: about a second of tries, then no handler.
    CRASH_REPORTER unanswered;
    unanswered._serverLaunched = 1;
    unanswered._pipeName = path.c_str();
    EXPECT_FALSE(unanswered.InstallHandler());
    EXPECT_LT(unanswered._crashClient, 0);
}

TEST(CrashReportChannelTest, ThreadsAddingFieldsNeverShareAnEntry)
{
    CRASH_REPORTER reporter;
    reporter.StartAt(STRING("https://crash.example/upload"), UniqueSeconds());
    const char16_t* table = reporter.GetTable();
    ASSERT_NE(table, nullptr);
    constexpr int THREADS = 4;
    constexpr int NAMES = 30;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&reporter, t]
            {
                for (int round = 0; round < 20; ++round)
                {
                    for (int n = 0; n < NAMES; ++n)
                        reporter.SetField(("t" + std::to_string(t) + "n" + std::to_string(n)).c_str(),
                                          std::to_string(round).c_str());
                    reporter.SetField("shared", std::to_string(t).c_str());
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    int used = 0;
    for (u32 i = 0; i < CRASH_REPORTER::FIELD_COUNT; ++i)
    {
        if (Name(table, i).empty())
            continue;
        ++used;
        for (u32 j = i + 1; j < CRASH_REPORTER::FIELD_COUNT; ++j)
            EXPECT_NE(Name(table, i), Name(table, j));
    }
    EXPECT_EQ(used, THREADS * NAMES + 1);
}
} // namespace KMT
