// The block-decompression job: one compressed block inflated on a job worker, its completion
// counted atomically for the loader that queued it.
#pragma once

#include "core/block_decompression.h"
#include "kernel/job.h"

namespace KMT
{
class BlockDecompressionJob : public JOB
{
public:
    BlockDecompressionJob() = default;
    explicit BlockDecompressionJob(const BLOCK_DECOMPRESSION& block) : _block(block) {}

    // Copy or inflate, then count the block done (failed or not); the bounce buffer and zlib's
    // state live on the worker's stack (about 72 KiB).
    void Execute() override;

    BLOCK_DECOMPRESSION _block;
};
} // namespace KMT
