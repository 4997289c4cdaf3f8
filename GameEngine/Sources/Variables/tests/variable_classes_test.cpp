// The graph classes of bank 0: VARIABLE_CONNECTOR (definition, own instance, aliases, flags and
// save record), VARIABLE_CONNECTOR_INSTANCE (copies, store names, graph variables) and
// VARIABLE_CONTROLLER (events of a watched variable), reached from scripts.
#include "GameEngine/Sources/Variables/ConnectorElements/register_all_element_types.h"
#include "GameEngine/Sources/Variables/communicator_variables.h"
#include "GameEngine/Sources/Variables/variable_connector.h"
#include "GameEngine/Sources/Variables/variable_controller.h"
#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/vce_graph.h"
#include "GameEngine/Sources/Variables/vce_graph_instance.h"
#include "GameEngine/Sources/Variables/vce_scheduler.h"

#include "tools/sample_graphs.h"

#include "script/com_declarations_vm.h"
#include "script/com_event_queue.h"
#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_database.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_script_hooks.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"
#include "object_model/kernel_hook_entries.h"

#include "kernel/io/memory_stream.h"
#include "kernel/io/property_tree.h"
#include "core/byte_buffer.h"
#include "core/chunk_stream.h"

#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstdio>
#include <string>

namespace KMT
{
namespace
{
// Bank 0 takes the graph classes only when the factory is in place before it is built: the
// whole program installs it first, as start-up does.
class GRAPH_CLASSES_ENVIRONMENT : public ::testing::Environment
{
public:
    void SetUp() override { SetKernelClassFactory(CreateVariableClass); }
};
const ::testing::Environment* const g_graphClassesEnvironment =
    ::testing::AddGlobalTestEnvironment(new GRAPH_CLASSES_ENVIRONMENT());

class VariableClassesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetKernelHooks(GetObjectModelKernelHooks());
        SetComScriptHooks(GetScriptComHooks());
        SetComVariableHooks(GetVariableComHooks());
        KERNEL_CLASS_MODULE::Create();
        COM_SERVICE::Create();
        DATABASE_SERVICE::Create();
        COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
        RegisterAllElementTypes();
        VCE_SCHEDULER::SetCurrent(&_scheduler);
        _service = VM_SERVICE::Create();
        _state = _service->GetState(0);
        _queue = COM_EVENT_QUEUE::Create();
        SCRIPT_EVENT_CONTROLLER::StartControllerTasks();
        ASSERT_EQ(Run("log = {} function Log(text) log[#log + 1] = text end"), 0);
    }
    void TearDown() override
    {
        SCRIPT_EVENT_CONTROLLER::StopControllerTasks();
        COM_EVENT_QUEUE::Destroy();
        VM_SERVICE::Destroy();
        for (COM_HANDLE& handle : _made)
            handle.Release();
        VCE_SCHEDULER::SetCurrent(nullptr);
    }

    i32 Run(const std::string& text) { return TESTING::RunScript(_state, text); }
    std::string Global(const char* name)
    {
        Run(std::string("value = tostring(") + name + ")");
        return TESTING::GlobalText(_state, "value");
    }
    std::string Log()
    {
        _queue->Drain();
        Run("logText = table.concat(log, ' ')");
        return Global("logText");
    }
    // A named object of the class, reachable from scripts as the global of that name.
    COMMUNICATOR* Make(i32 classId, const std::string& name)
    {
        COM_HANDLE& handle = _made.emplace_back();
        handle.CreateNamed(classId, name.c_str());
        EXPECT_FALSE(handle.IsEmpty());
        Run(name + " = NewOS('" + name + "', " + std::to_string(classId) + ", " +
            std::to_string(handle->GetInstanceId()) + ")");
        return handle.GetObject();
    }
    // A connector holding the stored relay graph, read through its chunk reader.
    VARIABLE_CONNECTOR* MakeRelay(const std::string& name)
    {
        auto* connector = ComCast<VARIABLE_CONNECTOR>(Make(CLASS_VARIABLE_CONNECTOR, name));
        const std::vector<u8> stream = BuildGraphStream(SampleRelayGraph());
        CHUNK_STREAM chunk(stream.data(), static_cast<u32>(stream.size()));
        EXPECT_TRUE(VARIABLE_CONNECTOR::ReadDefinitionChunk(chunk, connector));
        return connector;
    }
    // A communicator whose store holds "In" and "Out" as floats.
    COMMUNICATOR* MakeTarget(const std::string& name, float in)
    {
        COMMUNICATOR* target = Make(CLASS_COM_INSTANCE_LIST, name);
        EXPECT_EQ(Run(name + ":AddLocalVariableFloat('In', " + std::to_string(in) + ") " + name +
                      ":AddLocalVariableFloat('Out', 0)"),
                  0);
        return target;
    }
    float Out(COMMUNICATOR* target) { return *static_cast<float*>(target->FindVariable("Out")->GetValue()); }

