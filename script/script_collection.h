// SCRIPT_COLLECTION (class 63): script chunks stored under 64-bit keys with the objects each chunk
// refers to, which the script components of game objects run and look up.
#pragma once

#include "object_model/class_ids.h"
#include "object_model/com_handle.h"
#include "object_model/communicator.h"

#include "kernel/io/memory_stream.h"

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class COM_CLASS_DESCRIPTOR;

// One object a chunk refers to; the handle holds one reference.
struct SCRIPT_OBJECT_REF
{
    u64 _id = 0;
    COM_HANDLE _object;
};

// A chunk under its key. A copy takes the key and the code bytes with no objects.
struct SCRIPT_ENTRY
{
    SCRIPT_ENTRY() : _code(0) {}
    SCRIPT_ENTRY(const SCRIPT_ENTRY& other);
    // Moved as copied (the stream cannot be moved), but the objects go along.
    SCRIPT_ENTRY(SCRIPT_ENTRY&& other) noexcept;
    SCRIPT_ENTRY& operator=(const SCRIPT_ENTRY& other);

    u32 GetCodeSize() const;
    const u8* GetCode() const { return _code.GetBlock(); }
    // Replaces the code bytes; the stream is left at its start.
    void SetCode(const void* bytes, u32 size);

    u64 _key = 0;
    MEMORY_STREAM _code;
    ARRAY<SCRIPT_OBJECT_REF> _objects;
};

class SCRIPT_COLLECTION : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_SCRIPT_COLLECTION;

    SCRIPT_COLLECTION(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~SCRIPT_COLLECTION() override;

    // Runs the first entry of the key as a chunk of that name on the current thread's Lua state,
    // with no arguments; a compilation error is printed and nothing runs. True whenever the key
    // was found.
    bool RunScript(u64 key, const char* chunkName);
    // The object of the id in the first entry of the key; the shared empty handle when either
    // is absent.
    const COM_HANDLE& FindObject(u64 key, u64 id) const;

    ARRAY<SCRIPT_ENTRY>& GetEntries() { return _entries; }

    // "SBCHK" 0: the entries' keys and code; 1: each entry's objects too. False, keeping what was
    // read, on truncated data or an object that cannot be read.
    static bool ReadChunk0(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadChunk1(CHUNK_STREAM& stream, COMMUNICATOR* object);

private:
    const SCRIPT_ENTRY* FindEntry(u64 key) const;
    bool ReadEntries(CHUNK_STREAM& stream, bool withObjects);

    ARRAY<SCRIPT_ENTRY> _entries;
};

// The class's natives and chunk readers on the registered class 63; repeatable. The script VM
// runs it before its states build the class tables.
void BindScriptCollectionClass();
} // namespace KMT
