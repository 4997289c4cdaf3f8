// The declarations classes make for scripts: method descriptors, properties with their
// constraints, enumerations and named constants, and the typed argument pack of calls and events.
#pragma once

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

struct lua_State;

namespace KMT
{
class COM_CLASS_DESCRIPTOR;
class COM_HANDLE;

struct COM_METHOD_PARAMETER
{
    const char* _name; // null for declared parameters
    COM_CLASS_DESCRIPTOR* _type;
    i32 _reserved;
};

struct COM_METHOD_DESCRIPTOR
{
    static constexpr u32 FLAG_DECLARED = 0x1;
    static constexpr u32 FLAG_STATIC = 0x100;
    static constexpr u32 FLAG_EVENT = 0x800;
    static constexpr u32 FLAG_NO_PARAMETER_CONTROL = 0x2000;
    static constexpr u32 FLAG_EVENT_NO_RESULT = 0x4000;
    static constexpr u32 FLAG_GENERIC_ACCESSOR = 0x8000;
    static constexpr u32 FLAG_KILL_EVENT = 0x10000;
    static constexpr u32 FLAG_CONTROL = 0x20000;
    static constexpr u32 FLAG_DYNAMIC = 0x40000;

    struct PARAMETER_ENTRY
    {
        COM_METHOD_PARAMETER* _parameter;
        i32 _reserved;
    };

    static COM_METHOD_DESCRIPTOR* Create(const char* name, i16 accessLevel, const u32& flags);
    ~COM_METHOD_DESCRIPTOR();

    void AddParameter(COM_CLASS_DESCRIPTOR* type);
    void SetResult(COM_CLASS_DESCRIPTOR* type);
    u32 GetFlags() const { return _flags; }
    const COM_METHOD_PARAMETER* FindParameter(const STRING& name) const;
    const char* GetName() const { return _name ? _name : ""; }
    u32 GetParameterCount() const { return _parameters.GetCount(); }

    u32 _flags = 0;
    i16 _accessLevel = 0;
    ARRAY<PARAMETER_ENTRY> _parameters;
    const char* _name = nullptr;
    COM_METHOD_PARAMETER* _result = nullptr;
};

struct COM_ENUM_VALUE
{
    virtual ~COM_ENUM_VALUE() = default;
    COM_ENUM_VALUE* _older = nullptr;
    COM_ENUM_VALUE* _newer = nullptr;
    const char* _name = nullptr;
    i32 _value = 0;
};

struct COM_ENUM
{
    static COM_ENUM* Create(const char* name);
    ~COM_ENUM();

    void AddValue(const char* name, i32 value);
    void CopyFrom(const COM_ENUM& other);
    void Clear();
    // The first value of that name (declaration order); null when none.
    const COM_ENUM_VALUE* FindValue(const char* name) const;

    i32 _one = 1;
    i32 _zero = 0;
    void* _buffer = nullptr;
    const char* _name = nullptr;
    COM_ENUM_VALUE* _first = nullptr;
    COM_ENUM_VALUE* _last = nullptr;
    i32 _count = 0;
    u8 _notOwned = 0;
};

class COM_PROPERTY_CONSTRAINT
{
public:
    virtual ~COM_PROPERTY_CONSTRAINT() = default;
    virtual COM_PROPERTY_CONSTRAINT* Clone() const = 0;
    virtual bool IsEnum() const = 0;
};

class COM_RANGE_CONSTRAINT : public COM_PROPERTY_CONSTRAINT
{
public:
    COM_RANGE_CONSTRAINT(float minimum, float maximum) : _minimum(minimum), _maximum(maximum) {}
    COM_PROPERTY_CONSTRAINT* Clone() const override { return new COM_RANGE_CONSTRAINT(_minimum, _maximum); }
    bool IsEnum() const override { return false; }
    float _minimum;
    float _maximum;
};

class COM_ENUM_CONSTRAINT : public COM_PROPERTY_CONSTRAINT
{
public:
    explicit COM_ENUM_CONSTRAINT(COM_ENUM* enumeration) : _enum(enumeration) {}
    ~COM_ENUM_CONSTRAINT() override;
    COM_ENUM_CONSTRAINT(const COM_ENUM_CONSTRAINT&) = delete;
    COM_ENUM_CONSTRAINT& operator=(const COM_ENUM_CONSTRAINT&) = delete;
    COM_PROPERTY_CONSTRAINT* Clone() const override;
    bool IsEnum() const override { return true; }
    // Deletes the old enumeration.
    void SetEnum(COM_ENUM* enumeration);
    COM_ENUM* _enum;
};

class COM_PROPERTY
{
public:
    static constexpr u32 FLAG_DYNAMIC_ATTRIBUTE = 8;
    static constexpr i32 STORAGE_NOT_LISTED = 2;

    // Units of float properties: how the shown value maps to the stored one.
    enum UNIT : i32
    {
        UNIT_NONE = 0,
        UNIT_DEGREES = 1,
        UNIT_THOUSANDTH = 2,
        UNIT_THOUSANDS = 3,
        UNIT_KMH = 4,
        UNIT_SQUARED = 5,
        UNIT_PERCENT = 6,
    };

