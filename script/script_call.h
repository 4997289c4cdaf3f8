// SCRIPT_CALL: the stack object of one call between Lua and the engine, the runners of script
// text (buffers, files, expressions, compiled chunks) and the readers of script values.
#pragma once

#include "object_model/class_ids.h"
#include "object_model/com_handle.h"

#include "core/string.h"
#include "core/types.h"

#include <cstddef>

struct lua_State;

namespace KMT
{
class COM_CLASS_DESCRIPTOR;
class COM_HANDLE;
class COM_INSTANCE;
struct COM_METHOD_DESCRIPTOR;
class STREAM;
class VALUE_ARRAY;

class SCRIPT_CALL
{
public:
    enum CALL_STATE : i32
    {
        CALL_IDLE = 0,
        CALL_SCRIPT_READY = 1,
        CALL_NATIVE_USED = 2,
        CALL_FAILED = 3,
    };
    // Run status beside the Lua statuses 0, 2, 3 and 4.
    static constexpr i32 STATUS_FILE_NOT_OPENED = -1;

    // On the current script state.
    SCRIPT_CALL();
    // On a given state; null means the current script state.
    explicit SCRIPT_CALL(lua_State* state);

    lua_State* GetState() const { return _state; }

    // Compiles and runs a buffer under the state's lock (results stay on the stack).
    i32 RunBuffer(const char* text, i32 length, STRING* error = nullptr);
    bool EvaluateBool(const STRING& expression);
    float EvaluateFloat(const STRING& expression);
    void EvaluateExpression(const STRING& expression, STRING& out);
    bool IsEmptyScriptMethod(const STRING& path, const char* name);
    // Describes the values of the current frame (or the top one), one line each.
    void DescribeStack(STRING& out, bool topOnly) const;

    static u32 GetMainScriptThread();
    static i32 GetScriptCallDepth();
    // Engine-to-script calls in progress on the main script thread (changed only there).
    static void AdjustScriptCallDepth(i32 delta);

    // Readers of self and parameters, addressed from the top by the method's declared count.
    i32 GetDeclaredParameterCount() const;
    bool GetSelfHandle(COM_HANDLE& out);
    bool GetArgumentHandle(i32 k, COM_HANDLE& out);
    COM_HANDLE* GetSelfPointer();
    COM_HANDLE* GetFirstArgumentPointer();
    void* GetLightUserdata(i32 index) const;

    // Engine-to-script calls: preparation (the script override in KMR, else the native method)...
    bool PrepareScriptMethod(COM_HANDLE* self, COM_CLASS_DESCRIPTOR* descriptor, i32 index);
    bool PrepareScriptMethodByName(COM_HANDLE* self, const char* name);
    bool PrepareNativeMethod(COM_HANDLE* self, COM_CLASS_DESCRIPTOR* descriptor, i32 index);
    // ...and the call with one typed result; false (output unchanged) when the call failed.
    bool CallBool(bool& out);
    bool CallFloat(float& out);
    bool CallString(STRING& out);
    bool CallHandle(COM_HANDLE& out);
    bool CallValue(void* out, const COM_CLASS_DESCRIPTOR* descriptor);
    bool CallAngle3d(void* out) { return CallValueOfClass(out, CLASS_ANGLE_3D); }
    bool CallColor(void* out) { return CallValueOfClass(out, CLASS_COLOR); }
    bool CallColorFloat(void* out) { return CallValueOfClass(out, CLASS_COLOR_FLOAT); }
    bool CallPoint2d(void* out) { return CallValueOfClass(out, CLASS_POINT_2D); }
    bool CallQuaternion(void* out) { return CallValueOfClass(out, CLASS_QUATERNION); }
    bool CallVector(void* out) { return CallValueOfClass(out, CLASS_VECTOR); }
    bool CallKpfComClass(void* out) { return CallValueOfClass(out, CLASS_KPF_COM_CLASS); }
    bool CallPointer(void*& out);
    // Kinds: 0 i32, 1 and 2 float stored as double, 3 bool, 4 STRING, 5 COM_HANDLE, 6 size bytes
    // of a value, 7 light-userdata pointer.
    bool CallAndRead(void* out, i32 kind, i32 size, bool pop, const COM_CLASS_DESCRIPTOR* descriptor);

    // KMR.FX: FX variables and functions (protected: a missing effect table fails the call).
    bool EnsureFxTable();
    bool SetFxVariable(const char* effect, const char* variable, float value);
    bool GetFxVariable(const char* effect, const char* variable, float& out);
    bool PushFxFunction(const char* a, const char* b);
    bool CallFxFunction(i32 argumentCount);
    bool RemoveNamedInstance(const STRING& name);

