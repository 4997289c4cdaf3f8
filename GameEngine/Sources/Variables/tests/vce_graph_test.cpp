// Graph definitions: the stored stream in each version, links, failures, ordering and pruning,
// graphs built in code and the instance pool.
#include "GameEngine/Sources/Variables/tests/vce_test_types.h"

#include "GameEngine/Sources/Variables/vce_graph.h"
#include "GameEngine/Sources/Variables/vce_graph_instance.h"
#include "GameEngine/Sources/Variables/vce_graph_sorter.h"

#include "core/chunk_stream.h"

#include "GameEngine/Sources/Variables/ConnectorElements/register_all_element_types.h"

#include "tools/graph_stream_writer.h"
#include "tools/variable_element_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
using namespace vce_test;

bool ReadStored(VCE_GRAPH& graph, const std::vector<u8>& bytes, STRING* error = nullptr,
                VCE_GRAPH_SOURCE source = {})
{
    RegisterTestElementTypes();
    CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
    return graph.Read(stream, source, error);
}

STORED_GRAPH_LINK Link(const char* input, u32 source, const char* output = "Output")
{
    return STORED_GRAPH_LINK{input, 1, source, output};
}

STORED_GRAPH_ELEMENT Constant(float value, u32 tag = 0xFFFFFFFFu)
{
    STORED_GRAPH_ELEMENT element = StoredGraphElement("VCE_TEST_CONSTANT");
    element._parameters = {StoredGraphFloat("Value", value)};
    element._tag = tag;
    return element;
}

STORED_GRAPH_ELEMENT Add(u32 left, u32 right)
{
    STORED_GRAPH_ELEMENT element = StoredGraphElement("VCE_TEST_ADD");
    element._links = {Link("Left", left), Link("Right", right)};
    return element;
}

STORED_GRAPH_ELEMENT Recorder(std::vector<STORED_GRAPH_LINK> links)
{
    STORED_GRAPH_ELEMENT element = StoredGraphElement("VCE_TEST_RECORDER");
    element._links = std::move(links);
    return element;
}

// A local-variable element of the real types, its int setters fed by the element at source.
STORED_GRAPH_ELEMENT LocalVariable(const char* typeName, const char* variable, u32 source = 0)
{
    const std::string type = typeName;
    const bool setter = type.rfind("VCE_SET_", 0) == 0;
    const bool isFloat = type.find("FLOAT") != std::string::npos;
    STORED_GRAPH_ELEMENT element = StoredLocalVariableElement(typeName, variable,
                                                              setter    ? std::vector<u8>{}
                                                              : isFloat ? StoredBlockFloat(0.0f)
                                                                        : StoredBlockInt(0));
    if (setter)
        element._links = {Link("Input", source, "Value")};
    return element;
}

// The type names of the graph's elements in list order.
std::vector<std::string> TypeNames(const VCE_GRAPH& graph)
{
    std::vector<std::string> names;
    for (const VCE_ELEMENT* element : graph.GetElements())
        names.push_back(element->GetDescriptor()->GetTypeName());
    return names;
}

float ConstantValue(const VCE_ELEMENT* element)
{
    return static_cast<const TEST_CONSTANT*>(element)->_value;
}

void ExpectIndicesArePositions(const VCE_GRAPH& graph)
{
    for (u32 i = 0; i < graph.GetElements().GetCount(); ++i)
        EXPECT_EQ(graph.GetElements()[i]->GetIndex(), static_cast<i32>(i));
}

TEST(VceGraphStream, VersionZeroGivesAnEmptyGraphWithOneReadyInstance)
{
    VCE_GRAPH graph;
    STORED_GRAPH stored;
    stored._version = 0;
    EXPECT_TRUE(ReadStored(graph, BuildGraphStream(stored)));
    EXPECT_EQ(graph.GetElements().GetCount(), 0u);
    EXPECT_EQ(graph.GetInputTotal(), 0u);
    EXPECT_EQ(graph.GetOutputTotal(), 0u);
    EXPECT_EQ(graph.GetFlags(), VCE_GRAPH::FLAG_NO_UPDATE_DURING_PAUSE);
    EXPECT_EQ(graph.GetPooledCount(), 1u);
}

