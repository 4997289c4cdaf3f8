// Bank 0: the kernel classes as registered, the simple value classes and class GUIDs.
#include "object_model/kernel_class_bank.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance_list.h"
#include "object_model/communicator.h"
#include "object_model/communicator_container.h"

#include "core/manager_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>

using namespace KMT;

namespace
{
class KERNEL_BANK_FIXTURE : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KERNEL_CLASS_MODULE::Create();
        _registry = MODULE_ABC::Get();
    }
    COM_CLASS_DESCRIPTOR* Class(i32 id) const { return _registry->GetClassDescriptor(id); }

    // Runs a value class's text form on a value.
    std::string Text(i32 id, void* value) const
    {
        STRING out;
        Class(id)->CallMethod(2, value, &out, nullptr);
        return out.GetData();
    }

    MODULE_ABC* _registry = nullptr;
};
} // namespace

TEST_F(KERNEL_BANK_FIXTURE, EverySlotOfBankZeroIsFilled)
{
    EXPECT_EQ(_registry->GetBank(0)._slotCount, 67);
    for (i32 id = 0; id < 67; ++id)
    {
        const COM_CLASS_DESCRIPTOR* d = Class(id);
        ASSERT_NE(d, nullptr) << id;
        EXPECT_EQ(d->GetClassId(), id);
        EXPECT_TRUE(d->IsFinalised()) << id;
        EXPECT_GE(d->GetMethodCount(), COM_CLASS_DESCRIPTOR::GENERIC_METHOD_COUNT) << id;
    }
    for (i32 id : {67, 500, 999, 21000, 65999, -1})
        EXPECT_EQ(Class(id), nullptr) << id;
    EXPECT_STREQ(Class(1)->GetName(), "COMMUNICATOR");
    EXPECT_STREQ(_registry->GetClassDescriptorByIndex(0)->GetName(), "RESERVED");
    EXPECT_EQ(_registry->GetClassDescriptorByName("RAW_FILE"), Class(65));
    EXPECT_EQ(_registry->GetClassDescriptorByName("short"), Class(15));
    EXPECT_EQ(FindManager("MODULE_ABC"), _registry);
}

TEST_F(KERNEL_BANK_FIXTURE, PlaceholdersAreRootsWithoutWrappers)
{
    for (i32 id : {0, 7, 8, 9, 10, 17, 22, 24, 26, 27, 52, 54, 57, 62})
    {
        const COM_CLASS_DESCRIPTOR* d = Class(id);
        EXPECT_NE(d->GetClassFlags() & COM_CLASS_DESCRIPTOR::CLASS_PLACEHOLDER, 0u) << id;
        EXPECT_EQ(d->GetParent(), nullptr) << id;
        EXPECT_EQ(d->GetInstanceSize(), 48);
        EXPECT_TRUE(d->HasInstances());
    }
    EXPECT_STREQ(Class(57)->GetName(), "TOTALY_TOTALY_OBSOLETE");
}

TEST_F(KERNEL_BANK_FIXTURE, FormsAndParentsFollowTheTable)
{
    EXPECT_EQ(Class(1)->GetParent(), nullptr);
    EXPECT_EQ(Class(2)->GetParent(), Class(1));
    EXPECT_TRUE(Class(2)->IsContainerClass());
    EXPECT_TRUE(Class(3)->IsContainerClass());
    EXPECT_EQ(Class(31)->GetParent(), Class(2)); // area catalogs are not CATALOG's children
    EXPECT_TRUE(Class(30)->IsControllerClass());
    EXPECT_TRUE(Class(29)->IsDataContainerClass());
    EXPECT_TRUE(Class(6)->IsPartitionClass());
    EXPECT_TRUE(Class(28)->IsProxyClass());
    EXPECT_TRUE(Class(58)->IsA(30));
    for (i32 id : {28, 30, 38})
        EXPECT_TRUE(Class(id)->IsAbstract()) << id;
    EXPECT_FALSE(Class(2)->IsAbstract());
    EXPECT_TRUE(Class(1)->IsCatalogClass(3));
    EXPECT_FALSE(Class(1)->IsCatalogClass(31));
    EXPECT_FALSE(Class(1)->IsCatalogClass(12345));
    EXPECT_NE(Class(1)->GetAttributeDataFactory(), nullptr);
    EXPECT_EQ(Class(65)->GetAttributeDataFactory(), Class(1)->GetAttributeDataFactory());
}

