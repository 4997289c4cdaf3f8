// Element types and elements: the registry, pins and links, parameter views and the stored
// parameter block.
#include "GameEngine/Sources/Variables/tests/vce_test_types.h"

#include "GameEngine/Sources/Variables/ConnectorElements/register_all_element_types.h"
#include "GameEngine/Sources/Variables/vce_element.h"

#include "object_model/com_handle.h"

#include "core/chunk_stream.h"

#include "tools/graph_stream_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
using namespace vce_test;

TEST(VceRegistry, FindsTypesByTheCrcOfTheirNames)
{
    RegisterTestElementTypes();
    VCE_DESCRIPTOR* descriptor = VCE_REGISTRY::FindTypeByName("VCE_TEST_ADD");
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor, TEST_ADD::s_descriptor);
    EXPECT_EQ(descriptor->GetTypeCrc(), NameCrc("VCE_TEST_ADD"));
    EXPECT_STREQ(descriptor->GetTypeName(), "VCE_TEST_ADD");
    EXPECT_EQ(VCE_REGISTRY::FindType(NameCrc("VCE_TEST_MISSING")), nullptr);
    // The standard CRC-32 puts these names in these buckets.
    EXPECT_EQ(NameCrc("VCE_SUBSTRACT_FLOAT") & 0xFF, 250u);
    EXPECT_EQ(NameCrc("VCE_NORMALIZE_ANGLE") & 0xFF, 90u);
}

TEST(VceRegistry, RegisteringTwiceKeepsOneDescriptor)
{
    RegisterTestElementTypes();
    VCE_DESCRIPTOR* first = TEST_CONSTANT::s_descriptor;
    TEST_CONSTANT::Register();
    EXPECT_EQ(TEST_CONSTANT::s_descriptor, first);
    u32 inBucket = 0;
    for (VCE_DESCRIPTOR* d = VCE_REGISTRY::GetBucket(first->GetTypeCrc() & 0xFF); d; d = d->GetNext())
        inBucket += d->GetTypeCrc() == first->GetTypeCrc() ? 1 : 0;
    EXPECT_EQ(inBucket, 1u);
}

TEST(VceRegistry, TypesSharingABucketAreToldApartByTheWholeCrc)
{
    // Two names whose CRCs share the low byte.
    std::string a = "VCE_BUCKET_0";
    std::string b;
    for (u32 i = 1; b.empty(); ++i)
    {
        const std::string candidate = "VCE_BUCKET_" + std::to_string(i);
        if ((StoredGraphCrc32(candidate) & 0xFF) == (StoredGraphCrc32(a) & 0xFF))
            b = candidate;
    }
    static const std::string nameA = a;
    static const std::string nameB = b;
    static VCE_DESCRIPTOR* slotA = nullptr;
    static VCE_DESCRIPTOR* slotB = nullptr;
    VCE_DESCRIPTOR::RegisterType(slotA, nameA.c_str(), nullptr, "A", "Test", "", nullptr);
    VCE_DESCRIPTOR::RegisterType(slotB, nameB.c_str(), nullptr, "B", "Test", "", nullptr);
    EXPECT_EQ(VCE_REGISTRY::FindTypeByName(nameA.c_str()), slotA);
    EXPECT_EQ(VCE_REGISTRY::FindTypeByName(nameB.c_str()), slotB);
    // An element of a type without factory is never made.
    VCE_ELEMENT* element = nullptr;
    VCE_ELEMENT::Create(slotA->GetTypeCrc(), element, nullptr);
    EXPECT_EQ(element, nullptr);
}

TEST(VceRegistry, RegisteringAllGeneralTypesTwiceChangesNothing)
{
    RegisterAllElementTypes();
    RegisterAllElementTypes();
    EXPECT_LE(GetGeneralElementTypeCount(), 176u);
}

TEST(VceElement, FactoryAndBindingSetTheBaseFields)
{
    TEST_RECORDER* element = MakeElement<TEST_RECORDER>();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetOwner(), nullptr);
    EXPECT_EQ(element->GetIndex(), -1);
    EXPECT_EQ(element->GetTag(), 0xFFFFFFFFu);
    EXPECT_EQ(element->GetFlags(), 0u);
    ASSERT_NE(element->GetInputs(), nullptr);
    EXPECT_EQ(element->GetInputs()[1]._owner, element);
    EXPECT_STREQ(element->GetInputs()[1]._declaration->_name, "Opt_Value");
    EXPECT_EQ(element->GetInputs()[0]._source, nullptr);
    EXPECT_EQ(element->Output(0)._owner, element);
    EXPECT_EQ(element->Count("OnPinsBound"), 1u);
    // Binding again does nothing.
    element->BindPins();
    EXPECT_EQ(element->Count("OnPinsBound"), 1u);
    element->ReleasePins();
    EXPECT_EQ(element->GetInputs(), nullptr);
    EXPECT_EQ(element->GetOutputs(), nullptr);
    EXPECT_EQ(element->Count("OnPinsReleased"), 1u);
    delete element;
}