    COM_PROPERTY() = default;
    virtual ~COM_PROPERTY();
    COM_PROPERTY(const COM_PROPERTY&) = delete;
    COM_PROPERTY& operator=(const COM_PROPERTY&) = delete;

    // Through the script VM (false while none is running): the getter's result into result
    // (natively when the getter is a generic accessor), the setter called with value, and the
    // getter run for its effect only.
    virtual bool GetViaScript(const COM_HANDLE* handle, COM_CLASS_DESCRIPTOR* descriptor, void* result,
                              lua_State* state) const;
    virtual bool SetViaScript(const COM_HANDLE* handle, COM_CLASS_DESCRIPTOR* descriptor, const void* value,
                              lua_State* state) const;
    bool CallGetter(const COM_HANDLE* handle, COM_CLASS_DESCRIPTOR* descriptor, lua_State* state) const;

    // Reads the value at the offset of an object's memory into value, by type (with the inverse
    // unit conversion for floats, COM_HANDLE copies for communicator classes); nothing when the
    // offset is -1 or the object is null.
    virtual bool GetNative(const void* object, void* value) const;
    virtual bool IsProxyProperty() const { return false; }
    virtual bool SetNative(void* object, const void* value) const;
    // The same on the object of a handle, taken on use (loaded when stored).
    bool GetNative(const COM_HANDLE& handle, void* value) const;
    bool SetNative(const COM_HANDLE& handle, const void* value) const;
    // Copies every field and clones the constraint.
    void CopyFrom(const COM_PROPERTY& other);

    static float ToStored(i32 unit, float shown);
    static float ToShown(i32 unit, float stored);

    const char* GetName() const { return _name ? _name : ""; }

    i32 _referenceCount = 1;
    i16 _accessLevel = 0;
    const char* _name = nullptr;
    const char* _group = "Main";
    COM_CLASS_DESCRIPTOR* _type = nullptr;
    u32 _flags = 0;
    i32 _reserved = 0;
    i32 _getterIndex = -1;
    i32 _setterIndex = -1;
    i32 _storageKind = 0;
    i32 _constraintKind = 0;
    COM_PROPERTY_CONSTRAINT* _constraint = nullptr;
    i32 _unit = 0;
    i32 _offset = -1;
    i32 _referenceFlag = 0;
    u16 _index = 0xFFFF;
    u16 _dynamicAttributeIndex = 0xFFFF;
    i32 _elementClassId = -1;
};

// The typed arguments of one call or event in one byte buffer, one type entry per argument.
class COM_ARGUMENT_PACK
{
public:
    struct TYPE_ENTRY
    {
        COM_CLASS_DESCRIPTOR* _type;
        u64 _reserved;
    };

    COM_ARGUMENT_PACK() = default;
    ~COM_ARGUMENT_PACK();
    COM_ARGUMENT_PACK(const COM_ARGUMENT_PACK&) = delete;
    COM_ARGUMENT_PACK& operator=(const COM_ARGUMENT_PACK&) = delete;

    void Reserve(i32 capacity);
    void PushBool(bool value);
    void PushInt(i32 value);
    void PushFloat(float value);
    void PushString(const STRING& value);
    void PushString(const char* chars, u32 length);
    void PushVector(const float value[4]);
    void PushScriptableObject(void* object);
    // 8 bytes: a handle holding its own reference; typed with the class of its record.
    void PushComInstance(const COM_HANDLE& handle);
    void AppendBytes(const void* bytes, u32 n);
    // The script value at that stack index as the parameter's type asks (through the script VM);
    // false when nothing was packed.
    bool PushFromScript(lua_State* state, i32 index, const COM_METHOD_PARAMETER* parameter);

    // Byte count of one argument of that type at bytes (available: bytes left in the buffer);
    // 0 for a class without a packed form, or when the bytes do not hold the whole argument.
    static u32 ArgumentSize(const COM_CLASS_DESCRIPTOR* type, const u8* bytes, u32 available);
    // Releases the handles no reader took, then empties the pack (the buffer is kept).
    void Clear();

    i32 GetLength() const { return _length; }
    i32 GetCapacity() const { return _capacity; }
    const u8* GetBuffer() const { return _buffer; }
    i32 GetReadPosition() const { return _readPosition; }
    void SetReadPosition(i32 position) { _readPosition = position; }
    const ARRAY<TYPE_ENTRY>& GetTypes() const { return _types; }

private:
    u8* Extend(u32 n, COM_CLASS_DESCRIPTOR* type, bool typed);
    // Drops the reference of the handle packed at these 8 bytes and clears them.
    static void ReleasePackedHandle(u8* at);

    i32 _capacity = 0;
    i32 _length = 0;
    u8* _buffer = nullptr;
    i32 _readPosition = 0;
    ARRAY<TYPE_ENTRY> _types;
};
} // namespace KMT