TEST_F(KERNEL_BANK_FIXTURE, ValueClassesAreListedWithTheirMethods)
{
    std::set<i32> values;
    for (const COM_CLASS_DESCRIPTOR* d : _registry->GetValueClasses())
        values.insert(d->GetClassId());
    for (i32 id : {11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 23, 25, 41, 59, 64, 66})
        EXPECT_EQ(values.count(id), 1u) << id;
    for (i32 id : {11, 12, 13, 14, 16})
    {
        EXPECT_EQ(Class(id)->GetMethodCount(), 44u) << id;
        EXPECT_STREQ(Class(id)->GetMethods()[5]._descriptor->GetName(), "Copy");
        EXPECT_FALSE(Class(id)->HasInstances());
    }
    EXPECT_EQ(Class(15)->GetMethodCount(), 46u);
    EXPECT_EQ(Class(15)->FindMethod("Abs"), 44);
    EXPECT_EQ(Class(11)->GetRelatedClassIds().GetCount(), 11u);
    EXPECT_EQ(Class(12)->GetRelatedClassIds().GetCount(), 0u);
    EXPECT_EQ(Class(1)->GetRelatedClassIds().GetCount(), 5u);
}

TEST_F(KERNEL_BANK_FIXTURE, BoolParseTable)
{
    const struct
    {
        const char* _text;
        bool _accepted;
        u8 _value;
    } cases[] = {{"TRUE", true, 1}, {"On", true, 1},    {"1", true, 1},    {"0", true, 0},
                 {"OFF", true, 0},  {"false", true, 0}, {"yes", false, 7}, {"", false, 7},
                 {"10", false, 7},  {" true", false, 7}};
    for (const auto& c : cases)
    {
        u8 value = 7;
        const STRING text(c._text);
        EXPECT_EQ(Class(11)->CallMethod(3, &value, const_cast<STRING*>(&text), nullptr) != 0, c._accepted)
            << c._text;
        EXPECT_EQ(value, c._value) << c._text;
    }
}

TEST_F(KERNEL_BANK_FIXTURE, CharAndStringParseTables)
{
    const struct
    {
        i32 _class;
        const char* _text;
        bool _accepted;
    } cases[] = {{12, "'a'", true},   {12, "a", false},    {12, "''", false}, {12, "'ab'", false},
                 {16, "\"\"", false}, {16, "\"x\"", true}, {16, "x\"", false}};
    for (const auto& c : cases)
    {
        alignas(16) unsigned char storage[80];
        Class(c._class)->CallMethod(0, storage, nullptr, nullptr);
        STRING text(c._text);
        EXPECT_EQ(Class(c._class)->CallMethod(3, storage, &text, nullptr) != 0, c._accepted) << c._text;
        if (c._accepted && c._class == 16)
        {
            EXPECT_STREQ(reinterpret_cast<STRING*>(storage)->GetData(), "x");
        }
        if (c._accepted && c._class == 12)
        {
            EXPECT_EQ(static_cast<char>(storage[0]), 'a');
        }
        Class(c._class)->CallMethod(1, storage, nullptr, nullptr);
    }
}

TEST_F(KERNEL_BANK_FIXTURE, TextForms)
{
    u8 b = 1;
    char c = 'a';
    float f = 0.5f;
    i32 i = -3;
    EXPECT_EQ(Text(11, &b), "true");
    EXPECT_EQ(Text(12, &c), "'a'");
    EXPECT_EQ(Text(13, &f), "0.5");
    EXPECT_EQ(Text(14, &i), "-3");
    STRING s("abc");
    EXPECT_EQ(Text(16, &s), "\"abc\"");
    STRING parsed;
    STRING numberText("12.25xyz");
    Class(13)->CallMethod(3, &f, &numberText, nullptr);
    EXPECT_EQ(f, 12.25f);
    STRING noNumber("abc");
    EXPECT_EQ(Class(14)->CallMethod(3, &i, &noNumber, nullptr), 1);
    EXPECT_EQ(i, 0);
}

TEST_F(KERNEL_BANK_FIXTURE, ShortNativeMethods)
{
    i16 value = 0;
    const i32 arguments[2] = {70000, 1};
    Class(15)->CallMethod(45, &value, const_cast<i32*>(arguments), nullptr);
    EXPECT_EQ(value, 4465);
    value = -12;
    EXPECT_EQ(Class(15)->CallMethod(44, &value, nullptr, nullptr), 12);
    STRING big("70001");
    Class(15)->CallMethod(3, &value, &big, nullptr);
    EXPECT_EQ(value, 4465);
    i16 copy = 0;
    Class(15)->CallMethod(5, &copy, &value, nullptr);
    EXPECT_EQ(copy, 4465);
}

