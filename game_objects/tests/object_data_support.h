// The fixture of the tests of objects made from data: component types with values and object
// references, one that requires another, a world with services, and helpers that write template
// JSON and run frames.
#pragma once

#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"
#include "game_objects/types/object_model_types.h"
#include "game_objects/types/type_registration.h"

#include "kernel/io/data_node.h"
#include "kernel/task.h"
#include "kernel/task_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace KMT::TESTING
{
class GC_DATA_TEST : public GC_TYPE<GC_DATA_TEST>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DATA_TEST";
    static void DeclareMembers()
    {
        MEMBER_DECLARATION<GC_DATA_TEST> members(GetType());
        members.Attribute("Count", &GC_DATA_TEST::_count);
        members.Attribute("Target", &GC_DATA_TEST::_target);
        members.Attribute("Targets", &GC_DATA_TEST::_targets);
        members.Attribute("Link", &GC_DATA_TEST::_link);
    }

    GCA_INT32_VALUE _count;
    GCA_GAME_OBJECT_VALUE _target;
    GCA_GAME_OBJECT_ARRAY_VALUE _targets;
    GCA_GUID_REF_VALUE _link;
};

// A child type: its parent's values are not rewritten when references move into a context.
class GC_DATA_DERIVED : public GC_TYPE<GC_DATA_DERIVED, GC_DATA_TEST>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DATA_DERIVED";
    static constexpr const char* PARENT_NAME = "GC_DATA_TEST";
    static void DeclareMembers()
    {
        MEMBER_DECLARATION<GC_DATA_DERIVED> members(GetType());
        members.Attribute("Own", &GC_DATA_DERIVED::_own);
    }
    GCA_GAME_OBJECT_VALUE _own;
};

class GC_DATA_PART : public GC_TYPE<GC_DATA_PART>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DATA_PART";
};

// Requires GC_DATA_PART.
class GC_DATA_NEEDS : public GC_TYPE<GC_DATA_NEEDS>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DATA_NEEDS";
    static void DeclareMembers() { GetType()->GetRequiredTypes().PushBack(ElfHash("GC_DATA_PART")); }
};

// Entering the world takes a while: a frame's slice holds only a few.
class GC_DATA_SLOW : public GC_TYPE<GC_DATA_SLOW>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DATA_SLOW";
    void OnRegisterEntry(GAME_OBJECT*) override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
};

inline std::string Hash(const char* name)
{
    return std::to_string(ElfHash(name));
}

class OBJECT_DATA_TEST : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GAME_ENGINE::Destroy();
        _world = GAME_ENGINE::Create();
        RegisterObjectModelTypes();
        GC_DATA_TEST::RegisterType();
        GC_DATA_DERIVED::RegisterType();
        GC_DATA_PART::RegisterType();
        GC_DATA_NEEDS::RegisterType();
        GC_DATA_SLOW::RegisterType();
        _world->StartServices();
        _factory = &_world->GetFactory();
    }
    void TearDown() override
    {
        RunFramesUntilIdle();
        _world->DestroyAllObjects();
        GAME_ENGINE::Destroy();
    }
    void RunFramesUntilIdle()
    {
        for (u32 frame = 0; frame < 10000 && _factory->GetLiveJobCount() != 0; ++frame)
            TASK_MANAGER::Get()->RunFrame();
    }
    // The registered object of the identity, or null.
    static GAME_OBJECT* Find(i64 id, i64 contextId = 0)
    {
        GAME_OBJECT_REF reference(id, contextId);
        reference.Resolve();
        const GAME_OBJECT_ENTRY* entry = reference.GetEntry();
        return entry != nullptr ? entry->GetOwnObject() : nullptr;
    }
    template <typename T> static T* ComponentOf(GAME_OBJECT* object)
    {
        return object != nullptr ? static_cast<T*>(object->GetComponentExact(T::GetType())) : nullptr;
    }

    GAME_ENGINE* _world = nullptr;
    GAME_FACTORY* _factory = nullptr;
};
} // namespace KMT::TESTING
