// STREAMED_BLOCK: the base of the per-index data blocks an instance hands out while its data
// stream in, with a reference count that carries a validity tag.
#pragma once

#include "core/maths/vector.h"
#include "core/spin_lock.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class STREAMED_BLOCK
{
public:
    static constexpr u32 LIVE_TAG = 0xABCD0000u;
    static constexpr u32 TAG_MASK = 0xFFFF0000u;
    static constexpr u32 COUNT_MASK = 0x0000FFFFu;
    static constexpr u32 DESTROYED_WORD = 0xFEFEFEFEu;

    explicit STREAMED_BLOCK(i32 blockIndex) : _blockIndex(blockIndex) {}
    STREAMED_BLOCK(const STREAMED_BLOCK&) = delete;
    STREAMED_BLOCK& operator=(const STREAMED_BLOCK&) = delete;
    // Marks the block dead: a later Release finds no tag and changes nothing. Owners release
    // their reference before deleting, never after.
    virtual ~STREAMED_BLOCK();
    virtual void Build() = 0;
    virtual void Reset() {}
    virtual VECTOR4 GetVector() const { return VECTOR4{0.f, 0.f, 0.f, 0.f}; }
    virtual u32 GetValue() const { return 0; }

    // One more reference; false (nothing changed) on a dead block or when the 16-bit count is
    // full, since a wrap would carry into the tag.
    bool AddRef();
    // The new count word, or the word with its low half cleared when there is nothing to release.
    u32 Release();

    u32 GetCountWord() const { return _countWord.load(std::memory_order_relaxed); }
    u32 GetRefCount() const { return GetCountWord() & COUNT_MASK; }
    i32 GetBlockIndex() const { return _blockIndex; }

protected:
    u64 _ownerData0 = 0;
    u64 _ownerData1 = 0;
    i32 _blockIndex;
    SPIN_FLAG _flag;
    std::atomic<u32> _countWord{LIVE_TAG};
};

static_assert(sizeof(STREAMED_BLOCK) == 40, "the tagged block base is 40 bytes");
} // namespace KMT
