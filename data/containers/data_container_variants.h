// The five data containers that differ only by class id (build, patch, build patch, loading
// group, loading-group patch), DATA_CONTAINER_CONTENT (class 34) with its expected count, filter
// and catalog lists, and DATA_CONTAINER_HELPER (class 37), a plain content container.
#pragma once

#include "data/containers/data_container.h"

#include "object_model/communicator_container.h"

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class DATA_CONTAINER_BUILD : public DATA_CONTAINER
{
public:
    static constexpr i32 CLASS_ID = CLASS_DATA_CONTAINER_BUILD;
    using DATA_CONTAINER::DATA_CONTAINER;
};

class DATA_CONTAINER_PATCH : public DATA_CONTAINER
{
public:
    static constexpr i32 CLASS_ID = CLASS_DATA_CONTAINER_PATCH;
    using DATA_CONTAINER::DATA_CONTAINER;
};

class DATA_CONTAINER_BUILD_PATCH : public DATA_CONTAINER_PATCH
{
public:
    static constexpr i32 CLASS_ID = CLASS_DATA_CONTAINER_BUILD_PATCH;
    using DATA_CONTAINER_PATCH::DATA_CONTAINER_PATCH;
};

class DATA_CONTAINER_LOADING_GROUP : public DATA_CONTAINER
{
public:
    static constexpr i32 CLASS_ID = CLASS_DATA_CONTAINER_LOADING_GROUP;
    using DATA_CONTAINER::DATA_CONTAINER;
};

class DATA_CONTAINER_LOADING_GROUP_PATCH : public DATA_CONTAINER_PATCH
{
public:
    static constexpr i32 CLASS_ID = CLASS_DATA_CONTAINER_LOADING_GROUP_PATCH;
    using DATA_CONTAINER_PATCH::DATA_CONTAINER_PATCH;
};

class DATA_CONTAINER_CONTENT : public COMMUNICATOR_CONTAINER
{
public:
    static constexpr i32 CLASS_ID = CLASS_DATA_CONTAINER_CONTENT;
    static constexpr i32 INSTANCE_SIZE = DATA_CONTAINER_CONTENT_SIZE;

    struct FILTER_ENTRY
    {
        u32 _classId;
        u32 _instanceId;
        u32 _value;
    };

    DATA_CONTAINER_CONTENT(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~DATA_CONTAINER_CONTENT() override;

    // Forwarded to every content object that is neither a scene nor an area.
    void Preload(float priority, const COM_ID& holder, bool flag, bool force) override;
    // Refused for DATA_CONTAINER, DATA_CONTAINER_CONTENT, DATA_CONTAINER_BUILD and
    // DATA_CONTAINER_LOADING_GROUP records.
    void AddContent(COM_INSTANCE* instance, i32 flag) override;
    void AddContentById(u32 classId, i32 instanceId, i32 flag, bool resolve) override;

    u32 GetExpectedCount() const { return _expectedCount; }
    const ARRAY<FILTER_ENTRY>& GetFilters() const { return _filters; }
    const ARRAY<COM_ID>& GetCatalogs() const { return _catalogs; }

    static bool ReadExpectedCount(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteExpectedCount(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);
    static bool ReadFilters(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteFilters(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);
    static bool ReadCatalogs(CHUNK_STREAM& stream, COMMUNICATOR* object);

private:
    static bool IsRefusedClass(i32 classId);

    u32 _expectedCount = 0;
    ARRAY<FILTER_ENTRY> _filters;
    ARRAY<COM_ID> _catalogs;
};

// Adds nothing to COMMUNICATOR_CONTAINER but its class id.
class DATA_CONTAINER_HELPER : public COMMUNICATOR_CONTAINER
{
public:
    static constexpr i32 CLASS_ID = CLASS_DATA_CONTAINER_HELPER;
    static constexpr i32 INSTANCE_SIZE = DATA_CONTAINER_HELPER_SIZE;
    using COMMUNICATOR_CONTAINER::COMMUNICATOR_CONTAINER;
};

// The objects and chunk handlers of the five variants, 34 and 37 (the variants take their
// chunks from DATA_CONTAINER).
void BindDataContainerVariants();
} // namespace KMT
