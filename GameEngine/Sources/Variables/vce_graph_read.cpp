// The stored form of a graph definition: versions 0 to 3 of the graph stream. Every count and
// length is checked against the bytes left before anything is reserved or read.
#include "GameEngine/Sources/Variables/vce_graph.h"

#include "GameEngine/Sources/Variables/vce_element.h"
#include "GameEngine/Sources/Variables/vce_graph_instance.h"
#include "GameEngine/Sources/Variables/vce_graph_sorter.h"

#include "core/chunk_stream.h"

#include <cstdio>

namespace KMT
{
namespace
{
// Type CRC, parameter block version, extra data word, link count.
constexpr u32 MIN_ELEMENT_BYTES = 16;
// Input name length and the linked byte.
constexpr u32 MIN_LINK_BYTES = 5;
constexpr u32 MIN_TEXT_BYTES = 4;

bool ReadCount(CHUNK_STREAM& stream, u32 minBytesEach, u32& count)
{
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(count);
    return static_cast<u64>(count) * minBytesEach <= stream.GetRemaining();
}

void Fail(STRING* error, const VCE_GRAPH_SOURCE& source, const STRING& what)
{
    const STRING message = STRING::FromFormat("Graph of class %u instance 0x%X: %s", source._classId,
                                              source._instanceId, what.GetData());
    std::fprintf(stderr, "%s\n", message.GetData());
    if (error)
        *error = message;
}

void DeleteElement(VCE_ELEMENT* element)
{
    element->ReleasePins();
    delete element;
}

// The link entries of one element; links that do not resolve change nothing.
bool ReadLinks(CHUNK_STREAM& stream, VCE_ELEMENT& element, const ARRAY<VCE_ELEMENT*>& readSoFar)
{
    u32 linkCount = 0;
    if (!ReadCount(stream, MIN_LINK_BYTES, linkCount))
        return false;
    for (u32 k = 0; k < linkCount; ++k)
    {
        STRING inputName;
        u8 linked = 0;
        if (inputName.Read(stream) < 0 || !stream.Fits(1))
            return false;
        stream.ReadByte(linked);
        if (linked != 1)
            continue;
        u32 sourceIndex = 0;
        STRING outputName;
        if (!stream.Fits(4))
            return false;
        stream.ReadU32(sourceIndex);
        if (outputName.Read(stream) < 0)
            return false;
        if (sourceIndex >= readSoFar.GetCount() || element.FindInputPin(inputName) == nullptr)
            continue;
        VCE_ELEMENT* source = readSoFar[sourceIndex];
        const i32 outputIndex = source->FindOutputIndex(outputName);
        if (outputIndex >= 0)
            element.ConnectInput(k, source, static_cast<u32>(outputIndex));
    }
    return true;
}
} // namespace

bool VCE_GRAPH::Read(CHUNK_STREAM& stream, const VCE_GRAPH_SOURCE& source, STRING* error)
{
    if (!stream.Fits(4))
    {
        Fail(error, source, "the stream ends before its version");
        return false;
    }
    u32 version = 0;
    stream.ReadU32(version);
    if (version > LAST_STREAM_VERSION)
    {
        Fail(error, source, STRING::FromFormat("unsupported graph stream version %u", version));
        return false;
    }
    // Pool jobs build from the elements about to be replaced; instances of the old content must
    // not be handed out for the new one.
    WaitForPoolJobs(false);
    {
        SPIN_LOCK_SCOPE scope(_poolLock);
        for (VCE_GRAPH_INSTANCE* instance : _pool)
            delete instance;
        _pool.Clear();
    }
    DeleteAliasNames();
    ClearElements();
    if (version == 0)
    {
        Finalize();
        return true;
    }
    if (!ReadAliasNames(stream, version, source, error))
        return false;
    if (!ReadElements(stream, version, source, error))
    {
        ClearElements();
        DeleteAliasNames();
        return false;
    }
    if (version == 1)
    {
        VCE_GRAPH_SORTER sorter(*this);
        sorter.Sort();
    }
    Finalize();
    return true;
}

bool VCE_GRAPH::ReadAliasNames(CHUNK_STREAM& stream, u32 version, const VCE_GRAPH_SOURCE& source,
                               STRING* error)
{
    u32 aliasCount = 0;
    if (!ReadCount(stream, MIN_TEXT_BYTES, aliasCount))
    {
        Fail(error, source, "alias names pass the end of the stream");
        return false;
    }
    for (u32 i = 0; i < aliasCount; ++i)
    {
        STRING name;
        if (name.Read(stream) < 0)
        {
            DeleteAliasNames();
            Fail(error, source, "alias names pass the end of the stream");
            return false;
        }
        // Versions 1 and 2 carry a list of names nothing uses.
        if (version == 3)
            AddAliasName(name);
    }
    if (version == 3)
    {
        if (!stream.Fits(4))
        {
            DeleteAliasNames();
            Fail(error, source, "the stream ends before the graph flags");
            return false;
        }
        stream.ReadU32(_flags);
    }
    return true;
}

bool VCE_GRAPH::ReadElements(CHUNK_STREAM& stream, u32 version, const VCE_GRAPH_SOURCE& source, STRING* error)
{
    const u32 minBytes = MIN_ELEMENT_BYTES + (version >= 2 ? 4 : 0);
    u32 count = 0;
    if (!ReadCount(stream, minBytes, count))
    {
        Fail(error, source, "the element count passes the end of the stream");
        return false;
    }
    _elements.Reserve(count);
    for (u32 p = 0; p < count; ++p)
    {
        u32 typeCrc = 0;
        u32 tag = 0xFFFFFFFFu;
        if (!stream.Fits(version >= 2 ? 8 : 4))
        {
            Fail(error, source, STRING::FromFormat("element %u is cut short", p));
            return false;
        }
        stream.ReadU32(typeCrc);
        if (version >= 2)
            stream.ReadU32(tag);
        VCE_ELEMENT* element = nullptr;
        VCE_ELEMENT::Create(typeCrc, element, nullptr);
        if (element == nullptr)
        {
            // The rest cannot be parsed: the length of a type's own data depends on the type.
            Fail(error, source,
                 VCE_REGISTRY::FindType(typeCrc)
                     ? STRING::FromFormat("element %u of type 0x%08X could not be made", p, typeCrc)
                     : STRING::FromFormat("element %u has an unregistered type 0x%08X", p, typeCrc));
            return false;
        }
        if (version >= 2)
            element->SetTag(tag);
        if (!element->ReadParameters(stream) || !element->ReadExtraData(stream))
        {
            DeleteElement(element);
            Fail(error, source, STRING::FromFormat("the data of element %u is cut short", p));
            return false;
        }
        if (version >= 2)
            element->SetIndex(static_cast<i32>(p));
        if (!ReadLinks(stream, *element, _elements))
        {
            DeleteElement(element);
            Fail(error, source, STRING::FromFormat("the links of element %u are cut short", p));
            return false;
        }
        AddElement(element);
    }
    return true;
}
} // namespace KMT