TEST_F(KERNEL_BANK_FIXTURE, CommunicatorMethodsOnAnEmptyHandle)
{
    COM_HANDLE empty;
    const COM_CLASS_DESCRIPTOR* communicator = Class(1);
    EXPECT_EQ(communicator->GetMethodNative(communicator->FindMethod("GetType"))(&empty, nullptr, nullptr),
              -1);
    EXPECT_EQ(communicator->GetMethodNative(communicator->FindMethod("GetID"))(&empty, nullptr, nullptr), -1);
    EXPECT_EQ(communicator->GetMethodNative(communicator->FindMethod("IsLoaded"))(&empty, nullptr, nullptr),
              0);
    STRING text;
    Class(1)->CallMethod(2, &empty, &text, nullptr);
    EXPECT_STREQ(text.GetData(), "COMMUNICATOR[NULL HANDLE]");
    // Inherited by every class, at the same index.
    EXPECT_EQ(Class(65)->FindMethod("GetName"), communicator->FindMethod("GetName"));
}

TEST_F(KERNEL_BANK_FIXTURE, ObjectsWithoutInstance)
{
    COM_CLASS_DESCRIPTOR* cls = Class(3);
    void* memory = cls->AllocateInstance(3, 0);
    cls->CallMethod(0, memory, nullptr, nullptr);
    COMMUNICATOR* object = static_cast<COMMUNICATOR*>(memory);
    EXPECT_EQ(object->GetClass(), cls); // a stand-in object names its own class
    EXPECT_FALSE(object->IsGameSaveEnabled());
    STRING name;
    object->GetDebugName(name);
    EXPECT_STREQ(name.GetData(), "0::0(NULL)");
    cls->CallMethod(1, object, nullptr, nullptr);
    cls->FreeInstance(memory);
    EXPECT_EQ(cls->GetLiveObjectCount(), 0);
}

TEST(ClassGuidTest, TextHasTheFixedShape)
{
    const STRING a = CLASS_GUID::Create().ToText();
    const STRING b = CLASS_GUID::Create().ToText();
    ASSERT_EQ(a.GetLength(), 36);
    for (i32 i : {8, 13, 18, 23})
        EXPECT_EQ(a[i], '-');
    for (i32 i = 0; i < 36; ++i)
        EXPECT_TRUE(a[i] == '-' || (a[i] >= '0' && a[i] <= '9') || (a[i] >= 'A' && a[i] <= 'F'))
            << a.GetData();
    EXPECT_FALSE(a == b);
    CLASS_GUID fixed;
    fixed._data1 = 0xDEADBEEF;
    fixed._data2 = 0x12;
    fixed._data3 = 0xABCD;
    for (u8 i = 0; i < 8; ++i)
        fixed._data4[i] = static_cast<u8>(i * 17);
    EXPECT_STREQ(fixed.ToText().GetData(), "DEADBEEF-0012-ABCD-0011-223344556677");
}

TEST(Float4EqualTest, ComparesAllFourAndRefusesNaN)
{
    const float a[4] = {1, 2, 3, 4};
    const float b[4] = {1, 2, 3, 4};
    const float c[4] = {1, 2, 3, 5};
    const float n[4] = {1, std::nanf(""), 3, 4};
    EXPECT_TRUE(Float4Equal(a, b));
    EXPECT_FALSE(Float4Equal(a, c));
    EXPECT_FALSE(Float4Equal(n, n));
}

