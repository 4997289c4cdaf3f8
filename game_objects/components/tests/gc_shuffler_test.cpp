// Tests of the shuffler: its fill from the attributes, the cyclic shuffle, dealing in passes,
// the script methods and the saved form continuing the same sequence.
#include "game_objects/components/gc_shuffler.h"
#include "game_objects/types/object_model_controllers.h"
#include "game_objects/types/object_model_types.h"

#include "game_objects/game_object_store.h"
#include "game_objects/tests/world_fixture.h"

#include "script/value_array.h"

#include "kernel/io/property_tree.h"

#include "kernel/io/data_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace KMT
{
namespace
{
class ShufflerTest : public TESTING::WORLD_TEST
{
protected:
    void SetUp() override
    {
        TESTING::WORLD_TEST::SetUp();
        RegisterObjectModelTypes();
        RegisterGameObjectComponentTypes();
    }

    // Instantiated, registered and activated without restore content.
    SHUFFLER_LISTENER& BringUp(GC_SHUFFLER& shuffler, i32 size, i32 minimum, i32 maximum)
    {
        shuffler._size._value = size;
        shuffler._minimum._value = minimum;
        shuffler._maximum._value = maximum;
        shuffler.Instantiate();
        SHUFFLER_LISTENER* listener = shuffler.GetShuffler();
        EXPECT_NE(listener, nullptr);
        listener->OnRegisterMain(PROPERTY_NODE());
        listener->OnActivate(PROPERTY_NODE());
        return *listener;
    }

    static std::vector<i32> Values(const SHUFFLER_LISTENER& listener)
    {
        return std::vector<i32>(listener.GetValues().begin(), listener.GetValues().end());
    }

    // The method's results; the call must succeed.
    static std::vector<float> Call(GC_SHUFFLER& shuffler, const char* method,
                                   std::vector<float> arguments = {})
    {
        VALUE_ARRAY values;
        for (const float argument : arguments)
            values.PushFloat(argument);
        EXPECT_TRUE(GC_SHUFFLER::GetType()->DispatchScriptMethod(ElfHash(method), &shuffler, values))
            << method;
        std::vector<float> results;
        for (u32 i = 0; i < values.GetCount(); ++i)
            results.push_back(values[i]._values[0]);
        return results;
    }
};

TEST_F(ShufflerTest, TheTypeReplacesItsStandInWithAFactoryDefaultsAndFiveMethods)
{
    GC_DESCRIPTOR* type = GC_SHUFFLER::GetType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(_world->FindType(GAME_TYPE_GC, "GC_SHUFFLER"), type);
    EXPECT_NE(type->GetFactory(), nullptr);
    EXPECT_EQ(type->GetInstanceSize(), sizeof(GC_SHUFFLER));
    EXPECT_EQ(type->GetInstanceDataSize(), sizeof(SHUFFLER_LISTENER));
    EXPECT_EQ(type->GetScriptMethods().GetCount(), 5u);
    for (const char* method : {"Add", "Remove", "Clear", "Next", "Shuffle"})
        EXPECT_NE(type->FindScriptMethod(ElfHash(method)), nullptr) << method;
    // A second start-up registration leaves the one type.
    RegisterGameObjectComponentTypes();
    EXPECT_EQ(_world->FindType(GAME_TYPE_GC, "GC_SHUFFLER"), type);
    GC_SHUFFLER shuffler;
    EXPECT_EQ(shuffler._size._value, 5);
    EXPECT_EQ(shuffler._minimum._value, 0);
    EXPECT_EQ(shuffler._maximum._value, 10);
    EXPECT_EQ(shuffler.GetStepPriority(), DEFAULT_STEP_PRIORITY);
}

struct FILL_CASE
{
    const char* _name;
    i32 _size, _minimum, _maximum;
    std::vector<i32> _sorted;
};

TEST_F(ShufflerTest, TheFillDrawsDistinctValuesInTheRangeAndStopsWhenItHoldsNoNewOne)
{
    const FILL_CASE cases[] = {
        {"defaults", 5, 0, 10, {2, 4, 7, 8, 9}},
        {"maximum below minimum", 3, 5, 2, {3, 4, 5}},
        {"size zero", 0, 0, 10, {}},
        {"negative size", -2, 0, 10, {}},
        {"range smaller than size", 5, 0, 3, {0, 1, 2}},
        {"empty range", 4, 6, 6, {6}},
        {"whole range", 4, 10, 14, {10, 11, 12, 13}},
    };
    for (const FILL_CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        GC_SHUFFLER shuffler;
        SHUFFLER_LISTENER& listener = BringUp(shuffler, c._size, c._minimum, c._maximum);
        std::vector<i32> values = Values(listener);
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, c._sorted);
        EXPECT_EQ(listener.GetIndex(), 0u);
        if (c._sorted.empty())
        {
            EXPECT_EQ(listener.Next(), -1);
        }
        shuffler.Release();
    }
}

TEST_F(ShufflerTest, SeedZeroGivesTheSameListAndTheShuffleMovesEveryValue)
{
    GC_SHUFFLER shuffler;
    shuffler.Instantiate();
    SHUFFLER_LISTENER& listener = *shuffler.GetShuffler();
    listener.OnRegisterMain(PROPERTY_NODE());
    // In the order drawn from the byte-reversed generator.
    EXPECT_EQ(Values(listener), (std::vector<i32>{8, 7, 4, 2, 9}));
    const std::vector<i32> before = Values(listener);
    listener.OnActivate(PROPERTY_NODE());
    EXPECT_EQ(Values(listener), (std::vector<i32>{7, 9, 8, 4, 2}));
    // A cyclic permutation leaves no value in its place.
    const std::vector<i32> after = Values(listener);
    for (u32 i = 0; i < after.size(); ++i)
        EXPECT_NE(after[i], before[i]) << i;
    shuffler.Release();
}

TEST_F(ShufflerTest, TenDrawsDealEveryValueTwiceInTwoPermutations)
{
    GC_SHUFFLER shuffler;
    SHUFFLER_LISTENER& listener = BringUp(shuffler, 5, 0, 10);
    std::vector<i32> list = Values(listener);
    std::sort(list.begin(), list.end());
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<i32> dealt;
        for (int i = 0; i < 5; ++i)
            dealt.push_back(static_cast<i32>(Call(shuffler, "Next").at(0)));
        std::sort(dealt.begin(), dealt.end());
        EXPECT_EQ(dealt, list) << pass;
    }
    shuffler.Release();
}

