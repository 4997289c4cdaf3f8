// Tests of run-time classes: shared names, making and removing classes, attributes, actions and
// events, objects built through the first built-in ancestor, the script globals, the definitions
// stream with truncated and corrupt input, and lookups racing additions and removals.
#include "script/dynamic_class_module.h"

#include "script/script_call.h"
#include "script/script_event_controller.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"
#include "kernel/io/memory_stream.h"
#include "testing/object_model_scope.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <algorithm>
#include <new>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
constexpr u32 START = COM_METHOD_DESCRIPTOR::FLAG_NO_PARAMETER_CONTROL | COM_METHOD_DESCRIPTOR::FLAG_CONTROL;

DYNAMIC_CLASS_MODULE* Module()
{
    TESTING::EnsureObjectModel();
    return DYNAMIC_CLASS_MODULE::Create();
}

COM_CLASS_DESCRIPTOR* Class(i32 id)
{
    return MODULE_ABC::Get()->GetClassDescriptor(id);
}

std::vector<u8> Bytes(MEMORY_STREAM& stream)
{
    const u8* block = stream.GetBlock();
    return std::vector<u8>(block, block + stream.GetSize());
}

class DynamicClassTest : public ::testing::Test
{
protected:
    void SetUp() override { _module = Module(); }
    DYNAMIC_CLASS_MODULE* _module = nullptr;
};

TEST_F(DynamicClassTest, NamesAreSharedAndFreedWhenTheirLastUseGoes)
{
    const u32 before = _module->GetNameCount();
    const char* first = _module->InternName("SharedName_A");
    const char* second = _module->InternName("SharedName_A");
    EXPECT_EQ(first, second);
    EXPECT_EQ(_module->GetNameUseCount("SharedName_A"), 2u);
    EXPECT_NE(_module->InternName("sharedname_a"), first); // byte for byte
    _module->ReleaseName("SharedName_A");
    EXPECT_EQ(_module->GetNameUseCount("SharedName_A"), 1u);
    EXPECT_STREQ(first, "SharedName_A"); // still used: still there
    _module->ReleaseName("SharedName_A");
    EXPECT_EQ(_module->GetNameUseCount("SharedName_A"), 0u);
    _module->ReleaseName("sharedname_a");
    _module->ReleaseName("NeverInterned");
    EXPECT_EQ(_module->GetNameCount(), before);
}

TEST_F(DynamicClassTest, TheModuleIsFoundByItsBankId)
{
    EXPECT_EQ(DYNAMIC_CLASS_MODULE::Find(), _module);
    EXPECT_EQ(_module->GetBaseId(), 66000);
    MODULE_ABC own;
    EXPECT_EQ(DYNAMIC_CLASS_MODULE::Find(&own), nullptr);
}

TEST_F(DynamicClassTest, SameNameGivesTheSameIdAndOneUnregisterRemovesIt)
{
    COM_CLASS_DESCRIPTOR* parent = Class(CLASS_COMMUNICATOR_CONTAINER);
    const i32 id = _module->RegisterClass("DYN_TWICE", "Dynamic class", parent, -1);
    ASSERT_GE(id, 66000);
    EXPECT_EQ(_module->RegisterClass("DYN_TWICE", "Dynamic class", parent, -1), id);
    EXPECT_EQ(_module->GetUseCount(id), 1);
    COM_CLASS_DESCRIPTOR* cls = Class(id);
    ASSERT_NE(cls, nullptr);
    EXPECT_NE(cls->GetFormFlags() & COM_CLASS_DESCRIPTOR::FORM_DYNAMIC, 0u);
    EXPECT_TRUE(cls->IsContainerClass());
    EXPECT_EQ(cls->GetInstanceSize(), parent->GetInstanceSize());
    EXPECT_STREQ(cls->GetDescription(), "Dynamic class");
    EXPECT_EQ(std::strlen(cls->GetGuidText()), 36u);
    EXPECT_EQ(MODULE_ABC::Get()->GetClassDescriptorByName("DYN_TWICE"), cls);
    EXPECT_EQ(_module->GetNameUseCount("DYN_TWICE"), 1u);

    EXPECT_TRUE(_module->UnregisterClass(id));
    EXPECT_EQ(Class(id), nullptr);
    EXPECT_EQ(MODULE_ABC::Get()->GetClassDescriptorByName("DYN_TWICE"), nullptr);
    EXPECT_EQ(_module->GetNameUseCount("DYN_TWICE"), 0u);
    EXPECT_FALSE(_module->UnregisterClass(id));
}

