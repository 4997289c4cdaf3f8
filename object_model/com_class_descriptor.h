// COM_CLASS_DESCRIPTOR: what the object model knows of one class (name, id, parent, object
// size, methods, properties, enumerations, chunk handlers, singleton, instance table).
#pragma once

#include "object_model/class_ids.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

struct lua_State;

namespace KMT
{
class BYTE_BUFFER;
class CHUNK_STREAM;
class STREAM;
class COMMUNICATOR;
class COM_INSTANCE;
class COM_DATABASE;
class COM_HANDLE;
class COM_CLASS_DESCRIPTOR;
class COM_CHUNK_HANDLER;
class COM_ATTRIBUTE_DATA_FACTORY;
struct COM_METHOD_DESCRIPTOR;
class COM_PROPERTY;
struct COM_ENUM;

// Engine-side method body: constructor (memory, null, record), destructor (object, null, null),
// and the other natives with arguments of their own.
using COM_NATIVE_FUNCTION = i64 (*)(void* a, void* b, void* c);
using COM_LUA_FUNCTION = int (*)(lua_State* state);
using COM_DECLARATION_CALLBACK = void (*)(COM_CLASS_DESCRIPTOR* descriptor);

// Chunk handler functions. A reader answers false when its payload is truncated or corrupt, which
// fails the load of the record.
using COM_CHUNK_READER = bool (*)(CHUNK_STREAM& stream, COMMUNICATOR* object);
using COM_CHUNK_WRITER = void (*)(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);
using COM_SAVE_CHUNK_READER = bool (*)(STREAM& stream, COMMUNICATOR* object);
using COM_SAVE_CHUNK_WRITER = void (*)(BYTE_BUFFER& buffer, COMMUNICATOR* object);

// The registration of one chunk reader or writer: tag padded with '_' to 8 characters, exact
// version; the functions a handler does not use are null.
class COM_CHUNK_HANDLER
{
public:
    COM_CHUNK_HANDLER(const char* tagName, u32 version);
    virtual ~COM_CHUNK_HANDLER() = default;

    u64 GetTag() const { return _tag; }
    u32 GetVersion() const { return _version; }
    bool Matches(u64 tag, u32 version) const { return _tag == tag && _version == version; }
    // The 8 tag bytes as stored.
    void CopyTagBytes(char out[8]) const;

    u32 _version;
    u64 _tag;
    COM_CHUNK_WRITER _writer = nullptr;
    COM_SAVE_CHUNK_READER _saveReader = nullptr;
    COM_SAVE_CHUNK_WRITER _saveWriter = nullptr;
    COM_CHUNK_READER _reader = nullptr;
};

struct COM_METHOD_ENTRY
{
    COM_METHOD_DESCRIPTOR* _descriptor;
    COM_NATIVE_FUNCTION _native;
    COM_LUA_FUNCTION _luaFunction;
    u8 _inherited; // 1 when copied from the parent
};

struct COM_ENUM_ENTRY
{
    COM_ENUM* _enum;
    u8 _flags; // 2: inherited (the enumeration is the parent's, shared)
};

class COM_CLASS_DESCRIPTOR
{
public:
    // Class flags.
    static constexpr u32 CLASS_PLACEHOLDER = 4; // reserved id: no script wrapper
    static constexpr u32 CLASS_ABSTRACT = 8;    // no object is ever made for its records
    // State flags.
    static constexpr u32 STATE_NOT_FINALISED = 1;
    static constexpr u32 STATE_SCALAR_VALUE = 4;
    static constexpr u32 STATE_VALUE_OBJECT = 8;
    static constexpr u32 STATE_SAVE_DATA = 0x10;
    static constexpr u32 STATE_SECONDARY_SAVE_DATA = 0x20;
    static constexpr u32 STATE_OWN_SAVE_WRITERS = 0x40;
    // Form flags of the instantiable forms.
    static constexpr u32 FORM_DYNAMIC = 8;