TEST(VceElement, VectorOutputsOwnZeroedAlignedStorage)
{
    TEST_VECTORS* element = MakeElement<TEST_VECTORS>();
    ASSERT_NE(element, nullptr);
    const float* flat = element->Output(0).GetVector();
    const float* space = element->Output(1).GetVector();
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(space) % 16, 0u);
    EXPECT_EQ(flat[0], 0.0f);
    EXPECT_EQ(space[3], 0.0f);
    EXPECT_EQ(element->Output(2).GetBool(), false);
    DestroyElement(element);
}

struct CONNECT_CASE
{
    const char* _name;
    u32 _input;
    u32 _output;
    bool _expected;
};

TEST(VceElement, ConnectInputChecksIndicesAndTypes)
{
    TEST_RECORDER* recorder = MakeElement<TEST_RECORDER>();
    TEST_CONSTANT* constant = MakeElement<TEST_CONSTANT>();
    TEST_INT_SOURCE* integer = MakeElement<TEST_INT_SOURCE>();
    TEST_ANY_SINK* sink = MakeElement<TEST_ANY_SINK>();
    const CONNECT_CASE cases[] = {
        {"float to float", 0, 0, true},
        {"input index past the declared inputs", 2, 0, false},
        {"output index past the declared outputs", 0, 1, false},
    };
    for (const CONNECT_CASE& c : cases)
        EXPECT_EQ(recorder->ConnectInput(c._input, constant, c._output), c._expected) << c._name;
    EXPECT_EQ(recorder->GetInputs()[0]._source, &constant->Output(0));
    EXPECT_FALSE(recorder->ConnectInput(0, integer, 0)) << "an int output into a float input";
    EXPECT_EQ(recorder->GetInputs()[0]._source, &constant->Output(0)) << "a refused link changes nothing";
    EXPECT_FALSE(recorder->ConnectInput(0, nullptr, 0));
    EXPECT_TRUE(sink->ConnectInput(0, integer, 0)) << "an untyped input takes any output";
    EXPECT_TRUE(recorder->ConnectInput(1, constant, 0));
    EXPECT_TRUE(constant->ConnectInput(0, sink, 0)) << "an untyped output feeds any input";
    for (VCE_ELEMENT* element : std::vector<VCE_ELEMENT*>{recorder, constant, integer, sink})
        DestroyElement(element);
}

TEST(VceElement, ConnectInputRefusesCycles)
{
    TEST_RECORDER* a = MakeElement<TEST_RECORDER>();
    TEST_RECORDER* b = MakeElement<TEST_RECORDER>();
    TEST_RECORDER* c = MakeElement<TEST_RECORDER>();
    EXPECT_FALSE(a->ConnectInput(0, a, 0)) << "an element's own output";
    EXPECT_TRUE(b->ConnectInput(0, a, 0));
    EXPECT_FALSE(a->ConnectInput(0, b, 0)) << "A reading B after B reads A";
    EXPECT_TRUE(c->ConnectInput(0, b, 0));
    EXPECT_TRUE(c->ConnectInput(1, a, 0)) << "a diamond is no cycle";
    EXPECT_FALSE(a->ConnectInput(1, c, 0)) << "two steps round";
    EXPECT_TRUE(VCE_ELEMENT::DependsOn(c, a));
    EXPECT_FALSE(VCE_ELEMENT::DependsOn(a, c));
    for (VCE_ELEMENT* element : std::vector<VCE_ELEMENT*>{a, b, c})
        DestroyElement(element);
}

