// Class descriptors: inheritance, method index, chunk handlers, objects, singletons and the
// declarations (properties, enumerations, argument packs).
#include "object_model/com_class_descriptor.h"

#include "object_model/class_registry.h"
#include "object_model/com_declarations.h"

#include "core/chunk_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace KMT;

namespace
{
i64 NativeA(void*, void*, void*)
{
    return 11;
}

i64 NativeB(void*, void*, void*)
{
    return 22;
}

bool ReaderA(CHUNK_STREAM&, COMMUNICATOR*)
{
    return true;
}

void WriterA(STREAM&, COMMUNICATOR*, const COM_CHUNK_HANDLER*) {}

void AttributeWriter(STREAM&, COMMUNICATOR*, const COM_CHUNK_HANDLER*) {}

bool SaveReader(STREAM&, COMMUNICATOR*)
{
    return true;
}

void SaveWriter(BYTE_BUFFER&, COMMUNICATOR*) {}

void DeclareRoot(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, NativeA);
    d->SetMethodNative(1, NativeA);
    d->SetMethodNative(2, NativeB);
    const u32 flags = COM_METHOD_DESCRIPTOR::FLAG_DECLARED;
    d->AddNativeMethod(COM_METHOD_DESCRIPTOR::Create("Jump", 2, flags), NativeA, 0);
    d->AddChunkReader("ROOT", 1, ReaderA);
    d->AddChunkWriter("ROOT", 1, WriterA);
    d->AddChunkWriter("ATTR", 1, AttributeWriter);
    d->AddIntProperty("Count", "Main", 0, 0, 0);
    d->AddConstant("FIRST", 1);
}

void DeclareChild(COM_CLASS_DESCRIPTOR* d)
{
    const u32 flags = COM_METHOD_DESCRIPTOR::FLAG_DECLARED;
    // Same name as an inherited method: a second entry.
    d->AddNativeMethod(COM_METHOD_DESCRIPTOR::Create("Jump", 2, flags), NativeB, 0);
    d->AddNativeMethod(COM_METHOD_DESCRIPTOR::Create("Run", 2, flags), NativeB, 0);
    d->AddChunkReader("CHILD_DATA_LONG", 2, ReaderA);
    COM_CHUNK_HANDLER* saveWriter = new COM_CHUNK_HANDLER("CSAVE", 0);
    saveWriter->_saveWriter = SaveWriter;
    d->AddSaveChunkWriter(saveWriter);
    d->AddSaveChunkReader("CSAVE", 0, SaveReader);
    d->AddConstant("SECOND", 2);
}

void DeclareGrandChild(COM_CLASS_DESCRIPTOR* d)
{
    d->AddChunkWriter("ATTR", 1, AttributeWriter);
    d->AddFloatProperty("Hidden", "Main", 4, COM_PROPERTY::STORAGE_NOT_LISTED, 0, 0);
}

// A three-level chain in a bank of its own on a private registry.
class DESCRIPTOR_FIXTURE : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAttributeChunkWriter(AttributeWriter);
        _module = std::make_unique<COM_CLASS_MODULE>(2000, &_registry);
        _module->AttachBank(_slots, 3);
        _root.reset(new COM_CLASS_DESCRIPTOR("ROOT", 2000, nullptr, 32, DeclareRoot, nullptr, nullptr, 2));
        _child.reset(COM_CLASS_DESCRIPTOR::ConstructDerived("CHILD", 2002, nullptr, 32, DeclareChild, nullptr,
                                                            _root.get(), 3, 0));
        _grandChild.reset(COM_CLASS_DESCRIPTOR::ConstructDerived(
            "GRANDCHILD", 2001, nullptr, 32, DeclareGrandChild, nullptr, _child.get(), 4, 0));
        _registry.RegisterClass(_root.get());
        _registry.RegisterClass(_child.get());
        _registry.RegisterClass(_grandChild.get());
        // The grandchild sits in slot 1, before its parent: recursion finalises the chain first.
        _module->FinaliseClasses();
    }
    void TearDown() override { SetAttributeChunkWriter(nullptr); }

    MODULE_ABC _registry;
    COM_CLASS_DESCRIPTOR* _slots[3];
    std::unique_ptr<COM_CLASS_MODULE> _module;
    // Children go first: their destructors read nothing of the parent.
    std::unique_ptr<COM_CLASS_DESCRIPTOR> _root, _child, _grandChild;
};
} // namespace