TEST(VceGraphStream, VersionOneDropsItsNamesAndSortsADiamond)
{
    // Stored sources first: A, C, B, D with D reading B then C, both reading A.
    STORED_GRAPH stored;
    stored._version = 1;
    stored._names = {"Pad1", "Character"};
    STORED_GRAPH_ELEMENT a = Constant(1.0f);
    STORED_GRAPH_ELEMENT c = Recorder({Link("Value", 0)});
    STORED_GRAPH_ELEMENT b = Recorder({Link("Value", 0)});
    STORED_GRAPH_ELEMENT d = Add(2, 1);
    stored._elements = {a, c, b, d};
    VCE_GRAPH graph;
    ASSERT_TRUE(ReadStored(graph, BuildGraphStream(stored)));
    EXPECT_TRUE(graph.GetAliasNames().IsEmpty());
    ASSERT_EQ(graph.GetElements().GetCount(), 4u);
    const ARRAY<VCE_ELEMENT*>& elements = graph.GetElements();
    EXPECT_EQ(TypeNames(graph), (std::vector<std::string>{"VCE_TEST_CONSTANT", "VCE_TEST_RECORDER",
                                                          "VCE_TEST_RECORDER", "VCE_TEST_ADD"}));
    // B (D's first input) comes before C.
    EXPECT_EQ(elements[3]->GetInputs()[0]._source->_owner, elements[1]);
    EXPECT_EQ(elements[3]->GetInputs()[1]._source->_owner, elements[2]);
    ExpectIndicesArePositions(graph);
    EXPECT_EQ(graph.GetInputTotal(), 2u + 2u + 2u + 1u);
    EXPECT_EQ(graph.GetOutputTotal(), 4u);
}

TEST(VceGraphStream, VersionOnePrunesUnlinkedInputsAndTheirReaders)
{
    STORED_GRAPH stored;
    stored._version = 1;
    stored._elements = {
        Constant(1.0f),
        Recorder({}),                                       // "Value" unlinked: goes
        Recorder({Link("Value", 1)}),                       // reads the pruned one: goes
        Recorder({Link("Value", 0)}),                       // stays
        Recorder({Link("Value", 0), Link("Opt_Value", 1)}), // only optionally fed by it: stays
    };
    VCE_GRAPH graph;
    ASSERT_TRUE(ReadStored(graph, BuildGraphStream(stored)));
    EXPECT_EQ(graph.GetElements().GetCount(), 3u);
    EXPECT_EQ(graph.GetRemovedCount(), 2u);
    ExpectIndicesArePositions(graph);
    EXPECT_EQ(graph.GetInputTotal(), 1u + 2u + 2u) << "pruned elements size no instance";
}

TEST(VceGraphStream, VersionOnePrunesALocalVariableNameUsedWithAnotherType)
{
    RegisterAllElementTypes();
    STORED_GRAPH stored;
    stored._version = 1;
    stored._elements = {
        LocalVariable("VCE_GET_LOCAL_VARIABLE_INT", "Count"),
        LocalVariable("VCE_SET_LOCAL_VARIABLE_INT", "Count", 0),
        LocalVariable("VCE_GET_LOCAL_VARIABLE_FLOAT", "Count"),
        LocalVariable("VCE_GET_LOCAL_VARIABLE_FLOAT", "Other"),
    };
    VCE_GRAPH graph;
    ASSERT_TRUE(ReadStored(graph, BuildGraphStream(stored)));
    std::vector<std::string> names = TypeNames(graph);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VCE_GET_LOCAL_VARIABLE_FLOAT", "VCE_GET_LOCAL_VARIABLE_INT",
                                               "VCE_SET_LOCAL_VARIABLE_INT"}));
    EXPECT_EQ(graph.GetRemovedCount(), 1u);
    for (VCE_ELEMENT* element : graph.GetElements())
    {
        if (std::string(element->GetDescriptor()->GetTypeName()) != "VCE_GET_LOCAL_VARIABLE_FLOAT")
            continue;
        EXPECT_EQ(*static_cast<const STRING*>(element->GetParameter(NameCrc("VariableName")).GetValue()),
                  STRING("Other"))
            << "the float reader of the int variable goes";
    }
}

