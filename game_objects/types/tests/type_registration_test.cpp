// Tests of type registration: the object model's 94 types in their order with names, parents,
// factories, sizes and members; slots against table searches; the "GAME_OBJECT" class; services
// made, bound and deleted by the world; stand-in types.
#include "game_objects/types/object_model_components.h"
#include "game_objects/types/object_model_controllers.h"
#include "game_objects/types/object_model_properties.h"
#include "game_objects/types/object_model_services.h"
#include "game_objects/types/object_model_types.h"
#include "game_objects/types/type_registration.h"

#include "game_objects/tests/world_fixture.h"

#include "script/value_array.h"

#include "kernel/io/data_node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
GAME_TYPE_KIND KindOfName(const char* name)
{
    if (std::strncmp(name, "GCA_", 4) == 0)
        return GAME_TYPE_GCA;
    if (std::strncmp(name, "GCP_", 4) == 0)
        return GAME_TYPE_GCP;
    if (std::strncmp(name, "GC_", 3) == 0)
        return GAME_TYPE_GC;
    return GAME_TYPE_GS;
}

NAMED_MEMBER* InstanceType(GCA_VALUE* instance)
{
    return instance->GetType();
}
NAMED_MEMBER* InstanceType(GCP_VALUE* instance)
{
    return instance->GetDescriptor();
}
NAMED_MEMBER* InstanceType(GAME_COMPONENT_ABC* instance)
{
    return instance->GetDescriptor();
}
NAMED_MEMBER* InstanceType(GAME_SERVICE* instance)
{
    return instance->GetDescriptor();
}

template <typename T> NAMED_MEMBER* TypeOf()
{
    return T::GetType();
}
template <typename T> NAMED_MEMBER* SlotOf()
{
    return T::GetTypeSlot();
}
template <typename T> bool HasFactory()
{
    return T::GetType() != nullptr && T::GetType()->GetFactory() != nullptr;
}
// Made by the factory its descriptor holds, the instance answers that descriptor.
template <typename T> bool InstanceAnswersItsType()
{
    auto* type = T::GetType();
    auto* instance = type != nullptr && type->GetFactory() != nullptr ? type->GetFactory()() : nullptr;
    const bool answers = instance != nullptr && InstanceType(instance) == type;
    delete instance;
    return answers;
}

struct TYPE_ROW
{
    const char* _name;
    const char* _parent;
    bool _factory;
    NAMED_MEMBER* (*_type)();
    NAMED_MEMBER* (*_slot)();
    bool (*_hasFactory)();
    bool (*_answers)();
};

template <typename T> constexpr TYPE_ROW Row(const char* name, const char* parent = "", bool factory = true)
{
    return {name, parent, factory, &TypeOf<T>, &SlotOf<T>, &HasFactory<T>, &InstanceAnswersItsType<T>};
}

