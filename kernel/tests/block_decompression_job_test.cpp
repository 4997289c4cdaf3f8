// Blocks inflated as jobs on the workers: every block counted once, corrupt ones as failures.
#include "kernel/block_decompression_job.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace KMT;

TEST(BlockDecompressionJob, WorkersInflateEveryBlockOnce)
{
    JOB_MANAGER* manager = JOB_MANAGER::CreateInstance(4, 2);
    constexpr u32 BLOCKS = 96;
    std::vector<std::vector<u8>> originals(BLOCKS);
    std::vector<std::vector<u8>> packed(BLOCKS);
    std::vector<std::vector<u8>> outputs(BLOCKS);
    for (u32 i = 0; i < BLOCKS; ++i)
    {
        originals[i].resize(65536 - i * 100);
        for (std::size_t k = 0; k < originals[i].size(); ++k)
            originals[i][k] = static_cast<u8>((k / 7 + i) & 0xFF);
        uLongf length = compressBound(static_cast<uLong>(originals[i].size()));
        packed[i].resize(length);
        compress2(packed[i].data(), &length, originals[i].data(), static_cast<uLong>(originals[i].size()),
                  -1);
        packed[i].resize(length);
        if (i % 10 == 9)
            packed[i][packed[i].size() / 2] ^= 0xFF; // corrupt
        outputs[i].resize(originals[i].size());
    }
    std::atomic<i32> done{0};
    std::atomic<i32> failed{0};
    u32 corrupt = 0;
    for (u32 i = 0; i < BLOCKS; ++i)
    {
        BLOCK_DECOMPRESSION block;
        block._compressed = i % 11 == 0 ? 0 : 1;
        block._source = block._compressed != 0 ? packed[i].data() : originals[i].data();
        block._sourceSize = block._compressed != 0 ? static_cast<u32>(packed[i].size())
                                                   : static_cast<u32>(originals[i].size());
        block._destination = outputs[i].data();
        block._destinationSize = static_cast<u32>(originals[i].size());
        block._bounce = static_cast<u8>(i & 1);
        block._completionCounter = &done;
        block._failureCounter = &failed;
        if (block._compressed != 0 && i % 10 == 9)
            ++corrupt;
        BlockDecompressionJob* job = new BlockDecompressionJob(block);
        job->_priority = i % 3;
        manager->Submit(job);
    }
    manager->WakeWorkers();
    while (done.load() < static_cast<i32>(BLOCKS))
    {
        if (!manager->TryRunOne(0) && !manager->TryRunOne(1) && !manager->TryRunOne(2))
            std::this_thread::yield();
    }
    EXPECT_EQ(done.load(), static_cast<i32>(BLOCKS));
    EXPECT_EQ(failed.load(), static_cast<i32>(corrupt));
    for (u32 i = 0; i < BLOCKS; ++i)
    {
        if (i % 11 == 0 || i % 10 != 9)
        {
            EXPECT_EQ(outputs[i], originals[i]) << i;
        }
    }
    JOB_MANAGER::DestroyInstance();
}