TEST_F(DESCRIPTOR_FIXTURE, RootClassesStartWithTheGenericMethods)
{
    EXPECT_EQ(_root->GetMethodCount(), COM_CLASS_DESCRIPTOR::GENERIC_METHOD_COUNT + 1);
    EXPECT_STREQ(_root->GetMethods()[0]._descriptor->GetName(), "Constructor");
    EXPECT_STREQ(_root->GetMethods()[5]._descriptor->GetName(), "Copy");
    EXPECT_STREQ(_root->GetMethods()[12]._descriptor->GetName(), "GenericSetCI");
    EXPECT_STREQ(_root->GetMethods()[35]._descriptor->GetName(), "GenericGetListContainer");
    EXPECT_STREQ(_root->GetMethods()[43]._descriptor->GetName(), "GenericGetGameObjectVariable");
    EXPECT_EQ(_root->GetMethods()[7]._descriptor->GetFlags() & COM_METHOD_DESCRIPTOR::FLAG_GENERIC_ACCESSOR,
              COM_METHOD_DESCRIPTOR::FLAG_GENERIC_ACCESSOR);
    EXPECT_EQ(_root->FindMethod("Jump"), 44);
    EXPECT_TRUE(_root->IsFinalised());
}

TEST_F(DESCRIPTOR_FIXTURE, ChildDeclaredBeforeParentGetsTheFullList)
{
    EXPECT_EQ(_child->GetMethodCount(), 47u);
    EXPECT_EQ(_grandChild->GetMethodCount(), 47u);
    EXPECT_EQ(_grandChild->GetMethods()[46]._inherited, 1);
    EXPECT_EQ(_child->GetMethods()[45]._inherited, 0);
    // The shared generic descriptors are the same records in every class.
    EXPECT_EQ(_child->GetMethods()[0]._descriptor, _root->GetMethods()[0]._descriptor);
}

TEST_F(DESCRIPTOR_FIXTURE, ConstructorAndDestructorAreNotInherited)
{
    EXPECT_EQ(_root->GetMethodNative(0), &NativeA);
    EXPECT_EQ(_child->GetMethodNative(0), nullptr);
    EXPECT_EQ(_child->GetMethodNative(1), nullptr);
    EXPECT_EQ(_child->GetMethodNative(2), &NativeB);
    EXPECT_EQ(_child->CallMethod(2, nullptr, nullptr, nullptr), 22);
    EXPECT_EQ(_child->CallMethod(0, nullptr, nullptr, nullptr), 0); // no native: nothing
    EXPECT_EQ(_child->CallMethod(999, nullptr, nullptr, nullptr), 0);
}

TEST_F(DESCRIPTOR_FIXTURE, NameLookupKeepsTheInheritedIndex)
{
    EXPECT_EQ(_child->FindMethod("Jump"), 44);
    EXPECT_EQ(_child->FindMethod("Run"), 46);
    EXPECT_EQ(_child->FindMethod("Nothing"), -1);
    EXPECT_EQ(_child->FindMethod("GenericGetInt"), 9);
}

TEST_F(DESCRIPTOR_FIXTURE, SecondInheritanceChangesNothing)
{
    const u32 before = _child->GetMethodCount();
    _child->SetStateFlags(_child->GetStateFlags()); // still finalised
    _child->InheritFromParent();
    EXPECT_EQ(_child->GetMethodCount(), before);
}