    VCE_SCHEDULER _scheduler;
    VM_SERVICE* _service = nullptr;
    lua_State* _state = nullptr;
    COM_EVENT_QUEUE* _queue = nullptr;
    std::vector<COM_HANDLE> _made;
};

TEST_F(VariableClassesTest, BankZeroHoldsTheGraphClassesUnderTheirParents)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    struct ROW
    {
        i32 _id;
        const char* _name;
        i32 _parent;
    };
    const ROW rows[] = {
        {CLASS_VARIABLE_CONNECTOR, "VARIABLE_CONNECTOR", CLASS_COMMUNICATOR},
        {CLASS_VARIABLE_CONTROLLER, "VARIABLE_CONTROLLER", CLASS_SCRIPT_EVENT_CONTROLLER},
        {CLASS_VARIABLE_HARDCODED_CONNECTOR, "VARIABLE_HARDCODED_CONNECTOR", CLASS_VARIABLE_CONNECTOR},
        {CLASS_VARIABLE_CONNECTOR_INSTANCE, "VARIABLE_CONNECTOR_INSTANCE", CLASS_COMMUNICATOR},
    };
    for (const ROW& row : rows)
    {
        const COM_CLASS_DESCRIPTOR* descriptor = registry->GetClassDescriptor(row._id);
        ASSERT_NE(descriptor, nullptr) << row._name;
        EXPECT_STREQ(descriptor->GetName(), row._name);
        ASSERT_NE(descriptor->GetParent(), nullptr) << row._name;
        EXPECT_EQ(descriptor->GetParent(), registry->GetClassDescriptor(row._parent)) << row._name;
    }
    // The stand-in below the connector makes connectors.
    EXPECT_NE(ComCast<VARIABLE_CONNECTOR>(Make(CLASS_VARIABLE_HARDCODED_CONNECTOR, "hardcoded")), nullptr);
    EXPECT_NE(ComCast<VARIABLE_CONTROLLER>(Make(CLASS_VARIABLE_CONTROLLER, "controllerObject")), nullptr);
}

TEST_F(VariableClassesTest, AFreshConnectorMakesAPausingDefinitionWhenAskedForItsFlag)
{
    auto* connector = ComCast<VARIABLE_CONNECTOR>(Make(CLASS_VARIABLE_CONNECTOR, "fresh"));
    ASSERT_NE(connector, nullptr);
    EXPECT_EQ(connector->GetDefinition(), nullptr);
    // Without a definition the graph methods do nothing.
    ASSERT_EQ(Run("fresh:Activate() fresh:Unactivate() fresh:DisconnectAliases() "
                  "fresh:ConnectAlias('Target', fresh)"),
              0);
    EXPECT_EQ(connector->GetGraphInstance(), nullptr);
    ASSERT_EQ(Run("first = fresh:GetNoUpdateDuringPause() fresh:SetNoUpdateDuringPause(false) "
                  "second = fresh:GetNoUpdateDuringPause() fresh:SetInstancePoolSize(0)"),
              0);
    EXPECT_EQ(Global("first"), "true");
    EXPECT_EQ(Global("second"), "false");
    ASSERT_NE(connector->GetDefinition(), nullptr);
    EXPECT_EQ(connector->GetDefinition()->GetFlags() & VCE_GRAPH::FLAG_NO_UPDATE_DURING_PAUSE, 0u);
}

