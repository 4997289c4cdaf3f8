// Kind-9 variables holding GAME_OBJECT_REFs through the operations start-up installs.
#include "game_objects/game_object_ref_values.h"

#include "game_objects/game_object_ref.h"
#include "game_objects/tests/world_fixture.h"

#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/variable_value.h"

#include "core/hash.h"

#include <gtest/gtest.h>

namespace KMT
{
namespace
{
class GameObjectRefValuesTest : public TESTING::WORLD_TEST
{
protected:
    void SetUp() override
    {
        WORLD_TEST::SetUp();
        ASSERT_TRUE(SetGameObjectValueOperations(GetGameObjectRefValueOperations()));
    }
    void TearDown() override
    {
        EXPECT_TRUE(SetGameObjectValueOperations(GetBareGameObjectValueOperations()));
        WORLD_TEST::TearDown();
    }
};

TEST_F(GameObjectRefValuesTest, VariablesHoldReferencesThatResolveInTheWorld)
{
    GAME_OBJECT* object = Register(5, 6, "Target");
    VARIABLE_STORE store;
    VARIABLE_ENTRY* entry = store.GetOrCreateLocalVariable(STRING("Target"), VT_GAME_OBJECT, true);
    ASSERT_NE(entry, nullptr);
    GAME_OBJECT_REF* held = static_cast<GAME_OBJECT_REF*>(entry->GetValue());
    EXPECT_EQ(held->GetId(), 0);

    // The copy rule takes the identity only: the target binds on the next use.
    GAME_OBJECT_REF bound(object);
    entry->SetValue(&bound);
    EXPECT_EQ(held->GetEntry(), nullptr);
    EXPECT_EQ(held->GetObject(), object);

    // SetGameObjectValue takes the resolved target as well.
    VARIABLE_ENTRY* other = store.GetOrCreateLocalVariable(STRING("Other"), VT_GAME_OBJECT, true);
    other->SetGameObjectValue(&bound);
    EXPECT_EQ(static_cast<GAME_OBJECT_REF*>(other->GetValue())->GetEntry(), bound.GetEntry());

    VARIABLE_VALUE copy;
    copy.Assign(*entry);
    EXPECT_EQ(static_cast<GAME_OBJECT_REF*>(copy.GetValue())->GetIdentity(), (GAME_OBJECT_IDENTITY{5, 6}));
    EXPECT_EQ(GetLiveGameObjectValueCount(), 3u);
    store.RemoveLocalVariables();
    copy.Clear();
    EXPECT_EQ(GetLiveGameObjectValueCount(), 0u);
}
} // namespace
} // namespace KMT