TEST_F(DynamicClassTest, RefusedRegistrations)
{
    const i32 id = _module->RegisterClass("DYN_TAKEN", nullptr, Class(CLASS_COMMUNICATOR), -1);
    ASSERT_GE(id, 66000);
    struct CASE
    {
        const char* _name;
        i32 _parent;
        i32 _id;
    } cases[] = {
        {"DYN_ID_TAKEN", CLASS_COMMUNICATOR, id},  // the id has a class
        {"DYN_BANKED_ID", CLASS_COMMUNICATOR, 25}, // not a run-time id
        {"DYN_OF_VALUE", CLASS_VECTOR, -1},        // values have no objects to build
        {"DYN_OF_SCRIPTABLE", CLASS_SCRIPTABLE_OBJECT, -1},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(_module->RegisterClass(c._name, nullptr, Class(c._parent), c._id), -1) << c._name;
    EXPECT_EQ(_module->GetUseCount(id), 1);
    EXPECT_TRUE(_module->UnregisterClass(id));
    EXPECT_FALSE(_module->UnregisterClass(CLASS_VECTOR)); // no bank class goes this way
    EXPECT_NE(Class(CLASS_VECTOR), nullptr);
}

TEST_F(DynamicClassTest, AttributesTakeTheGenericAccessorsOfTheirType)
{
    const i32 id = _module->RegisterClass("DYN_ATTRIBUTES", nullptr, Class(CLASS_COMMUNICATOR), -1);
    COM_CLASS_DESCRIPTOR* cls = Class(id);
    ASSERT_NE(cls, nullptr);
    const u32 inherited = cls->GetProperties().GetCount();
    struct CASE
    {
        i32 _type;
        const char* _name;
        i32 _setter; // -2: no property
    } cases[] = {
        {CLASS_FLOAT, "AFloat", 6},
        {CLASS_INT, "AInt", 8},
        {CLASS_BOOL, "ABool", 10},
        {CLASS_STRING, "AString", 14},
        {CLASS_CHAR, "AChar", 16},
        {CLASS_SHORT, "AShort", 18},
        {CLASS_QUATERNION, "AQuaternion", 20},
        {CLASS_VECTOR, "AVector", 22},
        {CLASS_POINT_2D, "APoint", 24},
        {CLASS_COLOR, "AColor", 26},
        {CLASS_COLOR_FLOAT, "AColorFloat", 28},
        {CLASS_ANGLE_3D, "AAngle", 30},
        {CLASS_KPF_COM_CLASS, "AKpf", 36},
        {CLASS_COMMUNICATOR_CONTAINER, "AContainer", 12},
        {CLASS_GAME_OBJECT_VARIABLE, "AVariable", -1},
        {CLASS_SCRIPTABLE_OBJECT, "AScriptable", -2},
        {CLASS_COM_ATTRIBUTE_VECTOR, "AVectorContainer", -2},
    };
    u16 attributeIndex = 0;
    for (const CASE& c : cases)
    {
        COM_PROPERTY* property = _module->AddAttribute(cls, Class(c._type), c._name, 3);
        if (c._setter == -2)
        {
            EXPECT_EQ(property, nullptr) << c._name;
            EXPECT_EQ(cls->FindProperty(c._name), nullptr) << c._name;
            continue;
        }
        ASSERT_NE(property, nullptr) << c._name;
        EXPECT_EQ(property->_setterIndex, c._setter) << c._name;
        EXPECT_EQ(property->_getterIndex, c._setter == -1 ? -1 : c._setter + 1) << c._name;
        EXPECT_NE(property->_flags & COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE, 0u) << c._name;
        EXPECT_EQ(property->_storageKind, 3) << c._name;
        EXPECT_EQ(property->_dynamicAttributeIndex, attributeIndex++) << c._name;
        EXPECT_EQ(property->_index, inherited + property->_dynamicAttributeIndex) << c._name;
    }
    COM_PROPERTY* again = _module->AddAttribute(cls, Class(CLASS_INT), "AFloat", 0);
    EXPECT_EQ(again, cls->FindProperty("AFloat"));
    EXPECT_EQ(again->_type, Class(CLASS_FLOAT));
    EXPECT_EQ(_module->GetNameUseCount("AFloat"), 1u);
    EXPECT_EQ(_module->AddAttribute(Class(CLASS_COMMUNICATOR), Class(CLASS_INT), "NotOnBankClasses", 0),
              nullptr);
    EXPECT_TRUE(_module->UnregisterClass(id));
    EXPECT_EQ(_module->GetNameUseCount("AInt"), 0u);
}

// Controller-form classes count their start methods and handlerless events; their events carry
// the controller event flag, other forms' do not.
TEST_F(DynamicClassTest, ActionsAndEventsByForm)
{
    const i32 controllerId =
        _module->RegisterClass("DYN_CONTROLLER", nullptr, Class(CLASS_SCRIPT_EVENT_CONTROLLER), -1);
    const i32 plainId = _module->RegisterClass("DYN_PLAIN_METHODS", nullptr, Class(CLASS_COMMUNICATOR), -1);
    auto* controller = static_cast<COM_CONTROLLER_CLASS_DESCRIPTOR*>(Class(controllerId));
    COM_CLASS_DESCRIPTOR* plain = Class(plainId);
    ASSERT_TRUE(controller != nullptr && controller->IsControllerClass());
    ASSERT_TRUE(plain != nullptr && !plain->IsControllerClass());
    const i32 starts = controller->GetStartMethodCount();
    const i32 events = controller->GetHandlerlessEventCount();

    const i32 action = _module->AddAction(controller, "Wave");
    ASSERT_EQ(action, static_cast<i32>(controller->GetMethodCount()) - 1);
    const COM_METHOD_ENTRY& actionEntry = controller->GetMethods()[static_cast<u32>(action)];
    EXPECT_EQ(actionEntry._descriptor->GetFlags(),
              COM_METHOD_DESCRIPTOR::FLAG_DECLARED | START | COM_METHOD_DESCRIPTOR::FLAG_DYNAMIC);
    EXPECT_EQ(actionEntry._luaFunction, CallDynamicAction);
    EXPECT_EQ(actionEntry._native, nullptr);
    EXPECT_EQ(controller->FindMethod("Wave"), action);
    EXPECT_EQ(controller->GetStartMethodCount(), starts + 1);

    const i32 event = _module->AddEvent(controller, "OnWave");
    ASSERT_EQ(event, action + 1);
    const u32 eventFlags = controller->GetMethods()[static_cast<u32>(event)]._descriptor->GetFlags();
    EXPECT_EQ(eventFlags, COM_METHOD_DESCRIPTOR::FLAG_DECLARED | COM_METHOD_DESCRIPTOR::FLAG_EVENT |
                              COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT |
                              COM_METHOD_DESCRIPTOR::FLAG_DYNAMIC);
    EXPECT_EQ(controller->GetHandlerlessEventCount(), events + 1);
    EXPECT_EQ(_module->AddEvent(controller, "Wave"), -1);
    EXPECT_EQ(_module->AddAction(controller, "OnWave"), -1);
    EXPECT_EQ(_module->AddAction(controller, "Kill"), -1); // inherited names count too

    const i32 plainEvent = _module->AddEvent(plain, "OnPlain");
    ASSERT_GE(plainEvent, 0);
    EXPECT_EQ(plain->GetMethods()[static_cast<u32>(plainEvent)]._descriptor->GetFlags() &
                  COM_METHOD_DESCRIPTOR::FLAG_EVENT,
              0u);

    // Parameters: named, typed, once per name; nothing for a bad index or an inherited method.
    _module->AddEventParameter(controllerId, event, Class(CLASS_INT), "Count");
    _module->AddEventParameter(controllerId, event, Class(CLASS_FLOAT), "Count");
    _module->AddEventParameter(controllerId, event, Class(CLASS_STRING), "Text");
    _module->AddEventParameter(controllerId, -1, Class(CLASS_INT), "Lost");
    _module->AddEventParameter(controllerId, 1000, Class(CLASS_INT), "Lost");
    _module->AddEventParameter(controllerId, controller->FindMethod("Kill"), Class(CLASS_INT), "Lost");
    const COM_METHOD_DESCRIPTOR* method = controller->GetMethods()[static_cast<u32>(event)]._descriptor;
    ASSERT_EQ(method->GetParameterCount(), 2u);
    EXPECT_STREQ(method->_parameters[0]._parameter->_name, "Count");
    EXPECT_EQ(method->_parameters[0]._parameter->_type, Class(CLASS_INT));
    EXPECT_EQ(method->_parameters[1]._parameter->_type, Class(CLASS_STRING));
    EXPECT_EQ(_module->GetNameUseCount("Lost"), 0u);

    EXPECT_TRUE(_module->UnregisterClass(controllerId));
    EXPECT_TRUE(_module->UnregisterClass(plainId));
    for (const char* name : {"Wave", "OnWave", "Count", "Text", "OnPlain"})
        EXPECT_EQ(_module->GetNameUseCount(name), 0u) << name;
}

// A class that another run-time class uses stays until that class is pending removal; a parent
// stays while a class derives from it.
TEST_F(DynamicClassTest, RemovalWaitsForTheClassesThatNeedIt)
{
    const i32 used = _module->RegisterClass("DYN_USED", nullptr, Class(CLASS_COMMUNICATOR), -1);
    const i32 user = _module->RegisterClass("DYN_USER", nullptr, Class(CLASS_COMMUNICATOR), -1);
    ASSERT_NE(_module->AddAttribute(Class(user), Class(used), "Link", 0), nullptr);
    EXPECT_TRUE(ClassUsesClass(Class(used), Class(user)));
    EXPECT_FALSE(ClassUsesClass(Class(user), Class(used)));
    EXPECT_FALSE(_module->UnregisterClass(used));
    EXPECT_NE(Class(used), nullptr);
    EXPECT_TRUE(_module->UnregisterClass(user));
    EXPECT_TRUE(_module->UnregisterClass(used));

    const i32 parent = _module->RegisterClass("DYN_PARENT", nullptr, Class(CLASS_COMMUNICATOR), -1);
    const i32 child = _module->RegisterClass("DYN_CHILD", nullptr, Class(parent), -1);
    EXPECT_FALSE(_module->UnregisterClass(parent));
    EXPECT_TRUE(_module->UnregisterClass(child));
    EXPECT_TRUE(_module->UnregisterClass(parent));
}

// Objects of a class two run-time levels below a built-in class are built and undone by it,
// carry the run-time class and one record per run-time attribute.
TEST_F(DynamicClassTest, ObjectsAreBuiltByTheFirstBuiltInAncestorAndKeepTheirClassUntilGone)
{
    TESTING::DESTROYER_SCOPE destroyer(false);
    const i32 upper = _module->RegisterClass("DYN_UPPER", nullptr, Class(CLASS_COMMUNICATOR_CONTAINER), -1);
    const i32 lower = _module->RegisterClass("DYN_LOWER", nullptr, Class(upper), -1);
    ASSERT_NE(_module->AddAttribute(Class(upper), Class(CLASS_INT), "Upper", 0), nullptr);
    ASSERT_NE(_module->AddAttribute(Class(lower), Class(CLASS_FLOAT), "Lower", 0), nullptr);
    COM_CLASS_DESCRIPTOR* cls = Class(lower);
    EXPECT_EQ(cls->GetMethodNative(METHOD_CONSTRUCTOR), ConstructDynamicObject);
    EXPECT_TRUE(cls->IsA(CLASS_COMMUNICATOR_CONTAINER));
    {
        COM_HANDLE handle(cls->NewInstance(COM_SERVICE::Get()->GetDynamicDatabaseOrCreate(), true));
        COMMUNICATOR* object = handle.GetObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClass(), cls);
        // "Upper" is inherited from the parent's list as it stood when the class was made.
        EXPECT_EQ(object->GetAttributeValueCount(), 1u);
        const float value = 2.5f;
        ASSERT_TRUE(SetPropertyValue(object, cls->FindProperty("Lower"), &value));
        float read = 0.0f;
        ASSERT_TRUE(GetPropertyValue(object, cls->FindProperty("Lower"), &read));
        EXPECT_EQ(read, value);
        EXPECT_EQ(cls->GetLiveObjectCount(), 1);

        // Live instances: refused and marked pending.
        EXPECT_FALSE(_module->UnregisterClass(lower));
        EXPECT_TRUE(_module->IsRemovalPending(lower));
        EXPECT_NE(Class(lower), nullptr);
    }
    destroyer.Drain();
    EXPECT_EQ(cls->GetLiveObjectCount(), 0);
    // The sweep removes the pending class and leaves the others.
    EXPECT_EQ(_module->RemovePendingClasses(), 1u);
    EXPECT_EQ(Class(lower), nullptr);
    EXPECT_EQ(_module->RemovePendingClasses(), 0u);
    EXPECT_TRUE(_module->UnregisterClass(upper));
}