TEST_F(KERNEL_BANK_FIXTURE, ControllerClassesAreDeclaredWithTheirMethods)
{
    const COM_CLASS_DESCRIPTOR* controller = Class(CLASS_SCRIPT_EVENT_CONTROLLER);
    EXPECT_EQ(controller->GetInstanceSize(), SCRIPT_EVENT_CONTROLLER_SIZE);
    EXPECT_EQ(controller->GetMethodNative(METHOD_CONSTRUCTOR), nullptr); // abstract
    for (const i32 id :
         {CLASS_VARIABLE_CONTROLLER, CLASS_VARIABLE_CONNECTOR_CONTROLLER, CLASS_COM_INSTANCE_LIST_ITERATOR})
    {
        const COM_CLASS_DESCRIPTOR* d = Class(id);
        EXPECT_TRUE(d->IsControllerClass()) << id;
        EXPECT_EQ(d->GetInstanceSize(), id == CLASS_COM_INSTANCE_LIST_ITERATOR
                                            ? COM_INSTANCE_LIST_ITERATOR_SIZE
                                            : SCRIPT_EVENT_CONTROLLER_SIZE)
            << id;
        EXPECT_EQ(d->FindMethod("SetRootController"), METHOD_SET_ROOT_CONTROLLER) << id;
        EXPECT_EQ(d->FindMethod("OnKill"), EVENT_ON_KILL) << id;
        EXPECT_EQ(d->FindMethod("KillChildByContext"), METHOD_KILL_CHILD_BY_CONTEXT) << id;
        // The event has its do-nothing script function from the declaration.
        EXPECT_NE(d->GetMethodScriptFunction(EVENT_ON_KILL), nullptr) << id;
    }
}

TEST_F(KERNEL_BANK_FIXTURE, ControllerFormsCountStartMethodsAndHandlerlessEvents)
{
    // {class, start methods, events without a native handler}: a child adds its parent's counts.
    const struct
    {
        i32 _class;
        i32 _starts;
        i32 _events;
    } cases[] = {{CLASS_SCRIPT_EVENT_CONTROLLER, 0, 1},
                 {CLASS_VARIABLE_CONTROLLER, 0, 1},
                 {CLASS_COM_INSTANCE_LIST_ITERATOR, 2, 3}};
    for (const auto& c : cases)
    {
        const COM_CLASS_DESCRIPTOR* d = Class(c._class);
        ASSERT_TRUE(d->IsControllerClass()) << c._class;
        const auto* controller = static_cast<const COM_CONTROLLER_CLASS_DESCRIPTOR*>(d);
        EXPECT_EQ(controller->GetStartMethodCount(), c._starts) << c._class;
        EXPECT_EQ(controller->GetHandlerlessEventCount(), c._events) << c._class;
    }
}

TEST_F(KERNEL_BANK_FIXTURE, ObjectsNameTheirOwnClassAndCastByIt)
{
    const struct
    {
        i32 _class;
        bool _container;
    } cases[] = {{CLASS_COMMUNICATOR, false},     {CLASS_COMMUNICATOR_CONTAINER, true},
                 {CLASS_CATALOG, true},           {CLASS_DATA_CONTAINER_PATCH, false},
                 {CLASS_OFFSET_PARTITION, false}, {CLASS_RAW_FILE, false}};
    for (const auto& c : cases)
    {
        COM_CLASS_DESCRIPTOR* cls = Class(c._class);
        void* memory = cls->AllocateInstance(c._class, 0);
        cls->CallMethod(METHOD_CONSTRUCTOR, memory, nullptr, nullptr);
        COMMUNICATOR* object = static_cast<COMMUNICATOR*>(memory);
        EXPECT_EQ(object->GetClass(), cls) << c._class;
        EXPECT_EQ(ComCast<COMMUNICATOR>(object), object) << c._class;
        EXPECT_EQ(ComCast<COMMUNICATOR_CONTAINER>(object) != nullptr, c._container) << c._class;
        cls->CallMethod(METHOD_DESTRUCTOR, object, nullptr, nullptr);
        cls->FreeInstance(memory);
    }
    EXPECT_EQ(ComCast<COMMUNICATOR>(static_cast<COMMUNICATOR*>(nullptr)), nullptr);
}

