// VM_SERVICE: the engine's Lua states with their owner-thread locks and prepared globals, and the
// protected-call helpers through which all engine code enters a state.
#pragma once

#include "script/script_jobs.h"

#include "object_model/com_save_context.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

#include <atomic>
#include <cstddef>

struct lua_State;
struct luaL_Reg;

namespace KMT
{
class COM_CLASS_DESCRIPTOR;
class COM_CLASS_MODULE;
class VALUE_ARRAY;

struct SCRIPT_BREAKPOINT
{
    STRING _fileName;
    i32 _line = 0;
};

// The per-state lock record: {owner thread id; recursion count}.
using SCRIPT_STATE_LOCK = SPIN_LOCK;

// Body of a protected sequence: sees its arguments at 1..n and answers how many results it pushed.
using SCRIPT_PROTECTED_BODY = int (*)(lua_State* state, void* context);

class VM_SERVICE
{
public:
    static constexpr i32 MAX_STATES = 50;
    // Stack slots engine functions may ask for (the stock library allows 8000).
    static constexpr i32 MAX_C_STACK = 2048;

    // Creates the service with state 0 (main) and state 1 (bare); later calls return it.
    static VM_SERVICE* Create();
    static VM_SERVICE* Get() { return s_instance; }
    // Closes every state (their handle userdata release their references) and frees the
    // service; the program keeps it to the end, tests start afresh.
    static void Destroy();
    // The class metatable registry[className] (_nType, __index, the methods) and the class table
    // KMT[className] with _MT; runs inside a protected sequence.
    // The metamethods of handle userdata (the default metatable and every class with instances).
    static int HandleEquals(lua_State* state);
    static int HandleCollect(lua_State* state);
    // The __gc of value userdata: runs the class's destructor (generic method 1).
    static int ValueCollect(lua_State* state);

    static void RegisterClassTables(lua_State* state, const char* className, i32 classId,
                                    const luaL_Reg* methods);

    i32 CreateState(i32 threshold, bool bare);
    SCRIPT_STATE_LOCK* FindStateLock(lua_State* state) const;
    lua_State* GetState(i32 index) const
    {
        return index >= 0 && index < MAX_STATES ? _states[index] : nullptr;
    }
    i32 GetStateCount() const { return _stateCount; }
    // Script threads running now; the world deletes no destroyed object while one runs.
    void BeginScriptThread() { _scriptThreadsInProgress.fetch_add(1, std::memory_order_acq_rel); }
    void EndScriptThread() { _scriptThreadsInProgress.fetch_sub(1, std::memory_order_acq_rel); }
    i32 GetScriptThreadsInProgress() const
    {
        return _scriptThreadsInProgress.load(std::memory_order_acquire);
    }
    // The resumed job's coroutine, else state 0.
    lua_State* GetCurrentState() const;

    void CollectGarbage(i32 kilobytes);
    // KMScript[table][entry] = light userdata of the interface, with a count per table.
    bool BindScriptInterface(const char* tableName, const char* entryName, void* scriptInterface);
    bool UnbindScriptInterface(const char* tableName, const char* entryName);
    void RemoveClassTables(i32 stateIndex, const COM_CLASS_DESCRIPTOR* descriptor);
    // Calls the function at a global path with the first argumentCount values (-1: all) and
    // collects its results; the stack is left as it was. The first runs on the current state.
    VALUE_ARRAY& CallScriptFunction(VALUE_ARRAY& results, const STRING& path, const VALUE_ARRAY& arguments,
                                    i32 argumentCount, i32 resultCount);
    static VALUE_ARRAY& CallScriptFunctionOn(VALUE_ARRAY& results, lua_State* state, const STRING& path,
                                             const VALUE_ARRAY& arguments, i32 argumentCount,
                                             i32 resultCount);
    // Boxes count stack values from first on; false when any of them does not convert.
    static bool StackToValueArray(lua_State* state, VALUE_ARRAY& array, i32 first, i32 count);
    // Pushes the first count boxes; answers how many values were pushed.
    static i32 PushValueArray(lua_State* state, const VALUE_ARRAY& array, i32 count);
    // Clears the handles under a global table (and its nested tables) except those of one class.
    void ReleaseHandlesInGlobalTable(lua_State* state, const char* globalName, i32 keptClassId);

    // Writes a script's text to <dump folder>\<folder>\<name>.lua (appending after a separator
    // when asked and the file exists); nothing while the dump folder is empty.
    void DumpScriptSource(const char* name, const char* folder, const char* text, u32 length, bool append);
    void SetDumpFolder(const STRING& folder) { _dumpFolder = folder; }

