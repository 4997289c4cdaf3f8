// Tests of object and component records: a definition round trip, defaults of absent keys,
// components of unknown types, instance state of abstract and live objects; the template's
// description from text and file and its drop notice; objects spawned from code.
#include "game_objects/game_object_instantiate.h"
#include "game_objects/game_object_spawn.h"
#include "game_objects/game_object_store.h"
#include "game_objects/game_object_template.h"

#include "game_objects/tests/object_data_support.h"

#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <vector>
#include <string>

namespace KMT::TESTING
{
namespace
{
class STATE_INSTANCE : public GAME_COMPONENT_INSTANCE
{
public:
    bool StoreInstanceState(PROPERTY_NODE node) override { return node.AddI32("Stored", 1) != nullptr; }
    bool PostRestore(void* context) override
    {
        ++*static_cast<int*>(context);
        return true;
    }
};

class GC_DATA_STATE : public GC_TYPE<GC_DATA_STATE>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DATA_STATE";
    using INSTANCE_DATA = STATE_INSTANCE;
};

class StoreTest : public OBJECT_DATA_TEST
{
protected:
    void SetUp() override
    {
        OBJECT_DATA_TEST::SetUp();
        GC_DATA_STATE::RegisterType();
    }
};

GAME_OBJECT* MakeSample()
{
    auto* object = new GAME_OBJECT(true, true);
    object->SetIdentity(5, 6);
    object->SetContextName("Ctx");
    object->SetLabel("Sample");
    object->SetParentIdentity({7, 8});
    object->SetOwnerIdentity({9, 10});
    auto* data = static_cast<GC_DATA_TEST*>(GC_DATA_TEST::Create());
    data->SetGuid(1234);
    data->_count._value = 42;
    data->_target.SetIdentity(3, 4);
    object->AddComponent(data);
    auto* derived = static_cast<GC_DATA_DERIVED*>(GC_DATA_DERIVED::Create());
    derived->SetGuid(99);
    derived->_count._value = 7;
    derived->_own.SetIdentity(11, 12);
    derived->SetFlag(GAME_COMPONENT_ABC::FLAG_FROM_DEPENDENCY, true);
    object->AddComponent(derived);
    return object;
}

void DeleteObject(GAME_OBJECT* object)
{
    object->DeleteComponents();
    delete object;
}

TEST_F(StoreTest, DefinitionRoundTripsIdentityLinksFlagsAndComponentValues)
{
    GAME_OBJECT* source = MakeSample();
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE node = tree.AddTopObject("Data");
    ASSERT_TRUE(StoreDefinition(*source, node));

    auto* restored = new GAME_OBJECT();
    ASSERT_TRUE(RestoreDefinition(*restored, tree.FindTopObject("Data")));
    EXPECT_STREQ(restored->GetContextName().GetData(), "Ctx");
    EXPECT_STREQ(restored->GetLabel().GetData(), "Sample");
    EXPECT_TRUE(restored->IsDynamic());
    EXPECT_FALSE(restored->HasFlag(GAME_OBJECT::FLAG_ABSTRACT));
    EXPECT_TRUE(restored->HasFlag(GAME_OBJECT::FLAG_ACTIVATE_CHILDREN));
    EXPECT_TRUE(restored->HasFlag(GAME_OBJECT::FLAG_SAVE_DEFINITION));
    EXPECT_EQ(restored->GetParentIdentity(), (GAME_OBJECT_IDENTITY{7, 8}));
    EXPECT_EQ(restored->GetOwnerIdentity(), (GAME_OBJECT_IDENTITY{9, 10}));
    ASSERT_EQ(restored->GetComponents().GetCount(), 2u);
    auto* data = ComponentOf<GC_DATA_TEST>(restored);
    auto* derived = ComponentOf<GC_DATA_DERIVED>(restored);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(data->GetGuid(), 1234u);
    EXPECT_EQ(data->_count._value, 42);
    EXPECT_EQ(data->_target._id, 3);
    EXPECT_EQ(data->_target._contextId, 4);
    EXPECT_FALSE(data->HasFlag(GAME_COMPONENT_ABC::FLAG_FROM_DEPENDENCY));
    // The parent class's values come back from its own child of "Descriptors".
    EXPECT_EQ(derived->_count._value, 7);
    EXPECT_EQ(derived->_own._id, 11);
    EXPECT_TRUE(derived->HasFlag(GAME_COMPONENT_ABC::FLAG_FROM_DEPENDENCY));
    DeleteObject(source);
    DeleteObject(restored);
}

TEST_F(StoreTest, AbsentKeysTakeTheirDefaultsAndUnknownTypesAreSkipped)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE node = tree.AddTopObject("Data");
    const PROPERTY_NODE components = node.AddArray("Components");
    components.AddArrayObject().AddI32("Type", 12345);
    const PROPERTY_NODE known = components.AddArrayObject();
    known.AddI32("Type", static_cast<i32>(ElfHash("GC_DATA_TEST")));
    known.AddObject("Data");