    static constexpr u32 METHOD_BUCKET_COUNT = 16;
    static constexpr u32 DEFAULT_INSTANCE_BUCKETS = 64;
    static constexpr u32 GENERIC_METHOD_COUNT = METHOD_GENERIC_COUNT;

    // Plain form (value classes, placeholders without instances): parent as given.
    COM_CLASS_DESCRIPTOR(const char* name, i32 classId, const char* guidText, i32 instanceSize,
                         COM_DECLARATION_CALLBACK declare, const char* description,
                         COM_CLASS_DESCRIPTOR* parent, i16 accessLevel);
    COM_CLASS_DESCRIPTOR(const COM_CLASS_DESCRIPTOR&) = delete;
    COM_CLASS_DESCRIPTOR& operator=(const COM_CLASS_DESCRIPTOR&) = delete;

    // The instantiable forms, FORM being this class or one of the derived forms below: the
    // instance table allocated; a null parent means COMMUNICATOR once it is registered with
    // instances (COMMUNICATOR itself keeps none).
    template <typename FORM>
    static FORM* Construct(const char* name, i32 classId, i32 instanceSize, COM_DECLARATION_CALLBACK declare,
                           COM_CLASS_DESCRIPTOR* parent, i16 accessLevel, u32 bucketCount = 0,
                           const char* guidText = nullptr, const char* description = nullptr)
    {
        FORM* descriptor = new FORM(name, classId, guidText, instanceSize, declare, description,
                                    parent ? parent : DefaultParent(classId), accessLevel);
        descriptor->CreateInstanceTable(bucketCount);
        return descriptor;
    }
    // The instantiable form with no parent argument, and with an explicit one.
    static COM_CLASS_DESCRIPTOR* ConstructAbstract(const char* name, i32 classId, i32 instanceSize,
                                                   COM_DECLARATION_CALLBACK declare, i16 accessLevel,
                                                   u32 bucketCount);
    static COM_CLASS_DESCRIPTOR* ConstructDerived(const char* name, i32 classId, const char* guidText,
                                                  i32 instanceSize, COM_DECLARATION_CALLBACK declare,
                                                  const char* description, COM_CLASS_DESCRIPTOR* parent,
                                                  i16 accessLevel, u32 bucketCount);

    // Virtual operations, in slot order.
    virtual bool IsCatalogClass(i32 classId) const;
    virtual ~COM_CLASS_DESCRIPTOR();
    virtual COM_NATIVE_FUNCTION GetMethodNative(i32 index) const;
    virtual COM_LUA_FUNCTION GetMethodScriptFunction(i32 index) const;
    // Needs the script VM; answers false while none is running.
    virtual bool CallMethodFromScript(i32 index, const COM_HANDLE* handle, lua_State* state);
    virtual i64 CallMethodOnHandle(i32 index, void* a, void* b, COM_INSTANCE* record);
    virtual i64 CallMethod(i32 index, void* a, void* b, void* c);
    virtual void* AllocateInstance(i32 classId, i32 instanceId);
    virtual void FreeInstance(void* memory);
    virtual bool IsSingletonClass() const { return false; }
    virtual bool HasInstances() const { return _buckets != nullptr; }
    virtual bool HasStaticMethods() const { return false; }
    virtual bool IsContainerClass() const { return false; }
    virtual bool IsDataContainerClass() const { return false; }
    virtual bool IsPartitionClass() const { return false; }
    virtual bool IsControllerClass() const { return false; }
    virtual bool IsProxyClass() const { return false; }
    virtual void InheritFromParent();