TEST(ClassRowTest, EveryFormComesFromOneRow)
{
    KERNEL_CLASS_MODULE::Create();
    MODULE_ABC* registry = MODULE_ABC::Get();
    const struct
    {
        COM_CLASS_FORM _form;
        bool _instances, _container, _controller, _dataContainer, _partition, _proxy;
    } cases[] = {{FORM_PLAIN, false, false, false, false, false, false},
                 {FORM_INSTANTIABLE, true, false, false, false, false, false},
                 {FORM_CONTAINER, true, true, false, false, false, false},
                 {FORM_CONTROLLER, true, true, true, false, false, false},
                 {FORM_DATA_CONTAINER, true, false, false, true, false, false},
                 {FORM_PARTITION, true, false, false, false, true, false},
                 {FORM_PROXY, true, false, false, false, false, true}};
    for (const auto& c : cases)
    {
        const COM_CLASS_ROW row{3100,
                                "ROW_TEST",
                                c._form,
                                CLASS_COMMUNICATOR_CONTAINER,
                                SIZE_OF_PARENT,
                                nullptr,
                                COM_CLASS_DESCRIPTOR::CLASS_ABSTRACT};
        std::unique_ptr<COM_CLASS_DESCRIPTOR> d(CreateClass(registry, row));
        EXPECT_EQ(d->HasInstances(), c._instances) << c._form;
        EXPECT_EQ(d->IsContainerClass(), c._container) << c._form;
        EXPECT_EQ(d->IsControllerClass(), c._controller) << c._form;
        EXPECT_EQ(d->IsDataContainerClass(), c._dataContainer) << c._form;
        EXPECT_EQ(d->IsPartitionClass(), c._partition) << c._form;
        EXPECT_EQ(d->IsProxyClass(), c._proxy) << c._form;
        EXPECT_EQ(d->GetInstanceSize(), COMMUNICATOR_CONTAINER::INSTANCE_SIZE) << c._form;
        EXPECT_EQ(d->GetParent(), registry->GetClassDescriptor(CLASS_COMMUNICATOR_CONTAINER)) << c._form;
        EXPECT_TRUE(d->IsAbstract()) << c._form;
    }
    // Without a parent an instantiable class takes COMMUNICATOR, a value class stays a root.
    std::unique_ptr<COM_CLASS_DESCRIPTOR> derived(
        CreateClass(registry, COM_CLASS_ROW{3101, "ROOTLESS", FORM_INSTANTIABLE, NO_PARENT, 48, nullptr}));
    EXPECT_EQ(derived->GetParent(), registry->GetClassDescriptor(CLASS_COMMUNICATOR));
    std::unique_ptr<COM_CLASS_DESCRIPTOR> value(
        CreateClass(registry, COM_CLASS_ROW{3102, "VALUE", FORM_PLAIN, NO_PARENT, 4, nullptr, 0,
                                            COM_CLASS_DESCRIPTOR::STATE_SCALAR_VALUE}));
    EXPECT_EQ(value->GetParent(), nullptr);
    EXPECT_NE(value->GetStateFlags() & COM_CLASS_DESCRIPTOR::STATE_SCALAR_VALUE, 0u);
}

namespace
{
int ScriptStub(lua_State*)
{
    return 0;
}
} // namespace

TEST(ClassRowTest, MethodRowsAddedAfterFinalisationAreFoundByName)
{
    KERNEL_CLASS_MODULE::Create();
    MODULE_ABC* registry = MODULE_ABC::Get();
    std::unique_ptr<COM_CLASS_DESCRIPTOR> d(
        CreateClass(registry, COM_CLASS_ROW{3103, "LATE_METHODS", FORM_PLAIN, NO_PARENT, 4, nullptr}));
    d->InheritFromParent();
    const u32 base = d->GetMethodCount();
    const COM_METHOD_ROW rows[] = {
        {"Twice", 3, ScriptStub, nullptr, {CLASS_INT, CLASS_FLOAT}, CLASS_INT},
        {"OnLate",
         2,
         nullptr,
         nullptr,
         {},
         CLASS_RESERVED,
         COM_METHOD_DESCRIPTOR::FLAG_EVENT | COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT},
    };
    AddMethodRows(d.get(), rows);
    ASSERT_EQ(d->GetMethodCount(), base + 2);
    EXPECT_EQ(d->FindMethod("Twice"), static_cast<i32>(base));
    EXPECT_EQ(d->FindMethod("OnLate"), static_cast<i32>(base + 1));
    const COM_METHOD_DESCRIPTOR* twice = d->GetMethods()[base]._descriptor;
    EXPECT_EQ(twice->GetParameterCount(), 2u);
    EXPECT_EQ(twice->_result->_type, registry->GetClassDescriptor(CLASS_INT));
    EXPECT_NE(twice->GetFlags() & COM_METHOD_DESCRIPTOR::FLAG_DECLARED, 0u);
    EXPECT_EQ(d->GetMethodScriptFunction(static_cast<i32>(base)), ScriptStub);
    // An event without a result is entered with a do-nothing script function.
    EXPECT_NE(d->GetMethodScriptFunction(static_cast<i32>(base + 1)), nullptr);
}