    auto* object = new GAME_OBJECT();
    object->SetLabel("Kept");
    object->SetParentIdentity({1, 1});
    ASSERT_TRUE(RestoreDefinition(*object, tree.FindTopObject("Data")));
    EXPECT_STREQ(object->GetLabel().GetData(), "Kept");
    EXPECT_EQ(object->GetParentIdentity(), GAME_OBJECT_IDENTITY());
    EXPECT_FALSE(object->HasFlag(GAME_OBJECT::FLAG_ACTIVATE_CHILDREN));
    EXPECT_TRUE(object->HasFlag(GAME_OBJECT::FLAG_SAVE_DEFINITION));
    ASSERT_EQ(object->GetComponents().GetCount(), 1u);
    // Without "Guid" the component keeps the time-based one it was made with.
    EXPECT_NE(object->GetComponents()[0]->GetGuid(), 0u);
    DeleteObject(object);
}

TEST_F(StoreTest, InstanceStateOfAbstractObjectsIsEmptyAndLiveComponentsStoreTheirs)
{
    auto* object = new GAME_OBJECT();
    object->AddComponent(GC_DATA_STATE::Create());
    object->AddComponent(GC_DATA_PART::Create());
    for (GAME_COMPONENT_ABC* component : object->GetComponents())
        component->Instantiate();
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    int restored = 0;

    object->SetFlag(GAME_OBJECT::FLAG_ABSTRACT, true);
    const PROPERTY_NODE abstractNode = tree.AddTopObject("Abstract");
    ASSERT_TRUE(StoreInstanceState(*object, abstractNode));
    EXPECT_EQ(abstractNode.ChildCount(), 0u);
    EXPECT_TRUE(PostRestoreInstance(*object, &restored));
    EXPECT_EQ(restored, 0);

    object->SetFlag(GAME_OBJECT::FLAG_ABSTRACT, false);
    const PROPERTY_NODE live = tree.AddTopObject("Live");
    ASSERT_TRUE(StoreInstanceState(*object, live));
    EXPECT_EQ(live.ChildCount(), 2u);
    i32 stored = 0;
    EXPECT_TRUE(live.FindObject("GC_DATA_STATE").ReadI32("Stored", stored));
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(live.FindObject("GC_DATA_PART").IsValid());
    EXPECT_TRUE(PostRestoreInstance(*object, &restored));
    EXPECT_EQ(restored, 1);
    for (GAME_COMPONENT_ABC* component : object->GetComponents())
        component->Release();
    DeleteObject(object);
}