    lua_State* _state = nullptr;
    COM_HANDLE* _selfHandle = nullptr;
    void* _rawSelf = nullptr;
    COM_CLASS_DESCRIPTOR* _class = nullptr;
    i32 _methodIndex = -1;
    i32 _stackBase = 0;
    i32 _argumentCount = -1;
    i32 _callState = CALL_IDLE;

private:
    bool CallValueOfClass(void* out, i32 classId);
    // Both preparations: the override KMR[instance name][name], else the native method (index, or
    // the class's method of that name when index is -1).
    bool PrepareScriptOverride(COM_HANDLE* self, COM_CLASS_DESCRIPTOR* descriptor, i32 index,
                               const char* name);
    bool ReadHandleAt(i32 index, COM_HANDLE& out, bool acceptEmpty);
    void Reset();
};

class COMMUNICATOR;

// The frame of one script method function of a class with instances (or a singleton class): the
// class looked up by id, self read below the declared parameters, checked parameter reads, and
// the result or its default pushed. Method functions follow:
//     SCRIPT_METHOD_FRAME frame(state, CLASS_ID, INDEX);
//     if (!frame.HasSelf()) return frame.PushDefault();
//     ... read parameters, call the native with frame.GetObject() ...
//     return frame.PushFloat(result);
class SCRIPT_METHOD_FRAME
{
public:
    SCRIPT_METHOD_FRAME(lua_State* state, i32 classId, i32 methodIndex);

    bool HasSelf() const { return _hasSelf; }
    const COM_HANDLE& GetSelf() const;
    // The self's object, loaded on first use; the singleton for static classes.
    COMMUNICATOR* GetObject() const;
    SCRIPT_CALL& GetCall() { return _call; }

    // Parameter k (0-based) by the Lua API's checked reads; an int is truncated toward zero, INT_MIN
    // for NaN and numbers outside the int range.
    i32 ReadInt(i32 k) const;
    float ReadFloat(i32 k) const;
    bool ReadBool(i32 k) const;
    // "Bad string parameter" for a value that is neither a string nor a number.
    STRING ReadString(i32 k) const;
    bool ReadHandle(i32 k, COM_HANDLE& out);
    // The value's bytes at the class's size; zero-filled when the argument is not such a value.
    void ReadValue(i32 k, void* out, const COM_CLASS_DESCRIPTOR* descriptor) const;
    void* ReadLightUserdata(i32 k) const;

    int PushBool(bool value);
    int PushInt(i32 value);
    int PushFloat(float value);
    int PushString(const STRING& value);
    int PushValue(const void* value, const COM_CLASS_DESCRIPTOR* descriptor);
    int PushHandle(const COM_HANDLE& handle);
    // The declared result's zero value (false, 0, a zero-filled value, nil), or nothing.
    int PushDefault();

private:
    i32 ParameterIndex(i32 k) const;

    SCRIPT_CALL _call;
    COM_HANDLE _self;
    bool _hasSelf = false;
};

i32 RunScriptFile(SCRIPT_CALL& call, const STRING& fileName);
bool CompileScriptBuffer(lua_State* state, const STRING& text, STREAM& stream, const char* chunkName);
// Writes the function on top of the stack as a precompiled chunk and pops it.
bool DumpChunk(lua_State* state, STREAM& stream);
// lua_load of a text or a precompiled chunk; a chunk of either layout is checked whole and
// converted to the library's, or refused with a syntax error.
int LoadScriptBuffer(lua_State* state, const char* text, size_t length, const char* chunkName);
// A script object's text compiled under the chunk name "@OBSOLETE".
bool CompileScriptObject(lua_State* state, const char* text, u32 length, STREAM& stream);
// Loads and runs a text under a chunk name with the arguments; results stay on the stack on success.
bool CompileNamedChunk(lua_State* state, const char* text, i32 length, const char* chunkName,
                       const VALUE_ARRAY& arguments);
// "Script Error : %s\n" on the standard error stream.
void PrintScriptError(const char* text);
// Runs a text once on the current state (the command line's "--call"), reporting a failure through
// PrintScriptError; the stack is left as it was. Answers the run status.
i32 RunScriptCallText(const STRING& text);

// Readers of script values (index as the Lua API takes it).
i32 GetValueClassId(lua_State* state, i32 index);
STRING GetValueTypeName(lua_State* state, i32 index);
// The handle of a value: a light userdata's pointer or a full userdata's payload; else null.
COM_HANDLE* GetHandleFromStack(lua_State* state, i32 index);
// Pushes a value userdata of the class (constructed by its method 0, then the bytes copied).
// The registered class of an id; null without a registry or such a class.
COM_CLASS_DESCRIPTOR* FindClass(i32 classId);
// The declaration of a class's method at an index; null when out of range.
const COM_METHOD_DESCRIPTOR* MethodOf(const COM_CLASS_DESCRIPTOR* descriptor, i32 index);
// The class of an instance: its object's when it exists, else the registered one.
const COM_CLASS_DESCRIPTOR* ClassOfInstance(const COM_INSTANCE* instance);
bool PushValueObject(lua_State* state, const void* source, const COM_CLASS_DESCRIPTOR* descriptor);
// As GetHandleFromStack, with a table replaced by its "_Instance" field.
COM_HANDLE* GetHandleFromValue(lua_State* state, i32 index);
// A full userdata that can hold a handle: 8 bytes, no metatable or one of a class with instances
// (or the default handle metatable); anything else is refused rather than misread.
bool IsHandleUserdata(lua_State* state, i32 index);
bool IsValueOfClass(lua_State* state, i32 index, const COM_CLASS_DESCRIPTOR* descriptor);
// Pushes a handle userdata holding its own reference (no metatable when empty).
bool PushComHandle(SCRIPT_CALL& call, const COM_HANDLE& handle);
// The payload of a value userdata of exactly that class and at least its size; null otherwise.
void* GetValuePayload(lua_State* state, i32 index, i32 classId, i32 size);
} // namespace KMT