TEST_F(DESCRIPTOR_FIXTURE, HandlersAreCopiedAndTheAttributeWriterAddedOnce)
{
    EXPECT_EQ(_child->GetChunkReaders().GetCount(), 2u);
    EXPECT_EQ(_child->GetChunkWriters().GetCount(), 2u);
    EXPECT_EQ(_grandChild->GetChunkWriters().GetCount(), 2u);
    EXPECT_NE(_child->FindChunkReader(MakeChunkTag("ROOT"), 1), nullptr);
    EXPECT_EQ(_child->FindChunkReader(MakeChunkTag("ROOT"), 2), nullptr);
    EXPECT_NE(_child->FindChunkReader(MakeChunkTag("CHILD_DA"), 2), nullptr);
    // Copies are owned by each class.
    EXPECT_NE(_child->GetChunkReaders()[0], _root->GetChunkReaders()[0]);
    EXPECT_EQ(_root->IsSaved(), 0);
    EXPECT_EQ(_child->IsSaved(), 1);
    EXPECT_EQ(_grandChild->IsSaved(), 1);
    EXPECT_NE(_child->GetStateFlags() & COM_CLASS_DESCRIPTOR::STATE_OWN_SAVE_WRITERS, 0u);
    EXPECT_EQ(_grandChild->GetStateFlags() & COM_CLASS_DESCRIPTOR::STATE_OWN_SAVE_WRITERS, 0u);
}

TEST_F(DESCRIPTOR_FIXTURE, PropertiesAndEnumerationsAreShared)
{
    ASSERT_EQ(_child->GetProperties().GetCount(), 1u);
    EXPECT_EQ(_child->GetProperties()[0], _root->GetProperties()[0]);
    EXPECT_EQ(_grandChild->GetProperties()[0]->_accessLevel, 4); // rewritten by the last inheritor
    EXPECT_EQ(_grandChild->GetProperties().GetCount(), 1u);      // the kind-2 property is not listed
    EXPECT_NE(_child->FindProperty("Count"), nullptr);
    EXPECT_EQ(_grandChild->FindProperty("Hidden"), nullptr);
    // The inherited DEFAULT enumeration is shared and grew in the child.
    ASSERT_EQ(_child->GetEnums().GetCount(), 1u);
    EXPECT_EQ(_child->GetEnums()[0]._enum, _root->GetEnums()[0]._enum);
    EXPECT_EQ(_child->GetEnums()[0]._flags, 2);
    EXPECT_EQ(_root->GetEnums()[0]._enum->_count, 2);
}

TEST(ComChunkHandlerTest, TagsArePaddedOrCut)
{
    const struct
    {
        const char* _name;
        const char _stored[9];
    } cases[] = {
        {"MG", "MG______"}, {"MG_DATA", "MG_DATA_"}, {"ABCDEFGHIJ", "ABCDEFGH"}, {"DC_INFO ", "DC_INFO "}};
    for (const auto& c : cases)
    {
        COM_CHUNK_HANDLER handler(c._name, 3);
        char tag[8];
        handler.CopyTagBytes(tag);
        EXPECT_EQ(std::memcmp(tag, c._stored, 8), 0) << c._name;
        EXPECT_TRUE(handler.Matches(MakeChunkTag(c._stored), 3));
        EXPECT_FALSE(handler.Matches(MakeChunkTag(c._stored), 4));
    }
}

TEST(ComClassDescriptorTest, InstanceTableBuckets)
{
    std::unique_ptr<COM_CLASS_DESCRIPTOR> d(
        COM_CLASS_DESCRIPTOR::ConstructDerived("T", 5, nullptr, 48, nullptr, nullptr, nullptr, 2, 0));
    EXPECT_TRUE(d->HasInstances());
    EXPECT_EQ(d->GetBucketCount(), 64u);
    EXPECT_EQ(d->GetBucketIndex(-1), 63u);
    EXPECT_EQ(d->GetBucketIndex(63), 63u);
    std::unique_ptr<COM_CLASS_DESCRIPTOR> big(
        COM_CLASS_DESCRIPTOR::ConstructDerived("B", 6, nullptr, 48, nullptr, nullptr, nullptr, 2, 512));
    EXPECT_EQ(big->GetBucketCount(), 512u);
    COM_CLASS_DESCRIPTOR plain("P", 7, nullptr, 4, nullptr, nullptr, nullptr, 2);
    EXPECT_FALSE(plain.HasInstances());
}