TEST_F(StoreTest, TemplateDescriptionFromTextAndFileAndItsDropNotice)
{
    GAME_OBJECT_GROUP_TEMPLATE record;
    EXPECT_EQ(record.GetOwnerClassId(), 0u);
    EXPECT_TRUE(record.IsEmpty());
    ASSERT_TRUE(record.SetDescriptionText(R"({"Objects": [{"Guid": 1}]})"));
    EXPECT_EQ(record.GetRoot().GetChild("Objects").GetChildCount(), 1u);
    // Text that does not parse leaves the packed form of an empty tree.
    EXPECT_FALSE(record.SetDescriptionText("{ nope"));
    EXPECT_EQ(record.GetRoot().GetChild("Objects").GetChildCount(), 0u);

    TEMP_FOLDER folder;
    const std::string path = folder / "template.json";
    WriteWholeFile(path, std::string(R"({"Objects": [{"Guid": 1}, {"Guid": 2}]})"));
    ASSERT_TRUE(record.LoadDescriptionFile(path.c_str()));
    EXPECT_EQ(record.GetRoot().GetChild("Objects").GetChildCount(), 2u);
    EXPECT_FALSE(record.LoadDescriptionFile((folder / "missing.json").c_str()));
    EXPECT_EQ(record.GetRoot().GetChild("Objects").GetChildCount(), 0u);

    struct DROP_LISTENER : LISTENER
    {
        void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify4(LISTENER_ARG record, LISTENER_ARG, LISTENER_ARG) override
        {
            _told.push_back(reinterpret_cast<void*>(record));
        }
        void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        std::vector<void*> _told;
    } listener;
    auto* going = new GAME_OBJECT_GROUP_TEMPLATE();
    going->Subscribe(&listener);
    void* const address = going;
    delete going;
    ASSERT_EQ(listener._told.size(), 1u);
    EXPECT_EQ(listener._told[0], address);
}

TEST_F(StoreTest, SpawnMakesTheObjectAndWritesMatchingValues)
{
    GAME_OBJECT_SPAWN spawn;
    spawn._id = 300;
    spawn._label = "Spawned";
    SPAWN_COMPONENT* data = spawn.AddComponent(GC_DATA_TEST::GetType());
    auto* count = new GCA_INT32_VALUE();
    count->_value = 17;
    data->SetAttribute("Count", count);
    // Another type under the same name is not applied.
    data->SetAttribute("Target", new GCA_INT32_VALUE());
    auto* unknown = new GCA_INT32_VALUE();
    unknown->_value = 5;
    data->SetAttribute("Nothing", unknown);
    // Two spawn descriptions of one type write into the first component of that type.
    auto* second = new GCA_INT32_VALUE();
    second->_value = 18;
    spawn.AddComponent(GC_DATA_TEST::GetType())->SetAttribute("Count", second);
    spawn.AddComponent(GC_DATA_NEEDS::GetType());

    GAME_OBJECT_REF reference = spawn.Spawn();
    GAME_OBJECT* object = reference.GetObject();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsDynamic());
    EXPECT_FALSE(object->HasFlag(GAME_OBJECT::FLAG_SAVE_DEFINITION));
    EXPECT_STREQ(object->GetLabel().GetData(), "Spawned");
    // Two data components, the one needing a part, and the part it needs.
    ASSERT_EQ(object->GetComponents().GetCount(), 4u);
    auto* first = static_cast<GC_DATA_TEST*>(object->GetComponents()[0]);
    EXPECT_EQ(first->_count._value, 18);
    EXPECT_EQ(static_cast<GC_DATA_TEST*>(object->GetComponents()[1])->_count._value, 0);
    EXPECT_EQ(first->_target._id, 0);
    EXPECT_NE(object->GetComponentExact(GC_DATA_PART::GetType()), nullptr);

    // A live identity: nothing new, the values go to its components.
    GAME_OBJECT_SPAWN again;
    again._id = 300;
    auto* third = new GCA_INT32_VALUE();
    third->_value = 19;
    again.AddComponent(GC_DATA_TEST::GetType())->SetAttribute("Count", third);
    GAME_OBJECT_REF same = again.Spawn();
    EXPECT_EQ(same.GetObject(), object);
    EXPECT_EQ(object->GetComponents().GetCount(), 4u);
    EXPECT_EQ(first->_count._value, 19);

    GAME_OBJECT_SPAWN empty;
    empty._id = 301;
    GAME_OBJECT_REF bare = empty.Spawn();
    ASSERT_NE(bare.GetObject(), nullptr);
    EXPECT_EQ(bare.GetObject()->GetComponents().GetCount(), 0u);
}

class GCP_DATA_POINT : public GCP_TYPE<GCP_DATA_POINT>
{
public:
    static constexpr const char* TYPE_NAME = "GCP_DATA_POINT";
    static void DeclareMembers()
    {
        MEMBER_DECLARATION<GCP_DATA_POINT> members(GetType());
        members.Attribute("X", &GCP_DATA_POINT::_x);
    }
    GCA_INT32_VALUE _x;
};

