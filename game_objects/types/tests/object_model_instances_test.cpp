// Instances of the object model's types: holder defaults, step priorities, the variable
// declarations' type codes and default values, and the services' reset, store and restore.
#include "game_objects/types/object_model_components.h"
#include "game_objects/types/object_model_properties.h"
#include "game_objects/types/object_model_services.h"

#include "GameEngine/Sources/Variables/game_object_value.h"
#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_store.h"

#include "kernel/io/property_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace KMT
{
namespace
{
TEST(ObjectModelInstancesTest, NewHoldersHoldTheirTypesDefaults)
{
    const GCA_COLOR_VALUE color;
    const u32 argb = (static_cast<u32>(color._a) << 24) | (static_cast<u32>(color._r) << 16) |
                     (static_cast<u32>(color._g) << 8) | color._b;
    EXPECT_EQ(argb, 0xFF000000u);
    const GCA_EULER_ANGLES_VALUE euler;
    EXPECT_EQ(euler._value.x, 0.0f);
    EXPECT_EQ(euler._value.y, 0.0f);
    EXPECT_EQ(euler._value.z, 0.0f);
    EXPECT_EQ(euler._value.w, 1.0f);
}

TEST(ObjectModelInstancesTest, ComponentsStepInTheirPriorityOrder)
{
    struct CASE
    {
        const char* _name;
        std::unique_ptr<GAME_COMPONENT_ABC> _component;
        i32 _priority;
    };
    CASE cases[] = {
        {"GC_LOADING", std::make_unique<GC_LOADING>(), 1},
        {"GC_DATA_CONTAINER", std::make_unique<GC_DATA_CONTAINER>(), 1},
        {"GC_LOADING_GROUP", std::make_unique<GC_LOADING_GROUP>(), 1},
        {"GC_VARIABLE_CONNECTOR", std::make_unique<GC_VARIABLE_CONNECTOR>(), 11},
        {"GC_ALIAS", std::make_unique<GC_ALIAS>(), 13},
        {"GC_SHARED_OBJECTS", std::make_unique<GC_SHARED_OBJECTS>(), 13},
    };
    for (CASE& c : cases)
    {
        EXPECT_EQ(c._component->GetStepPriority(), c._priority) << c._name;
        // Release without instance data does nothing; Instantiate makes it once.
        c._component->Release();
        EXPECT_EQ(c._component->GetInstanceData(), nullptr) << c._name;
        c._component->Instantiate();
        EXPECT_NE(c._component->GetInstanceData(), nullptr) << c._name;
        c._component->Release();
        EXPECT_EQ(c._component->GetInstanceData(), nullptr) << c._name;
    }
}

TEST(ObjectModelInstancesTest, VariableDeclarationsGiveTypeCodes)
{
    struct CASE
    {
        const char* _name;
        std::unique_ptr<GCP_VARIABLE_ABC> _declaration;
        u8 _type;
    };
    const CASE cases[] = {
        {"BOOL", std::make_unique<GCP_VARIABLE_BOOL>(), 0},
        {"COM_INSTANCE", std::make_unique<GCP_VARIABLE_COM_INSTANCE>(), 8},
        {"FLOAT", std::make_unique<GCP_VARIABLE_FLOAT>(), 4},
        {"INT", std::make_unique<GCP_VARIABLE_INT>(), 1},
        {"STRING", std::make_unique<GCP_VARIABLE_STRING>(), 5},
        {"GAME_OBJECT", std::make_unique<GCP_VARIABLE_GAME_OBJECT>(), 9},
        {"VECTOR4", std::make_unique<GCP_VARIABLE_VECTOR4>(), 7},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c._declaration->GetVariableType(), c._type) << c._name;
}

TEST(ObjectModelInstancesTest, DefaultValuesReachTheVariables)
{
    VARIABLE_STORE store;
    GCP_VARIABLE_BOOL flag;
    flag._value._value = true;
    GCP_VARIABLE_INT count;
    count._value._value = -12;
    GCP_VARIABLE_FLOAT ratio;
    ratio._value._value = 0.25f;
    GCP_VARIABLE_STRING text;
    text._value._value = "hello";
    GCP_VARIABLE_VECTOR4 vector;
    vector._value._x = 1.0f, vector._value._y = 2.0f, vector._value._z = 3.0f, vector._value._w = 4.0f;
    GCP_VARIABLE_GAME_OBJECT object;
    object._value._id = 7;
    object._value._contextId = 3;
    const struct
    {
        const char* _path;
        const GCP_VARIABLE_ABC* _declaration;
    } rows[] = {{"Flag", &flag}, {"Count", &count},   {"Ratio", &ratio},
                {"Text", &text}, {"Vector", &vector}, {"Object", &object}};
    for (const auto& row : rows)
    {
        VARIABLE_ENTRY* entry =
            store.GetOrCreateLocalVariable(STRING(row._path), row._declaration->GetVariableType(), true);
        ASSERT_NE(entry, nullptr) << row._path;
        row._declaration->CopyDefaultValue(entry->GetValue());
        row._declaration->CopyDefaultValue(nullptr);
    }
    EXPECT_EQ(*static_cast<u8*>(store.GetOrCreateLocalVariable(STRING("Flag"), VT_BOOL, false)->GetValue()),
              1);
    i32 intValue = 0;
    std::memcpy(&intValue, store.GetOrCreateLocalVariable(STRING("Count"), VT_INT, false)->GetValue(), 4);
    EXPECT_EQ(intValue, -12);
    float floatValue = 0;
    std::memcpy(&floatValue, store.GetOrCreateLocalVariable(STRING("Ratio"), VT_FLOAT, false)->GetValue(), 4);
    EXPECT_EQ(floatValue, 0.25f);
    EXPECT_STREQ(
        static_cast<STRING*>(store.GetOrCreateLocalVariable(STRING("Text"), VT_STRING, false)->GetValue())
            ->GetData(),
        "hello");
    float components[4] = {};
    std::memcpy(components, store.GetOrCreateLocalVariable(STRING("Vector"), VT_VECTOR_4, false)->GetValue(),
                16);
    EXPECT_EQ(components[3], 4.0f);
    const GAME_OBJECT_VALUE_ID id = GetGameObjectValueId(
        store.GetOrCreateLocalVariable(STRING("Object"), VT_GAME_OBJECT, false)->GetValue());
    EXPECT_EQ(id._id, 7);
    EXPECT_EQ(id._contextId, 3);
}

TEST(ObjectModelInstancesTest, ScriptTextServiceResetsStoresAndRestores)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    GS_VM_SERVICE service;
    service._scriptToRestore = "x = 1";
    const PROPERTY_NODE node = tree.AddTopObject("Instance");
    EXPECT_TRUE(service.WriteInstance(node));
    EXPECT_TRUE(service.WriteInstance(PROPERTY_NODE()));
    service.Stop();
    EXPECT_TRUE(service._scriptToRestore.IsEmpty());
    // Without a script state the text is kept and nothing runs.
    EXPECT_TRUE(service.ReadInstance(node));
    EXPECT_STREQ(service._scriptToRestore.GetData(), "x = 1");
}

TEST(ObjectModelInstancesTest, GlobalVariablesNeedTheirNodeToRestore)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    GS_GLOBAL_VARIABLES service;
    VARIABLE_ENTRY* entry = service.GetStore().GetOrCreateLocalVariable(STRING("Lives"), VT_INT, true);
    ASSERT_NE(entry, nullptr);
    const i32 lives = 3;
    std::memcpy(entry->GetValue(), &lives, 4);
    const PROPERTY_NODE node = tree.AddTopObject("Instance");
    EXPECT_TRUE(service.WriteInstance(node));
    EXPECT_TRUE(node.FindObject("GlobalVariableContainer").IsValid());

    EXPECT_FALSE(service.WriteInstance(PROPERTY_NODE()));
    GS_GLOBAL_VARIABLES restored;
    EXPECT_FALSE(restored.ReadInstance(PROPERTY_NODE()));
    EXPECT_FALSE(restored.ReadInstance(tree.AddTopObject("Empty")));
    EXPECT_TRUE(restored.ReadInstance(node));
    VARIABLE_ENTRY* back = restored.GetStore().GetOrCreateLocalVariable(STRING("Lives"), VT_INT, false);
    ASSERT_NE(back, nullptr);
    i32 value = 0;
    std::memcpy(&value, back->GetValue(), 4);
    EXPECT_EQ(value, 3);
    restored.Stop();
    const ARRAY<LOCAL_VARIABLE*>* locals = restored.GetStore().GetLocalVariables();
    EXPECT_TRUE(locals == nullptr || locals->IsEmpty());
}
} // namespace
} // namespace KMT