    SCRIPT_JOB_LIST& GetJobList() { return _jobs; }
    ARRAY<SCRIPT_BREAKPOINT>& GetBreakpoints() { return _breakpoints; }
    const STRING& GetClassTableName() const { return _classTableName; }
    const STRING& GetNamedInstanceTableName() const { return _namedInstanceTableName; }
    const STRING& GetTemporaryTableName() const { return _temporaryTableName; }
    const STRING& GetContextVariableName() const { return _contextVariableName; }
    const STRING& GetEmptyFunctionName() const { return _emptyFunctionName; }
    const STRING& GetDefaultMetatableName() const { return _defaultMetatableName; }
    const STRING& GetInterfaceTableName() const { return _interfaceTableName; }
    u32& GetRandomState() { return _randomState; }

    // The one save context, published as the current one while the service lives.
    COM_SAVE_CONTEXT& GetSaveContext() { return _saveContext; }
    // The handle of a saved pair in the running game (Lua state persistence); false when the
    // save context does not map it.
    bool GetSavedComHandle(COM_HANDLE& out, u32 classId, i32 savedId);

    // Always 0: the table of generic engine functions stays empty, so every call proceeds.
    static int CheckGenericCallArguments(lua_State* state, int (*function)(lua_State*));

private:
    VM_SERVICE();
    ~VM_SERVICE();
    bool PrepareState(lua_State* state, i32 threshold, bool bare);

    static VM_SERVICE* s_instance;

    STRING _dumpFolder;
    u32 _randomState = 0;
    i32 _stateCount = 0;
    lua_State* _states[MAX_STATES] = {};
    SCRIPT_STATE_LOCK* _stateLocks[MAX_STATES] = {};
    STRING _classTableName;
    STRING _namedInstanceTableName;
    STRING _temporaryTableName;
    STRING _contextVariableName;
    STRING _emptyFunctionName;
    STRING _defaultMetatableName;
    STRING _interfaceTableName;
    STRING _pathScratch;
    STRING _textScratch;
    ARRAY<SCRIPT_BREAKPOINT> _breakpoints;
    SCRIPT_JOB_LIST _jobs;
    COM_SAVE_CONTEXT _saveContext;
    std::atomic<i32> _scriptThreadsInProgress{0};
};

// Holds one level of a state's lock for a scope; no lock for states the service does not hold.
class SCRIPT_STATE_LOCK_SCOPE
{
public:
    explicit SCRIPT_STATE_LOCK_SCOPE(lua_State* state);
    ~SCRIPT_STATE_LOCK_SCOPE();
    SCRIPT_STATE_LOCK_SCOPE(const SCRIPT_STATE_LOCK_SCOPE&) = delete;
    SCRIPT_STATE_LOCK_SCOPE& operator=(const SCRIPT_STATE_LOCK_SCOPE&) = delete;

private:
    SCRIPT_STATE_LOCK* _lock;
};

// Runs body under the state's lock in protected mode, with the top argumentCount values as its
// arguments; results stay on the stack (resultCount -1: all). On failure the error message is
// popped (copied into error when given) and the Lua status is answered; 0 on success.
i32 RunProtected(lua_State* state, SCRIPT_PROTECTED_BODY body, void* context, i32 argumentCount,
                 i32 resultCount, STRING* error = nullptr);

// Calls an engine function from Lua: gives up one level of the state's lock around it and turns a
// C++ exception into a Lua error with its message.
int CallEngineFunction(lua_State* state, int (*function)(lua_State*));
template <int (*FUNCTION)(lua_State*)> int ScriptEntry(lua_State* state)
{
    return CallEngineFunction(state, FUNCTION);
}

// Pushes an engine function as a closure that calls it through CallEngineFunction.
void PushEngineFunction(lua_State* state, int (*function)(lua_State*));

// The stack check of engine code: refuses to grow a frame past MAX_C_STACK slots.
bool ScriptCheckStack(lua_State* state, i32 slots);

// Leaves the container and the last key of a dotted path on the stack (the top holds the start
// table, or nil for the globals); answers whether the container is a table. Runs inside a
// protected sequence (it indexes tables).
bool PushGlobalPath(lua_State* state, const STRING& path);

// Loads and runs a text with the text as its chunk name; errors are dropped.
bool RunScriptText(lua_State* state, const char* text);
// The same for a text of a length under its own chunk name.
bool RunNamedScriptText(lua_State* state, const char* text, size_t length, const char* chunkName);

// Replaces the base library's loadstring, load, loadfile and dofile with loaders whose
// precompiled chunks get LoadScriptBuffer's checks; files come through the file layer, and a
// missing file name is an argument error rather than the standard input.
void InstallScriptLoaders(lua_State* state);
} // namespace KMT
