// Tests of method calls on a component type's script interface: the answer codes, the parent's
// method run on the child's component, and the body's results.
#include "game_objects/components/gc_shuffler.h"
#include "game_objects/types/object_model_components.h"
#include "game_objects/types/object_model_controllers.h"
#include "game_objects/types/object_model_types.h"

#include "game_objects/tests/world_fixture.h"

#include "script/value_array.h"

#include "kernel/io/data_node.h"

#include "testing/vm_scope.h"

#include <gtest/gtest.h>

namespace KMT
{
namespace
{
class GcScriptInterfaceTest : public TESTING::WORLD_TEST
{
protected:
    void SetUp() override
    {
        TESTING::WORLD_TEST::SetUp();
        RegisterObjectModelTypes();
        RegisterGameObjectComponentTypes();
    }
};

struct CALL_CASE
{
    const char* _name;
    GC_DESCRIPTOR* (*_type)();
    const char* _method;
    int _objectArgument; // 0 none, 1 nil, 2 a number, 3 the object, 4 an unregistered object
    i32 _answer;
    u32 _results;
};

TEST_F(GcScriptInterfaceTest, CallsRunOnTheObjectsComponentOfExactlyTheType)
{
    TESTING::VM_SCOPE vm(TESTING::VM_SCOPE::SERVICES::INTERFACES);
    GAME_OBJECT* object = Make(0x2b, 0);
    GAME_OBJECT* stranger = Make(0x2c, 0);
    auto* shuffler = new GC_SHUFFLER();
    auto* delay = new GC_DELAY_CONTROLLER();
    // Without instance data its methods fail.
    auto* variables = new GC_VARIABLE_CONTAINER();
    ASSERT_TRUE(object->AddComponent(shuffler));
    ASSERT_TRUE(object->AddComponent(delay));
    ASSERT_TRUE(object->AddComponent(variables));
    shuffler->Instantiate();
    delay->Instantiate();
    shuffler->GetShuffler()->OnRegisterMain(PROPERTY_NODE());
    ASSERT_TRUE(_world->RegisterEntry(object));

    const CALL_CASE cases[] = {
        {"next value", GC_SHUFFLER::GetType, "Next", 3, SCRIPT_INTERFACE::DISPATCH_HANDLED, 1},
        {"no result", GC_SHUFFLER::GetType, "Shuffle", 3, SCRIPT_INTERFACE::DISPATCH_HANDLED, 0},
        {"parent's method", GC_DELAY_CONTROLLER::GetType, "Stop", 3, SCRIPT_INTERFACE::DISPATCH_HANDLED, 0},
        {"no such method", GC_SHUFFLER::GetType, "Fly", 3, SCRIPT_INTERFACE::DISPATCH_UNKNOWN, 0},
        {"abstract type", GC_CONTROLLER_ABC::GetType, "Stop", 3, SCRIPT_INTERFACE::DISPATCH_UNKNOWN, 0},
        {"no arguments", GC_SHUFFLER::GetType, "Next", 0, 1, 0},
        {"empty last argument", GC_SHUFFLER::GetType, "Next", 1, 2, 0},
        {"number last", GC_SHUFFLER::GetType, "Next", 2, 1, 0},
        {"unregistered object", GC_SHUFFLER::GetType, "Next", 4, 2, 0},
        {"no component", GC_MESSAGE_CONTROLLER::GetType, "Start", 3, 3, 0},
        {"failed body", GC_VARIABLE_CONTAINER::GetType, "HasVariable", 3, SCRIPT_INTERFACE::DISPATCH_FAILED,
         0},
        {"delay started", GC_DELAY_CONTROLLER::GetType, "Start", 3, SCRIPT_INTERFACE::DISPATCH_HANDLED, 0},
    };
    for (const CALL_CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        VALUE_ARRAY arguments;
        VALUE_ARRAY results;
        switch (c._objectArgument)
        {
        case 1:
            arguments.PushNil();
            break;
        case 2:
            arguments.PushFloat(3.0f);
            break;
        case 3:
            arguments.PushInterface(&object->GetEntry());
            break;
        case 4:
            arguments.PushInterface(&stranger->GetEntry());
            break;
        default:
            break;
        }
        EXPECT_EQ(c._type()->GetScriptInterface().Dispatch(static_cast<i32>(ElfHash(c._method)), arguments,
                                                           results),
                  c._answer);
        EXPECT_EQ(results.GetCount(), c._results);
    }
    // The delay started above; its component of the exact type answered.
    auto* instance = static_cast<DELAY_CONTROLLER_INSTANCE*>(delay->GetInstanceData());
    EXPECT_TRUE(instance->IsRunning());
    instance->StopController();
    _world->UnregisterEntry(object);
    // The life cycle releases instance data before components go.
    for (GAME_COMPONENT_ABC* component : object->GetComponents())
        component->Release();
    object->DeleteComponents();
}
} // namespace
} // namespace KMT
