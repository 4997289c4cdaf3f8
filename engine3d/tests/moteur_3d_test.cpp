// MOTEUR_3D's start creates the effect-clock manager through its class's singleton access, and
// its destruction destroys it.
#include "engine3d/moteur_3d.h"

#include "script/kernel_classes/clocks.h"
#include "script/kernel_classes/tests/clock_and_data_rows.h"

#include "kernel/task_manager.h"

#include <gtest/gtest.h>

using namespace KMT;

namespace
{
TEST(Moteur3dTest, StartingTheEngineStartsTheEffectClocks)
{
    TESTING::EnsureClockAndDataClasses();
    MOTEUR_3D::Destroy();
    EXPECT_EQ(FX_CLOCK_MANAGER::Peek(), nullptr);
    MOTEUR_3D::GetSingleton();
    FX_CLOCK_MANAGER* manager = FX_CLOCK_MANAGER::Peek();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetTask()._registered, 1);
    manager->Advance(0.5f);
    TASK_MANAGER::Get()->RunPhase(FP_FX_CLOCK_MANAGER);
    EXPECT_GE(manager->GetClock(3)->GetElapsedTime(), 0.5);
    // A second start keeps the same manager.
    MOTEUR_3D::GetSingleton();
    EXPECT_EQ(FX_CLOCK_MANAGER::Peek(), manager);
    MOTEUR_3D::Destroy();
    EXPECT_EQ(FX_CLOCK_MANAGER::Peek(), nullptr);
}
} // namespace