    // Fields.
    u32 GetClassFlags() const { return _classFlags; }
    void SetClassFlags(u32 flags) { _classFlags = flags; }
    bool IsAbstract() const { return (_classFlags & CLASS_ABSTRACT) != 0; }
    i16 GetAccessLevel() const { return _accessLevel; }
    const char* GetName() const { return _name ? _name : ""; }
    const char* GetDescription() const { return _description; }
    u32 GetStateFlags() const { return _stateFlags; }
    void SetStateFlags(u32 flags) { _stateFlags = flags; }
    bool IsFinalised() const { return (_stateFlags & STATE_NOT_FINALISED) == 0; }
    COM_CLASS_DESCRIPTOR* GetParent() const { return _parent; }
    i32 GetInstanceSize() const { return _instanceSize; }
    i32 GetLiveObjectCount() const;
    i32 GetClassId() const { return _classId; }
    const char* GetGuidText() const { return _guidText; }
    u8 IsSaved() const { return _saved; }
    u32 GetFormFlags() const { return _formFlags; }
    void SetFormFlags(u32 flags) { _formFlags = flags; }
    // A flag byte the declaring class may set (cleared at construction; nothing reads it yet).
    u8 GetDeclaredFlag() const { return _declaredFlag; }
    void SetDeclaredFlag(u8 flag) { _declaredFlag = flag; }
    // The class whose instance of the same name goes with each instance of this one (sound
    // classes name one); containers then hold both.
    bool HasCompanion() const { return _companion != nullptr; }
    COM_CLASS_DESCRIPTOR* GetCompanion() const { return _companion; }
    void SetCompanion(COM_CLASS_DESCRIPTOR* companion) { _companion = companion; }

    // True when this class is the given one or derives from it.
    bool IsA(i32 classId) const;
    bool IsA(const COM_CLASS_DESCRIPTOR* other) const;

    // The attribute data factory of the class or of its nearest ancestor that has one.
    COM_ATTRIBUTE_DATA_FACTORY* GetAttributeDataFactory() const;
    // Takes ownership.
    void SetAttributeDataFactory(COM_ATTRIBUTE_DATA_FACTORY* factory);

    // Methods.
    ARRAY<COM_METHOD_ENTRY>& GetMethods() { return _methods; }
    const ARRAY<COM_METHOD_ENTRY>& GetMethods() const { return _methods; }
    u32 GetMethodCount() const { return _methods.GetCount(); }
    void SetMethodNative(i32 index, COM_NATIVE_FUNCTION native);
    void SetMethodScriptFunction(i32 index, COM_LUA_FUNCTION function);
    void AddMethod(COM_METHOD_DESCRIPTOR* method, COM_LUA_FUNCTION luaFunction, COM_NATIVE_FUNCTION native,
                   u8 flag);
    void AddNativeMethod(COM_METHOD_DESCRIPTOR* method, COM_NATIVE_FUNCTION native, u8 flag);
    i32 FindMethod(const char* name) const;
    void IndexMethodName(const char* name, u16 index);
    // Appends the 44 generic methods every root class starts with.
    void RegisterGenericAccessors();

    // Properties, enumerations, constants, related classes (declarations in com_declarations.h).
    ARRAY<COM_PROPERTY*>& GetProperties() { return _properties; }
    const ARRAY<COM_PROPERTY*>& GetProperties() const { return _properties; }
    ARRAY<COM_ENUM_ENTRY>& GetEnums() { return _enums; }
    const ARRAY<COM_ENUM_ENTRY>& GetEnums() const { return _enums; }
    ARRAY<u32>& GetRelatedClassIds() { return _relatedClassIds; }
    const ARRAY<u32>& GetRelatedClassIds() const { return _relatedClassIds; }
    void AddRelatedClassId(u32 classId) { _relatedClassIds.PushBack(classId); }
    COM_PROPERTY* FindProperty(const char* name) const;
    void AddEnum(COM_ENUM* enumeration, u8 flags);
    void AddConstant(const char* name, i32 value);
    // Stores the class's property count as the record's index, writes the class's access level
    // and appends it, unless its storage kind is 2.
    COM_PROPERTY* AppendProperty(COM_PROPERTY* property);