// The object model in its order of registration.
const TYPE_ROW OBJECT_MODEL[] = {
    Row<GCA_BOOL>("GCA_BOOL"),
    Row<GCA_COM_INSTANCE>("GCA_COM_INSTANCE"),
    Row<GCA_FLOAT32>("GCA_FLOAT32"),
    Row<GCA_FLOAT64>("GCA_FLOAT64"),
    Row<GCA_GAME_OBJECT>("GCA_GAME_OBJECT"),
    Row<GCA_INT32>("GCA_INT32"),
    Row<GCA_INT64>("GCA_INT64"),
    Row<GCA_GUID_REF>("GCA_GUID_REF"),
    Row<GCA_GUID_REF_ARRAY>("GCA_GUID_REF_ARRAY"),
    Row<GCA_PROPERTY>("GCA_PROPERTY"),
    Row<GCA_PROPERTY_ARRAY>("GCA_PROPERTY_ARRAY"),
    Row<GCA_STRING>("GCA_STRING"),
    Row<GCA_ANGLE>("GCA_ANGLE"),
    Row<GCA_COLOR>("GCA_COLOR"),
    Row<GCA_EULER_ANGLES>("GCA_EULER_ANGLES"),
    Row<GCA_VECTOR2>("GCA_VECTOR2"),
    Row<GCA_VECTOR4>("GCA_VECTOR4"),
    Row<GCA_BOOL_ARRAY>("GCA_BOOL_ARRAY"),
    Row<GCA_COM_INSTANCE_ARRAY>("GCA_COM_INSTANCE_ARRAY"),
    Row<GCA_FLOAT32_ARRAY>("GCA_FLOAT32_ARRAY"),
    Row<GCA_FLOAT64_ARRAY>("GCA_FLOAT64_ARRAY"),
    Row<GCA_INT32_ARRAY>("GCA_INT32_ARRAY"),
    Row<GCA_INT64_ARRAY>("GCA_INT64_ARRAY"),
    Row<GCA_STRING_ARRAY>("GCA_STRING_ARRAY"),
    Row<GCA_GAME_OBJECT_ARRAY>("GCA_GAME_OBJECT_ARRAY"),
    Row<GCA_ANGLE_ARRAY>("GCA_ANGLE_ARRAY"),
    Row<GCA_COLOR_ARRAY>("GCA_COLOR_ARRAY"),
    Row<GCA_EULER_ANGLES_ARRAY>("GCA_EULER_ANGLES_ARRAY"),
    Row<GCA_VECTOR2_ARRAY>("GCA_VECTOR2_ARRAY"),
    Row<GCA_VECTOR4_ARRAY>("GCA_VECTOR4_ARRAY"),
    Row<GCA_RESOURCE>("GCA_RESOURCE"),
    Row<GCA_RESOURCE_ARRAY>("GCA_RESOURCE_ARRAY"),
    Row<GCA_TIME_UNIT>("GCA_TIME_UNIT"),
    Row<GCA_ENUM>("GCA_ENUM"),
    Row<GCP_SCRIPT_EVENT>("GCP_SCRIPT_EVENT"),
    Row<GCP_SCRIPT_EXPRESSION>("GCP_SCRIPT_EXPRESSION"),
    Row<GCP_VARIABLE_ABC>("GCP_VARIABLE_ABC", "", false),
    Row<GCP_VARIABLE_BOOL>("GCP_VARIABLE_BOOL", "GCP_VARIABLE_ABC"),
    Row<GCP_VARIABLE_COM_INSTANCE>("GCP_VARIABLE_COM_INSTANCE", "GCP_VARIABLE_ABC"),
    Row<GCP_VARIABLE_FLOAT>("GCP_VARIABLE_FLOAT", "GCP_VARIABLE_ABC"),
    Row<GCP_VARIABLE_INT>("GCP_VARIABLE_INT", "GCP_VARIABLE_ABC"),
    Row<GCP_VARIABLE_STRING>("GCP_VARIABLE_STRING", "GCP_VARIABLE_ABC"),
    Row<GCP_VARIABLE_GAME_OBJECT>("GCP_VARIABLE_GAME_OBJECT", "GCP_VARIABLE_ABC"),
    Row<GCP_VARIABLE_VECTOR4>("GCP_VARIABLE_VECTOR4", "GCP_VARIABLE_ABC"),
    Row<GCP_TRANSFORM>("GCP_TRANSFORM"),
    Row<GCP_ALIAS>("GCP_ALIAS"),
    Row<GCP_CONNECTOR_ALIAS_ABC>("GCP_CONNECTOR_ALIAS_ABC"),
    Row<GCP_CONNECTOR_ALIAS_CI>("GCP_CONNECTOR_ALIAS_CI", "GCP_CONNECTOR_ALIAS_ABC"),
    Row<GCP_CONNECTOR_ALIAS_GO>("GCP_CONNECTOR_ALIAS_GO", "GCP_CONNECTOR_ALIAS_ABC"),
    Row<GCP_SCRIPT_SUB_OBJECT_GROUP>("GCP_SCRIPT_SUB_OBJECT_GROUP"),
    Row<GCP_SCRIPT_COLLECTION_ITEM>("GCP_SCRIPT_COLLECTION_ITEM"),
    Row<GCP_SCRIPT_BUFFER>("GCP_SCRIPT_BUFFER"),
    Row<GCP_ANIMATION_POSE>("GCP_ANIMATION_POSE"),
    Row<GCP_HIERARCHY_IK_FOOTLOCK>("GCP_HIERARCHY_IK_FOOTLOCK"),
    Row<GCP_VARIABLE_ID>("GCP_VARIABLE_ID"),
    Row<GC_CONTROLLER_ABC>("GC_CONTROLLER_ABC", "", false),
    Row<GC_ROOT_CONTROLLER>("GC_ROOT_CONTROLLER"),
    Row<GC_VARIABLE_CONTAINER>("GC_VARIABLE_CONTAINER"),
    Row<GC_VARIABLE_CONNECTOR>("GC_VARIABLE_CONNECTOR"),
    Row<GC_LOADING_GROUP>("GC_LOADING_GROUP"),
    Row<GC_ACTIVATION_CONFIG>("GC_ACTIVATION_CONFIG"),
    Row<GC_GAME_SERVICE>("GC_GAME_SERVICE"),
    Row<GC_ALIAS>("GC_ALIAS"),
    Row<GC_COM_INSTANCE>("GC_COM_INSTANCE"),
    Row<GC_SCRIPT_CONTEXT>("GC_SCRIPT_CONTEXT"),
    Row<GC_SCRIPT_EXPRESSIONS>("GC_SCRIPT_EXPRESSIONS"),
    Row<GC_MESSAGE_CONTROLLER>("GC_MESSAGE_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_ASYNCHRONOUS_SCRIPT_CONTROLLER>("GC_ASYNCHRONOUS_SCRIPT_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_DELAY_CONTROLLER>("GC_DELAY_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_OBJECT_REGISTRATION_CONTROLLER>("GC_OBJECT_REGISTRATION_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_ALIAS_BANK>("GC_ALIAS_BANK"),
    Row<GC_LOADING>("GC_LOADING"),
    Row<GC_DATA_CONTAINER>("GC_DATA_CONTAINER"),
    Row<GC_SHARED_OBJECTS>("GC_SHARED_OBJECTS"),
    Row<GC_REGISTER_OBJECT_CONTROLLER>("GC_REGISTER_OBJECT_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_UNREGISTER_OBJECT_CONTROLLER>("GC_UNREGISTER_OBJECT_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_ACTIVATE_OBJECT_CONTROLLER>("GC_ACTIVATE_OBJECT_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_DEACTIVATE_OBJECT_CONTROLLER>("GC_DEACTIVATE_OBJECT_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_STORE_TO_SAVE_CONTROLLER>("GC_STORE_TO_SAVE_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_RESTORE_FROM_SAVE_CONTROLLER>("GC_RESTORE_FROM_SAVE_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_HAS_SAVE_CONTROLLER>("GC_HAS_SAVE_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_BACKUP_SAVE_CONTROLLER>("GC_BACKUP_SAVE_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_SAVE_LISTENER>("GC_SAVE_LISTENER", "GAME_COMPONENT_ABC"),
    Row<GC_FIND_LAST_MODIFIED_SAVE_CONTROLLER>("GC_FIND_LAST_MODIFIED_SAVE_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_GET_SAVE_INFO_CONTROLLER>("GC_GET_SAVE_INFO_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GC_VARIABLE_CONTROLLER>("GC_VARIABLE_CONTROLLER", "GC_CONTROLLER_ABC"),
    Row<GAME_ENGINE_SERVICE>("GAME_ENGINE_SERVICE"),
    Row<SCRIPT_ENVIRONMENT>("SCRIPT_ENVIRONMENT"),
    Row<MESSAGE_SERVICE>("MESSAGE_SERVICE"),
    Row<GS_VM_SERVICE>("GS_VM_SERVICE"),
    Row<GS_GLOBAL_VARIABLES>("GS_GLOBAL_VARIABLES"),
    Row<GS_SAVE_SERVICE>("GS_SAVE_SERVICE"),
    Row<GCP_SAMPLE>("GCP_SAMPLE"),
    Row<GC_SAMPLE>("GC_SAMPLE", "", false),
};

class TypeRegistrationTest : public TESTING::WORLD_TEST
{
protected:
    void TearDown() override
    {
        TESTING::WORLD_TEST::TearDown();
        // The slots must not outlive the world's descriptors.
        EXPECT_EQ(GC_LOADING::GetTypeSlot(), nullptr);
        EXPECT_EQ(GCA_INT64::GetTypeSlot(), nullptr);
        EXPECT_EQ(GCP_SCRIPT_EVENT::GetTypeSlot(), nullptr);
    }
};

TEST_F(TypeRegistrationTest, TheObjectModelEntersItsTypesInOrderWithNamesParentsAndFactories)
{
    ASSERT_EQ(sizeof(OBJECT_MODEL) / sizeof(OBJECT_MODEL[0]), 94u);
    RegisterObjectModelTypes();
    u32 positions[GAME_TYPE_KIND_COUNT] = {};
    for (const TYPE_ROW& row : OBJECT_MODEL)
    {
        SCOPED_TRACE(row._name);
        const GAME_TYPE_KIND kind = KindOfName(row._name);
        NAMED_MEMBER* type = row._slot();
        ASSERT_NE(type, nullptr);
        // The slot holds the registered descriptor: the accessor needs no search.
        EXPECT_EQ(row._type(), type);
        EXPECT_EQ(FindGameType(kind, ElfHash(row._name)), type);
        EXPECT_EQ(_world->GetTypeTable(kind).GetMember(positions[kind]++), type);
        EXPECT_STREQ(type->GetName().GetData(), row._name);
        EXPECT_STREQ(static_cast<TYPED_MEMBER*>(type)->GetParentTypeName().GetData(), row._parent);
        EXPECT_EQ(row._hasFactory(), row._factory);
        if (row._factory)
        {
            EXPECT_TRUE(row._answers());
        }
    }
    EXPECT_EQ(positions[GAME_TYPE_GCA], 34u);
    EXPECT_EQ(positions[GAME_TYPE_GCP], 22u);
    EXPECT_EQ(positions[GAME_TYPE_GC], 32u);
    EXPECT_EQ(positions[GAME_TYPE_GS], 6u);
}

TEST_F(TypeRegistrationTest, SizesAndTheSingleValueFlagAreRecorded)
{
    RegisterObjectModelTypes();
    EXPECT_EQ(GC_DELAY_CONTROLLER::GetType()->GetInstanceSize(), sizeof(GC_DELAY_CONTROLLER));
    EXPECT_EQ(GC_DELAY_CONTROLLER::GetType()->GetInstanceDataSize(), sizeof(DELAY_CONTROLLER_INSTANCE));
    EXPECT_EQ(GCP_TRANSFORM::GetType()->GetValueSize(), sizeof(GCP_TRANSFORM));
    EXPECT_EQ(GCA_STRING::GetType()->GetValueSize(), sizeof(GCA_STRING_VALUE));
    for (u32 id = 0; id < GCA_TYPE_COUNT; ++id)
    {
        const std::string name = GetAttributeTypeName(id);
        const GCA_DESCRIPTOR* type = GetAttributeTypeSlot(static_cast<GCA_TYPE_ID>(id));
        ASSERT_NE(type, nullptr) << name;
        EXPECT_EQ(type->IsArray(), name.size() > 6 && name.compare(name.size() - 6, 6, "_ARRAY") == 0)
            << name;
    }
}

TEST_F(TypeRegistrationTest, GetTypeBeforeRegistrationFindsNothingAndSearchesAgainLater)
{
    EXPECT_EQ(GC_LOADING::GetType(), nullptr);
    EXPECT_EQ(GC_LOADING::GetTypeSlot(), nullptr);
    EXPECT_EQ(GC_LOADING::GetType(), nullptr);
    // Entered by hand, so that only a search can find it.
    auto* entered = new GC_DESCRIPTOR("GC_LOADING", "", nullptr);
    EXPECT_EQ(GC_LOADING::GetType(), entered);
    EXPECT_EQ(GC_LOADING::GetTypeSlot(), entered);
    // A value holder answers through the same lookup.
    const GCA_INT64_VALUE holder;
    EXPECT_EQ(holder.GetType(), nullptr);
    auto* attribute = new GCA_DESCRIPTOR("GCA_INT64", "", nullptr);
    EXPECT_EQ(holder.GetType(), attribute);
    EXPECT_EQ(GCA_INT64::GetTypeSlot(), attribute);
}

TEST_F(TypeRegistrationTest, RacingSearchesAllFindTheSameDescriptor)
{
    auto* entered = new GC_DESCRIPTOR("GC_DATA_CONTAINER", "", nullptr);
    auto* attribute = new GCA_DESCRIPTOR("GCA_ENUM", "", nullptr);
    constexpr u32 THREAD_COUNT = 8;
    std::vector<NAMED_MEMBER*> found(THREAD_COUNT * 2, nullptr);
    std::vector<std::thread> threads;
    for (u32 t = 0; t < THREAD_COUNT; ++t)
        threads.emplace_back(
            [&found, t]
            {
                const GCA_ENUM_VALUE holder;
                for (u32 i = 0; i < 1000; ++i)
                {
                    found[t * 2] = GC_DATA_CONTAINER::GetType();
                    found[t * 2 + 1] = holder.GetType();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (u32 t = 0; t < THREAD_COUNT; ++t)
    {
        EXPECT_EQ(found[t * 2], entered);
        EXPECT_EQ(found[t * 2 + 1], attribute);
    }
}

TEST_F(TypeRegistrationTest, ASecondRegistrationIsFoundBySlotButNotBySearch)
{
    GC_LOADING::RegisterType();
    GC_DESCRIPTOR* first = GC_LOADING::GetType();
    GC_LOADING::RegisterType();
    GC_DESCRIPTOR* second = GC_LOADING::GetTypeSlot();
    ASSERT_NE(first, second);
    EXPECT_EQ(GC_LOADING::GetType(), second);
    EXPECT_EQ(FindGameType(GAME_TYPE_GC, ElfHash("GC_LOADING")), first);
    EXPECT_EQ(_world->GetComponentTypeCount(), 2u);
}

TEST_F(TypeRegistrationTest, AncestorWalksEndAtTheFirstTypeWithoutARegisteredParent)
{
    RegisterObjectModelTypes();
    const GC_DESCRIPTOR* listener = GC_SAVE_LISTENER::GetType();
    EXPECT_EQ(listener->GetParent(), nullptr);
    EXPECT_TRUE(listener->IsKindOf(ElfHash("GC_SAVE_LISTENER")));
    EXPECT_FALSE(listener->IsKindOf(ElfHash("GAME_COMPONENT_ABC")));
    EXPECT_EQ(GC_DELAY_CONTROLLER::GetType()->GetParent(), GC_CONTROLLER_ABC::GetType());
    EXPECT_EQ(GC_ROOT_CONTROLLER::GetType()->GetParent(), nullptr);
    EXPECT_EQ(GCP_VARIABLE_INT::GetType()->GetParent(), GCP_VARIABLE_ABC::GetType());
}

TEST_F(TypeRegistrationTest, TheGameObjectClassHoldsItsMethodsInOrderWithoutBodies)
{
    RegisterObjectModelTypes();
    GAME_CLASS_DESCRIPTOR* objectClass = _world->GetObjectClassDescriptor();
    ASSERT_NE(objectClass, nullptr);
    EXPECT_STREQ(objectClass->GetName().GetData(), "GAME_OBJECT");
    EXPECT_EQ(FindGameType(GAME_TYPE_GC, ElfHash("GAME_OBJECT")), nullptr);
    const MEMBER_TABLE& methods = objectClass->GetScriptMethods();
    ASSERT_EQ(methods.GetCount(), 29u);
    const char* const expected[] = {"Register", "RegisterChildren", "Activate", "ActivateChildren",
                                    "Deactivate"};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_STREQ(methods.GetMember(i)->GetName().GetData(), expected[i]);
    EXPECT_STREQ(methods.GetMember(10)->GetName().GetData(), "SetAttributeBool");
    EXPECT_STREQ(methods.GetMember(28)->GetName().GetData(), "SetPoolCapacity");
    VALUE_ARRAY arguments;
    EXPECT_FALSE(objectClass->DispatchScriptMethod(ElfHash("GetLabel"), nullptr, arguments));
    // A second registration replaces the class; the world frees the first.
    RegisterObjectModelTypes();
    EXPECT_NE(_world->GetObjectClassDescriptor(), objectClass);
}

struct DECLARED_COUNT
{
    const char* _type;
    u32 _methods;
    u32 _events;
};

TEST_F(TypeRegistrationTest, TypesDeclareTheirScriptMethodsAndEvents)
{
    RegisterObjectModelTypes();
    const DECLARED_COUNT counts[] = {
        {"GC_CONTROLLER_ABC", 2, 0},
        {"GC_ROOT_CONTROLLER", 1, 0},
        {"GC_VARIABLE_CONTAINER", 43, 0},
        {"GC_VARIABLE_CONNECTOR", 2, 0},
        {"GC_GAME_SERVICE", 10, 0},
        {"GC_SCRIPT_CONTEXT", 7, 8},
        {"GC_SCRIPT_EXPRESSIONS", 14, 0},
        {"GC_MESSAGE_CONTROLLER", 0, 1},
        {"GC_DELAY_CONTROLLER", 2, 1},
        {"GC_STORE_TO_SAVE_CONTROLLER", 9, 4},
        {"GC_FIND_LAST_MODIFIED_SAVE_CONTROLLER", 2, 3},
        {"GC_SAVE_LISTENER", 0, 3},
        {"GC_VARIABLE_CONTROLLER", 0, 4},
        {"GC_SAMPLE", 0, 1},
        {"GC_LOADING", 0, 0},
        {"GAME_ENGINE_SERVICE", 43, 0},
        {"MESSAGE_SERVICE", 1, 0},
        {"GS_VM_SERVICE", 1, 0},
        {"GS_GLOBAL_VARIABLES", 24, 0},
        {"GS_SAVE_SERVICE", 5, 0},
        {"SCRIPT_ENVIRONMENT", 0, 0},
    };
    for (const DECLARED_COUNT& count : counts)
    {
        SCOPED_TRACE(count._type);
        const GAME_TYPE_KIND kind = KindOfName(count._type);
        auto* type = static_cast<GAME_CLASS_DESCRIPTOR*>(FindGameType(kind, ElfHash(count._type)));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetScriptMethods().GetCount(), count._methods);
        if (kind == GAME_TYPE_GC)
        {
            EXPECT_EQ(static_cast<GC_DESCRIPTOR*>(type)->GetEvents().GetCount(), count._events);
        }
    }
    // Every event ends with the raising component's context.
    const GAME_SCRIPT_METHOD* onDone = GC_HAS_SAVE_CONTROLLER::GetType()->FindEvent(ElfHash("OnDone"));
    ASSERT_NE(onDone, nullptr);
    ASSERT_EQ(onDone->GetParameters().GetCount(), 1u);
    EXPECT_STREQ(onDone->GetParameters().GetMember(0)->GetName().GetData(), "Context");
}

TEST_F(TypeRegistrationTest, MembersSitWhereTheInstanceHoldsThem)
{
    RegisterObjectModelTypes();
    GC_MESSAGE_CONTROLLER controller;
    controller._message._value = "ping";
    COMPONENT_MEMBER_VIEWS& views = controller.GetMemberViews();
    bool foundMessage = false;
    for (const VALUE_HOLDER_ENTRY& entry : views._attributes)
        if (std::strcmp(entry._path.GetData(), "Message") == 0)
            foundMessage = entry._holder == &controller._message;
    EXPECT_TRUE(foundMessage);
    // The pre-registration hook finds the event slot at its place.
    controller.PrepareEntry(nullptr);
    EXPECT_EQ(controller._onMessage._eventHash, ElfHash("OnMessage"));
    controller.FreeMemberViews();

    // Embedded properties are walked through their own type.
    GCP_SCRIPT_BUFFER buffer;
    buffer._collectionItem._itemId._value = 7;
    STRING text;
    buffer.ToText(text);
    EXPECT_NE(std::string(text.GetData()).find("RawBuffer"), std::string::npos) << text.GetData();
}

TEST_F(TypeRegistrationTest, InstancesStartWithTheTablesDefaults)
{
    RegisterObjectModelTypes();
    GCP_TRANSFORM transform;
    EXPECT_EQ(transform._position._x, 0.0f);
    EXPECT_EQ(transform._scale._x, 1.0f);
    EXPECT_EQ(transform._scale._y, 1.0f);
    EXPECT_EQ(transform._scale._z, 1.0f);
    EXPECT_EQ(transform._scale._w, 0.0f);
    EXPECT_EQ(transform._rotation._value.w, 1.0f);
    GCP_HIERARCHY_IK_FOOTLOCK footLock;
    EXPECT_FALSE(footLock._activeAtStart._value);
    EXPECT_TRUE(footLock._effectiveOnMokitStart._value);
    EXPECT_FALSE(footLock._effectiveOnMokitStop._value);
    EXPECT_STREQ(GCP_VARIABLE_BOOL()._name._value.GetData(), "<empty buffer>");
    EXPECT_TRUE(GC_ACTIVATION_CONFIG()._activateChildren._value);
    GCP_SAMPLE sample;
    sample._values[1]._value = true;
    STRING text;
    sample.ToText(text);
    EXPECT_STREQ(text.GetData(), "(Value0: false, Value1: true)");
    // Instance data comes and goes with Instantiate and Release.
    GC_LOADING loading;
    loading.Release();
    EXPECT_EQ(loading.GetInstanceData(), nullptr);
    loading.Instantiate();
    EXPECT_NE(loading.GetInstanceData(), nullptr);
    loading.Release();
    EXPECT_EQ(loading.GetInstanceData(), nullptr);
}

TEST_F(TypeRegistrationTest, TheWorldMakesBindsAndDeletesOneInstancePerService)
{
    RegisterObjectModelTypes();
    _world->StartServices();
    GS_DESCRIPTOR* type = GS_VM_SERVICE::GetType();
    GAME_SERVICE* service = type->GetInstance();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->GetDescriptor(), type);
    EXPECT_EQ(service->GetOwnerDescriptor(), type);
    EXPECT_STREQ(service->GetTableName(), "GS_VM_SERVICE");
    EXPECT_EQ(service->GetBaseTypeId(), ElfHash("GAME_SERVICE"));
    EXPECT_EQ(service->QueryScript(), 2);
    EXPECT_TRUE(service->WriteInstance(PROPERTY_NODE()));
    EXPECT_TRUE(service->ReadInstance(PROPERTY_NODE()));
    VALUE_ARRAY arguments, results;
    // Declared, but without a body yet: the call answers nothing.
    EXPECT_EQ(service->Dispatch(static_cast<i32>(ElfHash("SetScriptToRestore")), arguments, results),
              SCRIPT_INTERFACE::DISPATCH_UNKNOWN);
    // The component types with a factory are bound under their names, the others are not.
    EXPECT_STREQ(GC_LOADING::GetType()->GetScriptInterface().GetTableName(), "GC_LOADING");
    EXPECT_FALSE(GC_CONTROLLER_ABC::GetType()->GetScriptInterface().IsBound());
    _world->StopServices();
    EXPECT_EQ(type->GetInstance(), nullptr);
    EXPECT_FALSE(GC_LOADING::GetType()->GetScriptInterface().IsBound());
}

constexpr char STAND_IN_SERVICE_NAME[] = "GS_TEST_STAND_IN";

TEST_F(TypeRegistrationTest, StandInsAreDescriptorsWithoutFactoryAndBareServices)
{
    RegisterStandInType("GCP_TEST_SHAPE");
    RegisterStandInType("GC_TEST_NODE");
    RegisterStandInType("GC_TEST_NODE");
    RegisterStandInService<STAND_IN_SERVICE_NAME>();
    RegisterStandInService<STAND_IN_SERVICE_NAME>();
    auto* shape = static_cast<GCP_DESCRIPTOR*>(FindGameType(GAME_TYPE_GCP, ElfHash("GCP_TEST_SHAPE")));
    auto* node = static_cast<GC_DESCRIPTOR*>(FindGameType(GAME_TYPE_GC, ElfHash("GC_TEST_NODE")));
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(shape->GetFactory(), nullptr);
    EXPECT_EQ(node->GetFactory(), nullptr);
    EXPECT_EQ(_world->GetComponentTypeCount(), 1u);
    EXPECT_EQ(_world->GetTypeTable(GAME_TYPE_GS).GetCount(), 1u);
    _world->StartServices();
    GS_DESCRIPTOR* service = STAND_IN_SERVICE<STAND_IN_SERVICE_NAME>::GetType();
    ASSERT_NE(service->GetInstance(), nullptr);
    EXPECT_EQ(service->GetInstance()->GetDescriptor(), service);
    EXPECT_STREQ(service->GetInstance()->GetTableName(), STAND_IN_SERVICE_NAME);
}
} // namespace
} // namespace KMT
