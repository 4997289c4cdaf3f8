// The asynchronous reader on a real file: merging across small gaps, no merge across large gaps
// or overlaps, cache hits served at once, cancelled and paused requests, and short reads.
#include "data/loading/aio_manager.h"

#include "kernel/io/file.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;
using LOADING::AIO_COMPLETION;
using LOADING::AIO_MANAGER;
using LOADING::AIO_REQUEST;

namespace
{
constexpr u32 FILE_SIZE = 300000;

class AioManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _path = _folder.Path() + "/data.bin";
        std::FILE* out = std::fopen(_path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        for (u32 i = 0; i < FILE_SIZE; ++i)
            std::fputc(static_cast<int>(Expected(i)), out);
        std::fclose(out);
        i32 error = 0;
        _file = OpenFile(_path.c_str(), FM_READ, &error, OPEN_FILE_WAIT, FILE_ROOT_AS_GIVEN);
        ASSERT_NE(_file, nullptr);
        _completion._callback = &AioManagerTest::Done;
        _completion._user = this;
        _completion._priority.store(2);
        _urgent._callback = &AioManagerTest::Done;
        _urgent._user = this;
        _urgent._priority.store(0);
    }
    void TearDown() override
    {
        _aio.StopThreads();
        if (_file != nullptr)
            CloseFile(_file);
    }
    static u8 Expected(u32 offset) { return static_cast<u8>((offset * 7) ^ (offset >> 8)); }
    static void Done(void* user, AIO_REQUEST* request)
    {
        AioManagerTest* test = static_cast<AioManagerTest*>(user);
        test->_completed.fetch_add(1);
        if (request->_error.load() == 0)
        {
            for (u32 i = 0; i < request->_size; ++i)
            {
                if (request->_destination[i] != Expected(request->_offset + i))
                {
                    test->_wrong.fetch_add(1);
                    break;
                }
            }
        }
    }
    AIO_REQUEST* Read(u32 offset, u32 size, AIO_COMPLETION* completion = nullptr, float delay = 0.0f,
                      bool cacheable = false)
    {
        return _aio.CreateRequest(_file, nullptr, offset, size, delay, cacheable,
                                  completion != nullptr ? completion : &_completion, 1);
    }
    bool WaitDone(AIO_REQUEST* request)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (request->_done.load() == 0)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
    void Let(AIO_REQUEST* request)
    {
        request->_lock.Lock();
        request->_completion = nullptr;
        request->_pending.store(0);
        request->_lock.Unlock();
    }

    TEMP_FOLDER _folder;
    std::string _path;
    KMT::FILE* _file = nullptr;
    AIO_MANAGER _aio;
    AIO_COMPLETION _completion;
    AIO_COMPLETION _urgent;
    std::atomic<u32> _completed{0};
    std::atomic<u32> _wrong{0};
};

struct MERGE_CASE
{
    const char* _name;
    u32 _secondOffset;
    u64 _reads;
};

TEST_F(AioManagerTest, NeighbouringRequestsShareOneReadAcrossSmallGapsOnly)
{
    const std::vector<MERGE_CASE> cases = {
        {"gap of 64 bytes", 164, 1},
        {"gap past 64 KiB", 65637, 2},
        {"overlap", 50, 2},
    };
    for (const MERGE_CASE& each : cases)
    {
        SCOPED_TRACE(each._name);
        AIO_MANAGER aio;
        // Both requests are filed in one scheduler pass: the threads start after them.
        AIO_REQUEST* first = aio.CreateRequest(_file, nullptr, 0, 100, 0.0f, false, &_completion, 1);
        AIO_REQUEST* second =
            aio.CreateRequest(_file, nullptr, each._secondOffset, 100, 0.0f, false, &_completion, 1);
        ASSERT_TRUE(aio.StartThreads());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((first->_done.load() == 0 || second->_done.load() == 0) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        EXPECT_EQ(aio.GetReadCount(), each._reads);
        EXPECT_EQ(second->_error.load(), 0);
        Let(first);
        Let(second);
        aio.StopThreads();
    }
    EXPECT_EQ(_wrong.load(), 0u);
}

TEST_F(AioManagerTest, ACachedBlockServesARequestBeforeCreateReturns)
{
    ASSERT_TRUE(_aio.StartThreads());
    AIO_REQUEST* first = Read(1000, 5000, nullptr, 0.0f, true);
    ASSERT_TRUE(WaitDone(first));
    EXPECT_EQ(_aio.GetCache().GetBlockCount(), 1u);
    const u64 reads = _aio.GetReadCount();
    AIO_REQUEST* inside = Read(2000, 100, nullptr, 0.0f, true);
    EXPECT_EQ(inside->_done.load(), 1);
    EXPECT_EQ(_aio.GetReadCount(), reads);
    EXPECT_EQ(_wrong.load(), 0u);
    Let(first);
    Let(inside);
    _aio.RemoveFile(_file);
    EXPECT_EQ(_aio.GetCache().GetBlockCount(), 0u);
}

TEST_F(AioManagerTest, CancelledRequestsAreNeverRead)
{
    AIO_REQUEST* cancelled = Read(0, 100);
    cancelled->_cancelled.store(1);
    AIO_REQUEST* kept = Read(10000, 100);
    ASSERT_TRUE(_aio.StartThreads());
    ASSERT_TRUE(WaitDone(kept));
    // The cancelled request is freed by the scheduler, unread: only the kept one completed.
    EXPECT_EQ(_completed.load(), 1u);
    Let(kept);
}

TEST_F(AioManagerTest, PausedReaderServesOnlyUrgentRequests)
{
    _aio.SetPaused(true);
    AIO_REQUEST* normal = Read(0, 100);
    AIO_REQUEST* deferred = Read(5000, 100, nullptr, 500.0f);
    AIO_REQUEST* urgent = Read(20000, 100, &_urgent);
    ASSERT_TRUE(_aio.StartThreads());
    ASSERT_TRUE(WaitDone(urgent));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(normal->_done.load(), 0);
    EXPECT_EQ(deferred->_done.load(), 0);
    _aio.SetPaused(false);
    // With nothing more urgent left, a deferred read goes at once, whatever its delay.
    ASSERT_TRUE(WaitDone(normal));
    ASSERT_TRUE(WaitDone(deferred));
    EXPECT_EQ(_wrong.load(), 0u);
    Let(normal);
    Let(deferred);
    Let(urgent);
}

TEST_F(AioManagerTest, ReadsPastTheEndComeBackWithTheirErrorSet)
{
    ASSERT_TRUE(_aio.StartThreads());
    AIO_REQUEST* past = Read(FILE_SIZE - 10, 100);
    ASSERT_TRUE(WaitDone(past));
    EXPECT_EQ(past->_error.load(), 1);
    Let(past);
}

// Threads create and release reads at once; every one completes with the right bytes.
TEST_F(AioManagerTest, ManyThreadsReadAtOnce)
{
    ASSERT_TRUE(_aio.StartThreads());
    std::vector<std::thread> threads;
    std::atomic<u32> hung{0};
    for (u32 t = 0; t < 6; ++t)
    {
        threads.emplace_back(
            [&, t]()
            {
                for (u32 i = 0; i < 200; ++i)
                {
                    const u32 offset = (t * 40000 + i * 997) % (FILE_SIZE - 4096);
                    AIO_REQUEST* request = Read(offset, 64 + (i % 4000), nullptr, 0.0f, (i % 3) == 0);
                    if (!WaitDone(request))
                        hung.fetch_add(1);
                    Let(request);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(hung.load(), 0u);
    EXPECT_EQ(_wrong.load(), 0u);
}
} // namespace