    COM_PROPERTY* AddFloatProperty(const char* name, const char* group, i32 offset, i32 storageKind, i32 unit,
                                   i32 constraintKind, float minimum = 0.0f, float maximum = 0.0f,
                                   COM_ENUM* enumeration = nullptr);
    COM_PROPERTY* AddIntProperty(const char* name, const char* group, i32 offset, i32 storageKind,
                                 i32 constraintKind, i32 minimum = 0, i32 maximum = 0,
                                 COM_ENUM* enumeration = nullptr);
    COM_PROPERTY* AddBoolProperty(const char* name, const char* group, i32 offset, i32 storageKind);
    COM_PROPERTY* AddCharProperty(const char* name, const char* group, i32 offset, i32 storageKind,
                                  i32 constraintKind, char minimum = 0, char maximum = 0,
                                  COM_ENUM* enumeration = nullptr);
    COM_PROPERTY* AddStringProperty(const char* name, const char* group, i32 offset, i32 storageKind);
    COM_PROPERTY* AddComInstanceProperty(const char* name, i32 offset, i32 storageKind,
                                         COM_CLASS_DESCRIPTOR* type);
    COM_PROPERTY* AddComInstancePropertyEx(const char* name, i32 offset, i32 storageKind,
                                           COM_CLASS_DESCRIPTOR* type);
    COM_PROPERTY* AddVectorProperty(const char* name, const char* group, i32 offset, i32 storageKind);
    COM_PROPERTY* AddColorProperty(const char* name, i32 offset, i32 storageKind);
    COM_PROPERTY* AddColorFloatProperty(const char* name, i32 offset, i32 storageKind);
    COM_PROPERTY* AddScriptableObjectProperty(const char* name, i32 offset, i32 storageKind);
    COM_PROPERTY* AddGameObject3dTargetProperty(const char* name, i32 offset);
    COM_PROPERTY* AddGameObjectVariableProperty(const char* name, const char* group, i32 offset);
    COM_PROPERTY* AddVectorContainerProperty(const char* name, const char* group, i32 offset, i32 storageKind,
                                             i32 elementClassId);
    COM_PROPERTY* AddProperty(const char* name, i32 storageKind, i32 constraintKind, void* constraint,
                              COM_CLASS_DESCRIPTOR* type, i32 setterIndex, i32 getterIndex);

    // Chunk handlers (the descriptor owns them).
    void AddChunkReader(const char* tag, i32 version, COM_CHUNK_READER reader);
    void AddChunkWriter(const char* tag, i32 version, COM_CHUNK_WRITER writer);
    void AddChunkWriterRecord(COM_CHUNK_HANDLER* handler);
    void AddSaveChunkReader(const char* tag, i32 version, COM_SAVE_CHUNK_READER reader);
    void AddSaveChunkWriter(COM_CHUNK_HANDLER* handler);
    const ARRAY<COM_CHUNK_HANDLER*>& GetChunkReaders() const { return _chunkReaders; }
    const ARRAY<COM_CHUNK_HANDLER*>& GetChunkWriters() const { return _chunkWriters; }
    const ARRAY<COM_CHUNK_HANDLER*>& GetSaveChunkReaders() const { return _saveChunkReaders; }
    const ARRAY<COM_CHUNK_HANDLER*>& GetSaveChunkWriters() const { return _saveChunkWriters; }
    // The first handler of the list with that tag and version; null when none.
    const COM_CHUNK_HANDLER* FindChunkReader(u64 tag, u32 version) const;
    const COM_CHUNK_HANDLER* FindSaveChunkReader(u64 tag, u32 version) const;
    // True when this class or an ancestor has a data writer with that function.
    bool HasChunkWriterFunction(COM_CHUNK_WRITER writer) const;

    // Instance ids: -1, -2 ... per class, under one flag shared by all classes; never reused.
    i32 TakeNextInstanceId();
    i32 PeekNextInstanceId() const { return _nextInstanceId; }

    // Instance table (instantiable forms; a plain form has none and answers false/null/0).
    void AddInstance(COM_INSTANCE* record);
    bool RemoveInstance(COM_INSTANCE* record);
    COM_INSTANCE* FindInstance(i32 instanceId);
    COM_INSTANCE* FindInstanceByName(const STRING& name);
    u32 GetInstanceCount();
    u32 GetBucketCount() const { return _bucketCount; }
    u32 GetBucketIndex(i32 instanceId) const
    {
        return (static_cast<u32>(instanceId) & 0x7fffffffu) % _bucketCount;
    }
    COM_INSTANCE* GetBucketHead(u32 bucket) const { return _buckets[bucket]; }
    // The last record (last non-empty bucket, end of its chain), null when the table is empty.
    COM_INSTANCE* GetLastInstance();
    SPIN_LOCK& GetInstanceLock() { return _instanceLock; }

