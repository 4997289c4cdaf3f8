// Script jobs: coroutines resumed once per frame that yield when over their time budget; and
// the resolution of dotted script paths.
#include "script/script_jobs.h"

#include "script/lua_class_wrappers.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"

#include "platform/time/clock.h"

#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
struct START_CONTEXT
{
    lua_State* _thread = nullptr;
    i32 _reference = -1;
};

int StartBody(lua_State* state, void* context)
{
    START_CONTEXT& start = *static_cast<START_CONTEXT*>(context);
    start._thread = lua_newthread(state);
    start._reference = luaL_ref(state, LUA_REGISTRYINDEX);
    return 0;
}

int ReleaseReferenceBody(lua_State* state, void* context)
{
    luaL_unref(state, LUA_REGISTRYINDEX, *static_cast<i32*>(context));
    return 0;
}

bool IsSeparator(char c)
{
    return c == '"' || c == '.' || c == ':' || c == '[' || c == ']';
}

struct RESOLVE_CONTEXT
{
    const char* _path;
    i32 _length;
    bool _found = false;
};

int ResolveBody(lua_State* state, void* context)
{
    RESOLVE_CONTEXT& resolve = *static_cast<RESOLVE_CONTEXT*>(context);
    const char* path = resolve._path;
    const i32 length = resolve._length;
    bool pushed = false;
    i32 start = 0;
    while (start <= length)
    {
        i32 end = start;
        while (end < length && !IsSeparator(path[end]))
            ++end;
        const char before = start > 0 ? path[start - 1] : 0;
        const char after = end < length ? path[end] : 0;
        bool look = end > start;
        if (!look && before != 0 && after != 0)
            look = (before == '.' && after == '.') || (before == '"' && after == '"') ||
                   (before == '[' && after == ']');
        if (look)
        {
            if (!pushed)
            {
                lua_pushlstring(state, path + start, static_cast<size_t>(end - start));
                lua_gettable(state, LUA_GLOBALSINDEX);
                pushed = true;
            }
            else
            {
                if (lua_type(state, -1) != LUA_TTABLE)
                    return 0;
                lua_pushlstring(state, path + start, static_cast<size_t>(end - start));
                lua_gettable(state, -2);
                lua_remove(state, -2);
            }
            if (lua_isnil(state, -1))
                return 0;
        }
        start = end + 1;
    }
    if (!pushed)
        return 0;
    resolve._found = true;
    return 1;
}
int RegenerateBody(lua_State* state, void* context)
{
    GenerateAttributeAccessorScript(state, static_cast<COM_CLASS_DESCRIPTOR*>(context), 2, true);
    return 0;
}
} // namespace

bool RegenerateDynamicAccessors(i32 classId, i32)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    VM_SERVICE* service = VM_SERVICE::Get();
    if (registry == nullptr || service == nullptr || service->GetState(0) == nullptr)
        return false;
    bool dynamicModule = false;
    for (const COM_CLASS_MODULE* module : registry->GetModules())
        dynamicModule = dynamicModule || (module != nullptr && module->IsDynamicModule());
    COM_CLASS_DESCRIPTOR* descriptor = registry->GetClassDescriptor(classId);
    if (!dynamicModule || descriptor == nullptr)
        return false;
    return RunProtected(service->GetState(0), RegenerateBody, descriptor, 0, 0) == 0;
}

double SCRIPT_JOB::NowMilliseconds()
{
    const i64 frequency = ReadCounterFrequency();
    return frequency > 0
               ? static_cast<double>(ReadPerformanceCounter()) * 1000.0 / static_cast<double>(frequency)
               : 0.0;
}

SCRIPT_JOB::SCRIPT_JOB()
{
    if (VM_SERVICE* service = VM_SERVICE::Get(); service != nullptr)
        service->GetJobList()._jobs.PushBack(this);
}

