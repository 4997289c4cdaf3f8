// The graph-variable and local-variable element types over real stores: graphs read from
// streams and built in code, every type's main path, type mismatches, store changes during a
// run, publication of graph variables, and stored type blocks cut short.
#include "GameEngine/Sources/Variables/ConnectorElements/register_all_element_types.h"
#include "GameEngine/Sources/Variables/ConnectorElements/vce_local_variable_elements.h"
#include "GameEngine/Sources/Variables/ConnectorElements/vce_variable_elements.h"
#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/vce_graph.h"
#include "GameEngine/Sources/Variables/vce_graph_instance.h"
#include "GameEngine/Sources/Variables/vce_graph_sorter.h"
#include "GameEngine/Sources/Variables/vce_scheduler.h"

#include "kernel/engine_time.h"
#include "kernel/frame_phases.h"
#include "kernel/job.h"
#include "kernel/task_manager.h"

#include "core/chunk_stream.h"
#include "core/hash.h"

#include "tools/graph_stream_writer.h"
#include "tools/variable_element_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace KMT::velements_test
{
constexpr VCE_UPDATE_KEY RUN_KEY = {FP_VARIABLECONNECTOR_DEFAULT, VCE_UPDATE_KEY::NO_PHASE, 0};
constexpr u32 NO_CRC = 0xFFFFFFFFu;

u32 Crc(const char* text)
{
    return Crc32(text, static_cast<u32>(std::strlen(text)));
}

const u32 TARGET = Crc("Target");

// ---------------------------------------------------------------------------------------------
// Stored type blocks.

std::vector<u8> CrcBlock(u32 alias, u32 variable, bool dynamic)
{
    return StoredVariableBlock(alias, variable, dynamic);
}

// A value of a type in its stored form, and the same value as the element holds it.
struct SAMPLE_VALUE
{
    std::vector<u8> _stored;
    alignas(16) u8 _held[16] = {};
};

SAMPLE_VALUE Sample(VARIABLE_TYPE type)
{
    SAMPLE_VALUE sample;
    const float lanes[3] = {1.5f, -2.5f, 3.25f};
    const i32 integer = -7;
    switch (type)
    {
    case VT_BOOL:
        sample._stored = StoredBlockBool(true);
        sample._held[0] = 1;
        break;
    case VT_INT:
        sample._stored = StoredBlockInt(integer);
        std::memcpy(sample._held, &integer, 4);
        break;
    case VT_FLOAT:
        sample._stored = StoredBlockFloat(lanes[0]);
        std::memcpy(sample._held, lanes, 4);
        break;
    case VT_VECTOR_2:
        sample._stored = StoredBlockVector2(lanes[0], lanes[1]);
        std::memcpy(sample._held, lanes, 8);
        break;
    default:
        sample._stored = StoredBlockVector3(lanes[0], lanes[1], lanes[2]);
        std::memcpy(sample._held, lanes, 12);
        break;
    }
    return sample;
}

// The stored zero of a type.
std::vector<u8> StoredZero(VARIABLE_TYPE type)
{
    switch (type)
    {
    case VT_BOOL:
        return StoredBlockBool(false);
    case VT_VECTOR_2:
        return StoredBlockVector2(0.0f, 0.0f);
    case VT_VECTOR_4:
        return StoredBlockVector3(0.0f, 0.0f, 0.0f);
    default:
        return StoredBlockInt(0);
    }
}

// ---------------------------------------------------------------------------------------------
// Stored elements.

STORED_GRAPH_LINK Link(const char* input, u32 source, const char* output)
{
    return STORED_GRAPH_LINK{input, 1, source, output};
}

STORED_GRAPH_ELEMENT VariableElement(const char* type, const char* name, bool dynamic,
                                     std::vector<STORED_GRAPH_LINK> links = {})
{
    STORED_GRAPH_ELEMENT element = StoredVariableElement(type, "Target", name, dynamic);
    element._links = std::move(links);
    return element;
}

STORED_GRAPH_ELEMENT LocalGetter(const char* type, const char* name, VARIABLE_TYPE valueType,
                                 const SAMPLE_VALUE* defaultValue = nullptr)
{
    return StoredLocalVariableElement(type, name,
                                      defaultValue ? defaultValue->_stored : StoredZero(valueType));
}

STORED_GRAPH_ELEMENT LocalSetter(const char* type, const char* name, u32 source, const char* output)
{
    STORED_GRAPH_ELEMENT element = StoredLocalVariableElement(type, name);
    element._links = {Link("Input", source, output)};
    return element;
}

STORED_GRAPH_ELEMENT Register(const char* type, const char* name, VARIABLE_TYPE valueType,
                              const char* published)
{
    STORED_GRAPH_ELEMENT element = StoredGraphElement(type);
    element._extraData = StoredRegisterLocalVariableBlock(TARGET, name, Sample(valueType)._stored, published);
    return element;
}

// A version 3 graph with the alias "Target", its elements tagged by position.
STORED_GRAPH Graph(std::vector<STORED_GRAPH_ELEMENT> elements)
{
    STORED_GRAPH graph;
    graph._version = 3;
    graph._names = {"Target"};
    graph._flags = 0;
    for (u32 i = 0; i < elements.size(); ++i)
        elements[i]._tag = i;
    graph._elements = std::move(elements);
    return graph;
}

// A graph read from its stream, and one instance of it over a store.
struct GRAPH_RUN
{
    GRAPH_RUN() { VCE_SCHEDULER::SetCurrent(&_scheduler); }
    ~GRAPH_RUN()
    {
        _instance.reset();
        VCE_SCHEDULER::SetCurrent(nullptr);
    }

    bool Load(const STORED_GRAPH& stored, STRING* error = nullptr)
    {
        RegisterAllElementTypes();
        const std::vector<u8> bytes = BuildGraphStream(stored);
        CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
        return _graph.Read(stream, {42, 7}, error);
    }
    void Start(VARIABLE_STORE* store)
    {
        _instance = std::make_unique<VCE_GRAPH_INSTANCE>(_graph);
        if (store != nullptr)
            _instance->ConnectAlias(TARGET, store);
        _instance->Start(RUN_KEY);
    }
    // The element stored at position tag; active tells in which list it is.
    VCE_ELEMENT* Element(u32 tag, bool* active = nullptr) const
    {
        for (VCE_ELEMENT* element : _instance->GetActiveElements())
            if (element->GetTag() == tag)
            {
                if (active)
                    *active = true;
                return element;
            }
        for (VCE_ELEMENT* element : _instance->GetInactiveElements())
            if (element->GetTag() == tag)
            {
                if (active)
                    *active = false;
                return element;
            }
        return nullptr;
    }
    bool IsActive(u32 tag) const
    {
        bool active = false;
        return Element(tag, &active) != nullptr && active;
    }

    VCE_SCHEDULER _scheduler;
    VCE_GRAPH _graph;
    std::unique_ptr<VCE_GRAPH_INSTANCE> _instance;
};

VARIABLE_ENTRY* AddVariable(VARIABLE_STORE& store, const char* name, VARIABLE_TYPE type,
                            const void* value = nullptr)
{
    VARIABLE_ENTRY* entry = store.GetOrCreateLocalVariable(STRING(name), static_cast<u8>(type), true);
    if (entry != nullptr && value != nullptr)
        std::memcpy(entry->GetValue(), value, VceValueWidth(type));
    return entry;
}

float FloatOf(const VARIABLE_ENTRY* entry)
{
    return *static_cast<const float*>(entry->GetValue());
}

bool SameValue(VARIABLE_TYPE type, const void* left, const void* right)
{
    return std::memcmp(left, right, VceValueWidth(type)) == 0;
}

// ---------------------------------------------------------------------------------------------

TEST(VceVariableElements, EveryTypeIsRegisteredOnceWithItsTexts)
{
    RegisterAllElementTypes();
    RegisterAllElementTypes();
    EXPECT_EQ(GetGeneralElementTypeCount(), 25u);
    struct CASE
    {
        const char* _type;
        const char* _display;
        const char* _category;
        const char* _stem;
    };
    const CASE cases[] = {
        {"VCE_GET_VARIABLE_BOOL", "Get variable", "Variable", "VceGetVariableBool"},
        {"VCE_GET_VARIABLE_VECTOR_3", "Get variable", "Variable", "VceGetVariableVector3"},
        {"VCE_SET_VARIABLE_VECTOR_2", "Set variable", "Variable", "VceSetVariableVector2"},
        {"VCE_HAS_VARIABLE", "Has variable", "Variable", "VceHasVariable"},
        {"VCE_BLEND_VARIABLE_FLOAT", "Blend variable", "Variable", "VceBlendVariableFloat"},
        {"VCE_GET_LOCAL_VARIABLE_VECTOR_2", "GetLocalVariable", "LocalVariable",
         "VceGetLocalVariableVector2"},
        {"VCE_SET_LOCAL_VARIABLE_VECTOR_3", "SetLocalVariable", "LocalVariable",
         "VceSetLocalVariableVector3"},
        {"VCE_REGISTER_LOCAL_VARIABLE_INT", "RegisterLocalVariable", "LocalVariable",
         "VceRegisterLocalVariableInt"},
    };
    for (const CASE& c : cases)
    {
        const VCE_DESCRIPTOR* descriptor = VCE_REGISTRY::FindTypeByName(c._type);
        ASSERT_NE(descriptor, nullptr) << c._type;
        EXPECT_STREQ(descriptor->GetDisplayName(), c._display) << c._type;
        EXPECT_STREQ(descriptor->GetCategory(), c._category) << c._type;
        EXPECT_EQ(std::string(descriptor->GetSourcePath()),
                  std::string("GameEngine/Sources/Variables/ConnectorElements/") + c._stem);
    }
    const VCE_DESCRIPTOR* getter = VCE_REGISTRY::FindTypeByName("VCE_GET_VARIABLE_FLOAT");
    ASSERT_EQ(getter->GetParameters().GetCount(), 4u);
    EXPECT_EQ(getter->GetParameters()[0]._name, STRING("AliasCRC"));
    EXPECT_EQ(getter->GetParameters()[3]._name, STRING("DynamicVar"));
    const VCE_DESCRIPTOR* registerType = VCE_REGISTRY::FindTypeByName("VCE_REGISTER_LOCAL_VARIABLE_FLOAT");
    ASSERT_EQ(registerType->GetParameters().GetCount(), 4u);
    EXPECT_EQ(registerType->GetParameters()[1]._name, STRING("DefaultValue"));
    EXPECT_EQ(registerType->GetEvaluate(), nullptr) << "registers only signal";
}

// ---------------------------------------------------------------------------------------------
// Getters.

struct GETTER_CASE
{
    const char* _type;
    VARIABLE_TYPE _elementType;
    VARIABLE_TYPE _variableType;
};

const GETTER_CASE getterCases[] = {
    {"VCE_GET_VARIABLE_BOOL", VT_BOOL, VT_BOOL},
    {"VCE_GET_VARIABLE_INT", VT_INT, VT_INT},
    {"VCE_GET_VARIABLE_FLOAT", VT_FLOAT, VT_FLOAT},
    {"VCE_GET_VARIABLE_VECTOR_2", VT_VECTOR_2, VT_VECTOR_2},
    {"VCE_GET_VARIABLE_VECTOR_3", VT_VECTOR_4, VT_VECTOR_4},
    {"VCE_GET_VARIABLE_FLOAT", VT_FLOAT, VT_INT},
    {"VCE_GET_VARIABLE_INT", VT_INT, VT_FLOAT},
    {"VCE_GET_VARIABLE_BOOL", VT_BOOL, VT_INT},
    {"VCE_GET_VARIABLE_VECTOR_2", VT_VECTOR_2, VT_VECTOR_4},
    {"VCE_GET_VARIABLE_VECTOR_3", VT_VECTOR_4, VT_VECTOR_2},
};

TEST(VceVariableElements, GettersReadOnlyAVariableOfTheirOwnType)
{
    for (const GETTER_CASE& c : getterCases)
        for (const bool dynamic : {false, true})
        {
            SCOPED_TRACE(std::string(c._type) + (dynamic ? " dynamic" : " bound at start") + " over type " +
                         std::to_string(c._variableType));
            const bool match = c._elementType == c._variableType;
            VARIABLE_STORE store;
            const float lanes[4] = {1.5f, -2.5f, 3.25f, 4.0f};
            VARIABLE_ENTRY* variable = AddVariable(store, "Speed", c._variableType, lanes);
            GRAPH_RUN run;
            ASSERT_TRUE(run.Load(Graph({VariableElement(c._type, "Speed", dynamic)})));
            run.Start(&store);
            run._instance->Update();
            const VCE_ELEMENT* getter = run.Element(0);
            ASSERT_NE(getter, nullptr);
            alignas(16) u8 read[16] = {};
            VceReadOutput(getter->Output(0), c._elementType, read);
            if (match)
            {
                EXPECT_TRUE(run.IsActive(0));
                EXPECT_EQ(getter->Output(0)._invalid, 0);
                EXPECT_TRUE(SameValue(c._elementType, read, variable->GetValue()));
            }
            else if (!dynamic)
            {
                EXPECT_FALSE(run.IsActive(0)) << "excluded at start";
                EXPECT_EQ(getter->Output(0)._invalid, 1);
                EXPECT_EQ(static_cast<const VCE_VARIABLE_ABC*>(getter)->GetBinding().GetStore(), nullptr)
                    << "a mismatch releases the binding";
            }
            else
            {
                EXPECT_TRUE(run.IsActive(0));
                EXPECT_EQ(getter->Output(0)._invalid, 0) << "a valid zero";
                EXPECT_TRUE(SameValue(c._elementType, read, VceZeroValue()));
            }
        }
}

TEST(VceVariableElements, AGetterWithoutItsAliasIsExcludedOrReadsZero)
{
    for (const bool dynamic : {false, true})
    {
        VARIABLE_STORE store;
        const float value = 3.0f;
        AddVariable(store, "Speed", VT_FLOAT, &value);
        STORED_GRAPH_ELEMENT element = VariableElement("VCE_GET_VARIABLE_FLOAT", "Speed", dynamic);
        element._parameters[0] = StoredGraphCrc("AliasCRC", NO_CRC);
        element._extraData = CrcBlock(NO_CRC, NO_CRC, dynamic);
        GRAPH_RUN run;
        ASSERT_TRUE(run.Load(Graph({element})));
        run.Start(&store);
        run._instance->Update();
        EXPECT_EQ(run.IsActive(0), dynamic);
        EXPECT_EQ(run.Element(0)->Output(0)._invalid, dynamic ? 0 : 1);
        EXPECT_EQ(run.Element(0)->Output(0).GetFloat(), 0.0f);
    }
}

TEST(VceVariableElements, PathsGoThroughSubStoresAndAnEmptyNameUsesTheCrc)
{
    VARIABLE_STORE store;
    VARIABLE_STORE sub;
    sub.SetName(STRING("Sub"));
    store.AddSubStore(&sub);
    const float inner = 8.0f;
    const float top = 5.0f;
    AddVariable(sub, "Speed", VT_FLOAT, &inner);
    AddVariable(store, "Top", VT_FLOAT, &top);
    STORED_GRAPH_ELEMENT byCrc = VariableElement("VCE_GET_VARIABLE_FLOAT", "", false);
    byCrc._extraData = CrcBlock(TARGET, Crc("Top"), false);
    GRAPH_RUN run;
    ASSERT_TRUE(run.Load(Graph({VariableElement("VCE_GET_VARIABLE_FLOAT", "Sub.Speed", false), byCrc})));
    run.Start(&store);
    run._instance->Update();
    EXPECT_EQ(run.Element(0)->Output(0).GetFloat(), 8.0f);
    EXPECT_EQ(run.Element(1)->Output(0).GetFloat(), 5.0f);
    run._instance.reset();
    store.RemoveSubStore(&sub);
}

TEST(VceVariableElements, AVariableRemovedDuringARunReadsZeroUntilItComesBack)
{
    VARIABLE_STORE store;
    const float first = 2.0f;
    AddVariable(store, "Speed", VT_FLOAT, &first);
    GRAPH_RUN run;
    ASSERT_TRUE(run.Load(Graph({VariableElement("VCE_GET_VARIABLE_FLOAT", "Speed", false)})));
    run.Start(&store);
    run._instance->Update();
    EXPECT_EQ(run.Element(0)->Output(0).GetFloat(), 2.0f);
    ASSERT_TRUE(store.RemoveLocalVariable(Crc("Speed")));
    run._instance->Update();
    EXPECT_EQ(run.Element(0)->Output(0).GetFloat(), 0.0f);
    EXPECT_EQ(run.Element(0)->Output(0)._invalid, 0);
    // Another type under the same name is still missing for this getter.
    AddVariable(store, "Speed", VT_INT);
    run._instance->Update();
    EXPECT_EQ(run.Element(0)->Output(0).GetFloat(), 0.0f);
    ASSERT_TRUE(store.RemoveLocalVariable(Crc("Speed")));
    const float second = 6.0f;
    AddVariable(store, "Speed", VT_FLOAT, &second);
    run._instance->Update();
    EXPECT_EQ(run.Element(0)->Output(0).GetFloat(), 6.0f) << "found again without a new start";
}

// ---------------------------------------------------------------------------------------------
// Setters.

struct SETTER_CASE
{
    const char* _setter;
    const char* _source;
    VARIABLE_TYPE _elementType;
    VARIABLE_TYPE _variableType;
};

const SETTER_CASE setterCases[] = {
    {"VCE_SET_VARIABLE_BOOL", "VCE_GET_LOCAL_VARIABLE_BOOL", VT_BOOL, VT_BOOL},
    {"VCE_SET_VARIABLE_INT", "VCE_GET_LOCAL_VARIABLE_INT", VT_INT, VT_INT},
    {"VCE_SET_VARIABLE_FLOAT", "VCE_GET_LOCAL_VARIABLE_FLOAT", VT_FLOAT, VT_FLOAT},
    {"VCE_SET_VARIABLE_VECTOR_2", "VCE_GET_LOCAL_VARIABLE_VECTOR_2", VT_VECTOR_2, VT_VECTOR_2},
    {"VCE_SET_VARIABLE_FLOAT", "VCE_GET_LOCAL_VARIABLE_FLOAT", VT_FLOAT, VT_INT},
    {"VCE_SET_VARIABLE_INT", "VCE_GET_LOCAL_VARIABLE_INT", VT_INT, VT_BOOL},
    {"VCE_SET_VARIABLE_VECTOR_2", "VCE_GET_LOCAL_VARIABLE_VECTOR_2", VT_VECTOR_2, VT_VECTOR_4},
};

TEST(VceVariableElements, SettersWriteOnlyAVariableOfTheirOwnTypeAndAlwaysPassTheValueOn)
{
    for (const SETTER_CASE& c : setterCases)
    {
        SCOPED_TRACE(std::string(c._setter) + " over type " + std::to_string(c._variableType));
        VARIABLE_STORE store;
        VARIABLE_ENTRY* variable = AddVariable(store, "Target", c._variableType);
        alignas(16) u8 before[16] = {};
        std::memcpy(before, variable->GetValue(), VceValueWidth(c._variableType));
        const SAMPLE_VALUE sample = Sample(c._elementType);
        GRAPH_RUN run;
        ASSERT_TRUE(
            run.Load(Graph({LocalGetter(c._source, "Local", c._elementType, &sample),
                            VariableElement(c._setter, "Target", true, {Link("Value", 0, "Value")})})));
        run.Start(&store);
        run._instance->Update();
        ASSERT_TRUE(run.IsActive(1));
        alignas(16) u8 passed[16] = {};
        VceReadOutput(run.Element(1)->Output(0), c._elementType, passed);
        EXPECT_TRUE(SameValue(c._elementType, passed, sample._held));
        if (c._elementType == c._variableType)
            EXPECT_TRUE(SameValue(c._elementType, variable->GetValue(), sample._held));
        else
            EXPECT_TRUE(SameValue(c._variableType, variable->GetValue(), before)) << "left alone";
    }
}

TEST(VceVariableElements, HasVariableReportsAVariableOfAnyType)
{
    VARIABLE_STORE store;
    AddVariable(store, "Count", VT_INT);
    GRAPH_RUN run;
    STORED_GRAPH_ELEMENT present = StoredGraphElement("VCE_HAS_VARIABLE");
    present._parameters = {StoredGraphCrc("AliasCRC", TARGET), StoredGraphString("VariableName", "Count")};
    present._extraData = CrcBlock(TARGET, NO_CRC, false);
    present._extraData.pop_back();
    STORED_GRAPH_ELEMENT absent = present;
    absent._parameters[1] = StoredGraphString("VariableName", "Missing");
    // Beside a float getter of the same int variable, which fails.
    ASSERT_TRUE(
        run.Load(Graph({present, absent, VariableElement("VCE_GET_VARIABLE_FLOAT", "Count", false)})));
    run.Start(&store);
    run._instance->Update();
    EXPECT_TRUE(run.Element(0)->Output(0).GetBool());
    EXPECT_FALSE(run.Element(1)->Output(0).GetBool());
    EXPECT_FALSE(run.IsActive(2));
    AddVariable(store, "Missing", VT_BOOL);
    run._instance->Update();
    EXPECT_TRUE(run.Element(1)->Output(0).GetBool()) << "bound at the next evaluation";
}

// ---------------------------------------------------------------------------------------------
// Blend.

TEST(VceVariableElements, BlendStepsTowardsTheDestination)
{
    struct CASE
    {
        float _value;
        float _duration;
        float _dt;
        float _expected;
        bool _finished;
    };
    const CASE cases[] = {
        {0.0f, 0.001f, 1.0f / 60.0f, 0.6f, false},
        {9.7f, 0.001f, 1.0f / 60.0f, 10.0f, true},
        {4.0f, 0.001f, 0.0f, 4.0f, false},
        {10.0f, 0.001f, 1.0f / 60.0f, 10.0f, true},
    };
    for (const CASE& c : cases)
    {
        bool finished = !c._finished;
        EXPECT_NEAR(VCE_BLEND_VARIABLE_FLOAT::Step(c._value, 0.0f, 10.0f, c._duration, c._dt, finished),
                    c._expected, 1e-4f);
        EXPECT_EQ(finished, c._finished);
    }
}

STORED_GRAPH BlendGraph(u32 blendVersion, VARIABLE_TYPE variableType)
{
    (void)variableType;
    const SAMPLE_VALUE source = Sample(VT_FLOAT);
    STORED_GRAPH_ELEMENT blend = StoredGraphElement("VCE_BLEND_VARIABLE_FLOAT");
    blend._parameters = {StoredGraphCrc("AliasCRC", TARGET), StoredGraphString("VariableName", "Level"),
                         StoredGraphBool("DynamicVar", false), StoredGraphFloat("BlendDuration", 0.25f)};
    blend._extraData = StoredBlendVariableBlock(blendVersion, TARGET, NO_CRC, true, 0.5f);
    blend._links = {Link("Source", 0, "Value"), Link("Destination", 1, "Value")};
    return Graph({LocalGetter("VCE_GET_LOCAL_VARIABLE_FLOAT", "From", VT_FLOAT, &source),
                  LocalGetter("VCE_GET_LOCAL_VARIABLE_FLOAT", "To", VT_FLOAT, &source), blend});
}

TEST(VceVariableElements, BlendWithoutFrameTimeHoldsTheVariableValue)
{
    VARIABLE_STORE store;
    const float level = 4.0f;
    AddVariable(store, "Level", VT_FLOAT, &level);
    GRAPH_RUN run;
    ASSERT_TRUE(run.Load(BlendGraph(0, VT_FLOAT)));
    run.Start(&store);
    run._instance->Update();
    const VCE_ELEMENT* blend = run.Element(2);
    EXPECT_EQ(blend->Output(0).GetFloat(), 4.0f);
    EXPECT_EQ(blend->Output(0)._invalid, 0);
    EXPECT_EQ(blend->Output(1)._invalid, 1);
    VCE_ELEMENT* definition = run._graph.GetElements()[2];
    EXPECT_EQ(*static_cast<const float*>(definition->GetParameter(Crc("BlendDuration")).GetValue()), 0.5f)
        << "version 0 carries the duration";
}

TEST(VceVariableElements, BlendOfAnotherVersionKeepsTheParameterBlock)
{
    GRAPH_RUN run;
    ASSERT_TRUE(run.Load(BlendGraph(1, VT_FLOAT)));
    VCE_ELEMENT* definition = run._graph.GetElements()[2];
    EXPECT_EQ(*static_cast<const float*>(definition->GetParameter(Crc("BlendDuration")).GetValue()), 0.25f);
    EXPECT_EQ(*static_cast<const bool*>(definition->GetParameter(Crc("DynamicVar")).GetValue()), false);
}

TEST(VceVariableElements, BlendOverAVariableOfAnotherTypeOutputsAnInvalidZero)
{
    VARIABLE_STORE store;
    AddVariable(store, "Level", VT_INT);
    GRAPH_RUN run;
    ASSERT_TRUE(run.Load(BlendGraph(0, VT_INT)));
    run.Start(&store);
    run._instance->Update();
    EXPECT_TRUE(run.IsActive(2)) << "dynamic: it runs";
    EXPECT_EQ(run.Element(2)->Output(0).GetFloat(), 0.0f);
    EXPECT_EQ(run.Element(2)->Output(0)._invalid, 1);
    EXPECT_EQ(run.Element(2)->Output(1)._invalid, 1);
}

TEST(VceVariableElements, BlendFollowsTheClockAndItsTimeScale)
{
    TASK_MANAGER::CreateInstance();
    std::unique_ptr<TIME> clock(TIME::Get() ? nullptr : TIME::Create());
    TIME* time = TIME::Get();
    const float targetBefore = time->GetTargetStep();
    const float scaleBefore = time->GetTimeScale();
    time->SetTargetStep(1000.0f / 60.0f);
    time->Advance();
    struct CASE
    {
        float _timeScale;
        bool _excludeTimeScale;
        float _level;
        float _expected;
        bool _finished;
    };
    const CASE cases[] = {
        {1.0f, false, 0.0f, 0.6f, false},
        {1.0f, false, 9.7f, 10.0f, true},
        {0.0f, false, 0.0f, 0.0f, false},
        {0.0f, true, 0.0f, 0.6f, false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c._level);
        time->SetTimeScaleNow(c._timeScale);
        VARIABLE_STORE store;
        AddVariable(store, "Level", VT_FLOAT, &c._level);
        STORED_GRAPH_ELEMENT blend = StoredGraphElement("VCE_BLEND_VARIABLE_FLOAT");
        blend._parameters = {StoredGraphString("VariableName", "Level"),
                             StoredGraphBool("ExcludeTimeScale", c._excludeTimeScale)};
        blend._extraData = StoredBlendVariableBlock(0, TARGET, NO_CRC, false, 0.001f);
        blend._links = {Link("Source", 0, "Value"), Link("Destination", 1, "Value")};
        GRAPH_RUN run;
        ASSERT_TRUE(run.Load(
            Graph({StoredLocalVariableElement("VCE_GET_LOCAL_VARIABLE_FLOAT", "From", StoredBlockFloat(0.0f)),
                   StoredLocalVariableElement("VCE_GET_LOCAL_VARIABLE_FLOAT", "To", StoredBlockFloat(10.0f)),
                   blend})));
        run.Start(&store);
        run._instance->Update();
        const VCE_ELEMENT* element = run.Element(2);
        EXPECT_NEAR(element->Output(0).GetFloat(), c._expected, 1e-3f);
        EXPECT_EQ(element->Output(1)._invalid, c._finished ? 0 : 1);
    }
    time->SetTimeScaleNow(scaleBefore);
    time->SetTargetStep(targetBefore);
}

// ---------------------------------------------------------------------------------------------
// Local variables.

TEST(VceLocalVariableElements, AStreamedGraphCarriesAnAliasValueThroughALocalVariable)
{
    // get "In" of "Target", set a local variable, get it, set "Out".
    VARIABLE_STORE store;
    const float in = 2.5f;
    AddVariable(store, "In", VT_FLOAT, &in);
    VARIABLE_ENTRY* out = AddVariable(store, "Out", VT_FLOAT);
    GRAPH_RUN run;
    ASSERT_TRUE(run.Load(
        Graph({VariableElement("VCE_GET_VARIABLE_FLOAT", "In", false),
               LocalSetter("VCE_SET_LOCAL_VARIABLE_FLOAT", "Carried", 0, "Value"),
               LocalGetter("VCE_GET_LOCAL_VARIABLE_FLOAT", "Carried", VT_FLOAT),
               VariableElement("VCE_SET_VARIABLE_FLOAT", "Out", false, {Link("Value", 2, "Value")})})));
    run.Start(&store);
    EXPECT_EQ(run._instance->GetActiveElements().GetCount(), 4u);
    run._instance->Update();
    EXPECT_EQ(FloatOf(out), 2.5f);
    EXPECT_EQ(FloatOf(run._instance->FindGraphVariable("Carried")), 2.5f);
}

TEST(VceLocalVariableElements, TheFirstElementNamingAVariableFixesItsTypeAndFirstValue)
{
    const SAMPLE_VALUE three = Sample(VT_INT);
    GRAPH_RUN run;
    ASSERT_TRUE(run.Load(Graph({LocalGetter("VCE_GET_LOCAL_VARIABLE_INT", "Count", VT_INT, &three),
                                LocalGetter("VCE_GET_LOCAL_VARIABLE_FLOAT", "Count", VT_FLOAT),
                                LocalGetter("VCE_GET_LOCAL_VARIABLE_FLOAT", "Zeroed", VT_FLOAT, &three),
                                LocalSetter("VCE_SET_LOCAL_VARIABLE_FLOAT", "Zeroed", 2, "Value")})));
    run.Start(nullptr);
    run._instance->Update();
    const VARIABLE_ENTRY* count = run._instance->FindGraphVariable("Count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetType(), VT_INT);
    EXPECT_EQ(*static_cast<const i32*>(count->GetValue()), -7) << "the getter's default";
    EXPECT_EQ(run.Element(0)->Output(0).GetInt(), -7);
    EXPECT_FALSE(run.IsActive(1)) << "a float getter of an int variable is excluded";
    EXPECT_EQ(run.Element(1)->Output(0)._invalid, 1);
    EXPECT_TRUE(run.IsActive(3));
}

TEST(VceLocalVariableElements, VectorThreeValuesKeepFourLanesAndStoreThree)
{
    const SAMPLE_VALUE sample = Sample(VT_VECTOR_4);
    GRAPH_RUN run;
    ASSERT_TRUE(run.Load(Graph({LocalGetter("VCE_GET_LOCAL_VARIABLE_VECTOR_3", "Dir", VT_VECTOR_4, &sample),
                                LocalSetter("VCE_SET_LOCAL_VARIABLE_VECTOR_3", "Copy", 0, "Value"),
                                LocalGetter("VCE_GET_LOCAL_VARIABLE_VECTOR_3", "Copy", VT_VECTOR_4)})));
    run.Start(nullptr);
    run._instance->Update();
    const float* lanes = run.Element(2)->Output(0).GetVector();
    EXPECT_EQ(lanes[0], 1.5f);
    EXPECT_EQ(lanes[1], -2.5f);
    EXPECT_EQ(lanes[2], 3.25f);
    EXPECT_EQ(lanes[3], 0.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(run.Element(0)) % 16, 0u);
}

struct REGISTER_CASE
{
    const char* _type;
    VARIABLE_TYPE _valueType;
};

const REGISTER_CASE registerCases[] = {
    {"VCE_REGISTER_LOCAL_VARIABLE_BOOL", VT_BOOL},
    {"VCE_REGISTER_LOCAL_VARIABLE_INT", VT_INT},
    {"VCE_REGISTER_LOCAL_VARIABLE_FLOAT", VT_FLOAT},
    {"VCE_REGISTER_LOCAL_VARIABLE_VECTOR_2", VT_VECTOR_2},
    {"VCE_REGISTER_LOCAL_VARIABLE_VECTOR_3", VT_VECTOR_4},
};

TEST(VceLocalVariableElements, RegistersPublishTheGraphVariableWhileTheGraphRuns)
{
    for (const REGISTER_CASE& c : registerCases)
    {
        SCOPED_TRACE(c._type);
        VARIABLE_STORE store;
        GRAPH_RUN run;
        STORED_GRAPH_ELEMENT registerElement = Register(c._type, "Own", c._valueType, "Published");
        ASSERT_TRUE(run.Load(Graph({registerElement})));
        run.Start(&store);
        ASSERT_TRUE(run.IsActive(0));
        const VARIABLE_ENTRY* graphVariable = run._instance->FindGraphVariable("Own");
        ASSERT_NE(graphVariable, nullptr);
        VARIABLE_ENTRY* published = store.FindVariableByCrc(Crc("Published"));
        ASSERT_NE(published, nullptr);
        EXPECT_EQ(published->GetType(), c._valueType);
        EXPECT_EQ(published->GetValue(), graphVariable->GetValue()) << "the same storage";
        EXPECT_TRUE(SameValue(c._valueType, graphVariable->GetValue(), Sample(c._valueType)._held));
        EXPECT_EQ(run.Element(0)->Output(0)._invalid, 0);
        run._instance->Stop();
        EXPECT_EQ(store.FindVariableByCrc(Crc("Published")), nullptr) << "withdrawn at stop";
        EXPECT_NE(run._instance->FindGraphVariable("Own"), nullptr) << "the graph variable stays";
        run.Start(&store);
        EXPECT_NE(store.FindVariableByCrc(Crc("Published")), nullptr) << "published again";
    }
}

TEST(VceLocalVariableElements, ARefusedRegisterHoldsBackItsReaders)
{
    struct CASE
    {
        const char* _name;
        bool _takenName;
        bool _otherType;
        bool _connected;
    };
    const CASE cases[] = {
        {"name taken", true, false, true},
        {"graph variable of another type", false, true, true},
        {"alias without a store", false, false, false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        VARIABLE_STORE store;
        if (c._takenName)
            AddVariable(store, "Published", VT_FLOAT);
        std::vector<STORED_GRAPH_ELEMENT> elements;
        if (c._otherType)
            elements.push_back(LocalGetter("VCE_GET_LOCAL_VARIABLE_INT", "Own", VT_INT));
        elements.push_back(Register("VCE_REGISTER_LOCAL_VARIABLE_FLOAT", "Own", VT_FLOAT, "Published"));
        const u32 registerAt = static_cast<u32>(elements.size() - 1);
        STORED_GRAPH_ELEMENT reader = LocalGetter("VCE_GET_LOCAL_VARIABLE_BOOL", "Flag", VT_BOOL);
        reader._links = {STORED_GRAPH_LINK{"Input", 1, registerAt, "Output"}};
        elements.push_back(reader);
        GRAPH_RUN run;
        ASSERT_TRUE(run.Load(Graph(elements)));
        run.Start(c._connected ? &store : nullptr);
        run._instance->Update();
        EXPECT_FALSE(run.IsActive(registerAt));
        EXPECT_EQ(run.Element(registerAt)->Output(0)._invalid, 1);
        EXPECT_NE(run.Element(registerAt + 1)->GetFlags() & VCE_ELEMENT::FLAG_INPUTS_INVALID, 0u)
            << "a reader through its optional input is held back";
        EXPECT_NE(run._instance->FindGraphVariable("Own"), nullptr);
        if (c._takenName)
        {
            EXPECT_NE(store.FindVariableByCrc(Crc("Published"))->GetLocal(), nullptr) << "untouched";
        }
    }
}

TEST(VceLocalVariableElements, APublishedVariableSurvivesItsStoreAndAReconnectedAlias)
{
    GRAPH_RUN run;
    ASSERT_TRUE(
        run.Load(Graph({Register("VCE_REGISTER_LOCAL_VARIABLE_FLOAT", "Own", VT_FLOAT, "Published")})));
    {
        VARIABLE_STORE store;
        run.Start(&store);
        EXPECT_NE(store.FindVariableByCrc(Crc("Published")), nullptr);
    }
    EXPECT_EQ(static_cast<const VCE_REGISTER_LOCAL_VARIABLE_FLOAT*>(run.Element(0))->GetPublished(), nullptr);
    run._instance->Stop();

    VARIABLE_STORE first;
    VARIABLE_STORE second;
    run.Start(&first);
    run._instance->ConnectAlias(TARGET, &second);
    run._instance->Stop();
    EXPECT_EQ(first.FindVariableByCrc(Crc("Published")), nullptr) << "withdrawn from where it went";
    run.Start(&first);
    run._instance.reset();
    EXPECT_EQ(first.FindVariableByCrc(Crc("Published")), nullptr) << "withdrawn when the instance goes";
}

TEST(VceLocalVariableElements, WritesThroughThePublishedEntryReachTheGraph)
{
    VARIABLE_STORE store;
    GRAPH_RUN run;
    ASSERT_TRUE(run.Load(Graph({Register("VCE_REGISTER_LOCAL_VARIABLE_FLOAT", "Own", VT_FLOAT, "Published"),
                                LocalGetter("VCE_GET_LOCAL_VARIABLE_FLOAT", "Own", VT_FLOAT)})));
    run.Start(&store);
    const float written = 9.0f;
    store.FindVariableByCrc(Crc("Published"))->SetValue(&written);
    run._instance->Update();
    EXPECT_EQ(run.Element(1)->Output(0).GetFloat(), 9.0f);
}

TEST(VceLocalVariableElements, InstancesOnJobWorkersReadOneStoreWhileItGrows)
{
    JOB_MANAGER::CreateInstance(4, 0);
    TASK_MANAGER* tasks = TASK_MANAGER::Get();
    VCE_SCHEDULER scheduler;
    VCE_SCHEDULER::SetCurrent(&scheduler);
    const VCE_UPDATE_KEY jobKey = {FP_VARIABLECONNECTOR_INTERNAL_JOB, FP_VARIABLECONNECTOR_INTERNAL_SYNCHRO,
                                   5};
    {
        // Every instance reads "In" of one shared store and writes "Out" of its own.
        VARIABLE_STORE shared;
        float in = 0.0f;
        AddVariable(shared, "In", VT_FLOAT, &in);
        STORED_GRAPH stored =
            Graph({StoredVariableElement("VCE_GET_VARIABLE_FLOAT", "Shared", "In", false),
                   LocalSetter("VCE_SET_LOCAL_VARIABLE_FLOAT", "Carried", 0, "Value"),
                   LocalGetter("VCE_GET_LOCAL_VARIABLE_FLOAT", "Carried", VT_FLOAT),
                   VariableElement("VCE_SET_VARIABLE_FLOAT", "Out", false, {Link("Value", 2, "Value")})});
        stored._names.push_back("Shared");
        RegisterAllElementTypes();
        const std::vector<u8> bytes = BuildGraphStream(stored);
        CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
        VCE_GRAPH graph;
        ASSERT_TRUE(graph.Read(stream));
        constexpr u32 INSTANCES = 7;
        std::vector<std::unique_ptr<VARIABLE_STORE>> own;
        std::vector<std::unique_ptr<VCE_GRAPH_INSTANCE>> instances;
        for (u32 i = 0; i < INSTANCES; ++i)
        {
            own.push_back(std::make_unique<VARIABLE_STORE>());
            AddVariable(*own.back(), "Out", VT_FLOAT);
            instances.push_back(std::make_unique<VCE_GRAPH_INSTANCE>(graph));
            instances.back()->ConnectAlias(TARGET, own.back().get());
            instances.back()->ConnectAlias(Crc("Shared"), &shared);
            instances.back()->Start(jobKey);
            ASSERT_EQ(instances.back()->GetActiveElements().GetCount(), 4u);
        }
        for (u32 frame = 1; frame <= 30; ++frame)
        {
            in = static_cast<float>(frame);
            shared.FindVariableByCrc(Crc("In"))->SetValue(&in);
            // The shared store grows while the workers read it: the readers' bindings hear of it.
            std::thread grower(
                [&shared, frame]
                {
                    const std::string name = "Extra" + std::to_string(frame);
                    shared.GetOrCreateLocalVariable(STRING(name.c_str()), VT_INT, true);
                });
            tasks->RunPhase(FP_VARIABLECONNECTOR_INTERNAL_JOB);
            tasks->RunPhase(FP_VARIABLECONNECTOR_INTERNAL_SYNCHRO);
            grower.join();
            for (u32 i = 0; i < INSTANCES; ++i)
                ASSERT_EQ(FloatOf(own[i]->FindVariableByCrc(Crc("Out"))), in) << "instance " << i;
        }
        for (auto& instance : instances)
            instance->Stop();
        instances.clear();
    }
    VCE_SCHEDULER::SetCurrent(nullptr);
    JOB_MANAGER::DestroyInstance();
}

// ---------------------------------------------------------------------------------------------
// Graphs built in code.

TEST(VceVariableElements, AGraphBuiltInCodeInReverseOrderRunsSorted)
{
    RegisterAllElementTypes();
    VARIABLE_STORE store;
    const i32 in = 41;
    AddVariable(store, "In", VT_INT, &in);
    VARIABLE_ENTRY* out = AddVariable(store, "Out", VT_INT);
    auto make = [](const char* type)
    {
        VCE_ELEMENT* element = nullptr;
        VCE_ELEMENT::Create(Crc(type), element, nullptr);
        return element;
    };
    VCE_ELEMENT* setOut = make("VCE_SET_VARIABLE_INT");
    VCE_ELEMENT* getLocal = make("VCE_GET_LOCAL_VARIABLE_INT");
    VCE_ELEMENT* setLocal = make("VCE_SET_LOCAL_VARIABLE_INT");
    VCE_ELEMENT* getIn = make("VCE_GET_VARIABLE_INT");
    ASSERT_TRUE(setOut && getLocal && setLocal && getIn);
    for (VCE_ELEMENT* element : {getIn, setOut})
    {
        EXPECT_TRUE(element->GetParameter(Crc("AliasCRC")).SetCrc(TARGET));
        EXPECT_TRUE(element->GetParameter(Crc("DynamicVar")).SetBool(false));
    }
    EXPECT_TRUE(getIn->GetParameter(Crc("VariableName")).SetString(STRING("In")));
    EXPECT_TRUE(setOut->GetParameter(Crc("VariableName")).SetString(STRING("Out")));
    EXPECT_TRUE(setLocal->GetParameter(Crc("VariableName")).SetString(STRING("Carried")));
    EXPECT_TRUE(getLocal->GetParameter(Crc("VariableName")).SetString(STRING("Carried")));
    EXPECT_FALSE(getIn->GetParameter(Crc("AliasCRC")).SetInt(1)) << "the view checks the type";

    auto graph = std::make_unique<VCE_GRAPH>();
    for (VCE_ELEMENT* element : {setOut, getLocal, setLocal, getIn})
        graph->AddElement(element);
    graph->AddAliasName(STRING("Target"));
    ASSERT_TRUE(setLocal->ConnectInput(0, getIn, 0));
    ASSERT_TRUE(getLocal->ConnectInput(0, setLocal, 0));
    ASSERT_TRUE(setOut->ConnectInput(0, getLocal, 0));
    {
        VCE_GRAPH_SORTER sorter(*graph);
        EXPECT_TRUE(sorter.Sort());
    }
    graph->Finalize();
    EXPECT_EQ(graph->GetElements()[0], getIn);
    EXPECT_EQ(graph->GetElements()[3], setOut);

    VCE_SCHEDULER scheduler;
    VCE_SCHEDULER::SetCurrent(&scheduler);
    {
        VCE_GRAPH_INSTANCE instance(*graph);
        instance.ConnectAlias(TARGET, &store);
        instance.Start(RUN_KEY);
        EXPECT_EQ(instance.GetActiveElements().GetCount(), 4u);
        instance.Update();
        EXPECT_EQ(*static_cast<const i32*>(out->GetValue()), 41);
    }
    VCE_SCHEDULER::SetCurrent(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Stored type blocks.

struct BLOCK_CASE
{
    const char* _type;
    STORED_GRAPH_ELEMENT (*_make)();
};

STORED_GRAPH_ELEMENT GetterBlock(const char* type)
{
    return VariableElement(type, "X", true);
}

const BLOCK_CASE blockCases[] = {
    {"VCE_GET_VARIABLE_BOOL", [] { return GetterBlock("VCE_GET_VARIABLE_BOOL"); }},
    {"VCE_GET_VARIABLE_INT", [] { return GetterBlock("VCE_GET_VARIABLE_INT"); }},
    {"VCE_GET_VARIABLE_FLOAT", [] { return GetterBlock("VCE_GET_VARIABLE_FLOAT"); }},
    {"VCE_GET_VARIABLE_VECTOR_2", [] { return GetterBlock("VCE_GET_VARIABLE_VECTOR_2"); }},
    {"VCE_GET_VARIABLE_VECTOR_3", [] { return GetterBlock("VCE_GET_VARIABLE_VECTOR_3"); }},
    {"VCE_HAS_VARIABLE",
     []
     {
         STORED_GRAPH_ELEMENT element = StoredGraphElement("VCE_HAS_VARIABLE");
         element._extraData = CrcBlock(TARGET, NO_CRC, false);
         element._extraData.pop_back();
         return element;
     }},
    {"VCE_BLEND_VARIABLE_FLOAT", [] { return BlendGraph(0, VT_FLOAT)._elements[2]; }},
    {"VCE_GET_LOCAL_VARIABLE_BOOL",
     []
     {
         const SAMPLE_VALUE value = Sample(VT_BOOL);
         return LocalGetter("VCE_GET_LOCAL_VARIABLE_BOOL", "X", VT_BOOL, &value);
     }},
    {"VCE_GET_LOCAL_VARIABLE_VECTOR_3",
     []
     {
         const SAMPLE_VALUE value = Sample(VT_VECTOR_4);
         return LocalGetter("VCE_GET_LOCAL_VARIABLE_VECTOR_3", "X", VT_VECTOR_4, &value);
     }},
    {"VCE_SET_LOCAL_VARIABLE_INT",
     []
     {
         STORED_GRAPH_ELEMENT element = LocalSetter("VCE_SET_LOCAL_VARIABLE_INT", "X", 0, "Value");
         element._links.clear();
         return element;
     }},
    {"VCE_REGISTER_LOCAL_VARIABLE_VECTOR_2",
     [] { return Register("VCE_REGISTER_LOCAL_VARIABLE_VECTOR_2", "X", VT_VECTOR_2, "Y"); }},
    {"VCE_REGISTER_LOCAL_VARIABLE_VECTOR_3",
     [] { return Register("VCE_REGISTER_LOCAL_VARIABLE_VECTOR_3", "X", VT_VECTOR_4, "Y"); }},
};

TEST(VceVariableElements, TypeBlocksCutShortFailTheLoad)
{
    for (const BLOCK_CASE& c : blockCases)
    {
        SCOPED_TRACE(c._type);
        STORED_GRAPH_ELEMENT whole = c._make();
        whole._links.clear();
        {
            GRAPH_RUN run;
            EXPECT_TRUE(run.Load(Graph({whole}))) << "the whole block loads";
        }
        for (const size_t cut : {size_t{1}, whole._extraData.size()})
        {
            STORED_GRAPH_ELEMENT element = whole;
            element._extraData.resize(element._extraData.size() - cut);
            GRAPH_RUN run;
            STRING error;
            EXPECT_FALSE(run.Load(Graph({element}), &error)) << "cut by " << cut;
            EXPECT_NE(std::string(error.GetData()).find("cut short"), std::string::npos) << error.GetData();
        }
    }
}

TEST(VceVariableElements, TheVectorThreeGetterBlockIsFourBytesAndTheOthersThirteen)
{
    EXPECT_EQ(GetterBlock("VCE_GET_VARIABLE_VECTOR_3")._extraData.size(), 4u);
    EXPECT_EQ(GetterBlock("VCE_GET_VARIABLE_INT")._extraData.size(), 13u);
    // A thirteen-byte block given to the vector-3 getter leaves nine bytes the links then misread.
    STORED_GRAPH_ELEMENT element = GetterBlock("VCE_GET_VARIABLE_VECTOR_3");
    element._extraData = CrcBlock(TARGET, NO_CRC, true);
    GRAPH_RUN run;
    EXPECT_FALSE(run.Load(Graph({element})));
}

TEST(VceVariableElements, ALocalTextLongerThanTheStreamFailsWithoutReservingIt)
{
    STORED_GRAPH_ELEMENT element = LocalSetter("VCE_SET_LOCAL_VARIABLE_INT", "X", 0, "Value");
    element._links.clear();
    // A text length far past the stream.
    element._extraData = {0, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F};
    GRAPH_RUN run;
    STRING error;
    EXPECT_FALSE(run.Load(Graph({element}), &error));
}
} // namespace KMT::velements_test