    // New run-time instances (built by the instance side of the model).
    COM_INSTANCE* NewInstance(COM_DATABASE* database, bool loadNow);
    COM_INSTANCE* NewLoadedInstance();

protected:
    // Allocates the instance table: the instantiable forms.
    void CreateInstanceTable(u32 bucketCount);
    static COM_CLASS_DESCRIPTOR* DefaultParent(i32 classId);
    // The copy of a parent handler owned by this class.
    static COM_CHUNK_HANDLER* CopyHandler(const COM_CHUNK_HANDLER* source);

    u32 _classFlags = 1;
    i16 _accessLevel;
    const char* _name;
    const char* _description;
    u32 _stateFlags = 1;
    COM_CLASS_DESCRIPTOR* _parent;
    COM_DECLARATION_CALLBACK _declare;
    i32 _instanceSize;
    i32 _liveObjects = 0; // atomic through std::atomic_ref
    i32 _classId;
    const char* _guidText;
    ARRAY<COM_METHOD_ENTRY> _methods;
    ARRAY<COM_ENUM_ENTRY> _enums;
    ARRAY<COM_PROPERTY*> _properties;
    ARRAY<u32> _relatedClassIds;
    COM_ATTRIBUTE_DATA_FACTORY* _attributeDataFactory = nullptr;
    ARRAY<COM_CHUNK_HANDLER*> _chunkReaders;
    ARRAY<COM_CHUNK_HANDLER*> _chunkWriters;
    ARRAY<COM_CHUNK_HANDLER*> _saveChunkReaders;
    ARRAY<COM_CHUNK_HANDLER*> _saveChunkWriters;
    u8 _saved = 0;
    i32 _nextInstanceId = -1;
    // Properties of storage kind 2: kept by no list, owned here so they are freed with the class.
    ARRAY<COM_PROPERTY*> _unlistedProperties;
    ARRAY<u16> _methodNameIndex[METHOD_BUCKET_COUNT];

    // Instantiable forms.
    SPIN_LOCK _instanceLock;
    COM_INSTANCE** _buckets = nullptr;
    u32 _bucketCount = 0;
    u32 _instanceCount = 0;
    u32 _formFlags = 0;
    u8 _declaredFlag = 0;
    COM_CLASS_DESCRIPTOR* _companion = nullptr;
};

// A position in an indexed sequence; the instance iterators derive from it and give the moves
// their effect (the base's moving operations answer false).
class COM_INDEX_CURSOR
{
public:
    virtual ~COM_INDEX_CURSOR() = default;
    virtual i32 Count() const = 0;
    virtual bool First()
    {
        _index = 0;
        return false;
    }
    virtual bool Next()
    {
        ++_index;
        return false;
    }
    virtual bool Previous()
    {
        --_index;
        return false;
    }
    virtual bool Last()
    {
        _index = Count() - 1;
        return false;
    }
    virtual bool SetIndex(i32 index)
    {
        _index = index;
        return false;
    }
    virtual bool IsFirst() const { return _index == 0; }
    virtual bool IsLast() const { return Count() != 0 && Count() == _index + 1; }
    i32 GetIndex() const { return _index; }

protected:
    i32 _index = 0;
};

// The generic attribute-chunk writer, added once per object rather than once per class.
void SetAttributeChunkWriter(COM_CHUNK_WRITER writer);
// The method descriptors shared by every root class (entries 0 to 4), never deleted by a class.
bool IsSharedGenericMethod(const COM_METHOD_DESCRIPTOR* method);

// Singleton form: one object, created on first use.
class COM_SINGLETON_CLASS_DESCRIPTOR : public COM_CLASS_DESCRIPTOR
{
public:
    using COM_CLASS_DESCRIPTOR::COM_CLASS_DESCRIPTOR;