TEST_F(VariableClassesTest, TheRelayGraphCopiesInToOutOnceItsAliasIsConnected)
{
    VARIABLE_CONNECTOR* connector = MakeRelay("relay");
    COMMUNICATOR* target = MakeTarget("target", 2.5f);
    // A target that never used its variables has no store: nothing is connected.
    COMMUNICATOR* bare = Make(CLASS_COM_INSTANCE_LIST, "bare");
    ASSERT_EQ(Run("relay:ConnectAlias('Target', bare)"), 0);
    EXPECT_EQ(bare->PeekVariableContainer(), nullptr);
    ASSERT_NE(connector->GetGraphInstance(), nullptr);
    EXPECT_EQ(connector->GetGraphInstance()->GetAliases()[0]->_store, nullptr);
    // Unknown aliases do nothing either.
    ASSERT_EQ(Run("relay:ConnectAlias('Other', target) relay:ConnectAlias('Target', target)"), 0);
    EXPECT_EQ(connector->GetGraphInstance()->GetAliases()[0]->_store, target->PeekVariableContainer());

    ASSERT_EQ(Run("relay:Activate() relay:Activate()"), 0);
    VCE_GRAPH_INSTANCE* instance = connector->GetGraphInstance();
    EXPECT_TRUE(instance->IsScheduled());
    EXPECT_EQ(_scheduler.GetGroups().GetCount(), 1u);
    EXPECT_EQ(instance->GetKey(), ConnectorUpdateKey());
    instance->Update();
    EXPECT_FLOAT_EQ(Out(target), 2.5f);

    // Disconnecting the alias of a running graph stops it until the next Activate.
    ASSERT_EQ(Run("relay:DisconnectAlias('Target')"), 0);
    EXPECT_FALSE(instance->IsScheduled());
    EXPECT_EQ(instance->GetAliases()[0]->_store, nullptr);
    ASSERT_EQ(Run("relay:Activate()"), 0);
    EXPECT_TRUE(instance->IsScheduled());
    ASSERT_EQ(Run("relay:Unactivate()"), 0);
    EXPECT_FALSE(instance->IsScheduled());
    EXPECT_TRUE(_scheduler.GetGroups().IsEmpty());
}

TEST_F(VariableClassesTest, TheSaveRecordHoldsTheInstanceStateWhenThereIsOne)
{
    auto* empty = ComCast<VARIABLE_CONNECTOR>(Make(CLASS_VARIABLE_CONNECTOR, "unsaved"));
    BYTE_BUFFER none(16);
    VARIABLE_CONNECTOR::WriteSaveChunk(none, empty);
    ASSERT_EQ(none.GetLength(), 1u);
    EXPECT_EQ(none.GetData()[0], 0);
    MEMORY_STREAM noneStream(none.GetData(), none.GetLength());
    EXPECT_TRUE(VARIABLE_CONNECTOR::ReadSaveChunk(noneStream, empty));
    EXPECT_EQ(empty->GetGraphInstance(), nullptr);

    VARIABLE_CONNECTOR* saved = MakeRelay("saved");
    saved->EnsureGraphInstance();
    BYTE_BUFFER record(64);
    VARIABLE_CONNECTOR::WriteSaveChunk(record, saved);
    ASSERT_GT(record.GetLength(), 1u);
    EXPECT_EQ(record.GetData()[0], 1);
    VARIABLE_CONNECTOR* loaded = MakeRelay("loaded");
    MEMORY_STREAM stream(record.GetData(), record.GetLength());
    EXPECT_TRUE(VARIABLE_CONNECTOR::ReadSaveChunk(stream, loaded));
    ASSERT_NE(loaded->GetGraphInstance(), nullptr);
    // Loading starts nothing.
    EXPECT_FALSE(loaded->GetGraphInstance()->IsScheduled());
    // A record cut short after its byte fails.
    MEMORY_STREAM cut(record.GetData(), 1);
    VARIABLE_CONNECTOR* other = MakeRelay("other");
    EXPECT_FALSE(VARIABLE_CONNECTOR::ReadSaveChunk(cut, other));
}

