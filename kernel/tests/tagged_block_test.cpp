// Tests of the tagged reference count, the owned-buffer holder and value propagation.
#include "kernel/io/buffer_holder.h"
#include "kernel/io/streamed_block.h"
#include "kernel/io/value_tree_node.h"

#include "core/mem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace KMT;

namespace
{
class TEST_BLOCK : public STREAMED_BLOCK
{
public:
    explicit TEST_BLOCK(u32 word = LIVE_TAG) : STREAMED_BLOCK(3) { _countWord.store(word); }
    void Build() override {}
};

class TEST_HOLDER : public BUFFER_HOLDER
{
};
} // namespace

TEST(TaggedBlockTest, ReleaseCountsDownToTheTag)
{
    TEST_BLOCK block(0xABCD0001u);
    EXPECT_EQ(block.Release(), 0xABCD0000u);
    EXPECT_EQ(block.GetCountWord(), 0xABCD0000u);
    EXPECT_EQ(block.Release(), 0xABCD0000u);
    EXPECT_EQ(block.GetCountWord(), 0xABCD0000u);
    EXPECT_TRUE(block.AddRef());
    EXPECT_TRUE(block.AddRef());
    EXPECT_EQ(block.GetRefCount(), 2u);
    EXPECT_EQ(block.Release(), 0xABCD0001u);
    EXPECT_EQ(block.GetBlockIndex(), 3);
}

TEST(TaggedBlockTest, UntaggedWordIsLeftAlone)
{
    TEST_BLOCK dead(STREAMED_BLOCK::DESTROYED_WORD);
    EXPECT_EQ(dead.Release(), 0xFEFE0000u);
    EXPECT_EQ(dead.GetCountWord(), STREAMED_BLOCK::DESTROYED_WORD);
    EXPECT_FALSE(dead.AddRef());
    EXPECT_EQ(dead.GetCountWord(), STREAMED_BLOCK::DESTROYED_WORD);
}

TEST(TaggedBlockTest, FullCountDoesNotCarryIntoTheTag)
{
    TEST_BLOCK block(0xABCDFFFFu);
    EXPECT_FALSE(block.AddRef());
    EXPECT_EQ(block.GetCountWord(), 0xABCDFFFFu);
}

TEST(TaggedBlockTest, ConcurrentAddRefAndRelease)
{
    TEST_BLOCK block;
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < ROUNDS; ++i)
                {
                    block.AddRef();
                    block.Release();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(block.GetCountWord(), STREAMED_BLOCK::LIVE_TAG);
}

TEST(TaggedBlockTest, HolderFreesOnlyOwnedBuffers)
{
    {
        TEST_HOLDER holder;
        holder.SetBuffer(MEM::Allocate(64), true);
        EXPECT_TRUE(holder.OwnsBuffer());
    } // freed here; the sanitizer build reports a leak otherwise
    static unsigned char foreign[16] = {1, 2, 3};
    {
        TEST_HOLDER holder;
        holder.SetBuffer(foreign, false);
        EXPECT_EQ(holder.GetFlags() & BUFFER_HOLDER::FLAG_NOT_OWNED, 1u);
    }
    EXPECT_EQ(foreign[2], 3);
    TEST_HOLDER holder;
    holder.SetBuffer(MEM::Allocate(32), true);
    holder.SetBuffer(foreign, false); // the owned block goes back to MEM at once
    EXPECT_EQ(holder.GetBuffer(), foreign);
}

TEST(TaggedBlockTest, ValuePropagatesDownTheTree)
{
    VALUE_TREE_NODE root, a, b, aa;
    root.AddChild(&a);
    root.AddChild(&b);
    a.AddChild(&aa);
    EXPECT_EQ(root.SetValue(2.5f), 0u);
    EXPECT_EQ(aa.GetValue(), 2.5f);
    EXPECT_EQ(b.GetValue(), 2.5f);
    a.SetValue(1.f);
    EXPECT_EQ(root.GetValue(), 2.5f);
    EXPECT_EQ(aa.GetValue(), 1.f);
    root.RemoveChild(&b);
    root.SetValue(4.f);
    EXPECT_EQ(b.GetValue(), 2.5f);
}

namespace
{
// Reports the recursion count a nested SetValue sees while its parent holds the same lock.
class REENTRANT_NODE : public VALUE_TREE_NODE
{
public:
    u32 SetValue(float value) override
    {
        const u32 outer = VALUE_TREE_NODE::SetValue(value);
        if (!_inner)
        {
            _inner = true;
            _lock.Lock();
            _seen = VALUE_TREE_NODE::SetValue(value);
            _lock.Unlock();
        }
        return outer;
    }
    bool _inner = false;
    u32 _seen = 99;
};
} // namespace

TEST(TaggedBlockTest, SetValueAnswersRemainingRecursion)
{
    REENTRANT_NODE node;
    EXPECT_EQ(node.SetValue(1.f), 0u);
    EXPECT_EQ(node._seen, 1u);
}

TEST(TaggedBlockTest, ConcurrentPropagation)
{
    constexpr int WIDTH = 8;
    VALUE_TREE_NODE root;
    std::vector<std::unique_ptr<VALUE_TREE_NODE>> middle, leaves;
    for (int i = 0; i < WIDTH; ++i)
    {
        middle.push_back(std::make_unique<VALUE_TREE_NODE>());
        root.AddChild(middle.back().get());
        for (int j = 0; j < WIDTH; ++j)
        {
            leaves.push_back(std::make_unique<VALUE_TREE_NODE>());
            middle.back()->AddChild(leaves.back().get());
        }
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    if (t % 2)
                        root.SetValue(static_cast<float>(i));
                    else
                        middle[i % WIDTH]->SetValue(-1.f);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    root.SetValue(7.f);
    for (const auto& leaf : leaves)
        EXPECT_EQ(leaf->GetValue(), 7.f);
}
