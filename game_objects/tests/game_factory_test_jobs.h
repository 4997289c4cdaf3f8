// A factory job kind for tests: records each step it runs (thread, phase, frame) and can submit
// children from its worker step and report its main step after not done a number of times.
#pragma once

#include "game_objects/game_factory.h"

#include "kernel/task_manager.h"
#include "kernel/thread.h"

#include <mutex>
#include <string>
#include <vector>

namespace KMT
{
enum TEST_STEP_MASK : u8
{
    STEP_BEFORE = GFS_MAIN_BEFORE,
    STEP_WORKER = GFS_WORKER,
    STEP_AFTER = GFS_MAIN_AFTER,
    STEP_ALL = GFS_MAIN_BEFORE | GFS_WORKER | GFS_MAIN_AFTER,
};

struct FACTORY_STEP_RECORD
{
    std::string _name;
    char _step = 0;
    std::string _threadName;
    bool _mainThread = false;
    bool _timeSliced = false;
    u32 _phase = 0;
    u32 _frame = 0;
};

class FACTORY_STEP_LOG
{
public:
    void Add(FACTORY_STEP_RECORD record)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _records.push_back(std::move(record));
    }
    std::vector<FACTORY_STEP_RECORD> Records()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _records;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const FACTORY_STEP_RECORD& record : Records())
            names.push_back(record._name + ":" + record._step);
        return names;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _records.clear();
    }

private:
    std::mutex _mutex;
    std::vector<FACTORY_STEP_RECORD> _records;
};

class TEST_FACTORY_JOB : public GAME_FACTORY_JOB
{
public:
    static constexpr u32 TEST_KIND = 100;

    TEST_FACTORY_JOB(GAME_FACTORY* factory, FACTORY_STEP_LOG& log, std::string name, u8 mask)
        : GAME_FACTORY_JOB(factory), _log(log), _name(std::move(name)), _mask(mask)
    {
    }

    u32 GetKind() const override { return TEST_KIND; }
    u8 GetStepMask() const override { return _mask; }
    bool MainStepBefore() override
    {
        Record('B');
        return true;
    }
    void WorkerStep() override
    {
        Record('W');
        for (u32 i = 0; i < _childrenToSubmit; ++i)
        {
            TEST_FACTORY_JOB* child =
                new TEST_FACTORY_JOB(GetFactory(), _log, _name + "." + std::to_string(i), _mask);
            GetFactory()->AdoptJob(child);
            GetFactory()->Submit(child, GFM_CHILD_OR_QUEUE);
        }
    }
    bool MainStepAfter() override
    {
        Record('A');
        if (_notDoneCalls == 0)
            return true;
        --_notDoneCalls;
        return false;
    }

    u32 _childrenToSubmit = 0;
    u32 _notDoneCalls = 0;

private:
    void Record(char step)
    {
        FACTORY_STEP_RECORD record;
        record._name = _name;
        record._step = step;
        const char* threadName = GetCurrentThreadName();
        record._threadName = threadName != nullptr ? threadName : "";
        record._mainThread = GetFactory()->IsMainThread();
        record._timeSliced = IsTimeSliced();
        record._phase = TASK_MANAGER::Get()->GetCurrentPhase();
        record._frame = TASK_MANAGER::Get()->GetFrameCounter();
        _log.Add(std::move(record));
    }

    FACTORY_STEP_LOG& _log;
    std::string _name;
    u8 _mask;
};

inline TEST_FACTORY_JOB* MakeTestJob(GAME_FACTORY& factory, FACTORY_STEP_LOG& log, const char* name, u8 mask)
{
    TEST_FACTORY_JOB* job = new TEST_FACTORY_JOB(&factory, log, name, mask);
    factory.AdoptJob(job);
    return job;
}
} // namespace KMT