TEST(ComClassDescriptorTest, InstanceIdsCountDown)
{
    COM_CLASS_DESCRIPTOR d("P", 7, nullptr, 4, nullptr, nullptr, nullptr, 2);
    EXPECT_EQ(d.TakeNextInstanceId(), -1);
    EXPECT_EQ(d.TakeNextInstanceId(), -2);
    EXPECT_EQ(d.PeekNextInstanceId(), -3);
}

TEST(ComClassDescriptorTest, ObjectsCountLiveAllocations)
{
    std::unique_ptr<COM_CLASS_DESCRIPTOR> d(
        COM_CLASS_DESCRIPTOR::ConstructDerived("T", 5, nullptr, 0, nullptr, nullptr, nullptr, 2, 0));
    void* a = d->AllocateInstance(5, -3);
    void* b = d->AllocateInstance(5, 12);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(d->GetLiveObjectCount(), 2);
    d->FreeInstance(a);
    d->FreeInstance(b);
    EXPECT_EQ(d->GetLiveObjectCount(), 0);
}

namespace
{
int g_singletonConstructions = 0;
int g_singletonDestructions = 0;

i64 ConstructSingleton(void* memory, void*, void*)
{
    ++g_singletonConstructions;
    *static_cast<i32*>(memory) = 77;
    return 0;
}

i64 DestroySingletonObject(void*, void*, void*)
{
    ++g_singletonDestructions;
    return 0;
}

void DeclareSingleton(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructSingleton);
    d->SetMethodNative(1, DestroySingletonObject);
    const u32 flags = COM_METHOD_DESCRIPTOR::FLAG_DECLARED;
    d->AddNativeMethod(COM_METHOD_DESCRIPTOR::Create("Act", 2, flags), NativeA, 0);
}
} // namespace

TEST(ComClassDescriptorTest, SingletonIsMadeOnceAndKeptInItsService)
{
    MODULE_ABC* registry = MODULE_ABC::Create();
    COM_SINGLETON_CLASS_DESCRIPTOR d("SINGLE", 1999, nullptr, 4, DeclareSingleton, nullptr, nullptr, 2);
    d.InheritFromParent();
    EXPECT_NE(d.GetMethods()[44]._descriptor->GetFlags() & COM_METHOD_DESCRIPTOR::FLAG_STATIC, 0u);
    // A fresh service id per run: the first entry of an id is the one kept up to date.
    static i32 s_serviceId = 424242;
    const i32 index = registry->RegisterService(++s_serviceId, STRING("SINGLE"), &d, nullptr);
    COM_SERVICE_ENTRY* entry = registry->GetServices()[static_cast<u32>(index)];
    g_singletonConstructions = 0;
    g_singletonDestructions = 0;
    void* first = d.GetSingleton();
    EXPECT_EQ(d.GetSingleton(), first);
    EXPECT_EQ(g_singletonConstructions, 1);
    EXPECT_EQ(*static_cast<i32*>(first), 77);
    EXPECT_EQ(entry->_instance, first);
    d.DestroySingleton();
    EXPECT_EQ(g_singletonDestructions, 1);
    EXPECT_EQ(entry->_instance, nullptr);
    EXPECT_EQ(d.PeekSingleton(), nullptr);
    EXPECT_EQ(d.GetLiveObjectCount(), 0);
}