class GC_DATA_SHAPE : public GC_TYPE<GC_DATA_SHAPE>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DATA_SHAPE";
    static void DeclareMembers()
    {
        MEMBER_DECLARATION<GC_DATA_SHAPE> members(GetType());
        members.Attribute("P", &GC_DATA_SHAPE::_point);
        members.PropertyArray("List", &GC_DATA_SHAPE::_list, "GCP_DATA_POINT");
    }
    GCP_DATA_POINT _point;
    GCA_PROPERTY_ARRAY_VALUE _list;
};

GCA_INT32_VALUE* IntValue(i32 value)
{
    auto* holder = new GCA_INT32_VALUE();
    holder->_value = value;
    return holder;
}

TEST_F(StoreTest, SpawnReachesEmbeddedPropertiesByQualifiedNamesAndFillsPropertyArrays)
{
    GCP_DATA_POINT::RegisterType();
    GC_DATA_SHAPE::RegisterType();
    const struct
    {
        const char* _nested;
        const char* _value;
        i32 _expected;
    } cases[] = {
        {nullptr, "P.X", 5},
        // Nested views are qualified too: the bare name does not match, the qualified one does.
        {"P", "X", 0},
        {"P", "P.X", 6},
    };
    i64 id = 400;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c._value);
        GAME_OBJECT_SPAWN spawn;
        spawn._id = static_cast<u64>(++id);
        SPAWN_COMPONENT* shape = spawn.AddComponent(GC_DATA_SHAPE::GetType());
        if (c._nested == nullptr)
            shape->SetAttribute(c._value, IntValue(c._expected));
        else
        {
            auto* nested = new SPAWN_COMPONENT(c._nested, GCP_DATA_POINT::GetType());
            nested->SetAttribute(c._value, IntValue(6));
            shape->GetProperties().PushBack(nested);
        }
        GAME_OBJECT* object = spawn.Spawn().GetObject();
        ASSERT_NE(object, nullptr);
        auto* made = static_cast<GC_DATA_SHAPE*>(object->GetComponents()[0]);
        EXPECT_EQ(made->_point._x._value, c._expected);
    }

    GAME_OBJECT_SPAWN spawn;
    spawn._id = 500;
    SPAWN_ATTRIBUTE* list =
        spawn.AddComponent(GC_DATA_SHAPE::GetType())->SetAttribute("List", new GCA_PROPERTY_ARRAY_VALUE());
    for (const i32 x : {7, 8, 9})
    {
        auto* element = new SPAWN_COMPONENT("Element", GCP_DATA_POINT::GetType());
        element->SetAttribute("X", IntValue(x));
        list->GetProperties().PushBack(element);
    }
    GAME_OBJECT* object = spawn.Spawn().GetObject();
    ASSERT_NE(object, nullptr);
    auto* made = static_cast<GC_DATA_SHAPE*>(object->GetComponents()[0]);
    ASSERT_EQ(made->_list._elements.GetCount(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<GCP_DATA_POINT*>(made->_list._elements[i])->_x._value, static_cast<i32>(7 + i));
}

TEST_F(StoreTest, DependencyComponentsSkipPresentSubtypesAndTypesWithoutFactory)
{
    auto* object = new GAME_OBJECT();
    object->AddComponent(GC_DATA_DERIVED::Create());
    GC_DATA_PART::GetType()->GetRequiredTypes().PushBack(ElfHash("GC_DATA_TEST"));
    GC_DATA_PART::GetType()->GetRequiredTypes().PushBack(ElfHash("GC_NO_SUCH_TYPE"));
    object->AddComponent(GC_DATA_NEEDS::Create());
    AddDependencyComponents(*object);
    // GC_DATA_NEEDS brings GC_DATA_PART; its GC_DATA_TEST is present as the derived type.
    ASSERT_EQ(object->GetComponents().GetCount(), 3u);
    EXPECT_NE(object->GetComponentExact(GC_DATA_PART::GetType()), nullptr);
    AddDependencyComponents(*object);
    EXPECT_EQ(object->GetComponents().GetCount(), 3u);
    DeleteObject(object);
}
} // namespace
} // namespace KMT::TESTING
