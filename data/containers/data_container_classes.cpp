// The binding of the container classes that bank 0 registers: each gets its objects and chunk
// handlers here, and catalogs get the containers' readiness test.
#include "data/containers/data_container.h"
#include "data/containers/data_container_variants.h"
#include "data/containers/lod_globals.h"

#include "object_model/catalog.h"
#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"

namespace KMT
{
namespace
{
struct CHUNK_ROW
{
    const char* _tag;
    i32 _version;
    COM_CHUNK_READER _reader;
    COM_CHUNK_WRITER _writer;
};

// Catalogue rows of the data-container family; a writer row is the version written.
const CHUNK_ROW DATA_CONTAINER_CHUNKS[] = {
    {"DC_INFO ", 2, DATA_CONTAINER::ReadInfoV2, nullptr},
    {"DC_INFO ", 3, DATA_CONTAINER::ReadInfoV3, DATA_CONTAINER::WriteInfoV3},
};

const CHUNK_ROW CONTENT_CHUNKS[] = {
    {"DCEXPNUM", 1, DATA_CONTAINER_CONTENT::ReadExpectedCount, DATA_CONTAINER_CONTENT::WriteExpectedCount},
    {"DCFILTER", 1, DATA_CONTAINER_CONTENT::ReadFilters, DATA_CONTAINER_CONTENT::WriteFilters},
    {"DCCATALO", 1, DATA_CONTAINER_CONTENT::ReadCatalogs, nullptr},
};

const CHUNK_ROW LOD_GLOBALS_CHUNKS[] = {
    {"LOD_GLOB", 1, LOD_GLOBALS::ReadChunk, LOD_GLOBALS::WriteChunk},
};

bool HasReader(const COM_CLASS_DESCRIPTOR* descriptor, COM_CHUNK_READER reader)
{
    for (const COM_CHUNK_HANDLER* handler : descriptor->GetChunkReaders())
    {
        if (handler->_reader == reader)
            return true;
    }
    return false;
}

// The class is registered before its objects exist here: the handlers are added once, to each
// class of the family (inheritance was copied when the bank was finalised).
template <typename T> void BindRows(const CHUNK_ROW* rows, u32 count)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    COM_CLASS_DESCRIPTOR* descriptor =
        registry != nullptr ? registry->GetClassDescriptor(T::CLASS_ID) : nullptr;
    if (descriptor == nullptr)
        return;
    DeclareObjectNatives<T>(descriptor);
    for (u32 i = 0; i < count; ++i)
    {
        const CHUNK_ROW& row = rows[i];
        if (!HasReader(descriptor, row._reader))
            descriptor->AddChunkReader(row._tag, row._version, row._reader);
        if (row._writer != nullptr && !descriptor->HasChunkWriterFunction(row._writer))
            descriptor->AddChunkWriter(row._tag, row._version, row._writer);
    }
}

template <typename T, u32 N> void BindClass(const CHUNK_ROW (&rows)[N])
{
    BindRows<T>(rows, N);
}

bool IsContainerReady(COMMUNICATOR* object)
{
    const DATA_CONTAINER* container = AsDataContainer(object);
    return container != nullptr && container->IsReady();
}
} // namespace

bool IsDataContainerConstructor(COM_NATIVE_FUNCTION constructor)
{
    const COM_NATIVE_FUNCTION family[] = {
        ConstructObject<DATA_CONTAINER>,
        ConstructObject<DATA_CONTAINER_BUILD>,
        ConstructObject<DATA_CONTAINER_PATCH>,
        ConstructObject<DATA_CONTAINER_BUILD_PATCH>,
        ConstructObject<DATA_CONTAINER_LOADING_GROUP>,
        ConstructObject<DATA_CONTAINER_LOADING_GROUP_PATCH>,
    };
    for (const COM_NATIVE_FUNCTION known : family)
    {
        if (constructor != nullptr && constructor == known)
            return true;
    }
    return false;
}

void BindDataContainerVariants()
{
    BindClass<DATA_CONTAINER_BUILD>(DATA_CONTAINER_CHUNKS);
    BindClass<DATA_CONTAINER_PATCH>(DATA_CONTAINER_CHUNKS);
    BindClass<DATA_CONTAINER_BUILD_PATCH>(DATA_CONTAINER_CHUNKS);
    BindClass<DATA_CONTAINER_LOADING_GROUP>(DATA_CONTAINER_CHUNKS);
    BindClass<DATA_CONTAINER_LOADING_GROUP_PATCH>(DATA_CONTAINER_CHUNKS);
    BindClass<DATA_CONTAINER_CONTENT>(CONTENT_CHUNKS);
    BindRows<DATA_CONTAINER_HELPER>(nullptr, 0);
}

void BindDataContainerClasses()
{
    BindClass<DATA_CONTAINER>(DATA_CONTAINER_CHUNKS);
    BindDataContainerVariants();
    BindClass<LOD_GLOBALS>(LOD_GLOBALS_CHUNKS);
    CATALOG_HOOKS hooks = GetCatalogHooks();
    hooks._isDataContainerReady = IsContainerReady;
    SetCatalogHooks(hooks);
}
} // namespace KMT
