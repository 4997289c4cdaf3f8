// Variable bindings: binding by path and by CRC, and letting go as variables and stores go.
#include "GameEngine/Sources/Variables/variable_binding.h"
#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/variable_value.h"

#include "core/hash.h"

#include <gtest/gtest.h>

#include <memory>

namespace KMT
{
namespace
{
VARIABLE_PATH* ParsedBindingPath(const char* text)
{
    VARIABLE_PATH* path = new VARIABLE_PATH();
    path->Parse(STRING(text));
    return path;
}

TEST(VariableBinding, APathBoundBeforeItsVariableFindsItAfterEventFour)
{
    VARIABLE_STORE store;
    std::unique_ptr<VARIABLE_PATH> path(ParsedBindingPath("Speed"));
    VARIABLE_BINDING binding(&store, path.get());
    EXPECT_EQ(binding.GetBoundVariable(), nullptr);
    EXPECT_EQ(binding.GetFlags() & VARIABLE_BINDING::FLAG_RESOLVE_AGAIN, 0u);
    float speed = 2.0f;
    VARIABLE_ENTRY* entry = store.RegisterVariableNoText("Speed", VT_FLOAT, &speed);
    EXPECT_NE(binding.GetFlags() & VARIABLE_BINDING::FLAG_RESOLVE_AGAIN, 0u);
    EXPECT_EQ(binding.GetVariable(), entry);
    EXPECT_EQ(binding.GetFlags() & VARIABLE_BINDING::FLAG_RESOLVE_AGAIN, 0u);
    VARIABLE_VALUE held;
    held.ReadFromBinding(binding);
    EXPECT_EQ(*static_cast<float*>(held.GetValue()), 2.0f);
}

TEST(VariableBinding, DeletingTheVariableDropsItAndTheNextGetTriesAgain)
{
    VARIABLE_STORE store;
    store.GetOrCreateLocalVariable(STRING("Count"), VT_INT, true);
    std::unique_ptr<VARIABLE_PATH> path(ParsedBindingPath("Count"));
    VARIABLE_BINDING binding(&store, path.get());
    ASSERT_NE(binding.GetBoundVariable(), nullptr);
    store.RemoveLocalVariable(StringCrc32(STRING("Count")));
    EXPECT_EQ(binding.GetBoundVariable(), nullptr);
    EXPECT_NE(binding.GetFlags() & VARIABLE_BINDING::FLAG_RESOLVE_AGAIN, 0u);
    EXPECT_EQ(binding.GetVariable(), nullptr);
    VARIABLE_ENTRY* again = store.GetOrCreateLocalVariable(STRING("Count"), VT_INT, true);
    EXPECT_EQ(binding.GetVariable(), again);
}

TEST(VariableBinding, DestroyingTheStoreForgetsStoreAndVariable)
{
    std::unique_ptr<VARIABLE_PATH> path(ParsedBindingPath("X"));
    VARIABLE_BINDING binding;
    {
        VARIABLE_STORE store;
        store.GetOrCreateLocalVariable(STRING("X"), VT_BOOL, true);
        ASSERT_NE(binding.BindByPath(&store, path.get()), nullptr);
    }
    EXPECT_EQ(binding.GetStore(), nullptr);
    EXPECT_EQ(binding.GetVariable(), nullptr);
    EXPECT_EQ(binding.GetBoundVariable(), nullptr);
}

TEST(VariableBinding, ByCrcTable)
{
    i32 value = 0;
    VARIABLE_STORE store;
    VARIABLE_ENTRY* entry = store.RegisterVariableNoText("Hit", VT_INT, &value);
    struct CASE
    {
        const char* _name;
        VARIABLE_STORE* _store;
        u32 _crc;
        VARIABLE_ENTRY* _expected;
    };
    const CASE cases[] = {
        {"no store keeps the CRC", nullptr, StringCrc32(STRING("Hit")), nullptr},
        {"found", &store, StringCrc32(STRING("Hit")), entry},
        {"not found", &store, 1234, nullptr},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        VARIABLE_BINDING binding;
        EXPECT_EQ(binding.BindByCrc(c._store, c._crc), c._expected);
        EXPECT_EQ(binding.GetPath().GetNameCrc(), c._crc);
        EXPECT_EQ(binding.GetPath().GetFlags(), VARIABLE_PATH::FLAG_SET | VARIABLE_PATH::FLAG_FROM_CRC);
        EXPECT_EQ(binding.GetStore(), c._store);
    }
}

TEST(VariableBinding, BindingTwiceJoinsTheStoreOnce)
{
    VARIABLE_STORE store;
    std::unique_ptr<VARIABLE_PATH> path(ParsedBindingPath("A"));
    VARIABLE_BINDING binding;
    binding.BindByPath(&store, path.get());
    binding.BindByPath(&store, path.get());
    EXPECT_EQ(store.GetListenerCount(), 1u);
    binding.Unbind();
    EXPECT_EQ(store.GetListenerCount(), 0u);
    EXPECT_EQ(binding.GetPath().GetFlags(), 0u);
}

TEST(VariableBinding, SubStoreChangesDropTheVariableAndAPathThroughThemResolvesAgain)
{
    VARIABLE_STORE root, gmk;
    gmk.SetName(STRING("GMK"));
    float speed = 1.0f;
    VARIABLE_ENTRY* entry = gmk.RegisterVariableNoText("Speed", VT_FLOAT, &speed);
    std::unique_ptr<VARIABLE_PATH> path(ParsedBindingPath("GMK.Speed"));
    VARIABLE_BINDING binding(&root, path.get());
    EXPECT_EQ(binding.GetVariable(), nullptr);
    root.AddSubStore(&gmk);
    EXPECT_EQ(binding.GetVariable(), entry);
    root.RemoveSubStore(&gmk);
    EXPECT_EQ(binding.GetBoundVariable(), nullptr);
    EXPECT_EQ(binding.GetVariable(), nullptr);
}

TEST(VariableBinding, CopiesJoinTheSameListsAndLetGoOnTheirOwn)
{
    VARIABLE_STORE store;
    VARIABLE_ENTRY* entry = store.GetOrCreateLocalVariable(STRING("V"), VT_INT, true);
    std::unique_ptr<VARIABLE_PATH> path(ParsedBindingPath("V"));
    VARIABLE_BINDING original(&store, path.get());
    {
        VARIABLE_BINDING copy(original);
        EXPECT_EQ(copy.GetBoundVariable(), entry);
        EXPECT_EQ(store.GetListenerCount(), 2u);
        EXPECT_EQ(entry->GetListeners().GetListenerCount(), 2u);
        EXPECT_STREQ(copy.GetPath().GetText().GetData(), "V");
    }
    EXPECT_EQ(store.GetListenerCount(), 1u);
    EXPECT_EQ(entry->GetListeners().GetListenerCount(), 1u);
    EXPECT_EQ(original.GetBoundVariable(), entry);
}

TEST(VariableBinding, APathWithoutAStoreBindsNothing)
{
    std::unique_ptr<VARIABLE_PATH> path(ParsedBindingPath("V"));
    VARIABLE_BINDING binding(nullptr, path.get());
    EXPECT_EQ(binding.GetStore(), nullptr);
    EXPECT_EQ(binding.GetVariable(), nullptr);
}
} // namespace
} // namespace KMT