TEST(VceGraphStream, VersionsTwoAndThreeKeepStoredOrderAndTags)
{
    for (u32 version : {2u, 3u})
    {
        STORED_GRAPH stored;
        stored._version = version;
        stored._names = {"Target", "Pad1", "Target"};
        stored._flags = 0x10;
        // Two independent elements no one reads, and an unlinked recorder: nothing moves or goes.
        stored._elements = {Constant(1.0f, 11), Constant(2.0f, 12), Recorder({})};
        stored._elements[2]._tag = 13;
        VCE_GRAPH graph;
        ASSERT_TRUE(ReadStored(graph, BuildGraphStream(stored))) << version;
        ASSERT_EQ(graph.GetElements().GetCount(), 3u);
        EXPECT_EQ(ConstantValue(graph.GetElements()[0]), 1.0f);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(graph.GetElements()[i]->GetTag(), 11 + i);
        ExpectIndicesArePositions(graph);
        if (version == 2)
        {
            EXPECT_TRUE(graph.GetAliasNames().IsEmpty());
            EXPECT_EQ(graph.GetFlags(), 1u);
            continue;
        }
        ASSERT_EQ(graph.GetAliasNames().GetCount(), 2u) << "a second name of the same CRC is dropped";
        EXPECT_STREQ(graph.GetAliasNames()[0]->_name.GetData(), "Target");
        EXPECT_EQ(graph.GetAliasNames()[1]->_crc, NameCrc("Pad1"));
        EXPECT_EQ(graph.GetFlags(), 0x10u);
    }
}

TEST(VceGraphStream, AnUnsupportedVersionLeavesTheGraphUnchanged)
{
    STORED_GRAPH stored;
    stored._version = 3;
    stored._elements = {Constant(1.0f)};
    VCE_GRAPH graph;
    ASSERT_TRUE(ReadStored(graph, BuildGraphStream(stored)));
    STORED_GRAPH later;
    later._version = 4;
    STRING error;
    EXPECT_FALSE(ReadStored(graph, BuildGraphStream(later), &error));
    EXPECT_EQ(graph.GetElements().GetCount(), 1u);
    EXPECT_NE(std::string(error.GetData()).find("version 4"), std::string::npos);
}

struct LINK_CASE
{
    const char* _name;
    STORED_GRAPH_LINK _link;
    bool _linked;
};

TEST(VceGraphStream, LinksThatDoNotResolveAreDropped)
{
    const LINK_CASE cases[] = {
        {"an earlier element", Link("Value", 0), true},
        {"its own element", Link("Value", 1), false},
        {"a later element", Link("Value", 2), false},
        {"an unknown input name", Link("Nothing", 0), false},
        {"an unknown output name", Link("Value", 0, "Out"), false},
        {"a linked byte other than 1", STORED_GRAPH_LINK{"Value", 2, 0, ""}, false},
        {"a refused type", Link("Value", 3), false},
    };
    for (const LINK_CASE& c : cases)
    {
        STORED_GRAPH stored;
        stored._version = 3;
        STORED_GRAPH_ELEMENT source = Constant(1.0f);
        STORED_GRAPH_ELEMENT integer = StoredGraphElement("VCE_TEST_INT_SOURCE");
        stored._elements = {source, Recorder({c._link}), Constant(2.0f)};
        if (c._link._source == 3)
        {
            stored._elements = {source, integer, integer, integer, Recorder({c._link})};
        }
        VCE_GRAPH graph;
        ASSERT_TRUE(ReadStored(graph, BuildGraphStream(stored))) << c._name;
        const VCE_ELEMENT* reader = graph.GetElements()[c._link._source == 3 ? 4 : 1];
        EXPECT_EQ(reader->GetInputs()[0]._source != nullptr, c._linked) << c._name;
    }
}