TEST_F(VariableClassesTest, InstancesAreIndependentCopiesWithTheirOwnStores)
{
    MakeRelay("template");
    auto* first = ComCast<VARIABLE_CONNECTOR_INSTANCE>(Make(CLASS_VARIABLE_CONNECTOR_INSTANCE, "first"));
    auto* second = ComCast<VARIABLE_CONNECTOR_INSTANCE>(Make(CLASS_VARIABLE_CONNECTOR_INSTANCE, "second"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->PeekVariableContainer(), nullptr) << "made with the object";
    COMMUNICATOR* target = MakeTarget("instanceTarget", 4.0f);
    // Before Instanciate nothing is connected, nor after it.
    ASSERT_EQ(Run("first:ConnectAlias('Target', instanceTarget) first:Activate() first:Instanciate(nil)"), 0);
    EXPECT_EQ(first->GetGraphInstance(), nullptr);
    ASSERT_EQ(Run("first:Instanciate(template) second:Instanciate(template)"), 0);
    ASSERT_NE(first->GetGraphInstance(), nullptr);
    EXPECT_NE(first->GetGraphInstance(), second->GetGraphInstance());
    EXPECT_EQ(first->GetGraphInstance()->GetAliases()[0]->_store, nullptr);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "template Instance_0x%X",
                  static_cast<u32>(reinterpret_cast<uintptr_t>(first)));
    EXPECT_STREQ(first->PeekVariableContainer()->GetName().GetData(), expected);
    EXPECT_NE(first->PeekVariableContainer()->GetName(), second->PeekVariableContainer()->GetName());
    // The graph's local variable is seen in the object's store.
    ASSERT_NE(first->FindVariable("Relay"), nullptr);
    EXPECT_EQ(first->FindVariable("Relay"), first->GetGraphInstance()->FindGraphVariable("Relay"));

    ASSERT_EQ(Run("first:ConnectAlias('Target', instanceTarget) first:Activate()"), 0);
    VCE_GRAPH_INSTANCE* running = first->GetGraphInstance();
    EXPECT_TRUE(running->IsScheduled());
    running->Update();
    EXPECT_FLOAT_EQ(Out(target), 4.0f);
    EXPECT_FLOAT_EQ(*static_cast<float*>(first->FindVariable("Relay")->GetValue()), 4.0f);
    // Disconnecting aliases that were never connected leaves the second one running.
    ASSERT_EQ(Run("second:Activate() second:DisconnectAlias('Target') second:DisconnectAliases()"), 0);
    EXPECT_TRUE(second->GetGraphInstance()->IsScheduled());
    // The game-object variant finds no variable container yet.
    ASSERT_EQ(Run("first:ConnectAliasFromGameObject('Target', nil)"), 0);

    // A new copy replaces the running one and is not running.
    ASSERT_EQ(Run("first:Instanciate(template)"), 0);
    ASSERT_NE(first->GetGraphInstance(), nullptr);
    EXPECT_FALSE(first->GetGraphInstance()->IsScheduled());
    EXPECT_EQ(first->FindVariable("Relay"), first->GetGraphInstance()->FindGraphVariable("Relay"));
    ASSERT_EQ(Run("second:Unactivate()"), 0);
}

TEST_F(VariableClassesTest, TheControllerPostsValidityAndChanges)
{
    COMMUNICATOR* target = MakeTarget("watched", 1.0f);
    auto* controller = ComCast<VARIABLE_CONTROLLER>(Make(CLASS_VARIABLE_CONTROLLER, "watch"));
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(Run("KMR.watch = {_Instance = watch} local t = KMR.watch "
                  "function t:OnValid() Log('valid') end function t:OnInvalid() Log('invalid') end "
                  "function t:OnChanged() Log('changed') end function t:OnStop() Log('stop') end "
                  "watch:SetVariableContainer(watched) watch:SetVariableName('In') watch:Start()"),
              0);
    EXPECT_EQ(Log(), "valid");
    EXPECT_FLOAT_EQ(*static_cast<const float*>(controller->GetLastValue().GetValue()), 1.0f);
    SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(0.016f);
    EXPECT_EQ(Log(), "valid") << "an unchanged value posts nothing";
    *static_cast<float*>(target->FindVariable("In")->GetValue()) = 3.0f;
    SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(0.016f);
    EXPECT_EQ(Log(), "valid changed");
    ASSERT_EQ(Run("watch:Stop()"), 0);
    EXPECT_EQ(Log(), "valid changed stop");
    EXPECT_EQ(controller->_started, 0);
}

