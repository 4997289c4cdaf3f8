// VARIABLE_PATH: a dotted variable path ("GMK.IO.Speed") parsed once, with the CRC-32 of each
// part, and resolved against a store as often as needed.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class VARIABLE_ENTRY;
class VARIABLE_STORE;

// The first component is the path itself; each further one is owned by the one before it.
class VARIABLE_PATH
{
public:
    static constexpr u32 FLAG_SET = 1;
    static constexpr u32 FLAG_FROM_CRC = 2;

    VARIABLE_PATH();
    ~VARIABLE_PATH();
    VARIABLE_PATH(const VARIABLE_PATH&) = delete;
    VARIABLE_PATH& operator=(const VARIABLE_PATH&) = delete;

    // Both CRCs 0, the chain freed, the flags cleared; the first component's text stays.
    void Clear();
    // Every part but the last names a sub-store; an empty text leaves the path cleared.
    void Parse(const STRING& text);
    // An independent copy of the other's chain.
    void Assign(const VARIABLE_PATH& other);
    // A path naming its variable by CRC alone (no text).
    void SetFromCrc(u32 nameCrc);
    // Sub-stores by name CRC, then the variable by CRC, then by the exact text of its label (or
    // of its name when it has no label); null when nothing matches.
    VARIABLE_ENTRY* Resolve(VARIABLE_STORE& store) const;

    u32 GetStoreCrc() const { return _storeCrc; }
    u32 GetNameCrc() const { return _nameCrc; }
    const STRING& GetText() const { return _text; }
    const VARIABLE_PATH* GetNext() const { return _next; }
    u32 GetFlags() const { return _flags; }

private:
    u32 _storeCrc = 0;
    u32 _nameCrc = 0;
    STRING _text;
    VARIABLE_PATH* _next = nullptr;
    u32 _flags = 0;
};
} // namespace KMT
