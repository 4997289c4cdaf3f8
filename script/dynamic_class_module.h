// DYNAMIC_CLASS_MODULE: the class module of bank 66000 that makes, counts and removes the
// classes scripts declare at run time, shares the names they use, and writes and reads their
// definitions.
#pragma once

#include "object_model/class_registry.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

struct lua_State;

namespace KMT
{
class COM_CLASS_DESCRIPTOR;
class COM_PROPERTY;
class STREAM;

class DYNAMIC_CLASS_MODULE : public COM_CLASS_MODULE
{
public:
    static constexpr u32 NAME_TABLE_RESERVE = 500;
    static constexpr u32 DEFINITIONS_VERSION = 1;
    static constexpr u32 NO_PARENT_ID = 0xFFFFFFFFu;
    // Stored texts longer than this are taken as corrupt.
    static constexpr u32 MAX_STORED_TEXT = 65535;
    static constexpr const char* SCRIPT_DESCRIPTION = "Dynamic class";

    // The process's module, entered in the process's registry right after bank 0; later calls
    // return it.
    static DYNAMIC_CLASS_MODULE* Create();
    // The module of bank 66000 in the registry's module list (the process's when null).
    static DYNAMIC_CLASS_MODULE* Find(const MODULE_ABC* registry = nullptr);

    // A module on its registry (the process's when null), appended to its module list.
    explicit DYNAMIC_CLASS_MODULE(MODULE_ABC* registry = nullptr);
    // Frees the tables, not the name entries nor the classes (they live as long as the program).
    ~DYNAMIC_CLASS_MODULE() override;

    // The shared text equal to text (byte for byte) with one more use, or a new one used once.
    const char* InternName(const char* text);
    // One use less; the entry goes when none is left. Unknown texts are ignored.
    void ReleaseName(const char* text);
    // Uses of the entry with that text; 0 when none.
    u32 GetNameUseCount(const char* text) const;
    u32 GetNameCount() const { return _names.GetCount(); }

    // A new class (id -1: the next free id) derived from parent; -1 when the id is taken or the
    // parent cannot have objects. An existing class of that name answers its id, unchanged.
    i32 RegisterClass(const char* name, const char* description, COM_CLASS_DESCRIPTOR* parent, i32 id);
    // The property of that name (the existing one when the class has it); null for a type of
    // class 59, an attribute container type, or a class this module did not make.
    COM_PROPERTY* AddAttribute(COM_CLASS_DESCRIPTOR* cls, COM_CLASS_DESCRIPTOR* type, const char* name,
                               u8 kind);
    // The new method index; -1 when the class has a method of that name or is not this module's.
    i32 AddAction(COM_CLASS_DESCRIPTOR* cls, const char* name);
    i32 AddEvent(COM_CLASS_DESCRIPTOR* cls, const char* name);
    // A named parameter of that type appended to a run-time method unless it has one of that name.
    void AddEventParameter(i32 classId, i32 methodIndex, COM_CLASS_DESCRIPTOR* type, const char* name);

    // Drops one use; the last one removes the class unless something still needs it.
    bool UnregisterClass(i32 classId);
    bool RemoveClass(COM_CLASS_DESCRIPTOR* cls);
    // The storyboard's sweep: unregisters every class whose removal is pending, from the last in
    // the registry's list to the first; answers how many went.
    u32 RemovePendingClasses();
    void AddUse(i32 classId);
    void DropUse(i32 classId);
    i32 GetUseCount(i32 classId) const;
    bool IsRemovalPending(i32 classId) const;
    // True when the class was made by this module and is still registered.
    bool OwnsClass(const COM_CLASS_DESCRIPTOR* cls) const;
    i32 GetNextClassId() const { return _nextClassId; }

    // The definitions of every run-time class (little-endian words, counted texts).
    virtual bool WriteDefinitions(STREAM& stream);
    // Registers the stored classes and generates their script accessors on the state of that
    // index; false, with the reason in error, when the bytes are truncated or corrupt.
    virtual bool ReadDefinitions(STREAM& stream, i32 stateIndex, STRING* error = nullptr);

private:
    struct NAME_ENTRY
    {
        u32 _useCount;
        STRING _text;
    };
    struct CLASS_USE
    {
        i32 _classId;
        i32 _useCount;
        COM_CLASS_DESCRIPTOR* _class;
        bool _controllerForm;
        bool _removalPending;
    };

    CLASS_USE* FindUse(i32 classId);
    const CLASS_USE* FindUse(i32 classId) const;
    CLASS_USE* FindUse(const COM_CLASS_DESCRIPTOR* cls);
    i32 AddMethodEntry(COM_CLASS_DESCRIPTOR* cls, const char* name, bool event);
    bool IsNeededByOtherClass(const COM_CLASS_DESCRIPTOR* cls) const;
    void ReleaseClassNames(COM_CLASS_DESCRIPTOR* cls);
    void SetNextIdPastClasses();

    ARRAY<NAME_ENTRY*> _names;
    i32 _nextClassId = DYNAMIC_BASE_ID;
    ARRAY<CLASS_USE> _classUses;
};

// True when a method of other has a parameter or result of cls, or a property of other has cls
// as its type.
bool ClassUsesClass(const COM_CLASS_DESCRIPTOR* cls, const COM_CLASS_DESCRIPTOR* other);
// The declaration callback of every run-time class: its objects are built and undone by the
// first ancestor that is not a run-time class.
void DeclareDynamicClass(COM_CLASS_DESCRIPTOR* descriptor);
i64 ConstructDynamicObject(void* memory, void* a, void* record);
i64 DestroyDynamicObject(void* object, void* a, void* b);
// (Lua) the function of every run-time action: self below the text at the top; calls the
// controller's script-event hook with the text on top of the stack.
int CallDynamicAction(lua_State* state);

// (Lua) the script globals of run-time classes.
int CreateDynCommunicatorGlobal(lua_State* state);
int AddDynAttributeGlobal(lua_State* state);
int AddDynActionGlobal(lua_State* state);
int AddDynEventGlobal(lua_State* state);
int AddDynEventParamGlobal(lua_State* state);
int RegisterDynCommunicatorGlobal(lua_State* state);
int UnRegisterDynCommunicatorGlobal(lua_State* state);
} // namespace KMT
