// The instance table of class descriptors and new run-time instances.
#include "object_model/com_class_descriptor.h"

#include "object_model/class_registry.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"
#include "object_model/kernel_class_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace KMT;

namespace
{
class INSTANCE_TABLE_FIXTURE : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KERNEL_CLASS_MODULE::Create();
        _class.reset(COM_CLASS_DESCRIPTOR::ConstructDerived("TABLE_TEST", 1999, nullptr, 48, nullptr, nullptr,
                                                            nullptr, 2, 0));
    }
    void TearDown() override
    {
        for (COM_INSTANCE* record : _records)
        {
            _class->RemoveInstance(record);
            record->FreeRecord();
        }
    }
    COM_INSTANCE* Record(i32 instanceId, const char* name = nullptr)
    {
        COM_INSTANCE* record = CreateResidentInstance(nullptr, 1999, instanceId);
        if (name)
            record->SetName(name);
        _records.push_back(record);
        return record;
    }

    std::unique_ptr<COM_CLASS_DESCRIPTOR> _class;
    std::vector<COM_INSTANCE*> _records;
};
} // namespace

TEST_F(INSTANCE_TABLE_FIXTURE, AddFindRemove)
{
    COM_INSTANCE* a = Record(-1, "alpha");
    COM_INSTANCE* b = Record(63);
    COM_INSTANCE* c = Record(5, "gamma");
    _class->AddInstance(a);
    _class->AddInstance(b);
    _class->AddInstance(c);
    EXPECT_EQ(_class->GetInstanceCount(), 3u);
    // -1 and 63 share bucket 63, newest first.
    EXPECT_EQ(_class->GetBucketHead(63), b);
    EXPECT_EQ(b->_next, a);
    EXPECT_EQ(a->_previous, b);
    EXPECT_EQ(_class->FindInstance(-1), a);
    EXPECT_EQ(_class->FindInstance(63), b);
    EXPECT_EQ(_class->FindInstance(64), nullptr);
    EXPECT_EQ(_class->FindInstanceByName(STRING("gamma")), c);
    EXPECT_EQ(_class->FindInstanceByName(STRING("gam")), nullptr);
    EXPECT_EQ(_class->FindInstanceByName(STRING("")), b); // the one unnamed record
    EXPECT_EQ(_class->GetLastInstance(), a);
    EXPECT_TRUE(_class->RemoveInstance(b));
    EXPECT_FALSE(_class->RemoveInstance(b));
    EXPECT_EQ(b->_next, nullptr);
    EXPECT_EQ(_class->GetBucketHead(63), a);
    EXPECT_EQ(a->_previous, nullptr);
    EXPECT_EQ(_class->GetInstanceCount(), 2u);
}

TEST_F(INSTANCE_TABLE_FIXTURE, PlainFormsHaveNoTable)
{
    COM_CLASS_DESCRIPTOR plain("P", 7, nullptr, 4, nullptr, nullptr, nullptr, 2);
    COM_INSTANCE* a = Record(1);
    plain.AddInstance(a);
    EXPECT_EQ(plain.GetInstanceCount(), 0u);
    EXPECT_EQ(plain.FindInstance(1), nullptr);
    EXPECT_FALSE(plain.RemoveInstance(a));
    EXPECT_EQ(plain.GetLastInstance(), nullptr);
}

TEST_F(INSTANCE_TABLE_FIXTURE, NewInstancesCountDownAndNeverReuseIds)
{
    _class->InheritFromParent();
    COM_INSTANCE* first = _class->NewInstance(nullptr, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetInstanceId(), -1);
    EXPECT_EQ(_class->FindInstance(-1), first);
    EXPECT_EQ(first->GetFlags() & 0x8u, 0u);
    EXPECT_TRUE(_class->RemoveInstance(first));
    first->FreeRecord();
    COM_INSTANCE* second = _class->NewInstance(nullptr, false);
    EXPECT_EQ(second->GetInstanceId(), -2);
    _records.push_back(second);
}

TEST_F(INSTANCE_TABLE_FIXTURE, NewInstanceLoadedNowHasItsObject)
{
    COM_CLASS_DESCRIPTOR* rawFile = MODULE_ABC::Get()->GetClassDescriptor(65);
    COM_INSTANCE* record = rawFile->NewInstance(nullptr, true);
    ASSERT_NE(record, nullptr);
    EXPECT_LT(record->GetInstanceId(), 0);
    EXPECT_TRUE(record->IsReady());
    ASSERT_NE(record->PeekObject(), nullptr);
    EXPECT_EQ(record->PeekObject()->GetClass(), rawFile);
    EXPECT_EQ(record->PeekObject()->GetInstance(), record);
    EXPECT_TRUE(rawFile->RemoveInstance(record));
    record->ReleaseObject();
    record->FreeRecord();
}

// Records added, found and removed from several threads at once, each thread with ids of its own.
TEST_F(INSTANCE_TABLE_FIXTURE, ConcurrentTableStress)
{
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 200;
    std::vector<std::vector<COM_INSTANCE*>> records(THREADS);
    for (int t = 0; t < THREADS; ++t)
        for (int i = 0; i < PER_THREAD; ++i)
            records[t].push_back(Record(t * 1000 + i + 1));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 5; ++round)
                {
                    for (COM_INSTANCE* r : records[t])
                        _class->AddInstance(r);
                    for (COM_INSTANCE* r : records[t])
                        if (_class->FindInstance(r->GetInstanceId()) != r)
                            ++failures;
                    for (COM_INSTANCE* r : records[t])
                        if (!_class->RemoveInstance(r))
                            ++failures;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(_class->GetInstanceCount(), 0u);
}

// Ids handed out on several threads at once are all distinct, and the live-object count
// returns to zero after concurrent allocations and frees.
TEST_F(INSTANCE_TABLE_FIXTURE, ConcurrentIdsAndObjects)
{
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 500;
    std::vector<std::vector<i32>> ids(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < PER_THREAD; ++i)
                {
                    ids[t].push_back(_class->TakeNextInstanceId());
                    void* memory = _class->AllocateInstance(1999, -i);
                    _class->FreeInstance(memory);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<i32> all;
    for (const auto& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.front(), -THREADS * PER_THREAD);
    EXPECT_EQ(all.back(), -1);
    EXPECT_EQ(_class->GetLiveObjectCount(), 0);
}