TEST(VceGraphStream, AnEntryLinksTheInputOfItsOrdinalWhateverItsName)
{
    STORED_GRAPH stored;
    stored._version = 3;
    // The first entry names "Opt_Value" but links input 0 ("Value").
    stored._elements = {Constant(1.0f), Recorder({Link("Opt_Value", 0)})};
    VCE_GRAPH graph;
    ASSERT_TRUE(ReadStored(graph, BuildGraphStream(stored)));
    const VCE_ELEMENT* reader = graph.GetElements()[1];
    EXPECT_NE(reader->GetInputs()[0]._source, nullptr);
    EXPECT_EQ(reader->GetInputs()[1]._source, nullptr);
}

TEST(VceGraphStream, AnUnregisteredTypeFailsTheLoadNamingItsOwner)
{
    STORED_GRAPH stored;
    stored._version = 3;
    stored._names = {"Target"};
    stored._elements = {Constant(1.0f), StoredGraphElement("VCE_NOT_REGISTERED"), Constant(2.0f)};
    VCE_GRAPH graph;
    STRING error;
    EXPECT_FALSE(ReadStored(graph, BuildGraphStream(stored), &error, VCE_GRAPH_SOURCE{42, 0x1234}));
    const std::string message = error.GetData();
    EXPECT_NE(message.find("class 42"), std::string::npos) << message;
    EXPECT_NE(message.find("instance 0x1234"), std::string::npos) << message;
    EXPECT_NE(message.find("element 1"), std::string::npos) << message;
    EXPECT_TRUE(graph.GetElements().IsEmpty());
    EXPECT_TRUE(graph.GetAliasNames().IsEmpty());
}

TEST(VceGraphStream, EveryCutShortStreamFailsCleanly)
{
    STORED_GRAPH stored;
    stored._version = 3;
    stored._names = {"Target"};
    STORED_GRAPH_ELEMENT all = StoredGraphElement("VCE_TEST_ALL_PARAMETERS");
    all._locals = {{VT_FLOAT, "Scratch"}};
    all._parameters = {StoredGraphString("VariableName", "Speed"), StoredGraphVector4("Direction", 1, 2, 3)};
    stored._elements = {Constant(1.0f), Recorder({Link("Value", 0)}), all};
    const std::vector<u8> bytes = BuildGraphStream(stored);
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const std::vector<u8> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        VCE_GRAPH graph;
        EXPECT_FALSE(ReadStored(graph, cut)) << length;
        EXPECT_TRUE(graph.GetElements().IsEmpty()) << length;
    }
    VCE_GRAPH graph;
    EXPECT_TRUE(ReadStored(graph, bytes));
}

