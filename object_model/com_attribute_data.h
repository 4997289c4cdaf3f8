// Attribute data records: one typed attribute value (a value of a value class, or a reference to a
// communicator by id, as an embedded image or through a handle) with its binary and keyed stored
// forms, the factory classes make them with, and the interface of a keyed value store.
#pragma once

#include "object_model/com_handle.h"

#include "kernel/io/memory_stream.h"

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class COM_CLASS_DESCRIPTOR;
class COM_DATABASE;
class STREAM;

enum ATTRIBUTE_DATA_KIND : u32
{
    ADK_VALUE = 0,
    ADK_INSTANCE_ID = 1,
    ADK_EMBEDDED_INSTANCE = 2,
    ADK_HANDLE = 4,
};

// A store of named integers, booleans and texts; the system has none of its own, callers of the
// keyed forms supply one.
class KEYED_VALUE_STORE
{
public:
    virtual ~KEYED_VALUE_STORE() = default;
    virtual bool Has(const STRING& path, const STRING& key) = 0;
    virtual STRING ReadString(const STRING& path, const STRING& key, const STRING& fallback) = 0;
    virtual i32 ReadInt(const STRING& path, const STRING& key, i32 fallback) = 0;
    virtual bool ReadBool(const STRING& path, const STRING& key, bool fallback) = 0;
    // 1 when stored.
    virtual i32 WriteString(const STRING& path, const STRING& key, const STRING& text) = 0;
    virtual i32 WriteInt(const STRING& path, const STRING& key, i32 value) = 0;
    virtual bool Open(const STRING& path, const STRING& suffix) = 0;
    virtual bool IsReadOnly() = 0;
};

class COM_ATTRIBUTE_DATA
{
public:
    // The name part of every embedded image.
    static constexpr const char* EMBEDDED_NAME = "NoNamedDynCI";

    COM_ATTRIBUTE_DATA() = default;
    virtual ~COM_ATTRIBUTE_DATA() = default;
    COM_ATTRIBUTE_DATA(const COM_ATTRIBUTE_DATA&) = delete;
    COM_ATTRIBUTE_DATA& operator=(const COM_ATTRIBUTE_DATA&) = delete;

    virtual u32 GetKind() const = 0;
    // Takes the source's type; the kinds then copy their content.
    virtual void Assign(const COM_ATTRIBUTE_DATA& source);
    virtual COM_ATTRIBUTE_DATA* Clone() const = 0;
    virtual void SetType(COM_CLASS_DESCRIPTOR* type) { _type = type; }
    virtual void Clear() { _type = nullptr; }
    virtual bool IsSet() const { return _type != nullptr; }
    // A value record takes a pointer to a value of its type, the others a pointer to a COM_HANDLE.
    virtual void SetValue(const void* value) = 0;
    virtual void GetValue(void* out) const = 0;
    virtual bool WriteBinary(STREAM& stream) = 0;
    // False for a stream without data, a version not accepted, a type that names no class, or a
    // payload that is truncated or corrupt; the record may keep what was already applied.
    virtual bool ReadBinary(CHUNK_STREAM& stream) = 0;
    virtual bool ReadBinaryBody(CHUNK_STREAM&) { return false; }
    virtual bool WriteKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) = 0;
    virtual bool ReadKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) = 0;
    virtual bool ReadKeyedText(KEYED_VALUE_STORE&, const STRING&, const STRING&) { return false; }
    // Same kind, same IsSet answer, same type.
    virtual bool Equals(const COM_ATTRIBUTE_DATA& other) const;
    virtual bool EqualsValue(const void*) const { return true; }
    virtual u32 GetFormatVersion() const { return 1; }

    COM_CLASS_DESCRIPTOR* GetType() const { return _type; }
    // Clears a set record, then deletes it (every holder frees records this way).
    static void Destroy(COM_ATTRIBUTE_DATA* record);

