// Tests of the variable container: its step priority and instance data, the object's variable
// search, and the string and presence script methods.
#include "game_objects/components/variable_container.h"
#include "game_objects/types/object_model_components.h"
#include "game_objects/types/object_model_types.h"

#include "game_objects/tests/world_fixture.h"

#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_type.h"

#include "script/value_array.h"

#include "kernel/io/data_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KMT
{
namespace
{
class VariableContainerTest : public TESTING::WORLD_TEST
{
protected:
    void SetUp() override
    {
        TESTING::WORLD_TEST::SetUp();
        RegisterObjectModelTypes();
    }

    struct ANSWER
    {
        bool _succeeded;
        std::vector<std::string> _results;
    };
    static ANSWER Call(GAME_COMPONENT_ABC& component, const char* method, std::vector<const char*> arguments)
    {
        VALUE_ARRAY values;
        for (const char* argument : arguments)
            values.PushString(argument);
        ANSWER answer;
        answer._succeeded =
            GC_VARIABLE_CONTAINER::GetType()->DispatchScriptMethod(ElfHash(method), &component, values);
        for (u32 i = 0; i < values.GetCount(); ++i)
            answer._results.push_back(values[i]._kind == BOX_BOOL ? (values[i]._bool ? "true" : "false")
                                                                  : values[i]._text.GetData());
        return answer;
    }
};

TEST_F(VariableContainerTest, TheContainerComesUpFirstAndOwnsTheObjectsVariables)
{
    GC_VARIABLE_CONTAINER container;
    EXPECT_EQ(container.GetStepPriority(), 4);
    EXPECT_LT(container.GetStepPriority(), DEFAULT_STEP_PRIORITY);
    EXPECT_EQ(GC_VARIABLE_CONTAINER::GetType()->GetInstanceDataSize(), sizeof(VARIABLE_CONTAINER));
    container.Instantiate();
    auto* data = static_cast<VARIABLE_CONTAINER*>(container.GetInstanceData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetOwner(), &container);
    container.Release();
    EXPECT_EQ(container.GetInstanceData(), nullptr);
}

struct METHOD_CASE
{
    const char* _method;
    std::vector<const char*> _arguments;
    bool _succeeded;
    std::vector<std::string> _results;
};

TEST_F(VariableContainerTest, StringAndPresenceMethodsWorkOnTheStore)
{
    GC_VARIABLE_CONTAINER container;
    container.Instantiate();
    const METHOD_CASE cases[] = {
        {"HasVariable", {"Greeting"}, true, {"false"}},
        {"GetVariableString", {"Greeting"}, false, {}},
        {"AddVariableString", {"Greeting", "hello"}, true, {}},
        {"HasVariable", {"Greeting"}, true, {"true"}},
        {"GetVariableString", {"Greeting"}, true, {"hello"}},
        // Adding again keeps the one variable and takes the new text.
        {"AddVariableString", {"Greeting", "again"}, true, {}},
        {"GetVariableString", {"Greeting"}, true, {"again"}},
        {"AddVariableString", {"Empty"}, true, {}},
        {"GetVariableString", {"Empty"}, true, {""}},
        // A missing name fails and gives no values.
        {"HasVariable", {}, false, {}},
        {"GetVariableString", {}, false, {}},
    };
    for (const METHOD_CASE& c : cases)
    {
        SCOPED_TRACE(std::string(c._method) +
                     (c._arguments.empty() ? "" : std::string(" ") + c._arguments[0]));
        const ANSWER answer = Call(container, c._method, c._arguments);
        EXPECT_EQ(answer._succeeded, c._succeeded);
        EXPECT_EQ(answer._results, c._results);
    }
    // A variable of another kind is neither read nor overwritten as a string.
    auto* data = static_cast<VARIABLE_CONTAINER*>(container.GetInstanceData());
    ASSERT_NE(data->GetStore().GetOrCreateLocalVariable("Count", VT_INT, false), nullptr);
    EXPECT_FALSE(Call(container, "AddVariableString", {"Count", "7"})._succeeded);
    EXPECT_FALSE(Call(container, "GetVariableString", {"Count"})._succeeded);
    EXPECT_EQ(Call(container, "HasVariable", {"Count"})._results, std::vector<std::string>{"true"});
    container.Release();
    // Without instance data every method fails.
    EXPECT_FALSE(Call(container, "HasVariable", {"Greeting"})._succeeded);
    EXPECT_FALSE(Call(container, "AddVariableString", {"Greeting", "x"})._succeeded);
}

TEST_F(VariableContainerTest, AnObjectFindsItsVariablesOnlyThroughAnInstantiatedContainer)
{
    GAME_OBJECT* object = Make(51, 0, "holder");
    EXPECT_EQ(object->FindVariable("Name"), nullptr);
    auto* container = new GC_VARIABLE_CONTAINER();
    ASSERT_TRUE(object->AddComponent(container));
    EXPECT_EQ(object->FindVariable("Name"), nullptr);
    container->Instantiate();
    auto* data = static_cast<VARIABLE_CONTAINER*>(container->GetInstanceData());
    VARIABLE_ENTRY* entry = data->GetStore().GetOrCreateLocalVariable("Name", VT_STRING, false);
    ASSERT_NE(entry, nullptr);
    entry->AssignStringValue("held");
    VARIABLE_ENTRY* found = object->FindVariable("Name");
    ASSERT_EQ(found, entry);
    EXPECT_STREQ(static_cast<const STRING*>(found->GetValue())->GetData(), "held");
    EXPECT_EQ(object->FindVariable("Other"), nullptr);
    container->Release();
    EXPECT_EQ(object->FindVariable("Name"), nullptr);
    // The life cycle releases instance data before components go.
    for (GAME_COMPONENT_ABC* component : object->GetComponents())
        component->Release();
    object->DeleteComponents();
}
} // namespace
} // namespace KMT