SCRIPT_JOB::~SCRIPT_JOB()
{
    VM_SERVICE* service = VM_SERVICE::Get();
    if (service == nullptr)
        return;
    ARRAY<SCRIPT_JOB*>& jobs = service->GetJobList()._jobs;
    for (u32 i = 0; i < jobs.GetCount(); ++i)
    {
        if (jobs[i] == this)
        {
            for (u32 j = i + 1; j < jobs.GetCount(); ++j)
                jobs[j - 1] = jobs[j];
            jobs.PopBack();
            break;
        }
    }
    if (service->GetJobList()._current == this)
        service->GetJobList()._current = nullptr;
}

bool SCRIPT_JOB::Start(const STRING& path)
{
    VM_SERVICE* service = VM_SERVICE::Get();
    lua_State* main = service ? service->GetState(0) : nullptr;
    if (main == nullptr)
        return false;
    Stop();
    START_CONTEXT start;
    if (RunProtected(main, StartBody, &start, 0, 0) != 0 || start._thread == nullptr)
        return false;
    _mainState = main;
    _thread = start._thread;
    _threadReference = start._reference;
    _argumentCount = 0;
    {
        // The coroutine shares state 0's heap: enter it under that state's lock.
        SCRIPT_STATE_LOCK_SCOPE lock(main);
        ResolveScriptPath(_thread, path);
    }
    _state = STATE_RUNNING;
    ++service->GetJobList()._startedCount;
    return true;
}

void SCRIPT_JOB::Resume()
{
    _resumeStart = NowMilliseconds();
    VM_SERVICE* service = VM_SERVICE::Get();
    if (_state != STATE_RUNNING || service == nullptr || _thread == nullptr)
        return;
    SCRIPT_JOB_LIST& list = service->GetJobList();
    SCRIPT_JOB* previous = list._current;
    list._current = this;
    i32 status;
    {
        SCRIPT_STATE_LOCK_SCOPE lock(_mainState);
        status = lua_resume(_thread, _argumentCount);
        // The yielded values go back to the coroutine as the results of its yield.
        if (status == LUA_YIELD)
            _argumentCount = lua_gettop(_thread);
    }
    list._current = previous;
    if (status == 0)
    {
        _state = STATE_COMPLETED;
        _completedListeners.NotifyEach0();
        Stop();
    }
    else if (status != LUA_YIELD)
        Stop();
}

void SCRIPT_JOB::Stop()
{
    if (_state == STATE_IDLE)
        return;
    if (_state != STATE_COMPLETED)
        _abortedListeners.NotifyEach0();
    if (_mainState != nullptr && _threadReference != -1)
        RunProtected(_mainState, ReleaseReferenceBody, &_threadReference, 0, 0);
    _mainState = nullptr;
    _thread = nullptr;
    _state = STATE_IDLE;
    _threadReference = -1;
    if (VM_SERVICE* service = VM_SERVICE::Get();
        service != nullptr && service->GetJobList()._startedCount > 0)
        --service->GetJobList()._startedCount;
}

int SCRIPT_JOB_LIST::YieldIfOverBudget(lua_State* state, int resultCount)
{
    int answer = resultCount;
    SCRIPT_JOB* job = _current;
    if (job != nullptr && job->_state == SCRIPT_JOB::STATE_RUNNING && job->_thread == state &&
        SCRIPT_JOB::NowMilliseconds() - job->_resumeStart > job->_budget)
    {
        job->_argumentCount = resultCount;
        answer = lua_yield(state, resultCount);
    }
    for (u32 i = _jobs.GetCount(); i > 0; --i)
    {
        SCRIPT_JOB* candidate = _jobs[i - 1];
        if (candidate->_state == SCRIPT_JOB::STATE_IDLE)
            delete candidate;
    }
    return answer;
}

bool ResolveScriptPath(lua_State* state, const STRING& path)
{
    if (state == nullptr)
        return false;
    RESOLVE_CONTEXT resolve{path.GetData(), path.GetLength()};
    const int top = lua_gettop(state);
    if (RunProtected(state, ResolveBody, &resolve, 0, -1) != 0 || !resolve._found)
    {
        lua_settop(state, top);
        return false;
    }
    return true;
}
} // namespace KMT
