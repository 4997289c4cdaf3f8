// The world under threads (run under ThreadSanitizer too): identities handed out on several
// threads, references resolved and objects pinned and redirected while the main thread registers
// and unregisters them, entries made and freed off the main thread.
#include "game_objects/game_engine.h"

#include "game_objects/game_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace KMT
{
TEST(GameWorldStress, ThreadsResolvePinRedirectAndMakeIdsWhileObjectsComeAndGo)
{
    constexpr i64 OBJECTS = 64;
    constexpr u32 THREADS = 4;
    constexpr u32 ROUNDS = 3000;
    constexpr u32 IDS_PER_THREAD = 2000;
    GAME_ENGINE::Destroy();
    GAME_ENGINE* world = GAME_ENGINE::Create();
    std::vector<std::unique_ptr<GAME_OBJECT>> objects;
    for (i64 i = 0; i < OBJECTS; ++i)
    {
        objects.push_back(std::make_unique<GAME_OBJECT>());
        objects.back()->SetIdentity(100 + i, 7);
        if (i % 8 != 0)
            objects.back()->SetParentIdentity({100 + i - i % 8, 7});
    }
    std::atomic<bool> stop{false};
    std::atomic<u32> wrong{0};
    std::atomic<u32> pinned{0};
    std::vector<std::vector<i64>> ids(THREADS);
    std::vector<std::thread> threads;
    for (u32 t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [&, t]
            {
                GAME_OBJECT_REF reference;
                for (u32 round = 0; !stop.load() || ids[t].size() < IDS_PER_THREAD; ++round)
                {
                    if (ids[t].size() < IDS_PER_THREAD)
                        ids[t].push_back(world->GenerateObjectId()._id);
                    const i64 index = static_cast<i64>((round * 7 + t) % OBJECTS);
                    reference.SetIdentity(100 + index, 7);
                    // A redirect sends the odd objects to their group's first.
                    if (t == 0 && index % 2 == 1)
                    {
                        if (round % 3 == 0)
                            world->SetRedirect({100 + index, 7}, {100 + index - index % 8, 7});
                        else
                            world->ClearRedirect({100 + index, 7});
                    }
                    GAME_OBJECT* object = reference.GetObject();
                    const GAME_OBJECT* own = objects[static_cast<size_t>(index)].get();
                    const GAME_OBJECT* group = objects[static_cast<size_t>(index - index % 8)].get();
                    if (object != nullptr && object != own && object != group)
                        wrong.fetch_add(1);
                    GAME_OBJECT_ACCESSOR accessor;
                    if (round % 2 == 0 ? accessor.TryAcquire(reference) : accessor.Acquire(reference))
                        if (accessor.GetObject() != nullptr)
                            pinned.fetch_add(1);
                    SCRATCH_LIST* scratch = world->GetPinScratchPool().Borrow();
                    scratch->_objects.PushBack(accessor.GetObject());
                    world->GetPinScratchPool().GiveBack(scratch);
                    // Entries made and freed off the main thread.
                    GAME_OBJECT made(true, false);
                    made.SetIdentity(-1, static_cast<i64>(t));
                }
            });
    for (u32 round = 0; round < ROUNDS; ++round)
    {
        GAME_OBJECT* object = objects[round % OBJECTS].get();
        world->RegisterEntry(object);
        if (round % 3 == 0)
            world->UnregisterEntry(objects[(round * 5) % OBJECTS].get());
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    for (std::unique_ptr<GAME_OBJECT>& object : objects)
        if (world->FindObjectEntry(object->GetIdentity()) == &object->GetEntry())
            world->UnregisterEntry(object.get());
    world->ClearAllRedirects();
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_GT(pinned.load(), 0u);
    std::set<i64> all;
    for (const std::vector<i64>& list : ids)
    {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                                   [](i64 a, i64 b)
                                   { return std::bit_cast<double>(a) < std::bit_cast<double>(b); }));
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(THREADS) * IDS_PER_THREAD);
    objects.clear();
    GAME_ENGINE::Destroy();
}
} // namespace KMT
