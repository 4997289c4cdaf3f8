// STREAMED_BLOCK: tagged reference counting.
#include "kernel/io/streamed_block.h"

namespace KMT
{
STREAMED_BLOCK::~STREAMED_BLOCK()
{
    _countWord.store(DESTROYED_WORD, std::memory_order_relaxed);
}

bool STREAMED_BLOCK::AddRef()
{
    SpinAcquireFlag(_flag);
    const u32 word = _countWord.load(std::memory_order_relaxed);
    const bool ok = (word & TAG_MASK) == LIVE_TAG && (word & COUNT_MASK) != COUNT_MASK;
    if (ok)
        _countWord.store(word + 1, std::memory_order_relaxed);
    SpinReleaseFlag(_flag);
    return ok;
}

u32 STREAMED_BLOCK::Release()
{
    const u32 seen = _countWord.load(std::memory_order_relaxed);
    if ((seen & TAG_MASK) != LIVE_TAG)
        return seen & TAG_MASK;
    SpinAcquireFlag(_flag);
    u32 word = _countWord.load(std::memory_order_relaxed);
    if ((word & TAG_MASK) == LIVE_TAG && (word & COUNT_MASK) != 0)
    {
        --word;
        _countWord.store(word, std::memory_order_relaxed);
    }
    else
        word &= TAG_MASK;
    SpinReleaseFlag(_flag);
    return word;
}
} // namespace KMT
