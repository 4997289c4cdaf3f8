// Time-sliced script jobs (a script function run as a coroutine over several frames), their
// registry, and the lookup of script values by a dotted path.
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/string.h"
#include "core/types.h"

struct lua_State;

namespace KMT
{
class SCRIPT_JOB;

class SCRIPT_JOB_LIST
{
public:
    // Called at the end of a script-to-engine call: yields the resumed job's coroutine when it has
    // used up its budget (answering the yield's result), then deletes the idle jobs.
    // The state is the one the engine function was called on: only the job's own coroutine, called
    // directly, can yield.
    int YieldIfOverBudget(lua_State* state, int resultCount);

    u32 _startedCount = 0;
    SCRIPT_JOB* _current = nullptr;
    ARRAY<SCRIPT_JOB*> _jobs;
};

class SCRIPT_JOB
{
public:
    enum STATE : u32
    {
        STATE_IDLE = 0,
        STATE_RUNNING = 1,
        STATE_COMPLETED = 2,
    };

    SCRIPT_JOB();
    virtual ~SCRIPT_JOB();
    SCRIPT_JOB(const SCRIPT_JOB&) = delete;
    SCRIPT_JOB& operator=(const SCRIPT_JOB&) = delete;

    // Creates the coroutine on the main state with the value the path names on it.
    bool Start(const STRING& path);
    void Resume();
    void Stop();

    u32 GetState() const { return _state; }
    lua_State* GetThread() const { return _thread; }
    LISTENER_LIST& GetCompletedListeners() { return _completedListeners; }
    LISTENER_LIST& GetAbortedListeners() { return _abortedListeners; }
    double GetBudget() const { return _budget; }
    void SetBudget(double milliseconds) { _budget = milliseconds; }
    double GetResumeStart() const { return _resumeStart; }

    // Milliseconds of the performance counter.
    static double NowMilliseconds();

private:
    friend class SCRIPT_JOB_LIST;

    LISTENER_LIST _completedListeners;
    LISTENER_LIST _abortedListeners;
    u32 _state = STATE_IDLE;
    lua_State* _mainState = nullptr;
    lua_State* _thread = nullptr;
    i32 _threadReference = -1;
    i32 _argumentCount = 0;
    double _resumeStart = 0.0;
    double _budget = 5.0;
};

// Pushes the value the path names and answers true, or pushes nothing and answers false.
// Runs protected under the state's lock.
bool ResolveScriptPath(lua_State* state, const STRING& path);

// Generates a run-time class's property accessors again on state 0; false when the module of
// run-time classes is not registered or has no such class.
bool RegenerateDynamicAccessors(i32 classId, i32 index);
} // namespace KMT
