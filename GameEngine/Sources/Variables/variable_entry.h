// VARIABLE_ENTRY, one variable of a store naming a value that lives elsewhere, and
// LOCAL_VARIABLE, the storage of a variable the store itself owns.
#pragma once

#include "GameEngine/Sources/Variables/variable_type.h"

#include "core/listener_list.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class BYTE_BUFFER;
class CHUNK_STREAM;
class LOCAL_VARIABLE;
class PROPERTY_NODE;
class STREAM;

class VARIABLE_ENTRY
{
public:
    // The store's own-object variable ("ThisCommunicator").
    static constexpr u8 FLAG_THIS_COMMUNICATOR = 2;
    // Left out of the byte-buffer form of a store.
    static constexpr u8 FLAG_NOT_BUFFERED = 4;

    // Type VT_NONE, CRC all ones, no value.
    VARIABLE_ENTRY() = default;
    // The CRC is computed from the name (0 for a null or empty one).
    VARIABLE_ENTRY(const char* name, const STRING& label, u8 type, void* value);
    VARIABLE_ENTRY(const char* name, const STRING& label, u32 nameCrc, u8 type, void* value);
    // Value pointer, type, CRC, name pointer, flags and label; neither links nor listeners.
    VARIABLE_ENTRY(const VARIABLE_ENTRY& other);
    VARIABLE_ENTRY& operator=(const VARIABLE_ENTRY&) = delete;
    // Tells the listeners first (with the entry), so that holders let go.
    virtual ~VARIABLE_ENTRY();

    // Copies a value of the entry's own type from source by the copy rule of its type.
    void SetValue(const void* source);
    // Kind 9: identity and resolved target of a reference made by the installed operations.
    void SetGameObjectValue(const void* reference);
    // Kind 5: the text replaces the string value; nothing for another kind.
    void AssignStringValue(const char* text);

    // Byte form (save data): u32 type, then the value. The readers take an entry that may be
    // null, always consume the whole stored value, and store it only into an entry of the stored
    // type; they answer whether they stored. complete (when given) turns false when the stored
    // value is cut short.
    void WriteValue(BYTE_BUFFER& buffer) const;
    static bool ReadValue(VARIABLE_ENTRY* entry, STREAM& stream, bool* complete = nullptr);
    // Chunk form (parameter values of stored graphs).
    static bool ReadChunkValue(VARIABLE_ENTRY* entry, CHUNK_STREAM& stream, bool* complete = nullptr);
    // Tree form: the child "Value"; false for a type without one (nothing written) or, on
    // loading, a missing child (value unchanged).
    bool SaveValue(const PROPERTY_NODE& node) const;
    bool LoadValue(const PROPERTY_NODE& node);

    u8 GetType() const { return _type; }
    u32 GetNameCrc() const { return _nameCrc; }
    const char* GetName() const { return _name ? _name : ""; }
    const STRING& GetLabel() const { return _label; }
    void* GetValue() const { return _value; }
    LOCAL_VARIABLE* GetLocal() const { return _local; }
    u8 GetFlags() const { return _flags; }
    bool IsLinked() const { return _prev != nullptr || _next != nullptr; }
    LOCKED_LISTENER_LIST& GetListeners() { return _listeners; }

    VARIABLE_ENTRY* _prev = nullptr;
    VARIABLE_ENTRY* _next = nullptr;

private:
    friend class VARIABLE_STORE;

    LOCKED_LISTENER_LIST _listeners;
    STRING _label;
    void* _value = nullptr;
    // Not copied: it outlives the entry (a literal, a local variable's name, the owner's storage).
    const char* _name = nullptr;
    LOCAL_VARIABLE* _local = nullptr;
    u32 _nameCrc = 0xFFFFFFFFu;

public:
    u8 _flags = 0;

private:
    u8 _type = VT_NONE;
};

// Copies a value of a type from source to destination (both designate values of that type, as a
// variable's value pointer does); VT_COMMUNICATOR and VT_NONE copy nothing here.
void CopyVariableValue(u8 type, void* destination, const void* source);

// Whether a value of the type has stored forms (VT_BOOL to VT_GAME_OBJECT).
inline bool HasValueForm(u32 type)
{
    return type <= VT_GAME_OBJECT;
}

class LOCAL_VARIABLE
{
public:
    // The value block of the type: vectors (zeroed), a string, a handle slot, an empty
    // game-object reference; small values in the slot, zeroed.
    LOCAL_VARIABLE(const STRING& name, u32 nameCrc, u8 type);
    ~LOCAL_VARIABLE();
    LOCAL_VARIABLE(const LOCAL_VARIABLE&) = delete;
    LOCAL_VARIABLE& operator=(const LOCAL_VARIABLE&) = delete;

    // What the entry's value pointer designates: the slot, or the block.
    void* GetValue();
    u32 GetNameCrc() const { return _nameCrc; }
    u8 GetType() const { return static_cast<u8>(_type); }
    const STRING& GetName() const { return _name; }

private:
    u32 _onHeap = 0;
    union
    {
        u8 _bytes[8];
        void* _block;
    } _slot = {};
    u32 _nameCrc;
    u32 _type;
    STRING _name;
};
} // namespace KMT