TEST(ComDeclarationsTest, FloatUnitsConvertBothWays)
{
    const struct
    {
        i32 _unit;
        float _shown;
        float _stored;
    } cases[] = {
        {COM_PROPERTY::UNIT_NONE, 2.5f, 2.5f},         {COM_PROPERTY::UNIT_DEGREES, 180.0f, 3.1415923f},
        {COM_PROPERTY::UNIT_THOUSANDTH, 5.0f, 0.005f}, {COM_PROPERTY::UNIT_THOUSANDS, 2.0f, 2000.0f},
        {COM_PROPERTY::UNIT_KMH, 36.0f, 10.0f},        {COM_PROPERTY::UNIT_SQUARED, 3.0f, 9.0f},
        {COM_PROPERTY::UNIT_PERCENT, 50.0f, 0.5f}};
    for (const auto& c : cases)
    {
        COM_PROPERTY property;
        COM_CLASS_DESCRIPTOR floatClass("float", 13, nullptr, 4, nullptr, nullptr, nullptr, 2);
        property._type = &floatClass;
        property._offset = 4;
        property._unit = c._unit;
        float object[2] = {0.0f, 0.0f};
        ASSERT_TRUE(property.SetNative(object, &c._shown));
        EXPECT_FLOAT_EQ(object[1], c._stored) << c._unit;
        float back = 0.0f;
        ASSERT_TRUE(property.GetNative(object, &back));
        EXPECT_NEAR(back, c._shown, 1e-4f * (1.0f + c._shown)) << c._unit;
    }
}

TEST(ComDeclarationsTest, PropertyWithoutOffsetIsLeftAlone)
{
    COM_PROPERTY property;
    COM_CLASS_DESCRIPTOR intClass("int", 14, nullptr, 4, nullptr, nullptr, nullptr, 2);
    property._type = &intClass;
    i32 object = 5;
    const i32 value = 9;
    EXPECT_FALSE(property.SetNative(&object, &value));
    EXPECT_EQ(object, 5);
}

TEST(ComDeclarationsTest, EnumKeepsDeclarationOrderAndCopies)
{
    std::unique_ptr<COM_ENUM> e(COM_ENUM::Create("COLOURS"));
    e->AddValue("RED", 1);
    e->AddValue("GREEN", 2);
    e->AddValue("BLUE", 4);
    ASSERT_EQ(e->_count, 3);
    const char* expected[] = {"RED", "GREEN", "BLUE"};
    int i = 0;
    for (const COM_ENUM_VALUE* v = e->_first; v; v = v->_newer, ++i)
        EXPECT_STREQ(v->_name, expected[i]);
    EXPECT_EQ(i, 3);
    COM_ENUM_CONSTRAINT constraint(e.release());
    std::unique_ptr<COM_PROPERTY_CONSTRAINT> clone(constraint.Clone());
    ASSERT_TRUE(clone->IsEnum());
    const COM_ENUM* copy = static_cast<COM_ENUM_CONSTRAINT*>(clone.get())->_enum;
    EXPECT_NE(copy, constraint._enum);
    EXPECT_EQ(copy->_count, 3);
    EXPECT_EQ(copy->FindValue("BLUE")->_value, 4);
    EXPECT_EQ(copy->_last->_older->_value, 2);
}

TEST(ComDeclarationsTest, ConstantsGoToOneDefaultEnumeration)
{
    COM_CLASS_DESCRIPTOR d("P", 7, nullptr, 4, nullptr, nullptr, nullptr, 2);
    d.AddConstant("A", 1);
    d.AddConstant("B", 2);
    ASSERT_EQ(d.GetEnums().GetCount(), 1u);
    EXPECT_STREQ(d.GetEnums()[0]._enum->_name, "DEFAULT");
    EXPECT_EQ(d.GetEnums()[0]._enum->_count, 2);
}