protected:
    // The type word: a class id kept when it is the type's, else the record cleared and typed with
    // the registry's class of that id; false (and unset) when no class has it.
    bool ReadTypeWord(CHUNK_STREAM& stream);
    bool ApplyTypeId(i32 classId);
    // Header of the keyed forms: "CAD_VERSION" and "CAD_TYPE" with the suffix.
    void WriteKeyedHeader(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) const;
    i32 ReadKeyedVersion(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) const;
    bool ReadKeyedType(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix);

    COM_CLASS_DESCRIPTOR* _type = nullptr;
};

class COM_ATTRIBUTE_VALUE_DATA : public COM_ATTRIBUTE_DATA
{
public:
    ~COM_ATTRIBUTE_VALUE_DATA() override;
    u32 GetKind() const override { return ADK_VALUE; }
    void Assign(const COM_ATTRIBUTE_DATA& source) override;
    COM_ATTRIBUTE_DATA* Clone() const override;
    void SetType(COM_CLASS_DESCRIPTOR* type) override;
    void Clear() override;
    void SetValue(const void* value) override;
    void GetValue(void* out) const override;
    bool WriteBinary(STREAM& stream) override;
    bool ReadBinary(CHUNK_STREAM& stream) override;
    bool ReadBinaryBody(CHUNK_STREAM& stream) override;
    bool WriteKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) override;
    bool ReadKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) override;
    bool ReadKeyedText(KEYED_VALUE_STORE& store, const STRING& path, const STRING& key) override;
    bool Equals(const COM_ATTRIBUTE_DATA& other) const override;
    bool EqualsValue(const void* value) const override;

    void* GetStorage() const { return _storage; }
    u32 GetSize() const { return _size; }
    // Classes whose values hold pointers (KPF_COM_CLASS, SCRIPTABLE_OBJECT and the game-object
    // values): their bytes are never stored, and stored bytes are skipped.
    static bool HoldsPointers(i32 classId);

private:
    // The value's text: strings as their bare characters, others through "GetStringValue".
    STRING GetText() const;
    // Strings lose one pair of enclosing quotes; others go through "SetStringValue".
    void SetText(const STRING& text);
    void CopyInto(void* to, const void* from) const;

    void* _storage = nullptr;
    u32 _size = 0;
    bool _held = false;
};

class COM_ATTRIBUTE_ID_DATA : public COM_ATTRIBUTE_DATA
{
public:
    u32 GetKind() const override { return ADK_INSTANCE_ID; }
    void Assign(const COM_ATTRIBUTE_DATA& source) override;
    COM_ATTRIBUTE_DATA* Clone() const override;
    void Clear() override;
    void SetValue(const void* handle) override;
    void GetValue(void* handle) const override;
    bool WriteBinary(STREAM& stream) override;
    bool ReadBinary(CHUNK_STREAM& stream) override;
    bool ReadBinaryBody(CHUNK_STREAM& stream) override;
    bool WriteKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) override;
    bool ReadKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) override;
    bool ReadKeyedText(KEYED_VALUE_STORE& store, const STRING& path, const STRING& key) override;
    bool Equals(const COM_ATTRIBUTE_DATA& other) const override;
    bool EqualsValue(const void* handle) const override;
    u32 GetFormatVersion() const override { return 2; }

    i32 GetInstanceId() const { return _instanceId; }

private:
    i32 IdOfName(const STRING& name) const;

    i32 _instanceId = 0;
};

class COM_ATTRIBUTE_EMBEDDED_DATA : public COM_ATTRIBUTE_DATA
{
public:
    static constexpr u32 IMAGE_INITIAL = 256;
    static constexpr u32 IMAGE_GROWTH = 4096;