TEST_F(VariableClassesTest, ARestoredControllerKeepsItsLastValueAndPostsNothingForIt)
{
    COMMUNICATOR* target = MakeTarget("restoredTarget", 7.0f);
    auto* saved = ComCast<VARIABLE_CONTROLLER>(Make(CLASS_VARIABLE_CONTROLLER, "savedWatch"));
    saved->_container = COM_HANDLE(target->GetInstance());
    saved->_variableName = "In";
    saved->Start(VARIABLE_CONTROLLER::FreshStartContext(), true);
    EXPECT_TRUE(saved->SavesStateAsContent());
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    PROPERTY_NODE node = tree.AddTopObject("Root");
    ASSERT_TRUE(saved->SaveState(node));
    saved->Finish();

    auto* restored = ComCast<VARIABLE_CONTROLLER>(Make(CLASS_VARIABLE_CONTROLLER, "restoredWatch"));
    ASSERT_EQ(Run("KMR.restoredWatch = {_Instance = restoredWatch} local t = KMR.restoredWatch "
                  "function t:OnValid() Log('valid') end function t:OnChanged() Log('changed') end"),
              0);
    EXPECT_TRUE(restored->RestoreFromContent(&node));
    EXPECT_FLOAT_EQ(*static_cast<const float*>(restored->GetLastValue().GetValue()), 7.0f);
    restored->_container = COM_HANDLE(target->GetInstance());
    restored->_variableName = "In";
    // A start with a saved node is a restore: nothing is posted, and the unchanged value posts
    // nothing on the next frame either.
    restored->Start(&node, true);
    SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(0.016f);
    EXPECT_EQ(Log(), "");
    *static_cast<float*>(target->FindVariable("In")->GetValue()) = 8.0f;
    SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(0.016f);
    EXPECT_EQ(Log(), "changed");
    restored->Finish();
}

TEST_F(VariableClassesTest, WithoutAContainerAStaticControllerIsKilledWithoutStop)
{
    auto* controller = ComCast<VARIABLE_CONTROLLER>(Make(CLASS_VARIABLE_CONTROLLER, "lonely"));
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(Run("KMR.lonely = {_Instance = lonely} local t = KMR.lonely "
                  "function t:OnValid() Log('valid') end function t:OnInvalid() Log('invalid') end "
                  "function t:OnStop() Log('stop') end "
                  "lonely:SetDynamicVarible(false) lonely:Start()"),
              0);
    EXPECT_EQ(controller->_killed, 1);
    EXPECT_EQ(controller->_started, 0);
    EXPECT_EQ(Log(), "invalid");
    SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(0.016f);
    EXPECT_EQ(Log(), "invalid");
    SCRIPT_EVENT_CONTROLLER::ReleaseKilledControllers();
}

TEST_F(VariableClassesTest, ADynamicControllerSeesAVariableThatComesLater)
{
    COMMUNICATOR* target = MakeTarget("later", 0.0f);
    Make(CLASS_VARIABLE_CONTROLLER, "waiting");
    ASSERT_EQ(Run("KMR.waiting = {_Instance = waiting} local t = KMR.waiting "
                  "function t:OnValid() Log('valid') end function t:OnInvalid() Log('invalid') end "
                  "function t:OnChanged() Log('changed') end "
                  "waiting:SetVariableContainer(later) waiting:SetVariableName('Late') waiting:Start()"),
              0);
    EXPECT_EQ(Log(), "invalid");
    ASSERT_EQ(Run("later:AddLocalVariableInt('Late', 3)"), 0);
    ASSERT_NE(target->FindVariable("Late"), nullptr);
    SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(0.016f);
    EXPECT_EQ(Log(), "invalid valid changed");
    ASSERT_EQ(Run("waiting:Stop()"), 0);
}
} // namespace
} // namespace KMT