TEST(ComDeclarationsTest, ArgumentPackEncodesWithoutPadding)
{
    // Typed without the registry too: one type entry per pushed argument either way.
    COM_ARGUMENT_PACK pack;
    pack.PushString(STRING("abc"));
    ASSERT_EQ(pack.GetLength(), 7);
    const u8 expected[] = {3, 0, 0, 0, 'a', 'b', 'c'};
    EXPECT_EQ(std::memcmp(pack.GetBuffer(), expected, 7), 0);
    pack.PushInt(-2);
    pack.PushBool(true);
    pack.PushFloat(1.5f);
    const float vector[4] = {1, 2, 3, 4};
    pack.PushVector(vector);
    EXPECT_EQ(pack.GetLength(), 7 + 4 + 1 + 4 + 16);
    EXPECT_EQ(pack.GetTypes().GetCount(), 5u);
    EXPECT_GE(pack.GetCapacity(), pack.GetLength());
    pack.Clear();
    EXPECT_EQ(pack.GetLength(), 0);
    EXPECT_EQ(pack.GetTypes().GetCount(), 0u);
}

TEST(ComDeclarationsTest, ArgumentSizeRefusesTruncatedStrings)
{
    COM_CLASS_DESCRIPTOR stringClass("string", 16, nullptr, 80, nullptr, nullptr, nullptr, 2);
    const u8 ok[] = {2, 0, 0, 0, 'h', 'i'};
    EXPECT_EQ(COM_ARGUMENT_PACK::ArgumentSize(&stringClass, ok, sizeof(ok)), 6u);
    const u8 huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 'h'};
    EXPECT_EQ(COM_ARGUMENT_PACK::ArgumentSize(&stringClass, huge, sizeof(huge)), 0u);
    EXPECT_EQ(COM_ARGUMENT_PACK::ArgumentSize(&stringClass, ok, 3), 0u);
}

namespace
{
void DeclareProxyRoot(COM_CLASS_DESCRIPTOR* d)
{
    d->AddIntProperty("Shared", "Main", 0, 0, 1, 0, 10);
}
} // namespace

// A proxy class owns copies of the properties it inherits; other classes share the records.
TEST(ComClassDescriptorTest, ProxyClassesCopyInheritedProperties)
{
    std::unique_ptr<COM_CLASS_DESCRIPTOR> root(
        new COM_CLASS_DESCRIPTOR("ROOT", 3000, nullptr, 48, DeclareProxyRoot, nullptr, nullptr, 2));
    std::unique_ptr<COM_CLASS_DESCRIPTOR> proxy(COM_CLASS_DESCRIPTOR::Construct<COM_PROXY_CLASS_DESCRIPTOR>(
        "PROXY", 3001, 64, nullptr, root.get(), 4));
    std::unique_ptr<COM_CLASS_DESCRIPTOR> plain(COM_CLASS_DESCRIPTOR::ConstructDerived(
        "PLAIN", 3002, nullptr, 48, nullptr, nullptr, root.get(), 3, 0));
    proxy->InheritFromParent();
    plain->InheritFromParent();
    ASSERT_EQ(proxy->GetProperties().GetCount(), 1u);
    ASSERT_EQ(plain->GetProperties().GetCount(), 1u);
    EXPECT_EQ(plain->GetProperties()[0], root->GetProperties()[0]);
    COM_PROPERTY* copy = proxy->GetProperties()[0];
    EXPECT_NE(copy, root->GetProperties()[0]);
    EXPECT_STREQ(copy->GetName(), "Shared");
    EXPECT_EQ(copy->_accessLevel, 4);
    ASSERT_NE(copy->_constraint, nullptr);
    EXPECT_NE(copy->_constraint, root->GetProperties()[0]->_constraint);
    EXPECT_FLOAT_EQ(static_cast<COM_RANGE_CONSTRAINT*>(copy->_constraint)->_maximum, 10.0f);
    EXPECT_TRUE(proxy->IsProxyClass());
    EXPECT_EQ(static_cast<COM_PROXY_CLASS_DESCRIPTOR*>(proxy.get())->GetTargetClassId(), 1u);
}