TEST_F(DynamicClassTest, AClassUnderAnAbstractAncestorHasNoObjects)
{
    const i32 id =
        _module->RegisterClass("DYN_NO_OBJECTS", nullptr, Class(CLASS_SCRIPT_EVENT_CONTROLLER), -1);
    COM_CLASS_DESCRIPTOR* cls = Class(id);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->GetMethodNative(METHOD_CONSTRUCTOR), nullptr);
    COM_HANDLE handle(cls->NewInstance(COM_SERVICE::Get()->GetDynamicDatabaseOrCreate(), true));
    EXPECT_EQ(handle.GetObject(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Definitions

TEST(DynamicClassDefinitionsTest, NoClassesWriteTheHeaderAndReadBackSetsTheFirstId)
{
    TESTING::EnsureObjectModel();
    MODULE_ABC registry;
    DYNAMIC_CLASS_MODULE module(&registry);
    MEMORY_STREAM stream;
    ASSERT_TRUE(module.WriteDefinitions(stream));
    EXPECT_EQ(Bytes(stream), (std::vector<u8>{1, 0, 0, 0, 0, 0, 0, 0}));

    MODULE_ABC other;
    DYNAMIC_CLASS_MODULE reader(&other);
    reader.RegisterClass("UNUSED_NAME", nullptr, nullptr, -1); // no COMMUNICATOR here: refused
    EXPECT_EQ(reader.GetNextClassId(), 66001);
    stream.SetPosition(0);
    EXPECT_TRUE(reader.ReadDefinitions(stream, 0));
    EXPECT_EQ(reader.GetNextClassId(), 66000);
}

class DynamicDefinitionsTest : public DynamicClassTest
{
protected:
    // Two classes (the second derived from the first, with an attribute of the first's type),
    // written and then removed; the bytes are returned.
    std::vector<u8> WriteSample(const char* prefix)
    {
        const std::string base = std::string(prefix) + "_BASE";
        const std::string derived = std::string(prefix) + "_DERIVED";
        _base = _module->RegisterClass(base.c_str(), nullptr, Class(CLASS_COMMUNICATOR_CONTAINER), -1);
        _derived = _module->RegisterClass(derived.c_str(), nullptr, Class(_base), -1);
        _module->AddAttribute(Class(_base), Class(CLASS_INT), "Count", 1);
        _module->AddAttribute(Class(_derived), Class(CLASS_VECTOR), "Where", 3);
        _module->AddAttribute(Class(_derived), Class(_base), "Partner", 6);
        _module->AddAction(Class(_base), "Go");
        const i32 event = _module->AddEvent(Class(_derived), "OnArrive");
        _module->AddEventParameter(_derived, event, Class(CLASS_STRING), "Where");
        _module->AddEventParameter(_derived, event, Class(_base), "Who");
        MEMORY_STREAM stream;
        EXPECT_TRUE(_module->WriteDefinitions(stream));
        std::vector<u8> bytes = Bytes(stream);
        EXPECT_TRUE(_module->UnregisterClass(_derived));
        EXPECT_TRUE(_module->UnregisterClass(_base));
        return bytes;
    }

    bool Read(const std::vector<u8>& bytes, STRING* error)
    {
        MEMORY_STREAM stream(const_cast<u8*>(bytes.data()), static_cast<u32>(bytes.size()));
        return _module->ReadDefinitions(stream, 0, error);
    }

    void Remove(i32 id)
    {
        if (Class(id) != nullptr)
            _module->UnregisterClass(id);
    }

    i32 _base = -1;
    i32 _derived = -1;
};

TEST_F(DynamicDefinitionsTest, ClassesReadBackAsTheyWereWritten)
{
    const std::vector<u8> bytes = WriteSample("ROUND");
    ASSERT_EQ(Class(_base), nullptr);
    STRING error;
    ASSERT_TRUE(Read(bytes, &error)) << error.GetData();
    COM_CLASS_DESCRIPTOR* base = Class(_base);
    COM_CLASS_DESCRIPTOR* derived = Class(_derived);
    ASSERT_TRUE(base != nullptr && derived != nullptr);
    EXPECT_STREQ(base->GetName(), "ROUND_BASE");
    EXPECT_EQ(base->GetDescription(), nullptr);
    EXPECT_EQ(derived->GetParent(), base);
    ASSERT_NE(base->FindProperty("Count"), nullptr);
    EXPECT_EQ(base->FindProperty("Count")->_storageKind, 1);
    ASSERT_NE(derived->FindProperty("Partner"), nullptr);
    EXPECT_EQ(derived->FindProperty("Partner")->_type, base);
    EXPECT_EQ(derived->FindProperty("Where")->_type, Class(CLASS_VECTOR));
    EXPECT_GE(base->FindMethod("Go"), 0);
    EXPECT_GE(derived->FindMethod("Go"), 0); // inherited, not stored twice
    const i32 event = derived->FindMethod("OnArrive");
    ASSERT_GE(event, 0);
    const COM_METHOD_DESCRIPTOR* method = derived->GetMethods()[static_cast<u32>(event)]._descriptor;
    EXPECT_NE(method->GetFlags() & COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT, 0u);
    ASSERT_EQ(method->GetParameterCount(), 2u);
    EXPECT_STREQ(method->_parameters[1]._parameter->_name, "Who");
    EXPECT_EQ(method->_parameters[1]._parameter->_type, base);
    EXPECT_GT(_module->GetNextClassId(), _derived);

    // Written again, the bytes are the same.
    MEMORY_STREAM again;
    _module->WriteDefinitions(again);
    EXPECT_EQ(Bytes(again), bytes);
    // Read once more: the classes exist under their ids and names and are left as they are.
    ASSERT_TRUE(Read(bytes, &error)) << error.GetData();
    EXPECT_EQ(Class(_base), base);
    EXPECT_EQ(_module->GetUseCount(_base), 1);
    Remove(_derived);
    Remove(_base);
}

TEST_F(DynamicDefinitionsTest, EveryTruncationFailsWithAMessage)
{
    const std::vector<u8> bytes = WriteSample("CUT");
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const std::vector<u8> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        STRING error;
        EXPECT_FALSE(Read(cut, &error)) << length;
        EXPECT_NE(std::strstr(error.GetData(), "truncated"), nullptr) << length << ": " << error.GetData();
        Remove(_derived);
        Remove(_base);
    }
}

TEST_F(DynamicDefinitionsTest, CorruptInputFailsWithAMessage)
{
    const std::vector<u8> sample = WriteSample("BAD");
    auto word = [](std::vector<u8>& bytes, size_t at, u32 value)
    {
        for (u32 i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<u8>(value >> (8 * i));
    };
    // Offsets from the base class's name: -4 its length, +8 parent id, +12 attribute count,
    // +16 first attribute's type.
    const std::string name = "BAD_BASE";
    const size_t at = static_cast<size_t>(
        std::search(sample.begin(), sample.end(), name.begin(), name.end()) - sample.begin());
    ASSERT_LT(at, sample.size());
    struct CASE
    {
        const char* _what;
        size_t _at;
        u32 _value;
        const char* _message;
    } cases[] = {
        {"huge class count", 4, 0xFFFFFFFFu, "truncated"},
        {"huge name", at - 4, 0x7FFFFFFFu, "longer"},
        {"huge attribute count", at + 12, 0xFFFFFFF0u, "definitions"},
        {"unknown attribute type", at + 16, 21000, "unknown class"},
    };
    for (const CASE& c : cases)
    {
        std::vector<u8> bytes = sample;
        word(bytes, c._at, c._value);
        STRING error;
        EXPECT_FALSE(Read(bytes, &error)) << c._what;
        EXPECT_NE(std::strstr(error.GetData(), c._message), nullptr) << c._what << ": " << error.GetData();
        Remove(_derived);
        Remove(_base);
    }
    std::vector<u8> zero = sample;
    zero[at + 1] = 0; // a zero byte inside the name
    STRING error;
    EXPECT_FALSE(Read(zero, &error));
    EXPECT_NE(std::strstr(error.GetData(), "zero byte"), nullptr);

    // Another format version reads nothing and is no failure.
    std::vector<u8> other = sample;
    word(other, 0, 2);
    EXPECT_TRUE(Read(other, &error));
    EXPECT_EQ(Class(_base), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Script globals

class DynamicGlobalsTest : public ::testing::Test
{
protected:
    void SetUp() override { Module(); }
    std::string Eval(const std::string& expression)
    {
        EXPECT_EQ(TESTING::RunScript(_vm.GetState(), "result = tostring(" + expression + ")"), 0);
        return TESTING::GlobalText(_vm.GetState(), "result");
    }

    TESTING::VM_SCOPE _vm{TESTING::VM_SCOPE::SERVICES::OBJECT_MODEL};
    TESTING::DESTROYER_SCOPE _destroyer{false};
};

TEST_F(DynamicGlobalsTest, ScriptsDeclareUseAndDropAClass)
{
    lua_State* state = _vm.GetState();
    ASSERT_EQ(TESTING::RunScript(state, "id = CreateDynCommunicator('DYN_SCRIPTED', 2) "
                                        "same = CreateDynCommunicator('DYN_SCRIPTED', 2) "
                                        "AddDynAttribute(id, 'int', 'Score', 0) "
                                        "AddDynAttribute(id, 'string', 'Label', 0) "
                                        "action = AddDynAction(id, 'Jump') "
                                        "event = AddDynEvent(id, 'OnJump') "
                                        "again = AddDynEvent(id, 'OnJump') "
                                        "AddDynEventParam(id, event, 'float', 'Height') "
                                        "RegisterDynCommunicator(id)"),
              0);
    const i32 id = std::stoi(TESTING::GlobalText(state, "id"));
    ASSERT_GE(id, 66000);
    EXPECT_EQ(TESTING::GlobalText(state, "same"), TESTING::GlobalText(state, "id"));
    EXPECT_EQ(TESTING::GlobalText(state, "again"), "-1");
    COM_CLASS_DESCRIPTOR* cls = Class(id);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(std::stoi(TESTING::GlobalText(state, "action")), cls->FindMethod("Jump"));
    EXPECT_EQ(cls->GetMethods()[static_cast<u32>(cls->FindMethod("OnJump"))]._descriptor->GetParameterCount(),
              1u);

    ASSERT_EQ(TESTING::RunScript(state, "KMT.DYN_SCRIPTED.New('dynThing', 0) "
                                        "KMR.dynThing:SetScore(42) KMR.dynThing:SetLabel('hello') "
                                        "KMR.dynThing:Jump('high')"),
              0);
    EXPECT_EQ(Eval("KMR.dynThing:GetScore()"), "42");
    EXPECT_EQ(Eval("KMR.dynThing:GetLabel()"), "hello");
    // Live object: refused and kept for a later sweep.
    EXPECT_EQ(Eval("UnRegisterDynCommunicator(id)"), "false");
    ASSERT_EQ(TESTING::RunScript(state, "KMR.dynThing = nil collectgarbage()"), 0);
    _destroyer.Drain();
    EXPECT_EQ(Eval("UnRegisterDynCommunicator(id)"), "true");
    EXPECT_EQ(Class(id), nullptr);
    EXPECT_EQ(Eval("KMT.DYN_SCRIPTED"), "nil");
    EXPECT_EQ(Eval("UnRegisterDynCommunicator(id)"), "false");
    EXPECT_EQ(Eval("AddDynAction(id, 'Late')"), "-1");
    EXPECT_EQ(Eval("CreateDynCommunicator('DYN_NO_PARENT', 21000)"), "-1");
}

// A built-in controller class whose script-event hook records the text on top of the stack.
constexpr i32 HOOK_CONTROLLER_CLASS = 66950;
std::string g_hookText;

class HOOK_CONTROLLER : public SCRIPT_EVENT_CONTROLLER
{
public:
    using SCRIPT_EVENT_CONTROLLER::SCRIPT_EVENT_CONTROLLER;
    void ScriptEventHook(lua_State* state) override
    {
        g_hookText = lua_isstring(state, -1) ? lua_tostring(state, -1) : "?";
    }
};

i64 ConstructHookController(void* memory, void*, void* record)
{
    COM_INSTANCE* instance = static_cast<COM_INSTANCE*>(record);
    new (memory) HOOK_CONTROLLER(instance, GetInstantiableClassDescriptor(HOOK_CONTROLLER_CLASS));
    return 0;
}

i64 DestroyHookController(void* object, void*, void*)
{
    static_cast<HOOK_CONTROLLER*>(object)->~HOOK_CONTROLLER();
    return 0;
}

void DeclareHookController(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(METHOD_CONSTRUCTOR, ConstructHookController);
    d->SetMethodNative(METHOD_DESTRUCTOR, DestroyHookController);
}

TEST_F(DynamicGlobalsTest, ActionsCallTheControllerHookWithTheirText)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (registry->GetClassDescriptor(HOOK_CONTROLLER_CLASS) == nullptr)
    {
        COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::Construct<COM_CONTROLLER_CLASS_DESCRIPTOR>(
            "HOOK_CONTROLLER", HOOK_CONTROLLER_CLASS, sizeof(HOOK_CONTROLLER), DeclareHookController,
            registry->GetClassDescriptor(CLASS_SCRIPT_EVENT_CONTROLLER), 2, 16);
        registry->RegisterClass(d);
        d->InheritFromParent();
        BindScriptEventController();
    }
    lua_State* state = _vm.GetState();
    ASSERT_EQ(TESTING::RunScript(state, "hookId = CreateDynCommunicator('DYN_HOOKED', 66950) "
                                        "AddDynAction(hookId, 'Wave') RegisterDynCommunicator(hookId) "
                                        "KMT.DYN_HOOKED.New('hooked', 0) KMR.hooked:Wave('hello') "
                                        "KMR.hooked:Wave(12)"),
              0);
    EXPECT_EQ(g_hookText, "12");
    ASSERT_EQ(TESTING::RunScript(state, "KMR.hooked:Wave({})"), 0);
    EXPECT_EQ(g_hookText, "Bad string parameter");
    const i32 id = std::stoi(TESTING::GlobalText(state, "hookId"));
    COM_CLASS_DESCRIPTOR* cls = Class(id);
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->IsControllerClass());
    ASSERT_EQ(TESTING::RunScript(state, "KMR.hooked = nil collectgarbage()"), 0);
    _destroyer.Drain();
    EXPECT_TRUE(DYNAMIC_CLASS_MODULE::Find()->UnregisterClass(id));
}

// ---------------------------------------------------------------------------------------------
// Lookups while classes come and go

TEST(DynamicClassStressTest, LookupsRaceAdditionsAndRemovals)
{
    DYNAMIC_CLASS_MODULE* module = Module();
    MODULE_ABC* registry = MODULE_ABC::Get();
    COM_CLASS_DESCRIPTOR* parent = registry->GetClassDescriptor(CLASS_COMMUNICATOR);
    constexpr u32 STABLE = 4;
    constexpr u32 READERS = 4;
    constexpr u32 ROUNDS = 2000;
    i32 stable[STABLE];
    COM_CLASS_DESCRIPTOR* stableClasses[STABLE];
    for (u32 i = 0; i < STABLE; ++i)
    {
        const std::string name = "STRESS_STABLE_" + std::to_string(i);
        stable[i] = module->RegisterClass(name.c_str(), nullptr, parent, -1);
        ASSERT_GE(stable[i], 66000);
        stableClasses[i] = registry->GetClassDescriptor(stable[i]);
    }

    std::atomic<bool> done{false};
    std::atomic<u32> wrong{0};
    std::atomic<u32> churnSeen{0};
    std::atomic<i32> churnId{-1};
    std::vector<std::thread> readers;
    for (u32 r = 0; r < READERS; ++r)
    {
        readers.emplace_back(
            [&, r]
            {
                u32 n = r;
                while (!done.load(std::memory_order_acquire))
                {
                    const u32 i = n++ % STABLE;
                    if (registry->GetClassDescriptor(stable[i]) != stableClasses[i])
                        wrong.fetch_add(1);
                    const std::string name = "STRESS_STABLE_" + std::to_string(i);
                    if (registry->GetClassDescriptorByName(name.c_str()) != stableClasses[i])
                        wrong.fetch_add(1);
                    // A class that comes and goes is only compared, never used.
                    if (registry->GetClassDescriptor(churnId.load(std::memory_order_relaxed)) != nullptr)
                        churnSeen.fetch_add(1, std::memory_order_relaxed);
                    registry->GetClassDescriptorByIndex(n % 200);
                    registry->GetDynamicClassCount();
                }
            });
    }
    for (u32 round = 0; round < ROUNDS; ++round)
    {
        const std::string name = "STRESS_CHURN_" + std::to_string(round % 7);
        const i32 id = module->RegisterClass(name.c_str(), nullptr, parent, -1);
        ASSERT_GE(id, 66000);
        churnId.store(id, std::memory_order_relaxed);
        module->AddAttribute(registry->GetClassDescriptor(id), registry->GetClassDescriptor(CLASS_INT),
                             "Value", 0);
        churnId.store(-1, std::memory_order_relaxed);
        ASSERT_TRUE(module->UnregisterClass(id));
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0u);
    for (i32 id : stable)
        EXPECT_TRUE(module->UnregisterClass(id));
}
} // namespace
} // namespace KMT
