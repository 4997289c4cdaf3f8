// The fixture of the life-cycle job tests: a started world whose objects the world itself owns
// (destroyed objects are freed by its ring), and a component that records where each of its
// hooks ran: thread, phase, frame and the job whose step called it.
#pragma once

#include "game_objects/game_component.h"
#include "game_objects/game_engine.h"
#include "game_objects/game_factory.h"
#include "game_objects/game_object.h"
#include "game_objects/types/game_type_descriptors.h"

#include "kernel/task_manager.h"
#include "kernel/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KMT::TESTING
{
struct HOOK_RECORD
{
    i64 _object = 0;
    i32 _priority = 0;
    std::string _hook;
    std::string _threadName;
    bool _mainThread = false;
    u32 _phase = 0;
    u32 _frame = 0;
    i64 _jobKind = -1;
};

class HOOK_LOG
{
public:
    void Add(HOOK_RECORD record)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _records.push_back(std::move(record));
    }
    std::vector<HOOK_RECORD> Take()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return std::exchange(_records, {});
    }
    // The records of one hook, in the order they ran.
    std::vector<HOOK_RECORD> Take(const char* hook)
    {
        std::vector<HOOK_RECORD> out;
        for (HOOK_RECORD& record : Take())
            if (record._hook == hook)
                out.push_back(std::move(record));
        return out;
    }

private:
    std::mutex _mutex;
    std::vector<HOOK_RECORD> _records;
};

class HOOKED_INSTANCE : public GAME_COMPONENT_INSTANCE
{
};

class HOOKED_COMPONENT : public GAME_COMPONENT_ABC
{
public:
    HOOKED_COMPONENT(GC_DESCRIPTOR* type, i32 priority, HOOK_LOG* log)
        : _type(type), _priority(priority), _log(log)
    {
    }
    ~HOOKED_COMPONENT() override { delete GetInstanceData(); }

    GC_DESCRIPTOR* GetDescriptor() const override { return _type; }
    i32 GetStepPriority() const override { return _priority; }
    void RegisterThread(PROPERTY_NODE) override { Record("RegisterThread"); }
    void RegisterMain(PROPERTY_NODE) override { Record("RegisterMain"); }
    void Activate(PROPERTY_NODE) override { Record("Activate"); }
    void Deactivate() override { Record("Deactivate"); }
    void UnregisterMain() override { Record("UnregisterMain"); }
    void UnregisterThread() override { Record("UnregisterThread"); }
    void Instantiate() override
    {
        Record("Instantiate");
        SetInstanceData(new HOOKED_INSTANCE());
    }
    void Release() override
    {
        Record("Release");
        delete GetInstanceData();
        SetInstanceData(nullptr);
    }

private:
    void Record(const char* hook)
    {
        if (_log == nullptr)
            return;
        HOOK_RECORD record;
        record._object = GetOwner() != nullptr ? GetOwner()->GetId() : 0;
        record._priority = _priority;
        record._hook = hook;
        const char* threadName = GetCurrentThreadName();
        record._threadName = threadName != nullptr ? threadName : "";
        GAME_ENGINE* world = GAME_ENGINE::Get();
        record._mainThread = world != nullptr && world->IsMainThread();
        record._phase = TASK_MANAGER::Get()->GetCurrentPhase();
        record._frame = TASK_MANAGER::Get()->GetFrameCounter();
        const GAME_FACTORY_JOB* job = GAME_FACTORY::GetCurrentJob();
        record._jobKind = job != nullptr ? static_cast<i64>(job->GetKind()) : -1;
        _log->Add(std::move(record));
    }

    GC_DESCRIPTOR* _type;
    i32 _priority;
    HOOK_LOG* _log;
};

// Which objects the ring freed, and in which frame.
class FREE_LOG
{
public:
    void Add(i64 id)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _frames[id] = TASK_MANAGER::Get()->GetFrameCounter();
        ++_count;
    }
    int GetCount() const { return _count.load(); }
    // The frame the object was freed in; -1 while it lives.
    i64 GetFrame(i64 id)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        const auto found = _frames.find(id);
        return found != _frames.end() ? i64(found->second) : -1;
    }

private:
    std::mutex _mutex;
    std::map<i64, u32> _frames;
    std::atomic<int> _count{0};
};

class FREED_OBJECT : public GAME_OBJECT
{
public:
    FREED_OBJECT(FREE_LOG* log, bool dynamic) : GAME_OBJECT(dynamic, false), _log(log) {}
    ~FREED_OBJECT() override
    {
        if (_log != nullptr)
            _log->Add(GetId());
    }

private:
    FREE_LOG* _log;
};

// Pins an object on a thread of its own until told to let go: the factory's steps on any other
// thread find it busy.
class FOREIGN_PIN
{
public:
    explicit FOREIGN_PIN(GAME_OBJECT* object)
    {
        std::atomic<bool> pinned{false};
        _thread = std::thread(
            [this, object, &pinned]
            {
                object->Pin();
                pinned = true;
                std::unique_lock<std::mutex> lock(_mutex);
                _condition.wait(lock, [this] { return _release; });
                object->Unpin();
            });
        while (!pinned.load())
            std::this_thread::yield();
    }
    ~FOREIGN_PIN() { Release(); }
    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(_mutex);
            _release = true;
        }
        _condition.notify_all();
        if (_thread.joinable())
            _thread.join();
    }

private:
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _release = false;
};

class LIFECYCLE_TEST : public ::testing::Test
{
protected:
    static constexpr i32 PRIORITIES[] = {13, 1, 25, 7};

    void SetUp() override
    {
        GAME_ENGINE::Destroy();
        _world = GAME_ENGINE::Create();
        _world->StartServices();
        _factory = &_world->GetFactory();
        // Enters the world's table, which deletes it.
        _type = new GC_DESCRIPTOR("GC_LIFECYCLE_PART", "", nullptr);
    }
    void TearDown() override
    {
        RunFramesUntilIdle();
        _world->DestroyAllObjects();
        GAME_ENGINE::Destroy();
    }

    // A registered object of four components; the world frees it once it is destroyed.
    GAME_OBJECT* MakeObject(i64 id, i64 parent = 0, bool dynamic = false)
    {
        GAME_OBJECT* object = new FREED_OBJECT(&_freed, dynamic);
        object->SetIdentity(id, 0);
        object->SetParentIdentity({parent, 0});
        for (const i32 priority : PRIORITIES)
            object->AddComponent(new HOOKED_COMPONENT(_type, priority, &_log));
        EXPECT_TRUE(_world->RegisterEntry(object));
        return object;
    }
    void RunFrame() { TASK_MANAGER::Get()->RunFrame(); }
    void RunFramesUntilIdle()
    {
        while (_factory->GetLiveJobCount() != 0)
            RunFrame();
    }
    // Runs frames until the condition holds.
    void RunFramesUntil(const std::function<bool()>& condition)
    {
        while (!condition())
            RunFrame();
    }
    static bool Resolves(i64 id)
    {
        GAME_OBJECT_REF reference(id, 0);
        return reference.GetObject() != nullptr;
    }
    static bool IsFullyAt(GAME_OBJECT* object, i32 state)
    {
        if (object->GetState() != state)
            return false;
        for (const GAME_COMPONENT_ABC* component : object->GetComponents())
            if (component->GetState() != state)
                return false;
        return true;
    }

    GAME_ENGINE* _world = nullptr;
    GAME_FACTORY* _factory = nullptr;
    GC_DESCRIPTOR* _type = nullptr;
    HOOK_LOG _log;
    FREE_LOG _freed;
};
} // namespace KMT::TESTING