    explicit COM_ATTRIBUTE_EMBEDDED_DATA(COM_DATABASE* database);
    u32 GetKind() const override { return ADK_EMBEDDED_INSTANCE; }
    void Assign(const COM_ATTRIBUTE_DATA& source) override;
    COM_ATTRIBUTE_DATA* Clone() const override;
    void Clear() override;
    void SetValue(const void* handle) override;
    void GetValue(void* handle) const override;
    bool WriteBinary(STREAM& stream) override;
    bool ReadBinary(CHUNK_STREAM& stream) override;
    bool ReadBinaryBody(CHUNK_STREAM& stream) override;
    bool WriteKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) override;
    bool ReadKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) override;
    bool ReadKeyedText(KEYED_VALUE_STORE& store, const STRING& path, const STRING& key) override;
    bool Equals(const COM_ATTRIBUTE_DATA& other) const override;
    bool EqualsValue(const void* handle) const override;

    void SetDatabase(COM_DATABASE* database) { _database = database; }
    COM_DATABASE* GetDatabase() const { return _database; }
    const COM_HANDLE& GetHeldInstance() const { return _instance; }
    u32 GetImageSize() const { return _image.GetSize(); }
    const u8* GetImageBytes() const { return _image.GetBlock(); }

    // Builds the image from the held instance (empty without one).
    void BuildImage();
    // A new instance from the image (the held one released first); false when the image is
    // corrupt, names no class with instances, or its chunks fail.
    bool RebuildInstance() const;

private:
    void ResetImage() const;
    // The image becomes the name part followed by these bytes.
    void SetImageWithoutName(const u8* bytes, u32 n);

    mutable COM_HANDLE _instance;
    mutable MEMORY_STREAM _image{IMAGE_INITIAL};
    COM_DATABASE* _database;
};

class COM_ATTRIBUTE_HANDLE_DATA : public COM_ATTRIBUTE_DATA
{
public:
    explicit COM_ATTRIBUTE_HANDLE_DATA(COM_DATABASE* database) : _database(database) {}
    ~COM_ATTRIBUTE_HANDLE_DATA() override;
    u32 GetKind() const override { return ADK_HANDLE; }
    void Assign(const COM_ATTRIBUTE_DATA& source) override;
    COM_ATTRIBUTE_DATA* Clone() const override;
    void Clear() override;
    void SetValue(const void* handle) override;
    void GetValue(void* handle) const override;
    bool WriteBinary(STREAM& stream) override;
    bool ReadBinary(CHUNK_STREAM& stream) override;
    bool ReadBinaryBody(CHUNK_STREAM& stream) override;
    bool WriteKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) override;
    bool ReadKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix) override;
    bool Equals(const COM_ATTRIBUTE_DATA& other) const override;
    bool EqualsValue(const void* handle) const override;

    COM_ATTRIBUTE_DATA* GetInner() const { return _inner; }
    COM_DATABASE* GetDatabase() const { return _database; }

private:
    void DestroyInner();
    bool ReadInner(CHUNK_STREAM& stream);
    // The database handed to inner records made while reading: none for archive modes 0 and 3.
    COM_DATABASE* ReadingDatabase() const;

    COM_ATTRIBUTE_DATA* _inner = nullptr;
    COM_DATABASE* _database;
};

class COM_ATTRIBUTE_DATA_FACTORY
{
public:
    virtual ~COM_ATTRIBUTE_DATA_FACTORY() = default;
    // By id: the slot holds a kind-1 record of the class; otherwise a kind-2 record for the database.
    virtual void EnsureInstanceRecord(COM_ATTRIBUTE_DATA*& slot, COM_CLASS_DESCRIPTOR* type, bool byId,
                                      COM_DATABASE* database);
    // An unset record of that kind; null for kind 3 and kinds above 4.
    virtual COM_ATTRIBUTE_DATA* Create(u32 kind, COM_DATABASE* database);
};

// The factory of a class (its own or its nearest ancestor's); null when none.
COM_ATTRIBUTE_DATA_FACTORY* AttributeDataFactoryOf(const COM_CLASS_DESCRIPTOR* type);
// Hexadecimal text of bytes, two upper-case digits each; decoding refuses an odd length.
STRING EncodeHexText(const u8* bytes, u32 n);
bool DecodeHexText(const STRING& text, MEMORY_STREAM& out);
} // namespace KMT
