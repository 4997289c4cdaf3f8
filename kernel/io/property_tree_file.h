// PROPERTY_TREE file forms: the compressed binary image of saves, JSON text (written) and the
// INI text of the settings file (read).
#pragma once

#include "core/types.h"

namespace KMT
{
class PROPERTY_TREE;
class STREAM;

class PROPERTY_TREE_READER
{
public:
    virtual ~PROPERTY_TREE_READER() = default;
    // Whether the tree must have its first block and root before reading.
    virtual bool NeedsRoot() { return true; }
    virtual bool Read(u8* root, STREAM& stream) = 0;

    PROPERTY_TREE* _tree = nullptr;
};

class PROPERTY_TREE_WRITER
{
public:
    virtual ~PROPERTY_TREE_WRITER() = default;
    virtual bool Write(u8* first, STREAM& stream) = 0;

    PROPERTY_TREE* _tree = nullptr;
};

// Reads the image into an empty tree. Every count, size and link is checked against the
// inflated bytes: a cut, corrupt or hostile image is refused and leaves the tree unchanged.
class PROPERTY_TREE_BINARY_READER : public PROPERTY_TREE_READER
{
public:
    // Deepest nesting of arrays and objects accepted from an image.
    static constexpr u32 MAX_DEPTH = 256;

    bool NeedsRoot() override { return false; }
    bool Read(u8* root, STREAM& stream) override;
};

class PROPERTY_TREE_INI_READER : public PROPERTY_TREE_READER
{
public:
    bool Read(u8* root, STREAM& stream) override;
};

// Writes the whole tree (the record argument is not used): u32 uncompressed size in the
// stream's byte order, then one zlib stream of the image.
class PROPERTY_TREE_BINARY_WRITER : public PROPERTY_TREE_WRITER
{
public:
    bool Write(u8* first, STREAM& stream) override;
};

// Pretty-printed JSON of the given record and its following siblings. Non-finite floats are
// written as null; nesting deeper than MAX_DEPTH is written as null and answers false.
class PROPERTY_TREE_JSON_WRITER : public PROPERTY_TREE_WRITER
{
public:
    static constexpr u32 MAX_DEPTH = 256;

    bool Write(u8* first, STREAM& stream) override;
};
} // namespace KMT