    bool IsSingletonClass() const override { return true; }
    bool HasStaticMethods() const override { return true; }

    // No lock: the first call must not race with another.
    void* GetSingleton();
    void DestroySingleton();
    void* PeekSingleton() const { return _singleton; }
    i32 GetServiceId() const { return _serviceId; }
    void SetServiceId(i32 serviceId) { _serviceId = serviceId; }

private:
    void* _singleton = nullptr;
    i32 _serviceId = 0;
};

// Container form: COMMUNICATOR_CONTAINER and its descendants.
class COM_CONTAINER_CLASS_DESCRIPTOR : public COM_CLASS_DESCRIPTOR
{
public:
    bool IsContainerClass() const override { return true; }

protected:
    friend class COM_CLASS_DESCRIPTOR;
    using COM_CLASS_DESCRIPTOR::COM_CLASS_DESCRIPTOR;
};

// Controller form: SCRIPT_EVENT_CONTROLLER and its descendants. Counts the start methods its
// class declares (flags 0x2000 and 0x20000 together) and the events declared without a native
// handler (flag 0x4000); the inheritance step adds a controller parent's counts to its own.
class COM_CONTROLLER_CLASS_DESCRIPTOR : public COM_CONTAINER_CLASS_DESCRIPTOR
{
public:
    bool IsControllerClass() const override { return true; }
    void InheritFromParent() override;

    i32 GetStartMethodCount() const { return _startMethodCount; }
    i32 GetHandlerlessEventCount() const { return _handlerlessEventCount; }

protected:
    friend class COM_CLASS_DESCRIPTOR;
    using COM_CONTAINER_CLASS_DESCRIPTOR::COM_CONTAINER_CLASS_DESCRIPTOR;

    i32 _startMethodCount = 0;
    i32 _handlerlessEventCount = 0;
};

// Data-container form: DATA_CONTAINER and its variants.
class COM_DATA_CONTAINER_CLASS_DESCRIPTOR : public COM_CLASS_DESCRIPTOR
{
public:
    bool IsDataContainerClass() const override { return true; }

protected:
    friend class COM_CLASS_DESCRIPTOR;
    using COM_CLASS_DESCRIPTOR::COM_CLASS_DESCRIPTOR;
};

// Partition form: COMMUNICATOR_PARTITION, STREAMABLE and streamable resources.
class COM_PARTITION_CLASS_DESCRIPTOR : public COM_CLASS_DESCRIPTOR
{
public:
    bool IsPartitionClass() const override { return true; }
    // The related class a partition names (null unless a class sets it).
    COM_CLASS_DESCRIPTOR* GetRelatedClass() const { return _relatedClass; }
    void SetRelatedClass(COM_CLASS_DESCRIPTOR* related) { _relatedClass = related; }

protected:
    friend class COM_CLASS_DESCRIPTOR;
    using COM_CLASS_DESCRIPTOR::COM_CLASS_DESCRIPTOR;
    COM_CLASS_DESCRIPTOR* _relatedClass = nullptr;
};

// Proxy form: COMMUNICATOR_PROXY and its descendants, which mirror the properties of a target
// class (communicator_proxy.cpp).
class COM_PROXY_CLASS_DESCRIPTOR : public COM_CLASS_DESCRIPTOR
{
public:
    bool IsProxyClass() const override { return true; }
    // Inherits, then mirrors the target class's properties.
    void InheritFromParent() override;
    virtual void RefreshMirroredProperties();
    u32 GetTargetClassId() const { return _targetClassId; }
    // The mirrored properties are not refreshed by this.
    void SetTargetClassId(u32 classId) { _targetClassId = classId; }
    // Copies of the target class's properties (storage kind 2 left out) go in front, in the
    // target's order; every property's index becomes its position.
    virtual void MirrorTargetProperties();
    virtual void DropMirroredProperties();

protected:
    friend class COM_CLASS_DESCRIPTOR;
    using COM_CLASS_DESCRIPTOR::COM_CLASS_DESCRIPTOR;
    u32 _targetClassId = 1;
};
} // namespace KMT