TEST(VceGraphStream, CountsPastTheBytesLeftAreRefusedBeforeAnythingIsReserved)
{
    struct CASE
    {
        const char* _name;
        std::vector<u8> _bytes;
    };
    const CASE cases[] = {
        {"alias count", {3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"element count", {2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"alias length", {3, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const CASE& c : cases)
    {
        VCE_GRAPH graph;
        STRING error;
        EXPECT_FALSE(ReadStored(graph, c._bytes, &error)) << c._name;
        EXPECT_EQ(graph.GetElements().GetCapacity(), 0u) << c._name;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(VceGraphSorter, AReversedChainIsPutInOrder)
{
    VCE_GRAPH graph;
    TEST_CONSTANT* a = MakeElement<TEST_CONSTANT>();
    TEST_RECORDER* b = MakeElement<TEST_RECORDER>();
    TEST_RECORDER* c = MakeElement<TEST_RECORDER>();
    graph.AddElement(c);
    graph.AddElement(b);
    graph.AddElement(a);
    ASSERT_TRUE(b->ConnectInput(0, a, 0));
    ASSERT_TRUE(c->ConnectInput(0, b, 0));
    VCE_GRAPH_SORTER sorter(graph);
    EXPECT_TRUE(sorter.Sort());
    ASSERT_EQ(graph.GetElements().GetCount(), 3u);
    EXPECT_EQ(graph.GetElements()[0], a);
    EXPECT_EQ(graph.GetElements()[1], b);
    EXPECT_EQ(graph.GetElements()[2], c);
    ExpectIndicesArePositions(graph);
}

TEST(VceGraphSorter, AReversedDiamondTakesItsReadersPinOrder)
{
    VCE_GRAPH graph;
    TEST_CONSTANT* a = MakeElement<TEST_CONSTANT>();
    TEST_RECORDER* b = MakeElement<TEST_RECORDER>();
    TEST_RECORDER* c = MakeElement<TEST_RECORDER>();
    TEST_ADD* d = MakeElement<TEST_ADD>();
    for (VCE_ELEMENT* element : std::vector<VCE_ELEMENT*>{d, c, b, a})
        graph.AddElement(element);
    ASSERT_TRUE(b->ConnectInput(0, a, 0));
    ASSERT_TRUE(c->ConnectInput(0, a, 0));
    ASSERT_TRUE(d->ConnectInput(0, b, 0));
    ASSERT_TRUE(d->ConnectInput(1, c, 0));
    VCE_GRAPH_SORTER sorter(graph);
    EXPECT_TRUE(sorter.Sort());
    const std::vector<VCE_ELEMENT*> expected = {a, b, c, d};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(graph.GetElements()[i], expected[i]) << i;
}

TEST(VceGraphSorter, IndependentElementsKeepTheirOrderAndAnEmptyGraphIsSorted)
{
    VCE_GRAPH graph;
    TEST_CONSTANT* first = MakeElement<TEST_CONSTANT>();
    TEST_CONSTANT* second = MakeElement<TEST_CONSTANT>();
    graph.AddElement(first);
    graph.AddElement(second);
    VCE_GRAPH_SORTER sorter(graph);
    EXPECT_TRUE(sorter.Sort());
    EXPECT_EQ(graph.GetElements()[0], first);
    EXPECT_EQ(graph.GetElements()[1], second);
    VCE_GRAPH empty;
    VCE_GRAPH_SORTER emptySorter(empty);
    EXPECT_TRUE(emptySorter.Sort());
}

TEST(VceGraphSorter, PrunedElementsAreDeletedWithTheirDefinition)
{
    VCE_GRAPH graph;
    TEST_RECORDER* unlinked = MakeElement<TEST_RECORDER>();
    TEST_RECORDER* reader = MakeElement<TEST_RECORDER>();
    graph.AddElement(reader);
    graph.AddElement(unlinked);
    ASSERT_TRUE(reader->ConnectInput(0, unlinked, 0));
    {
        VCE_GRAPH_SORTER sorter(graph);
        EXPECT_FALSE(sorter.Sort());
        EXPECT_EQ(sorter.GetRemoved().GetCount(), 2u);
    }
    EXPECT_TRUE(graph.GetElements().IsEmpty());
    EXPECT_EQ(graph.GetRemovedCount(), 2u);
    // The graph's destructor frees them (the leak checkers of the sanitizer builds would say).
}

TEST(VceGraphSorter, LocalVariablesOfOneNameAndTypeStay)
{
    RegisterAllElementTypes();
    VCE_GRAPH graph;
    VCE_ELEMENT* set = nullptr;
    VCE_ELEMENT* get = nullptr;
    VCE_ELEMENT::Create(NameCrc("VCE_SET_LOCAL_VARIABLE_INT"), set, nullptr);
    VCE_ELEMENT::Create(NameCrc("VCE_GET_LOCAL_VARIABLE_INT"), get, nullptr);
    ASSERT_TRUE(set && get);
    EXPECT_TRUE(set->GetParameter(NameCrc("VariableName")).SetString(STRING("Count")));
    EXPECT_TRUE(get->GetParameter(NameCrc("VariableName")).SetString(STRING("Count")));
    graph.AddElement(set);
    graph.AddElement(get);
    ASSERT_TRUE(set->ConnectInput(0, get, 0));
    VCE_GRAPH_SORTER sorter(graph);
    EXPECT_TRUE(sorter.Sort());
    EXPECT_EQ(graph.GetElements().GetCount(), 2u);
    EXPECT_EQ(graph.GetElements()[0], get);
}

// ---------------------------------------------------------------------------------------------

TEST(VceGraphBuilder, AGraphBuiltInCodeMatchesALoadedOne)
{
    auto* graph = new VCE_GRAPH();
    RegisterTestElementTypes();
    // Added readers first.
    VCE_ELEMENT* add = nullptr;
    VCE_ELEMENT* left = nullptr;
    VCE_ELEMENT* right = nullptr;
    VCE_ELEMENT::Create(TEST_ADD::TypeCrc(), add, nullptr);
    VCE_ELEMENT::Create(TEST_CONSTANT::TypeCrc(), left, nullptr);
    VCE_ELEMENT::Create(TEST_CONSTANT::TypeCrc(), right, nullptr);
    ASSERT_TRUE(left && right && add);
    EXPECT_TRUE(left->GetParameter(NameCrc("Value")).SetFloat(2.0f));
    EXPECT_TRUE(right->GetParameter(NameCrc("Value")).SetFloat(0.5f));
    EXPECT_FALSE(right->GetParameter(NameCrc("Undeclared")).SetFloat(9.0f));
    EXPECT_EQ(graph->AddElement(add), 1u);
    EXPECT_EQ(graph->AddElement(left), 1u);
    EXPECT_EQ(graph->AddElement(right), 1u);
    EXPECT_EQ(graph->AddElement(left), 0u) << "a second add is ignored";
    EXPECT_NE(graph->AddAliasName("Pad1"), nullptr);
    EXPECT_EQ(graph->AddAliasName("Pad1"), nullptr) << "a name of the same CRC is kept once";
    ASSERT_TRUE(add->ConnectInput(0, left, 0));
    ASSERT_TRUE(add->ConnectInput(1, right, 0));
    {
        VCE_GRAPH_SORTER sorter(*graph);
        EXPECT_TRUE(sorter.Sort());
    }
    graph->Finalize();
    EXPECT_EQ(graph->GetElements().GetCount(), 3u);
    EXPECT_EQ(graph->GetElements()[2], add);
    EXPECT_EQ(graph->GetInputTotal(), 4u);
    EXPECT_EQ(graph->GetOutputTotal(), 3u);
    EXPECT_EQ(graph->GetAliasNames().GetCount(), 1u);

    VCE_GRAPH_INSTANCE* instance = graph->TakeInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->TakeInputSlots(1), nullptr) << "the totals were used up exactly";
    EXPECT_EQ(instance->TakeOutputSlots(1), nullptr);
    instance->Start({100, VCE_UPDATE_KEY::NO_PHASE, 0});
    instance->Update();
    const VCE_ELEMENT* sum = instance->GetActiveElements()[2];
    EXPECT_EQ(sum->Output(0).GetFloat(), 2.5f);
    delete instance;
    delete graph;
}

// ---------------------------------------------------------------------------------------------

TEST(VceGraphPool, TakingAndResizingSubmitsTheMissingInstances)
{
    VCE_GRAPH graph;
    STORED_GRAPH stored;
    stored._version = 0;
    ASSERT_TRUE(ReadStored(graph, BuildGraphStream(stored)));
    EXPECT_EQ(graph.GetPoolJobsSubmitted(), 0u);
    VCE_GRAPH_INSTANCE* taken = graph.TakeInstance();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(graph.GetPoolJobsSubmitted(), 1u) << "one replacement";
    delete taken;
    graph.SetPoolSize(3);
    EXPECT_EQ(graph.GetPoolJobsSubmitted(), 3u) << "two more for a pool of 3";
    graph.SetPoolSize(1);
    EXPECT_EQ(graph.GetPoolJobsSubmitted(), 3u) << "lowering submits nothing";
    // Without a job manager the jobs ran at once.
    while (graph.GetPooledCount() < 3)
        std::this_thread::yield();
    EXPECT_EQ(graph.GetPooledCount(), 3u) << "and removes nothing";
}

TEST(VceGraphPool, AnEmptyPoolGivesNothingAndSubmitsNothing)
{
    VCE_GRAPH graph;
    graph.SetPoolSize(0);
    graph.Finalize();
    EXPECT_EQ(graph.TakeInstance(), nullptr);
    EXPECT_EQ(graph.GetPoolJobsSubmitted(), 0u);
}
} // namespace
} // namespace KMT
