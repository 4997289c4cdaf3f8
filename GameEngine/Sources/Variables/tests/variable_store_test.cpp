// The variable store: registration, local variables, sub-stores and their events, paths.
#include "GameEngine/Sources/Variables/variable_path.h"
#include "GameEngine/Sources/Variables/variable_store.h"

#include "core/hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace KMT
{
namespace
{
u32 Crc(const char* text)
{
    return StringCrc32(STRING(text));
}

// Records every {sender, code} a store sends.
struct EVENT_LOG
{
    EVENT_LOG() : _listener(this, Record) {}
    static void Record(void* owner, LISTENER_ARG sender, LISTENER_ARG code, LISTENER_ARG)
    {
        static_cast<EVENT_LOG*>(owner)->_events.push_back(
            {reinterpret_cast<VARIABLE_STORE*>(sender), static_cast<u32>(code)});
    }
    std::vector<std::pair<VARIABLE_STORE*, u32>> _events;
    CALLBACK_LISTENER _listener;
};

TEST(VariableStore, RegisteringANameTwiceIsRefused)
{
    VARIABLE_STORE store;
    i32 a = 1, b = 2;
    VARIABLE_ENTRY* first = store.RegisterVariableNoText("Speed", VT_INT, &a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(store.RegisterVariableNoText("Speed", VT_INT, &b), nullptr);
    EXPECT_EQ(store.GetCount(), 1u);
    EXPECT_EQ(first->GetNameCrc(), Crc("Speed"));
    EXPECT_EQ(store.FindVariableByCrc(Crc("Speed")), first);
}

TEST(VariableStore, NameCrcStartsAllOnesAndAnEmptyNameGivesZero)
{
    VARIABLE_STORE store;
    EXPECT_EQ(store.GetNameCrc(), 0xFFFFFFFFu);
    store.SetName(STRING());
    EXPECT_EQ(store.GetNameCrc(), 0u);
    store.SetName(STRING("GMK"));
    EXPECT_EQ(store.GetNameCrc(), Crc("GMK"));
}

TEST(VariableStore, LocalVariableIsFoundAgainAndRefusedWhenItMustBeNew)
{
    VARIABLE_STORE store;
    VARIABLE_ENTRY* entry = store.GetOrCreateLocalVariable(STRING("Count"), VT_INT, false);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->GetLocal(), nullptr);
    EXPECT_EQ(*static_cast<i32*>(entry->GetValue()), 0);
    EXPECT_EQ(store.GetOrCreateLocalVariable(STRING("Count"), VT_INT, false), entry);
    EXPECT_EQ(store.GetOrCreateLocalVariable(STRING("Count"), VT_FLOAT, true), nullptr);
    ASSERT_NE(store.GetLocalVariables(), nullptr);
    EXPECT_EQ(store.GetLocalVariables()->GetCount(), 1u);
}

TEST(VariableStore, ExistingVariableIsNotMadeLocal)
{
    VARIABLE_STORE store;
    i32 field = 5;
    VARIABLE_ENTRY* bound = store.RegisterVariableNoText("Field", VT_INT, &field);
    EXPECT_EQ(store.GetOrCreateLocalVariable(STRING("Field"), VT_BOOL, false), bound);
    EXPECT_EQ(store.GetLocalVariables(), nullptr);
}

// A dotted name whose store part names no sub-store does not resolve, yet its CRC may be taken:
// the refused registration leaves neither a record nor an entry.
TEST(VariableStore, RefusedLocalRegistrationLeavesNothing)
{
    VARIABLE_STORE store;
    i32 value = 0;
    store.RegisterVariableNoText("A.B", VT_INT, &value);
    EXPECT_EQ(store.GetOrCreateLocalVariable(STRING("A.B"), VT_INT, false), nullptr);
    EXPECT_EQ(store.GetLocalVariables(), nullptr);
    EXPECT_EQ(store.GetCount(), 1u);
}

TEST(VariableStore, RemovingTheLastLocalFreesTheArray)
{
    VARIABLE_STORE store;
    store.GetOrCreateLocalVariable(STRING("A"), VT_STRING, false);
    store.GetOrCreateLocalVariable(STRING("B"), VT_VECTOR_4, false);
    EXPECT_TRUE(store.RemoveLocalVariable(Crc("A")));
    EXPECT_FALSE(store.RemoveLocalVariable(Crc("A")));
    EXPECT_EQ(store.GetCount(), 1u);
    store.RemoveLocalVariables();
    EXPECT_EQ(store.GetLocalVariables(), nullptr);
    EXPECT_EQ(store.GetCount(), 0u);
}

TEST(VariableStore, LocalBlocksOfEachTypeStartEmpty)
{
    VARIABLE_STORE store;
    const struct
    {
        const char* _name;
        u8 _type;
        u32 _zeroBytes;
    } cases[] = {{"b", VT_BOOL, 1}, {"i", VT_INT, 4},   {"v2", VT_VECTOR_2, 8},
                 {"c", VT_CRC, 4},  {"f", VT_FLOAT, 4}, {"v4", VT_VECTOR_4, 16}};
    for (const auto& c : cases)
    {
        VARIABLE_ENTRY* entry = store.GetOrCreateLocalVariable(STRING(c._name), c._type, true);
        ASSERT_NE(entry, nullptr) << c._name;
        const u8* bytes = static_cast<const u8*>(entry->GetValue());
        for (u32 i = 0; i < c._zeroBytes; ++i)
            EXPECT_EQ(bytes[i], 0) << c._name;
    }
    VARIABLE_ENTRY* text = store.GetOrCreateLocalVariable(STRING("s"), VT_STRING, true);
    EXPECT_TRUE(static_cast<STRING*>(text->GetValue())->IsEmpty());
    VARIABLE_ENTRY* object = store.GetOrCreateLocalVariable(STRING("o"), VT_COMMUNICATOR, true);
    EXPECT_EQ(object->GetValue(), nullptr);
}

TEST(VariableStore, CopyLocalVariablesCreatesAndCopiesByType)
{
    VARIABLE_STORE from, to;
    *static_cast<i32*>(from.GetOrCreateLocalVariable(STRING("N"), VT_INT, false)->GetValue()) = 42;
    *static_cast<STRING*>(from.GetOrCreateLocalVariable(STRING("T"), VT_STRING, false)->GetValue()) = "abc";
    float existing = 1.5f;
    to.RegisterVariableNoText("N", VT_FLOAT, &existing);
    from.CopyLocalVariablesTo(to);
    EXPECT_EQ(existing, 1.5f); // another type: left alone
    VARIABLE_ENTRY* text = to.FindVariableByCrc(Crc("T"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*static_cast<STRING*>(text->GetValue()), STRING("abc"));
}

TEST(VariableStore, EventsOfVariablesAndSubStoresReachAncestors)
{
    VARIABLE_STORE parent, child;
    child.SetName(STRING("Child"));
    EVENT_LOG log;
    parent.AddListener(&log._listener);
    parent.AddSubStore(&child);
    i32 value = 0;
    child.RegisterVariableNoText("X", VT_INT, &value);
    ASSERT_EQ(log._events.size(), 2u);
    EXPECT_EQ(log._events[0].second, VARIABLE_STORE::EVENT_SUB_STORES_CHANGED);
    EXPECT_EQ(log._events[1].first, &parent);
    EXPECT_EQ(log._events[1].second, VARIABLE_STORE::EVENT_VARIABLES_CHANGED);
    parent.RemoveListener(&log._listener);
}

TEST(VariableStore, DestroyedSubStoreLeavesItsParent)
{
    VARIABLE_STORE parent;
    {
        VARIABLE_STORE child;
        parent.AddSubStore(&child);
        EXPECT_EQ(parent.GetSubStores().GetCount(), 1u);
    }
    EXPECT_EQ(parent.GetSubStores().GetCount(), 0u);
    // The other way round: the sub-store outlives its parent and keeps working.
    VARIABLE_STORE survivor;
    {
        VARIABLE_STORE shortLived;
        shortLived.AddSubStore(&survivor);
    }
    EXPECT_EQ(survivor.GetListenerCount(), 0u);
}

TEST(VariableStore, ClearUnlinksEntriesOwnedElsewhereWithoutDeletingThem)
{
    VARIABLE_STORE store;
    i32 value = 3;
    VARIABLE_ENTRY outside("Outside", STRING(), VT_INT, &value);
    store.LinkVariable(&outside);
    store.GetOrCreateLocalVariable(STRING("Local"), VT_INT, false);
    store.Clear();
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_FALSE(outside.IsLinked());
}

// ---------------------------------------------------------------------------------------------

TEST(VariablePath, ParseSplitsIntoComponents)
{
    VARIABLE_PATH path;
    path.Parse(STRING("GMK.IO.Speed"));
    EXPECT_EQ(path.GetStoreCrc(), Crc("GMK"));
    EXPECT_EQ(path.GetNameCrc(), Crc("GMK.IO.Speed"));
    ASSERT_NE(path.GetNext(), nullptr);
    EXPECT_EQ(path.GetNext()->GetStoreCrc(), Crc("IO"));
    EXPECT_EQ(path.GetNext()->GetText(), STRING("IO.Speed"));
    ASSERT_NE(path.GetNext()->GetNext(), nullptr);
    EXPECT_EQ(path.GetNext()->GetNext()->GetStoreCrc(), 0u);
    EXPECT_EQ(path.GetNext()->GetNext()->GetNameCrc(), Crc("Speed"));
    EXPECT_TRUE(path.GetFlags() & VARIABLE_PATH::FLAG_SET);
}

TEST(VariablePath, TwoDotsSplitOnceAndAnEmptyTextStaysUnset)
{
    VARIABLE_PATH path;
    path.Parse(STRING("A..B"));
    ASSERT_NE(path.GetNext(), nullptr);
    EXPECT_EQ(path.GetNext()->GetText(), STRING(".B"));
    EXPECT_EQ(path.GetNext()->GetNext(), nullptr);
    path.Parse(STRING());
    EXPECT_EQ(path.GetFlags() & VARIABLE_PATH::FLAG_SET, 0u);
}

TEST(VariablePath, ResolveThroughSubStores)
{
    VARIABLE_STORE root, gmk, io;
    gmk.SetName(STRING("GMK"));
    io.SetName(STRING("IO"));
    root.AddSubStore(&gmk);
    float speed = 2.0f;
    io.RegisterVariableNoText("Speed", VT_FLOAT, &speed);
    VARIABLE_PATH path;
    path.Parse(STRING("GMK.IO.Speed"));
    EXPECT_EQ(path.Resolve(root), nullptr);
    gmk.AddSubStore(&io);
    VARIABLE_ENTRY* found = path.Resolve(root);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetValue(), &speed);
}

TEST(VariablePath, LabelsAndNamesAsTextTable)
{
    VARIABLE_STORE store;
    i32 a = 0, b = 0;
    store.RegisterVariable("IdA", STRING("Shown"), VT_INT, &a);
    store.RegisterVariableNoText("IdB", VT_INT, &b);
    const struct
    {
        const char* _text;
        void* _expected;
    } cases[] = {{"IdA", &a}, {"Shown", &a}, {"IdB", &b}, {"idb", nullptr}, {"Other", nullptr}};
    for (const auto& c : cases)
    {
        VARIABLE_PATH path;
        path.Parse(STRING(c._text));
        VARIABLE_ENTRY* found = path.Resolve(store);
        EXPECT_EQ(found ? found->GetValue() : nullptr, c._expected) << c._text;
    }
}

TEST(VariablePath, AssignCopiesTheChain)
{
    VARIABLE_PATH source, copy;
    source.Parse(STRING("A.B.C"));
    copy.Assign(source);
    copy.Clear();
    ASSERT_NE(source.GetNext(), nullptr);
    EXPECT_EQ(source.GetNext()->GetNext()->GetText(), STRING("C"));
    copy.Assign(source);
    EXPECT_EQ(copy.GetNext()->GetNext()->GetNameCrc(), Crc("C"));
}
} // namespace
} // namespace KMT
