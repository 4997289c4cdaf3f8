// COMMUNICATOR: the root object of every persistent script class, its virtual operations and
// the registration of its class (id 1).
#pragma once

#include "object_model/class_ids.h"

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class COM_CLASS_DESCRIPTOR;
class COM_CHUNK_HANDLER;
class MODULE_ABC;
class COM_INSTANCE;
class COM_DATABASE;
class COM_HANDLE;
struct COM_ID;
class COM_PROPERTY;
class PROPERTY_NODE;
class STREAM;
class BYTE_BUFFER;
class VARIABLE_STORE;
class COM_ATTRIBUTE_DATA;
class DATA_NODE;
class CHUNK_STREAM;
class KEYED_VALUE_STORE;
class MODULE;
class VARIABLE_ENTRY;
template <typename T> class ARRAY;

class COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_COMMUNICATOR;
    static constexpr i32 INSTANCE_SIZE = 48;

    // Instance flag bits the base class reads or writes.
    static constexpr u32 INSTANCE_RESTORING_ATTRIBUTES = 0x10000;
    static constexpr u32 INSTANCE_OBJECT_READY = 0x200000;
    static constexpr u32 INSTANCE_GAME_SAVE_DISABLED = 0x400000;
    // Bit of the second flag byte: the variable store is another object's (never deleted here).
    static constexpr u8 FLAG2_VARIABLES_NOT_OWNED = 0x1;

    // The class's descriptor is the given one, or COMMUNICATOR's when null.
    explicit COMMUNICATOR(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls = nullptr);
    virtual ~COMMUNICATOR();
    COMMUNICATOR(const COMMUNICATOR&) = delete;
    COMMUNICATOR& operator=(const COMMUNICATOR&) = delete;

    // Virtual operations with a role; the rest of the table are hooks of derived classes.
    // A holder (its ids; null ids for none) asks for the object's data at a priority; nothing by
    // default.
    virtual void Preload(float, const COM_ID&, bool, bool) {}
    // Gives back what Preload asked for; true when done (the base has nothing to give back).
    virtual bool Unload(bool, u32, float) { return true; }
    // Whether GPU work on the object's data is still running; the argument counts a frame of it.
    virtual bool IsGpuWorkPending(bool) { return false; }
    // The catalog object the communicator shows; none by default.
    virtual COMMUNICATOR* GetCatalog() { return nullptr; }
    // Leaves the table of shared resources (textures keep one); nothing by default.
    virtual void UnregisterSharedResource() {}
    virtual void ReleaseContent() {}
    virtual void DropLoadedContent() {}
    virtual void OnInstanceMoved(COM_INSTANCE*) {}
    virtual u32 GetMemorySize() const { return 0; }
    virtual u32 GetSecondaryMemorySize() const { return 0; }
    virtual void AppendDebugText(STRING&) const {}
    virtual void RequestContentLoad() {}
    virtual void OnRestoredWithoutContent() {}
    virtual void OnRestoredWithoutContentEnd() {}
    virtual bool IsGameSaveEnabled() const;
    virtual void ReadSaveData(STREAM&) {}
    virtual void WriteSaveData(BYTE_BUFFER&) {}
    virtual void ReadSecondarySaveData(STREAM&) {}
    virtual void WriteSecondarySaveData(BYTE_BUFFER&) {}
    virtual bool SavesStateAsContent() const { return false; }
    // The saved properties as named values under an "attributes" object of the node; false at the
    // first property of a type that has no tree form (the values before it stay).
    virtual bool SaveState(const PROPERTY_NODE& node);
    // Skips whatever it cannot find or resolve; true.
    virtual bool LoadState(const PROPERTY_NODE& node);
    virtual bool RestoreFromContent(PROPERTY_NODE*) { return true; }
    virtual void OnAttributeChanged(COM_PROPERTY*) {}
    virtual bool CanSetAttribute(COM_PROPERTY*, const void*) { return true; }
    // A new element named after the class holding "Name", "Id" and "Ptr"; the caller owns it.
    virtual DATA_NODE* CreateDescription();
    // Clean-up hook of the destroyer's per-frame pass: releases the variables.
    virtual void OnDestroy();
    virtual bool CanBeDestroyed() { return true; }
    // The modules the object runs; ReleaseVariables stops those still started.
    virtual const ARRAY<MODULE*>* GetModuleList() const { return nullptr; }
    virtual i32 GetKeyedFormatVersion() const { return 1; }

    // Attribute chunks: the per-entry steps, which a class may take over.
    // One format-3 entry {name, kind, record}; false when its value is dropped or unreadable.
    virtual bool ReadNamedAttribute(CHUNK_STREAM& stream);
    virtual bool WriteNamedAttribute(STREAM& stream, const char* name, COM_ATTRIBUTE_DATA* record);
    virtual bool WriteDeclaredAttribute(STREAM& stream, const COM_PROPERTY* property);
    // False when the record's type is not the property's.
    virtual bool GetAttributeData(const COM_PROPERTY* property, COM_ATTRIBUTE_DATA* record);
    virtual bool SetAttributeFromData(const COM_PROPERTY* property, COM_ATTRIBUTE_DATA* record);
    // The format-2 value of one entry; false ends the chunk.
    virtual bool ReadAttributeChunkEntry(CHUNK_STREAM& stream, COM_CLASS_DESCRIPTOR* type,
                                         const COM_PROPERTY* property);
    // Keyed attributes (no caller in the system; for a store the caller supplies).
    virtual bool WriteKeyedAttributes(KEYED_VALUE_STORE& store, const STRING& path);
    virtual bool ReadKeyedAttributes(KEYED_VALUE_STORE& store, const STRING& path, i32 version);
    virtual bool ReadKeyedAttributes0(KEYED_VALUE_STORE& store, const STRING& path);
    virtual bool ReadKeyedAttributes1(KEYED_VALUE_STORE& store, const STRING& path);
    virtual bool ReadKeyedAttribute0(KEYED_VALUE_STORE& store, const STRING& path,
                                     const COM_PROPERTY* property, i32 entry);
    virtual bool ReadKeyedAttribute1(KEYED_VALUE_STORE& store, const STRING& path, i32 entry);
    virtual bool WriteKeyedAttribute(KEYED_VALUE_STORE& store, const STRING& path, const char* name,
                                     COM_ATTRIBUTE_DATA* record, i32 entry);
    virtual bool WriteKeyedDeclaredAttribute(KEYED_VALUE_STORE& store, const STRING& path,
                                             const COM_PROPERTY* property, i32 entry);
    virtual void BeginAttributeRestore();
    virtual void EndAttributeRestore();

    COM_CLASS_DESCRIPTOR* GetClass() const { return _class; }
    void SetClass(COM_CLASS_DESCRIPTOR* cls) { _class = cls; }
    COM_INSTANCE* GetInstance() const { return _instance; }
    void SetInstance(COM_INSTANCE* instance) { _instance = instance; }
    COM_DATABASE* GetDatabase() const;
    // "%s::%s(%i::%i)": class name, instance name, class id, instance id; "0::0(NULL)" without
    // an instance.
    void GetDebugName(STRING& out) const;

    // The communicator variables. The store is made on first use, named after the instance and
    // holding "ThisCommunicator"; null when no store layer is installed.
    VARIABLE_STORE* GetVariableContainer();
    VARIABLE_STORE* PeekVariableContainer() const { return _variables; }
    // The variable the path names; null without a store (none is made).
    VARIABLE_ENTRY* FindVariable(const STRING& path) const;
    // Variables bound to the fields of the class's bool, int, float, VECTOR and string properties.
    void ExposePropertiesAsVariables(const COM_CLASS_DESCRIPTOR* cls);
    // The other's local variables, copied into this object's store.
    void CopyVariablesFrom(const COMMUNICATOR& other);
    // Uses another object's store, which this one will never delete.
    void ShareVariableContainer(VARIABLE_STORE* store);
    // Follows a rename of the instance.
    void RenameVariableContainer(const STRING& name);
    // Stops the object's modules, then deletes the store (unless it is another's).
    void ReleaseVariables();

    // Attribute values: one data record per taken property of the class (a run-time class takes
    // its flag-8 properties only), for the instance's database.
    void BuildAttributeValues(COM_CLASS_DESCRIPTOR* cls);
    // The array keeps its own count: the class given is not needed.
    void FreeAttributeValues(COM_CLASS_DESCRIPTOR* cls);
    u32 GetAttributeValueCount() const;
    COM_ATTRIBUTE_DATA* GetAttributeValue(u32 index) const;
    // A new unset record of the property's kind (embedded, handle or value) for the instance's
    // database, typed; null when the factory gives none.
    COM_ATTRIBUTE_DATA* CreatePropertyRecord(const COM_PROPERTY* property) const;

    // Generic attribute chunks: the writer (format 3) and the readers of formats 1, 2 and 3.
    static void WriteAttributeChunk(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);
    static bool ReadAttributeChunk1(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadAttributeChunk2(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadAttributeChunk3(CHUNK_STREAM& stream, COMMUNICATOR* object);

    // The save chunk "COM" 0: the saved properties' values in property-list order, no names.
    static void WriteSaveChunk(BYTE_BUFFER& buffer, COMMUNICATOR* object);
    // False when the payload is truncated or holds a length past the bytes left.
    static bool ReadSaveChunk(STREAM& stream, COMMUNICATOR* object);
    // Properties of storage kinds 0, 1, 3 and 6 are saved and restored.
    static bool IsSavedProperty(const COM_PROPERTY* property);
    // The data record of a property held in the attribute values (flag 8); null when none.
    COM_ATTRIBUTE_DATA* GetAttributeRecord(const COM_PROPERTY* property) const;

    i32 _holdCount = 0;
    u8 _flags = 0;
    u8 _destroyCountdown = 0;
    u8 _destroyReady = 0;
    u8 _flags2 = 0;

protected:
    // Deletes the store unless it is another object's; the pointer is cleared either way.
    void DropVariableContainer();

    COM_CLASS_DESCRIPTOR* _class;
    COM_INSTANCE* _instance;
    COM_ATTRIBUTE_DATA** _attributeValues = nullptr;
    VARIABLE_STORE* _variables = nullptr;
};

// A property's value on an object, by the chunk rule: the data record of a property held in the
// attribute values, the member for the generic accessors, else the property's operations. The
// value is of the property's type (bytes, STRING, scriptable-object pointer or COM_HANDLE).
bool GetPropertyValue(COMMUNICATOR* object, const COM_PROPERTY* property, void* value);
bool SetPropertyValue(COMMUNICATOR* object, const COM_PROPERTY* property, const void* value);

// Declares the variable methods at indexes 50 to 69 ("DisableGameSave", at 66, with the native
// given); their natives reach the store through the variable hooks.
void DeclareCommunicatorVariableMethods(COM_CLASS_DESCRIPTOR* descriptor,
                                        i64 (*disableGameSave)(void*, void*, void*));

// Creates and registers the class COMMUNICATOR (id 1).
COM_CLASS_DESCRIPTOR* RegisterCommunicatorClass(MODULE_ABC* registry);

// Natives of the class's script methods, called with the self handle as first argument.
namespace COMMUNICATOR_METHODS
{
i64 Load(void* self, void*, void*);
i64 IsLoaded(void* self, void*, void*);
i64 GetType(void* self, void*, void*);
i64 GetId(void* self, void*, void*);
// Writes the name into the STRING given as second argument; answers 0 without an instance.
i64 GetName(void* self, void* out, void*);
i64 DisableGameSave(void* self, void*, void*);
// "COMMUNICATOR[%s / %s]", or "COMMUNICATOR[NULL HANDLE]": (handle, out STRING, null).
i64 GetStringValue(void* handle, void* out, void*);
} // namespace COMMUNICATOR_METHODS

// The destructor native (method 1) of every class of communicator objects.
i64 DestroyCommunicator(void* object, void*, void*);
} // namespace KMT
