// Graph instances and their scheduling: start and stop, inactive elements, aliases, graph
// variables, saved state, evaluation with validity propagation, pause, update groups and jobs.
#include "GameEngine/Sources/Variables/tests/vce_test_types.h"

#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/vce_graph.h"
#include "GameEngine/Sources/Variables/vce_graph_instance.h"
#include "GameEngine/Sources/Variables/vce_graph_sorter.h"
#include "GameEngine/Sources/Variables/vce_scheduler.h"

#include "kernel/engine_time.h"
#include "kernel/frame_phases.h"
#include "kernel/job.h"
#include "kernel/task_manager.h"

#include "core/byte_buffer.h"
#include "kernel/io/memory_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace KMT
{
namespace
{
using namespace vce_test;

constexpr VCE_UPDATE_KEY MAIN_KEY = {FP_VARIABLECONNECTOR_DEFAULT, VCE_UPDATE_KEY::NO_PHASE, 0};
constexpr VCE_UPDATE_KEY BANK_KEY = {FP_POSTEVENTMANAGER, VCE_UPDATE_KEY::NO_PHASE, 0};
constexpr VCE_UPDATE_KEY JOB_KEY = {FP_VARIABLECONNECTOR_INTERNAL_JOB, FP_VARIABLECONNECTOR_INTERNAL_SYNCHRO,
                                    5};

// A scheduler installed for the test's instances.
struct SCHEDULER_SCOPE
{
    SCHEDULER_SCOPE() { VCE_SCHEDULER::SetCurrent(&_scheduler); }
    ~SCHEDULER_SCOPE() { VCE_SCHEDULER::SetCurrent(nullptr); }
    VCE_SCHEDULER _scheduler;
};

// A graph built in code from a list of elements and links {reader, input, source}.
struct LINK
{
    u32 _reader;
    u32 _input;
    u32 _source;
};

std::unique_ptr<VCE_GRAPH> BuildGraph(const std::vector<VCE_ELEMENT*>& elements,
                                      const std::vector<LINK>& links,
                                      const std::vector<const char*>& aliases = {})
{
    auto graph = std::make_unique<VCE_GRAPH>();
    for (VCE_ELEMENT* element : elements)
        graph->AddElement(element);
    for (const char* alias : aliases)
        graph->AddAliasName(alias);
    for (const LINK& link : links)
        EXPECT_TRUE(elements[link._reader]->ConnectInput(link._input, elements[link._source], 0));
    VCE_GRAPH_SORTER sorter(*graph);
    sorter.Sort();
    graph->Finalize();
    return graph;
}

template <typename T> T* Active(VCE_GRAPH_INSTANCE& instance, u32 index)
{
    return static_cast<T*>(instance.GetActiveElements()[index]);
}

bool Activated(const VCE_GRAPH_INSTANCE& instance)
{
    return instance.IsActivated();
}

TEST(VceInstance, AnEmptyGraphStartsAndIsActivated)
{
    SCHEDULER_SCOPE scope;
    VCE_GRAPH graph;
    graph.Finalize();
    VCE_GRAPH_INSTANCE instance(graph);
    EXPECT_EQ(instance.TakeInputSlots(1), nullptr);
    EXPECT_FALSE(Activated(instance));
    instance.Start(MAIN_KEY);
    EXPECT_TRUE(instance.IsScheduled());
    EXPECT_TRUE(Activated(instance));
    EXPECT_EQ(scope._scheduler.GetGroups().GetCount(), 1u);
    instance.Stop();
    EXPECT_TRUE(scope._scheduler.GetGroups().IsEmpty());
}

TEST(VceInstance, ARefusingElementTakesItsReadersWithIt)
{
    SCHEDULER_SCOPE scope;
    auto* constant = MakeElement<TEST_CONSTANT>();
    auto* refusing = MakeElement<TEST_RECORDER>();
    auto* reader = MakeElement<TEST_RECORDER>();
    auto* optionalReader = MakeElement<TEST_RECORDER>();
    refusing->_refuse = true;
    // optionalReader reads the constant through "Value" and the refusing one through "Opt_Value".
    auto graph = BuildGraph({constant, refusing, reader, optionalReader},
                            {{1, 0, 0}, {2, 0, 1}, {3, 0, 0}, {3, 1, 1}});
    VCE_GRAPH_INSTANCE instance(*graph);
    instance.Start(MAIN_KEY);
    ASSERT_EQ(instance.GetInactiveElements().GetCount(), 2u);
    EXPECT_EQ(instance.GetInactiveElements()[0]->GetIndex(), 1);
    EXPECT_EQ(instance.GetInactiveElements()[1]->GetIndex(), 2);
    ASSERT_EQ(instance.GetActiveElements().GetCount(), 2u);
    auto* reading = static_cast<TEST_RECORDER*>(instance.GetInactiveElements()[1]);
    EXPECT_EQ(reading->Count("Start"), 0u) << "an element fed by an inactive one is not asked";
    EXPECT_EQ(Active<TEST_RECORDER>(instance, 1)->Count("OnInstantiated"), 1u);
    // A frame walks the elements left active, and only those; the refusing element's invalid
    // output blocks the optional reader.
    instance.Update();
    EXPECT_EQ(Active<TEST_CONSTANT>(instance, 0)->_evaluations, 1u);
    EXPECT_EQ(Active<TEST_RECORDER>(instance, 1)->_evaluations, 0u);
    EXPECT_EQ(Active<TEST_RECORDER>(instance, 1)->Count("OnInputsInvalid"), 1u);
    EXPECT_EQ(static_cast<TEST_RECORDER*>(instance.GetInactiveElements()[0])->_evaluations, 0u);
    EXPECT_EQ(reading->_evaluations, 0u);
    // A later start asks the active elements only.
    instance.Start(MAIN_KEY);
    EXPECT_EQ(static_cast<TEST_RECORDER*>(instance.GetInactiveElements()[0])->Count("Start"), 1u);
    EXPECT_EQ(Active<TEST_RECORDER>(instance, 1)->Count("Start"), 2u);
}

TEST(VceInstance, AnUnlinkedNonOptionalInputCountsAsAnInactiveSource)
{
    SCHEDULER_SCOPE scope;
    auto* unlinked = MakeElement<TEST_RECORDER>();
    auto graph = std::make_unique<VCE_GRAPH>();
    graph->AddElement(unlinked);
    // Not sorted: nothing prunes it before the instance sees it.
    graph->Finalize();
    VCE_GRAPH_INSTANCE instance(*graph);
    instance.Start(MAIN_KEY);
    EXPECT_TRUE(instance.GetActiveElements().IsEmpty());
    EXPECT_EQ(instance.GetInactiveElements().GetCount(), 1u);
    instance.Update();
}

TEST(VceInstance, AGraphNotFinalisedGivesInstancesNoElementsWithoutPins)
{
    SCHEDULER_SCOPE scope;
    VCE_GRAPH graph;
    graph.AddElement(MakeElement<TEST_CONSTANT>());
    graph.AddElement(MakeElement<TEST_ALL_PARAMETERS>());
    VCE_GRAPH_INSTANCE instance(graph);
    ASSERT_EQ(instance.GetActiveElements().GetCount(), 1u) << "only the element without pins";
    instance.Start(MAIN_KEY);
    instance.Update();
}

TEST(VceInstance, RestartingMovesTheInstanceAndStopsItsElementsOnce)
{
    SCHEDULER_SCOPE scope;
    auto* constant = MakeElement<TEST_CONSTANT>();
    auto* recorder = MakeElement<TEST_RECORDER>();
    auto graph = BuildGraph({constant, recorder}, {{1, 0, 0}});
    VCE_GRAPH_INSTANCE instance(*graph);
    instance.Start(MAIN_KEY);
    instance.Start(BANK_KEY);
    auto* element = Active<TEST_RECORDER>(instance, 1);
    EXPECT_EQ(element->Count("Stop"), 1u);
    EXPECT_EQ(element->Count("Start"), 2u);
    ASSERT_EQ(scope._scheduler.GetGroups().GetCount(), 1u);
    EXPECT_EQ(scope._scheduler.GetGroups()[0]->GetKey(), BANK_KEY);
    instance.Stop();
    instance.Stop();
    EXPECT_EQ(element->Count("Stop"), 2u) << "a stopped instance tells nothing";
}

TEST(VceInstance, GraphVariablesKeepTheirFirstType)
{
    VCE_GRAPH graph;
    graph.Finalize();
    VCE_GRAPH_INSTANCE instance(graph);
    VARIABLE_ENTRY* counter = nullptr;
    EXPECT_TRUE(instance.GetOrCreateGraphVariable("Counter", VT_INT, counter));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(*static_cast<i32*>(counter->GetValue()), -1);
    VARIABLE_ENTRY* again = nullptr;
    EXPECT_FALSE(instance.GetOrCreateGraphVariable("Counter", VT_FLOAT, again));
    EXPECT_EQ(again, counter);
    EXPECT_EQ(again->GetType(), VT_INT);
    EXPECT_EQ(instance.FindGraphVariable("Count"), nullptr);
    VARIABLE_ENTRY* direction = nullptr;
    EXPECT_TRUE(instance.GetOrCreateGraphVariable("Direction", VT_VECTOR_4, direction));
    EXPECT_EQ(static_cast<float*>(direction->GetValue())[3], 0.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(direction->GetValue()) % 16, 0u);
}

TEST(VceInstance, AliasesBindStoresAndLetGoWhenTheStoreGoes)
{
    SCHEDULER_SCOPE scope;
    auto graph = BuildGraph({MakeElement<TEST_CONSTANT>()}, {}, {"Target", "Pad1"});
    VCE_GRAPH_INSTANCE instance(*graph);
    EXPECT_EQ(instance.GetAliases().GetCount(), 2u);
    EXPECT_EQ(instance.FindAliasByName("Pad1"), instance.GetAliases()[1]);
    auto store = std::make_unique<VARIABLE_STORE>();
    instance.ConnectAlias(NameCrc("Target"), store.get());
    instance.ConnectAlias(NameCrc("Unknown"), store.get());
    EXPECT_EQ(instance.FindAlias(NameCrc("Target"))->_store, store.get());
    EXPECT_TRUE(instance.FindAlias(NameCrc("Target"))->_communicator.IsEmpty()) << "no ThisCommunicator";
    instance.Start(MAIN_KEY);
    store.reset();
    EXPECT_FALSE(instance.IsScheduled());
    EXPECT_EQ(instance.FindAlias(NameCrc("Target"))->_store, nullptr);
}

TEST(VceInstance, AnAliasWithoutACommunicatorGivesElementsNone)
{
    auto graph = BuildGraph({MakeElement<TEST_CONSTANT>()}, {}, {"Target"});
    VCE_GRAPH_INSTANCE instance(*graph);
    const VCE_ELEMENT* element = instance.GetActiveElements()[0];
    COM_HANDLE handle;
    EXPECT_FALSE(element->GetAliasCommunicator(NameCrc("Target"), handle, 1)) << "unbound";
    VARIABLE_STORE store;
    instance.ConnectAlias(NameCrc("Target"), &store);
    EXPECT_FALSE(element->GetAliasCommunicator(NameCrc("Target"), handle, 1)) << "no ThisCommunicator";
    EXPECT_FALSE(element->GetAliasCommunicator(NameCrc("Other"), handle, 1)) << "no such alias";
    EXPECT_TRUE(handle.IsEmpty());
    instance.DisconnectAliases();
    EXPECT_EQ(instance.FindAlias(NameCrc("Target"))->_store, nullptr);
}

TEST(VceInstance, AnOrphanedInstanceIgnoresStart)
{
    SCHEDULER_SCOPE scope;
    auto graph = BuildGraph({MakeElement<TEST_CONSTANT>()}, {});
    VCE_GRAPH_INSTANCE instance(*graph);
    instance.Start(MAIN_KEY);
    graph.reset();
    EXPECT_EQ(instance.GetGraph(), nullptr);
    EXPECT_FALSE(instance.IsScheduled());
    instance.Start(MAIN_KEY);
    EXPECT_FALSE(instance.IsScheduled());
    EXPECT_TRUE(scope._scheduler.GetGroups().IsEmpty());
}

TEST(VceInstance, SavedStateLoadsBack)
{
    auto* constant = MakeElement<TEST_CONSTANT>();
    auto* recorder = MakeElement<TEST_RECORDER>();
    auto graph = BuildGraph({constant, recorder}, {{1, 0, 0}});
    VCE_GRAPH_INSTANCE saved(*graph);
    VARIABLE_ENTRY* speed = nullptr;
    saved.GetOrCreateGraphVariable("Speed", VT_FLOAT, speed);
    *static_cast<float*>(speed->GetValue()) = 4.5f;
    VARIABLE_ENTRY* name = nullptr;
    saved.GetOrCreateGraphVariable("Name", VT_STRING, name);
    *static_cast<STRING*>(name->GetValue()) = "abc";
    saved.SetSuspended(true);
    Active<TEST_RECORDER>(saved, 1)->_evaluations = 17;
    {
        SCHEDULER_SCOPE scope;
        saved.Start(JOB_KEY);
        BYTE_BUFFER buffer(64);
        saved.SaveState(buffer);
        saved.Stop();

        VCE_GRAPH_INSTANCE loaded(*graph);
        MEMORY_STREAM stream(buffer.GetData(), buffer.GetLength());
        ASSERT_TRUE(loaded.LoadState(stream));
        EXPECT_TRUE(loaded.IsSuspended());
        EXPECT_EQ(loaded.GetKey(), JOB_KEY);
        EXPECT_EQ(*static_cast<float*>(loaded.FindGraphVariable("Speed")->GetValue()), 4.5f);
        EXPECT_STREQ(static_cast<STRING*>(loaded.FindGraphVariable("Name")->GetValue())->GetData(), "abc");
        EXPECT_TRUE(*static_cast<u8*>(loaded.FindGraphVariable("Internal_OnActivated")->GetValue()));
        EXPECT_EQ(Active<TEST_RECORDER>(loaded, 1)->_evaluations, 17u);
        EXPECT_TRUE(scope._scheduler.GetGroups().IsEmpty()) << "loading schedules nothing";

        // Every shorter record fails without harm.
        for (u32 length = 0; length < buffer.GetLength(); ++length)
        {
            VCE_GRAPH_INSTANCE cut(*graph);
            MEMORY_STREAM cutStream(buffer.GetData(), length);
            EXPECT_FALSE(cut.LoadState(cutStream)) << length;
        }
    }
}

TEST(VceInstance, ASavedElementCountOtherThanTheActiveOnesLoadsNoElementState)
{
    auto* constant = MakeElement<TEST_CONSTANT>();
    auto* recorder = MakeElement<TEST_RECORDER>();
    auto graph = BuildGraph({constant, recorder}, {{1, 0, 0}});
    VCE_GRAPH_INSTANCE saved(*graph);
    Active<TEST_RECORDER>(saved, 1)->_evaluations = 5;
    BYTE_BUFFER buffer(64);
    saved.SaveState(buffer);
    // Overwrite the element count (the 4 bytes before the two element states: 0 and 4 bytes).
    u8* data = buffer.GetData();
    const u32 countAt = buffer.GetLength() - 4 - 4;
    const u32 three = 3;
    std::memcpy(data + countAt, &three, 4);
    VCE_GRAPH_INSTANCE loaded(*graph);
    MEMORY_STREAM stream(buffer.GetData(), buffer.GetLength());
    EXPECT_FALSE(loaded.LoadState(stream));
    EXPECT_EQ(Active<TEST_RECORDER>(loaded, 1)->_evaluations, 0u);
}

// ---------------------------------------------------------------------------------------------

TEST(VceEvaluation, AnInvalidSourceSilencesItsDownstreamInTheSameFrame)
{
    SCHEDULER_SCOPE scope;
    auto* constant = MakeElement<TEST_CONSTANT>();
    auto* first = MakeElement<TEST_RECORDER>();
    auto* second = MakeElement<TEST_RECORDER>();
    auto graph = BuildGraph({constant, first, second}, {{1, 0, 0}, {2, 0, 1}});
    VCE_GRAPH_INSTANCE instance(*graph);
    instance.Start(MAIN_KEY);
    auto* source = Active<TEST_CONSTANT>(instance, 0);
    auto* a = Active<TEST_RECORDER>(instance, 1);
    auto* b = Active<TEST_RECORDER>(instance, 2);
    source->_value = 3.0f;
    instance.Update();
    EXPECT_EQ(b->Output(0).GetFloat(), 3.0f);
    EXPECT_EQ(b->_evaluations, 1u);

    source->_valid = false;
    source->_value = 8.0f;
    instance.Update();
    instance.Update();
    for (TEST_RECORDER* element : {a, b})
    {
        EXPECT_EQ(element->Count("OnInputsInvalid"), 1u);
        EXPECT_EQ(element->_evaluations, 1u);
        EXPECT_EQ(element->Output(0)._invalid, 1u);
        EXPECT_EQ(element->GetFlags() & VCE_ELEMENT::FLAG_INPUTS_INVALID, VCE_ELEMENT::FLAG_INPUTS_INVALID);
    }
    EXPECT_EQ(b->Output(0).GetFloat(), 3.0f) << "outputs keep their last values";

    source->_valid = true;
    instance.Update();
    for (TEST_RECORDER* element : {a, b})
    {
        EXPECT_EQ(element->Count("OnInputsValid"), 1u);
        EXPECT_EQ(element->_evaluations, 2u) << "evaluated again in the same frame";
    }
    EXPECT_EQ(b->Output(0).GetFloat(), 8.0f);
}

TEST(VceEvaluation, AFrozenClockPausesPausableGraphs)
{
    SCHEDULER_SCOPE scope;
    TASK_MANAGER::CreateInstance();
    std::unique_ptr<TIME> clock(TIME::Get() ? nullptr : TIME::Create());
    TIME* time = TIME::Get();
    const float before = time->GetTargetStep();
    auto* constant = MakeElement<TEST_CONSTANT>();
    auto* recorder = MakeElement<TEST_RECORDER>();
    auto graph = BuildGraph({constant, recorder}, {{1, 0, 0}});
    VCE_GRAPH_INSTANCE instance(*graph);
    instance.Start(MAIN_KEY);
    auto* element = Active<TEST_RECORDER>(instance, 1);
    time->SetTargetStep(0.0f);
    instance.Update();
    instance.Update();
    EXPECT_EQ(element->Count("Pause"), 1u);
    EXPECT_EQ(element->_evaluations, 0u);
    EXPECT_TRUE(Activated(instance)) << "no evaluating update yet";
    EXPECT_EQ(element->GetFlags() & VCE_ELEMENT::FLAG_PAUSED, VCE_ELEMENT::FLAG_PAUSED);
    time->SetTargetStep(-1.0f);
    instance.Update();
    EXPECT_EQ(element->Count("Resume"), 1u);
    EXPECT_EQ(element->_evaluations, 1u);
    EXPECT_FALSE(Activated(instance));
    // Without the graph flag the frozen clock changes nothing.
    graph->SetFlags(0);
    time->SetTargetStep(0.0f);
    instance.Update();
    EXPECT_EQ(element->_evaluations, 2u);
    time->SetTargetStep(before);
}

TEST(VceEvaluation, ASuspendedInstanceStaysActivated)
{
    SCHEDULER_SCOPE scope;
    auto graph = BuildGraph({MakeElement<TEST_CONSTANT>()}, {});
    VCE_GRAPH_INSTANCE instance(*graph);
    instance.Start(MAIN_KEY);
    instance.SetSuspended(true);
    instance.Update();
    EXPECT_TRUE(Activated(instance));
    EXPECT_EQ(Active<TEST_CONSTANT>(instance, 0)->_evaluations, 0u);
    instance.SetSuspended(false);
    instance.Update();
    EXPECT_FALSE(Activated(instance));
}

// ---------------------------------------------------------------------------------------------

TEST(VceScheduler, InstancesOfOneKeyShareAGroupAndItsTask)
{
    SCHEDULER_SCOPE scope;
    TASK_MANAGER* tasks = TASK_MANAGER::Get();
    const u32 tasksBefore = tasks->GetSlot(FP_VARIABLECONNECTOR_DEFAULT).GetTaskCount();
    auto* constant = MakeElement<TEST_CONSTANT>();
    auto graph = BuildGraph({constant}, {});
    VCE_GRAPH_INSTANCE first(*graph);
    VCE_GRAPH_INSTANCE second(*graph);
    VCE_GRAPH_INSTANCE never(*graph);
    first.Start(MAIN_KEY);
    second.Start(MAIN_KEY);
    ASSERT_EQ(scope._scheduler.GetGroups().GetCount(), 1u);
    EXPECT_EQ(scope._scheduler.GetGroups()[0]->GetCount(), 2u);
    EXPECT_EQ(tasks->GetSlot(FP_VARIABLECONNECTOR_DEFAULT).GetTaskCount(), tasksBefore + 1);
    tasks->RunPhase(FP_VARIABLECONNECTOR_DEFAULT);
    EXPECT_EQ(Active<TEST_CONSTANT>(first, 0)->_evaluations, 1u);
    EXPECT_EQ(Active<TEST_CONSTANT>(second, 0)->_evaluations, 1u);
    scope._scheduler.Unregister(&never);
    EXPECT_EQ(scope._scheduler.GetGroups()[0]->GetCount(), 2u);
    first.Stop();
    second.Stop();
    EXPECT_TRUE(scope._scheduler.GetGroups().IsEmpty());
    EXPECT_EQ(tasks->GetSlot(FP_VARIABLECONNECTOR_DEFAULT).GetTaskCount(), tasksBefore);
    first.Start(MAIN_KEY);
    EXPECT_EQ(scope._scheduler.GetGroups().GetCount(), 1u);
    EXPECT_EQ(tasks->GetSlot(FP_VARIABLECONNECTOR_DEFAULT).GetTaskCount(), tasksBefore + 1);
    first.Stop();
}

TEST(VceScheduler, InstancesOutliveTheirScheduler)
{
    auto graph = BuildGraph({MakeElement<TEST_CONSTANT>()}, {});
    VCE_GRAPH_INSTANCE instance(*graph);
    {
        SCHEDULER_SCOPE scope;
        instance.Start(MAIN_KEY);
    }
    // The scheduler went first: stopping tells the elements and unregisters nothing.
    instance.Stop();
    EXPECT_FALSE(instance.IsScheduled());
}

TEST(VceScheduler, AKeyWithoutUpdatePhaseGivesAGroupWithoutTask)
{
    SCHEDULER_SCOPE scope;
    auto graph = BuildGraph({MakeElement<TEST_CONSTANT>()}, {});
    VCE_GRAPH_INSTANCE instance(*graph);
    instance.Start({VCE_UPDATE_KEY::NO_PHASE - 1, VCE_UPDATE_KEY::NO_PHASE, 0});
    instance.Stop();
    scope._scheduler.Register(&instance, {VCE_UPDATE_KEY::NO_PHASE, VCE_UPDATE_KEY::NO_PHASE, 0});
    ASSERT_EQ(scope._scheduler.GetGroups().GetCount(), 1u);
    EXPECT_EQ(scope._scheduler.GetGroups()[0]->GetUpdateTask(), nullptr);
    EXPECT_EQ(scope._scheduler.GetGroups()[0]->GetSyncTask(), nullptr);
    scope._scheduler.Unregister(&instance);
}

// Stops its own instance from inside the instance's update.
class TEST_SELF_STOP : public TEST_TYPE<TEST_SELF_STOP>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_TEST_SELF_STOP";
    static void Declare(VCE_DESCRIPTOR& descriptor) { descriptor.SetEvaluate(Evaluate); }
    static void Evaluate(VCE_ELEMENT& element) { element.GetOwner()->Stop(); }
};

TEST(VceScheduler, StoppingTheLastInstanceFromInsideItsGroupsUpdateDefersTheGroup)
{
    SCHEDULER_SCOPE scope;
    TEST_SELF_STOP::Register();
    TASK_MANAGER* tasks = TASK_MANAGER::Get();
    const u32 tasksBefore = tasks->GetSlot(FP_VARIABLECONNECTOR_DEFAULT).GetTaskCount();
    VCE_ELEMENT* stopper = nullptr;
    VCE_ELEMENT::Create(TEST_SELF_STOP::TypeCrc(), stopper, nullptr);
    auto graph = BuildGraph({stopper, MakeElement<TEST_CONSTANT>()}, {});
    VCE_GRAPH_INSTANCE instance(*graph);
    instance.Start(MAIN_KEY);
    tasks->RunPhase(FP_VARIABLECONNECTOR_DEFAULT);
    EXPECT_FALSE(instance.IsScheduled());
    EXPECT_TRUE(scope._scheduler.GetGroups().IsEmpty());
    // The finished task goes the next time its phase runs.
    tasks->RunPhase(FP_VARIABLECONNECTOR_DEFAULT);
    EXPECT_EQ(tasks->GetSlot(FP_VARIABLECONNECTOR_DEFAULT).GetTaskCount(), tasksBefore);
}

// Workers of the job manager for the job cases, gone with the scope.
struct JOB_MANAGER_SCOPE
{
    explicit JOB_MANAGER_SCOPE(u32 workers) { JOB_MANAGER::CreateInstance(workers, 0); }
    ~JOB_MANAGER_SCOPE() { JOB_MANAGER::DestroyInstance(); }
};

TEST(VceScheduler, SevenInstancesOverFiveJobsGoTwoTwoOneOneOne)
{
    JOB_MANAGER_SCOPE workers(4);
    SCHEDULER_SCOPE scope;
    TASK_MANAGER* tasks = TASK_MANAGER::Get();
    auto* constant = MakeElement<TEST_CONSTANT>();
    auto* recorder = MakeElement<TEST_RECORDER>();
    auto graph = BuildGraph({constant, recorder}, {{1, 0, 0}});
    std::vector<std::unique_ptr<VCE_GRAPH_INSTANCE>> instances;
    for (u32 i = 0; i < 7; ++i)
    {
        instances.push_back(std::make_unique<VCE_GRAPH_INSTANCE>(*graph));
        instances.back()->Start(JOB_KEY);
    }
    ASSERT_EQ(scope._scheduler.GetGroups().GetCount(), 1u);
    const VCE_UPDATE_GROUP* group = scope._scheduler.GetGroups()[0];
    for (u32 frame = 0; frame < 20; ++frame)
    {
        tasks->RunPhase(FP_VARIABLECONNECTOR_INTERNAL_JOB);
        tasks->RunPhase(FP_VARIABLECONNECTOR_INTERNAL_SYNCHRO);
    }
    const u32 expected[] = {2, 2, 1, 1, 1};
    for (u32 job = 0; job < 5; ++job)
    {
        EXPECT_EQ(group->GetJob(job)->_instances.GetCount(), expected[job]) << job;
        EXPECT_TRUE(group->GetJob(job)->IsDone());
    }
    EXPECT_EQ(group->GetJob(0)->_instances[1], instances[5].get());
    for (const auto& instance : instances)
        EXPECT_EQ(Active<TEST_RECORDER>(*instance, 1)->_evaluations, 20u);
    for (const auto& instance : instances)
        instance->Stop();
    EXPECT_TRUE(scope._scheduler.GetGroups().IsEmpty());
}

TEST(VceScheduler, AGroupWithJobsAndNoSyncPhaseWaitsForLastFramesJobs)
{
    JOB_MANAGER_SCOPE workers(3);
    SCHEDULER_SCOPE scope;
    TASK_MANAGER* tasks = TASK_MANAGER::Get();
    auto* constant = MakeElement<TEST_CONSTANT>();
    auto* recorder = MakeElement<TEST_RECORDER>();
    auto graph = BuildGraph({constant, recorder}, {{1, 0, 0}});
    const VCE_UPDATE_KEY key = {FP_VARIABLECONNECTOR_INTERNAL_JOB, VCE_UPDATE_KEY::NO_PHASE, 2};
    std::vector<std::unique_ptr<VCE_GRAPH_INSTANCE>> instances;
    for (u32 i = 0; i < 6; ++i)
    {
        instances.push_back(std::make_unique<VCE_GRAPH_INSTANCE>(*graph));
        instances.back()->Start(key);
    }
    for (u32 frame = 0; frame < 50; ++frame)
        tasks->RunPhase(FP_VARIABLECONNECTOR_INTERNAL_JOB);
    // The last stop's group destruction waits for the jobs still out.
    for (const auto& instance : instances)
        instance->Stop();
    for (const auto& instance : instances)
        EXPECT_EQ(Active<TEST_RECORDER>(*instance, 1)->_evaluations, 50u);
}

TEST(VceGraphPool, PoolJobsOnWorkersFillThePoolAndAGraphGoingFirstBuildsNothing)
{
    JOB_MANAGER_SCOPE workers(2);
    for (u32 round = 0; round < 20; ++round)
    {
        auto graph = BuildGraph({MakeElement<TEST_CONSTANT>(), MakeElement<TEST_RECORDER>()}, {});
        graph->SetPoolSize(4);
        if (round % 2 == 0)
        {
            while (graph->GetPooledCount() < 4)
                JOB_MANAGER::Peek()->TryRunOne(1);
            VCE_GRAPH_INSTANCE* taken = graph->TakeInstance();
            ASSERT_NE(taken, nullptr);
            delete taken;
        }
        // Destroyed with jobs possibly queued or running.
    }
}

TEST(VceGraphPool, QueuedPoolJobsOfAGraphThatGoesBuildNothing)
{
    // No workers: queued jobs wait until someone runs them.
    JOB_MANAGER_SCOPE manual(0);
    auto graph = BuildGraph({MakeElement<TEST_CONSTANT>()}, {});
    graph->SetPoolSize(3);
    EXPECT_EQ(graph->GetPoolJobsSubmitted(), 2u);
    EXPECT_EQ(graph->GetPooledCount(), 1u) << "the jobs are still queued";
    graph.reset();
    EXPECT_FALSE(JOB_MANAGER::Peek()->TryRunOne(1)) << "the graph ran them on its way out";
}
} // namespace
} // namespace KMT
