// The engine's stand-in types: descriptors without factory in the component and property tables,
// bare services that the world makes when it starts; a second registration adds nothing.
#include "engine3d/moteur_3d.h"

#include "game_objects/game_engine.h"
#include "game_objects/game_service.h"
#include "game_objects/types/game_type_descriptors.h"

#include "kernel/io/data_node.h"

#include <gtest/gtest.h>

namespace KMT
{
namespace
{
TEST(EngineComponentTypesTest, StandInsAreRealDescriptorsAndServicesAreBare)
{
    GAME_ENGINE::Destroy();
    GAME_ENGINE* world = GAME_ENGINE::Create();
    RegisterEngineComponentTypes();
    RegisterEngineComponentTypes();
    EXPECT_EQ(world->GetTypeTable(GAME_TYPE_GCP).GetCount(), 7u);
    EXPECT_EQ(world->GetTypeTable(GAME_TYPE_GC).GetCount(), 8u);
    EXPECT_EQ(world->GetTypeTable(GAME_TYPE_GS).GetCount(), 3u);
    const auto* shader =
        static_cast<GCP_DESCRIPTOR*>(world->FindType(GAME_TYPE_GCP, "GCP_SHADER_CONTROLLER"));
    auto* node = static_cast<GC_DESCRIPTOR*>(world->FindType(GAME_TYPE_GC, "GC_NODE"));
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(shader->GetFactory(), nullptr);
    EXPECT_EQ(node->GetFactory(), nullptr);

    world->StartServices();
    for (const char* name : {"GS_WIND_MANAGER", "GS_FINALIZE_MANAGER", "GS_3D_ENGINE"})
    {
        auto* type = static_cast<GS_DESCRIPTOR*>(world->FindType(GAME_TYPE_GS, name));
        ASSERT_NE(type, nullptr) << name;
        ASSERT_NE(type->GetInstance(), nullptr) << name;
        EXPECT_EQ(type->GetInstance()->GetDescriptor(), type) << name;
    }
    // Types without a factory are not offered to scripts.
    EXPECT_FALSE(node->GetScriptInterface().IsBound());
    GAME_ENGINE::Destroy();
}
} // namespace
} // namespace KMT