TEST_F(ShufflerTest, ScriptMethodsTruncateTheirNumbersAndEditTheList)
{
    GC_SHUFFLER shuffler;
    SHUFFLER_LISTENER& listener = BringUp(shuffler, 0, 0, 10);
    Call(shuffler, "Add", {2.9f});
    Call(shuffler, "Add", {-1.0f});
    Call(shuffler, "Add", {4.0f});
    Call(shuffler, "Add", {-1.0f});
    EXPECT_EQ(Values(listener), (std::vector<i32>{2, -1, 4, -1}));
    Call(shuffler, "Remove", {-1.5f});
    EXPECT_EQ(Values(listener), (std::vector<i32>{2, 4, -1}));
    Call(shuffler, "Remove", {99.0f});
    EXPECT_EQ(Values(listener).size(), 3u);
    Call(shuffler, "Clear");
    Call(shuffler, "Add", {7.0f});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Call(shuffler, "Next"), (std::vector<float>{7.0f}));
    Call(shuffler, "Shuffle");
    EXPECT_EQ(Values(listener), (std::vector<i32>{7}));
    Call(shuffler, "Clear");
    EXPECT_EQ(Call(shuffler, "Next"), (std::vector<float>{-1.0f}));
    shuffler.Release();
}

TEST_F(ShufflerTest, WithoutInstanceDataTheMethodsSucceedAndNextGivesNothing)
{
    GC_SHUFFLER shuffler;
    for (const char* method : {"Add", "Remove", "Clear", "Shuffle"})
        EXPECT_TRUE(Call(shuffler, method, {1.0f}).size() <= 1u);
    EXPECT_TRUE(Call(shuffler, "Next").empty());
}