TEST(VceElement, FindsPinsByTheirWholeName)
{
    TEST_RECORDER* recorder = MakeElement<TEST_RECORDER>();
    TEST_ALL_PARAMETERS* pinless = MakeElement<TEST_ALL_PARAMETERS>();
    EXPECT_EQ(recorder->FindInputPin("Opt_Value"), &recorder->GetInputs()[1]);
    EXPECT_EQ(recorder->FindInputPin("Val"), nullptr) << "a prefix is no match";
    EXPECT_EQ(recorder->FindInputPin("Value"), &recorder->GetInputs()[0]);
    EXPECT_EQ(recorder->FindOutputPin("Output"), &recorder->Output(0));
    EXPECT_EQ(recorder->FindOutputIndex("Outputs"), -1);
    EXPECT_EQ(pinless->FindInputPin("Value"), nullptr);
    EXPECT_EQ(pinless->FindOutputPin("Output"), nullptr);
    DestroyElement(recorder);
    DestroyElement(pinless);
}

TEST(VceElement, ParameterViewsWriteInPlaceAndRefuseWhatIsNotDeclared)
{
    TEST_ALL_PARAMETERS* element = MakeElement<TEST_ALL_PARAMETERS>();
    VCE_PARAMETER_VIEW missing = element->GetParameter(NameCrc("Nothing"));
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_EQ(missing.GetType(), VT_NONE);
    EXPECT_EQ(missing.GetValue(), nullptr);
    EXPECT_FALSE(missing.SetFloat(1.0f));
    const float any = 2.0f;
    EXPECT_FALSE(missing.Write(&any));
    EXPECT_TRUE(element->GetParameterAt(7).IsEmpty());

    EXPECT_TRUE(element->GetParameter(NameCrc("Scale")).SetFloat(2.5f));
    EXPECT_FALSE(element->GetParameter(NameCrc("Scale")).SetInt(3)) << "another type is refused";
    EXPECT_TRUE(element->GetParameter(NameCrc("Count")).SetInt(-4));
    EXPECT_TRUE(element->GetParameter(NameCrc("AliasCRC")).SetCrc(0xDEADBEEF));
    EXPECT_TRUE(element->GetParameter(NameCrc("Flag")).SetBool(true));
    EXPECT_TRUE(element->GetParameter(NameCrc("VariableName")).SetString("Speed"));
    EXPECT_TRUE(element->GetParameter(NameCrc("Offset")).SetVector2(1.0f, 2.0f));
    EXPECT_TRUE(element->GetParameter(NameCrc("Direction")).SetVector4(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(element->_scale, 2.5f);
    EXPECT_EQ(element->_count, -4);
    EXPECT_EQ(element->_aliasCrc, 0xDEADBEEFu);
    EXPECT_TRUE(element->_flag);
    EXPECT_STREQ(element->_name.GetData(), "Speed");
    EXPECT_EQ(element->_offset[1], 2.0f);
    EXPECT_EQ(element->_direction[3], 4.0f);
    VCE_PARAMETER_VIEW byIndex = element->GetParameterAt(3);
    EXPECT_EQ(byIndex.GetNameCrc(), NameCrc("Scale"));
    EXPECT_STREQ(byIndex.GetName(), "Scale");
    EXPECT_EQ(byIndex.GetValue(), &element->_scale);
    DestroyElement(element);
}

TEST(VceElement, ADuplicateParameterDeclarationKeepsTheFirst)
{
    RegisterTestElementTypes();
    EXPECT_EQ(TEST_CONSTANT::s_descriptor->GetParameters().GetCount(), 2u);
    EXPECT_EQ(TEST_CONSTANT::s_descriptor->FindParameter(NameCrc("Value"))->_type, VT_FLOAT);
}

// Reads one stored element's parameter block and type block into a fresh element.
template <typename T>
T* ReadStoredElement(const STORED_GRAPH_ELEMENT& stored, bool& ok, u32& consumed, u32& total)
{
    STORED_GRAPH graph;
    graph._version = 3;
    graph._elements.push_back(stored);
    std::vector<u8> bytes = BuildGraphStream(graph);
    // Past version, alias count, flags, element count, type CRC and tag.
    const u32 start = 24;
    CHUNK_STREAM stream(bytes.data() + start, static_cast<u32>(bytes.size() - start));
    T* element = MakeElement<T>();
    ok = element->ReadParameters(stream) && element->ReadExtraData(stream);
    consumed = stream.GetPosition();
    total = static_cast<u32>(bytes.size() - start) - 4;
    return element;
}

TEST(VceElement, ReadParametersMatchesByCrcAndType)
{
    STORED_GRAPH_ELEMENT stored = StoredGraphElement("VCE_TEST_ALL_PARAMETERS");
    stored._locals = {{VT_INT, "Scratch"}};
    stored._parameters = {
        StoredGraphBool("Flag", true),
        StoredGraphFloat("Count", 3.0f), // stored as a float for an int parameter: dropped
        StoredGraphCrc("AliasCRC", 0x1234),
        StoredGraphFloat("Scale", 0.5f),
        StoredGraphString("VariableName", "Heading"),
        StoredGraphVector2("Offset", 3.0f, 4.0f),
        StoredGraphVector4("Direction", 5.0f, 6.0f, 7.0f),
        StoredGraphInt("Undeclared", 9), // no such parameter: read and dropped
    };
    bool ok = false;
    u32 consumed = 0, total = 0;
    auto* element = ReadStoredElement<TEST_ALL_PARAMETERS>(stored, ok, consumed, total);
    EXPECT_TRUE(ok);
    EXPECT_EQ(consumed, total) << "everything but the link count is read";
    EXPECT_TRUE(element->_flag);
    EXPECT_EQ(element->_count, 7) << "the default stays";
    EXPECT_EQ(element->_aliasCrc, 0x1234u);
    EXPECT_EQ(element->_scale, 0.5f);
    EXPECT_STREQ(element->_name.GetData(), "Heading");
    EXPECT_EQ(element->_offset[0], 3.0f);
    EXPECT_EQ(element->_direction[2], 7.0f);
    EXPECT_EQ(element->_direction[3], 0.0f) << "the stored form has three lanes";
    DestroyElement(element);
}

TEST(VceElement, AParameterBlockOfAnotherVersionCarriesNothing)
{
    STORED_GRAPH_ELEMENT stored = StoredGraphElement("VCE_TEST_ALL_PARAMETERS");
    stored._parameterVersion = 3;
    bool ok = false;
    u32 consumed = 0, total = 0;
    auto* element = ReadStoredElement<TEST_ALL_PARAMETERS>(stored, ok, consumed, total);
    EXPECT_TRUE(ok);
    EXPECT_EQ(consumed, 8u) << "the version and the type block's word";
    EXPECT_EQ(element->_count, 7);
    DestroyElement(element);
}

TEST(VceElement, ATypeBlockFollowsTheParameterBlock)
{
    STORED_GRAPH_ELEMENT stored = StoredGraphElement("VCE_TEST_TYPE_BLOCK");
    stored._parameters = {StoredGraphFloat("Value", 1.0f)};
    stored._extraData = {1, 0, 0, 0, 0, 0, 0x40, 0x40}; // version 1, then 3.0f
    bool ok = false;
    u32 consumed = 0, total = 0;
    auto* element = ReadStoredElement<TEST_TYPE_BLOCK>(stored, ok, consumed, total);
    EXPECT_TRUE(ok);
    EXPECT_EQ(element->_value, 3.0f) << "the type block has the last word";
    DestroyElement(element);
}

TEST(VceElement, CutShortOrOversizedParameterBlocksFail)
{
    struct CASE
    {
        const char* _name;
        std::vector<u8> _bytes;
    };
    const CASE cases[] = {
        {"no version", {4, 0}},
        {"no locals byte", {4, 0, 0, 0}},
        {"a local count past the end", {4, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"a value count past the end", {4, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"a string longer than the bytes left",
         {4, 0, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
        {"a float cut short", {4, 0, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 4, 0, 0, 0, 1, 2}},
    };
    for (const CASE& c : cases)
    {
        CHUNK_STREAM stream(c._bytes.data(), static_cast<u32>(c._bytes.size()));
        TEST_ALL_PARAMETERS* element = MakeElement<TEST_ALL_PARAMETERS>();
        EXPECT_FALSE(element->ReadParameters(stream)) << c._name;
        DestroyElement(element);
    }
    const u8 oneByte = 1;
    CHUNK_STREAM shortStream(&oneByte, 1);
    TEST_CONSTANT* constant = MakeElement<TEST_CONSTANT>();
    EXPECT_FALSE(constant->ReadExtraData(shortStream));
    DestroyElement(constant);
}

TEST(VceElement, AnElementWithoutInstanceHasNoAliasCommunicator)
{
    TEST_CONSTANT* element = MakeElement<TEST_CONSTANT>();
    COM_HANDLE handle;
    EXPECT_FALSE(element->GetAliasCommunicator(NameCrc("Pad1"), handle, 1));
    EXPECT_TRUE(handle.IsEmpty());
    DestroyElement(element);
}
} // namespace
} // namespace KMT