TEST_F(ShufflerTest, ARestoredShufflerContinuesTheSameSequence)
{
    GC_SHUFFLER stored;
    SHUFFLER_LISTENER& original = BringUp(stored, 6, -3, 20);
    original.Next();
    original.Next();
    PROPERTY_TREE tree(0);
    PROPERTY_NODE record = tree.AddTopObject("Shuffler");
    ASSERT_TRUE(original.StoreInstanceState(record));

    GC_SHUFFLER restored;
    restored._size._value = 1; // the record, not the attributes, gives the list
    restored.Instantiate();
    SHUFFLER_LISTENER& copy = *restored.GetShuffler();
    copy.OnRegisterMain(record);
    copy.OnActivate(record);
    EXPECT_EQ(Values(copy), Values(original));
    EXPECT_EQ(copy.GetIndex(), original.GetIndex());
    EXPECT_EQ(copy.GetSeed(), original.GetSeed());
    // The rest of this pass and two further shuffled passes.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(copy.Next(), original.Next()) << i;

    // Unregistration empties the list; the next registration fills it again.
    copy.OnUnregisterMain();
    EXPECT_TRUE(copy.GetValues().IsEmpty());
    copy.OnRegisterMain(PROPERTY_NODE());
    EXPECT_EQ(copy.GetValues().GetCount(), 1u);
    stored.Release();
    restored.Release();
}

TEST_F(ShufflerTest, ARecordWithoutValuesKeepsTheListAndACorruptCountIsRefused)
{
    GC_SHUFFLER shuffler;
    SHUFFLER_LISTENER& listener = BringUp(shuffler, 3, 0, 3);
    const std::vector<i32> list = Values(listener);
    PROPERTY_TREE tree(0);
    PROPERTY_NODE record = tree.AddTopObject("Shuffler");
    record.AddI32("index", 1);
    u8* values = record.AddI32Array("values", nullptr, 0);
    ASSERT_NE(values, nullptr);
    listener.OnRegisterMain(record);
    EXPECT_EQ(Values(listener), list);
    EXPECT_EQ(listener.GetIndex(), 1u);
    // A count past what the tree could hold reads as absent.
    PROPERTY_TREE::StoreU32(values + 8, 0x40000000u);
    ARRAY<i32> read;
    EXPECT_FALSE(record.ReadI32Array("values", read));
    EXPECT_TRUE(read.IsEmpty());
    shuffler.Release();
}
TEST_F(ShufflerTest, TheObjectsInstanceRecordCarriesTheShufflerAndARunningDelay)
{
    GAME_OBJECT* object = Make(61, 0, "saved");
    auto* shuffler = new GC_SHUFFLER();
    auto* delay = new GC_DELAY_CONTROLLER();
    ASSERT_TRUE(object->AddComponent(shuffler));
    ASSERT_TRUE(object->AddComponent(delay));
    SHUFFLER_LISTENER& listener = BringUp(*shuffler, 4, 0, 9);
    listener.Next();
    delay->_delay._value = 2.0f;
    delay->Instantiate();
    auto* running = static_cast<DELAY_CONTROLLER_INSTANCE*>(delay->GetInstanceData());
    ASSERT_TRUE(running->StartController(PROPERTY_NODE()));

    PROPERTY_TREE tree(0);
    PROPERTY_NODE record = tree.AddTopObject("Instance");
    ASSERT_TRUE(StoreInstanceState(*object, record));
    running->StopController();

    // Each component's part of the record restores a component of its type.
    GC_SHUFFLER copy;
    copy.Instantiate();
    copy.GetShuffler()->OnRegisterMain(record.FindObject("GC_SHUFFLER"));
    copy.GetShuffler()->OnActivate(record.FindObject("GC_SHUFFLER"));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(copy.GetShuffler()->Next(), listener.Next()) << i;
    GC_DELAY_CONTROLLER restored;
    restored.Instantiate();
    auto* again = static_cast<DELAY_CONTROLLER_INSTANCE*>(restored.GetInstanceData());
    again->OnActivate(record.FindObject("GC_DELAY_CONTROLLER"));
    EXPECT_TRUE(again->IsRunning());
    EXPECT_EQ(again->GetTask()->_delay, 2.0f);
    again->StopController();
    copy.Release();
    restored.Release();
    // The life cycle releases instance data before components go.
    for (GAME_COMPONENT_ABC* component : object->GetComponents())
        component->Release();
    object->DeleteComponents();
}
} // namespace
} // namespace KMT
