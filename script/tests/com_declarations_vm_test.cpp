// Tests of the script side of class declarations: the generic property accessors from Lua,
// properties through script states, methods run as script text, packing script values, and the
// script copies of the simple value classes.
#include "script/com_declarations_vm.h"

#include "script/script_call.h"
#include "script/script_value_types.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"
#include "object_model/kernel_class_bank.h"

#include "core/endian.h"
#include "core/string.h"
#include "testing/object_model_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cmath>
#include <cstring>
#include <new>

namespace KMT
{
namespace
{
constexpr i32 PROBE_CLASS = 17000;

// The fields the probe class adds after its COMMUNICATOR.
struct PROBE_FIELDS
{
    float _angle = 0.0f;
    float _squared = 0.0f;
    i32 _count = 0;
    u8 _flag = 0;
    STRING _text;
    float _vector[4] = {};
    COM_HANDLE _link;
    COM_HANDLE _clearable;
};

constexpr u32 FieldsOffset()
{
    return (static_cast<u32>(sizeof(COMMUNICATOR)) + alignof(PROBE_FIELDS) - 1) &
           ~(alignof(PROBE_FIELDS) - 1);
}

PROBE_FIELDS& FieldsOf(void* object)
{
    return *reinterpret_cast<PROBE_FIELDS*>(static_cast<u8*>(object) + FieldsOffset());
}

i64 ConstructProbe(void* memory, void*, void* record)
{
    COM_CLASS_DESCRIPTOR* self = MODULE_ABC::Get()->GetClassDescriptor(PROBE_CLASS);
    new (memory) COMMUNICATOR(static_cast<COM_INSTANCE*>(record), self);
    new (static_cast<u8*>(memory) + FieldsOffset()) PROBE_FIELDS();
    return 0;
}

i64 DestroyProbe(void* object, void*, void*)
{
    if (object == nullptr)
        return 0;
    FieldsOf(object).~PROBE_FIELDS();
    static_cast<COMMUNICATOR*>(object)->~COMMUNICATOR();
    return 0;
}

int CustomGetterScript(lua_State* state)
{
    lua_pushnumber(state, 42.5);
    return 1;
}

struct PROPERTY_INDEXES
{
    i32 _angle, _squared, _count, _flag, _text, _vector, _link, _clearable, _custom;
};
PROPERTY_INDEXES s_properties{};
i32 s_pingIndex = -1;

// One of the layout's fields, named by a member pointer.
template <typename T> i32 OffsetOf(T PROBE_FIELDS::*member)
{
    static const PROBE_FIELDS layout{};
    const u8* base = reinterpret_cast<const u8*>(&layout);
    return static_cast<i32>(FieldsOffset() + (reinterpret_cast<const u8*>(&(layout.*member)) - base));
}

void DeclareProbeClass(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructProbe);
    d->SetMethodNative(1, DestroyProbe);
    d->SetMethodNative(4, ConstructProbe);
    MODULE_ABC* registry = MODULE_ABC::Get();
    s_properties._angle = d->AddFloatProperty("Angle", "Main", OffsetOf(&PROBE_FIELDS::_angle), 0,
                                              COM_PROPERTY::UNIT_DEGREES, 0)
                              ->_index;
    s_properties._squared = d->AddFloatProperty("Squared", "Main", OffsetOf(&PROBE_FIELDS::_squared), 0,
                                                COM_PROPERTY::UNIT_SQUARED, 0)
                                ->_index;
    s_properties._count = d->AddIntProperty("Count", "Main", OffsetOf(&PROBE_FIELDS::_count), 0, 0)->_index;
    s_properties._flag = d->AddBoolProperty("Flag", "Main", OffsetOf(&PROBE_FIELDS::_flag), 0)->_index;
    s_properties._text = d->AddStringProperty("Text", "Main", OffsetOf(&PROBE_FIELDS::_text), 0)->_index;
    s_properties._vector =
        d->AddVectorProperty("Direction", "Main", OffsetOf(&PROBE_FIELDS::_vector), 0)->_index;
    s_properties._link =
        d->AddComInstanceProperty("Link", OffsetOf(&PROBE_FIELDS::_link), 0, registry->GetClassDescriptor(1))
            ->_index;
    s_properties._clearable = d->AddComInstanceProperty("Clearable", OffsetOf(&PROBE_FIELDS::_clearable), 6,
                                                        registry->GetClassDescriptor(1))
                                  ->_index;

    COM_METHOD_DESCRIPTOR* custom =
        COM_METHOD_DESCRIPTOR::Create("CustomGet", 2, COM_METHOD_DESCRIPTOR::FLAG_DECLARED);
    custom->SetResult(registry->GetClassDescriptor(13));
    d->AddMethod(custom, CustomGetterScript, nullptr, 0);
    const i32 customIndex = static_cast<i32>(d->GetMethodCount()) - 1;
    s_properties._custom =
        d->AddProperty("Custom", 0, 0, nullptr, registry->GetClassDescriptor(13), 6, customIndex)->_index;

    COM_METHOD_DESCRIPTOR* ping =
        COM_METHOD_DESCRIPTOR::Create("Ping", 2, COM_METHOD_DESCRIPTOR::FLAG_DECLARED);
    d->AddNativeMethod(ping, nullptr, 0);
    s_pingIndex = static_cast<i32>(d->GetMethodCount()) - 1;
}

class PROBE_MODULE : public COM_CLASS_MODULE
{
public:
    PROBE_MODULE() : COM_CLASS_MODULE(PROBE_CLASS)
    {
        AttachBank(_slots, 1);
        COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::ConstructDerived(
            "LUA3_PROBE", PROBE_CLASS, nullptr, static_cast<i32>(FieldsOffset() + sizeof(PROBE_FIELDS)),
            DeclareProbeClass, nullptr, nullptr, 2, 0);
        GetRegistry()->RegisterClass(d);
        FinaliseClasses();
    }

private:
    COM_CLASS_DESCRIPTOR* _slots[1] = {};
};

class ComDeclarationsVmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureObjectModel();
        static PROBE_MODULE* module = new PROBE_MODULE();
        (void)module;
        _class = MODULE_ABC::Get()->GetClassDescriptor(PROBE_CLASS);
        ASSERT_NE(_class, nullptr);
        _service = VM_SERVICE::Create();
        _state = _service->GetState(0);
        _handle.CreateNamed(PROBE_CLASS, "probe");
        ASSERT_FALSE(_handle.IsEmpty());
        ASSERT_NE(_handle.GetObject(), nullptr);
        SCRIPT_CALL call(_state);
        ASSERT_TRUE(PushComHandle(call, _handle));
        lua_setglobal(_state, "ud");
        _other.CreateNamed(2, "container");
        ASSERT_FALSE(_other.IsEmpty());
        ASSERT_TRUE(PushComHandle(call, _other));
        lua_setglobal(_state, "foreign");
        const float v[4] = {1.0f, 2.0f, 3.0f, 0.0f};
        ASSERT_TRUE(PushValueObject(_state, v, MODULE_ABC::Get()->GetClassDescriptor(CLASS_VECTOR)));
        lua_setglobal(_state, "v");
        ASSERT_TRUE(PushValueObject(_state, v, MODULE_ABC::Get()->GetClassDescriptor(CLASS_QUATERNION)));
        lua_setglobal(_state, "q");
        lua_pushinteger(_state, PROBE_CLASS);
        lua_setglobal(_state, "ID");
    }
    void TearDown() override
    {
        VM_SERVICE::Destroy();
        _handle.Release();
        _other.Release();
    }

    i32 Run(const char* text, STRING* error = nullptr)
    {
        return SCRIPT_CALL(_state).RunBuffer(text, static_cast<i32>(std::strlen(text)), error);
    }
    STRING RunFormatted(const char* format, i32 index)
    {
        STRING error;
        const STRING text = STRING::FromFormat(format, index);
        EXPECT_NE(Run(text.GetData(), &error), 0) << text.GetData();
        return error;
    }
    PROBE_FIELDS& Fields() { return FieldsOf(_handle.GetObject()); }

    COM_CLASS_DESCRIPTOR* _class = nullptr;
    VM_SERVICE* _service = nullptr;
    lua_State* _state = nullptr;
    COM_HANDLE _handle;
    COM_HANDLE _other;
};

TEST_F(ComDeclarationsVmTest, EveryClassGetsTheGenericLuaFunctions)
{
    for (i32 id : {1, 2, 11, 16, 25, PROBE_CLASS})
    {
        const COM_CLASS_DESCRIPTOR* d = MODULE_ABC::Get()->GetClassDescriptor(id);
        ASSERT_NE(d, nullptr);
        for (i32 i = 6; i < 44; i += 2)
        {
            EXPECT_EQ(d->GetMethodScriptFunction(i), GenericSetValue) << id << " " << i;
            EXPECT_EQ(d->GetMethodScriptFunction(i + 1), GenericGetValue) << id << " " << i;
        }
    }
}

TEST_F(ComDeclarationsVmTest, FloatUnitsAreAppliedBothWays)
{
    const STRING set = STRING::FromFormat("ud:GenericSetFloat(ID, %d, 180)", s_properties._angle);
    ASSERT_EQ(Run(set.GetData()), 0);
    EXPECT_FLOAT_EQ(Fields()._angle, 180.0f * 0.01745329f);
    const STRING get = STRING::FromFormat("ud:GenericGetFloat(ID, %d)", s_properties._angle);
    EXPECT_NEAR(SCRIPT_CALL(_state).EvaluateFloat(get), 180.0f, 1e-3f);

    const STRING square = STRING::FromFormat("ud:GenericSetFloat(ID, %d, 3)", s_properties._squared);
    ASSERT_EQ(Run(square.GetData()), 0);
    EXPECT_FLOAT_EQ(Fields()._squared, 9.0f);
    EXPECT_NEAR(SCRIPT_CALL(_state).EvaluateFloat(
                    STRING::FromFormat("ud:GenericGetFloat(ID, %d)", s_properties._squared)),
                3.0f, 1e-5f);
}

TEST_F(ComDeclarationsVmTest, GeneratedAccessorsReadAndWrite)
{
    ASSERT_EQ(Run("ud:SetCount(-7) ud:SetText('hello') ud:SetDirection(v)"), 0);
    EXPECT_EQ(Fields()._count, -7);
    EXPECT_STREQ(Fields()._text.GetData(), "hello");
    EXPECT_EQ(Fields()._vector[2], 3.0f);
    EXPECT_EQ(SCRIPT_CALL(_state).EvaluateFloat("ud:GetCount()"), -7.0f);
    EXPECT_TRUE(SCRIPT_CALL(_state).EvaluateBool("ud:GetText() == 'hello'"));
    EXPECT_TRUE(SCRIPT_CALL(_state).EvaluateBool("ud:GetDirection():Length() > 3.7"));
}

TEST_F(ComDeclarationsVmTest, ValuePropertiesThroughTheGenericFunctions)
{
    // The value classes' metatables do not list the generic accessors: call the functions.
    PushEngineFunction(_state, GenericSetValue);
    lua_setglobal(_state, "GSet");
    PushEngineFunction(_state, GenericGetValue);
    lua_setglobal(_state, "GGet");
    STRING error;
    ASSERT_EQ(Run("GSet(v, 25, 1, 7)", &error), 0) << error.GetData();
    EXPECT_EQ(SCRIPT_CALL(_state).EvaluateFloat("GGet(v, 25, 1)"), 7.0f);
    EXPECT_EQ(SCRIPT_CALL(_state).EvaluateFloat("GGet(v, 25, 2)"), 3.0f);
    // A value of another class as self is refused, not written at the vector's offsets.
    EXPECT_NE(Run("GSet(q, 25, 1, 9)", &error), 0);
    EXPECT_NE(std::strstr(error.GetData(), "VECTOR expected, got QUATERNION"), nullptr) << error.GetData();
    EXPECT_NE(Run("GSet({}, 25, 1, 9)", &error), 0);
    EXPECT_NE(std::strstr(error.GetData(), "VECTOR expected, got table"), nullptr) << error.GetData();
}

TEST_F(ComDeclarationsVmTest, SetterConversions)
{
    struct CASE
    {
        const char* _script;
        i32 _property;
        const char* _expectedText;
        i32 _expectedFlag;
    };
    const CASE cases[] = {
        {"ud:GenericSetBool(ID, %d, 0)", s_properties._flag, nullptr, 1}, // only nil and false are false
        {"ud:GenericSetBool(ID, %d, false)", s_properties._flag, nullptr, 0},
        {"ud:GenericSetBool(ID, %d, {})", s_properties._flag, nullptr, 1},
        {"ud:GenericSetBool(ID, %d, nil)", s_properties._flag, nullptr, 0},
        {"ud:GenericSetString(ID, %d, 12)", s_properties._text, "12", -1},
        {"ud:GenericSetString(ID, %d, nil)", s_properties._text, "Bad string parameter", -1},
        {"ud:GenericSetString(ID, %d, {})", s_properties._text, "Bad string parameter", -1},
    };
    for (const CASE& c : cases)
    {
        const STRING text = STRING::FromFormat(c._script, c._property);
        ASSERT_EQ(Run(text.GetData()), 0) << text.GetData();
        if (c._expectedText)
        {
            EXPECT_STREQ(Fields()._text.GetData(), c._expectedText) << text.GetData();
        }
        if (c._expectedFlag >= 0)
        {
            EXPECT_EQ(Fields()._flag, c._expectedFlag) << text.GetData();
        }
    }
}

TEST_F(ComDeclarationsVmTest, HandlePropertiesAndNil)
{
    ASSERT_EQ(Run(STRING::FromFormat("ud:GenericSetCI(ID, %d, foreign)", s_properties._link).GetData()), 0);
    ASSERT_EQ(Run(STRING::FromFormat("ud:GenericSetCI(ID, %d, foreign)", s_properties._clearable).GetData()),
              0);
    EXPECT_EQ(Fields()._link.Get(), _other.Get());
    EXPECT_EQ(Fields()._clearable.Get(), _other.Get());
    EXPECT_TRUE(SCRIPT_CALL(_state).EvaluateBool(
        STRING::FromFormat("ud:GenericGetCI(ID, %d) == foreign", s_properties._link)));
    // nil leaves a kind-0 handle, clears a kind-6 one; an empty handle clears both.
    ASSERT_EQ(Run(STRING::FromFormat("ud:GenericSetCI(ID, %d, nil)", s_properties._link).GetData()), 0);
    ASSERT_EQ(Run(STRING::FromFormat("ud:GenericSetCI(ID, %d, nil)", s_properties._clearable).GetData()), 0);
    EXPECT_EQ(Fields()._link.Get(), _other.Get());
    EXPECT_TRUE(Fields()._clearable.IsEmpty());
    SCRIPT_CALL call(_state);
    ASSERT_TRUE(PushComHandle(call, COM_HANDLE()));
    lua_setglobal(_state, "none");
    ASSERT_EQ(Run(STRING::FromFormat("ud:GenericSetCI(ID, %d, none)", s_properties._link).GetData()), 0);
    EXPECT_TRUE(Fields()._link.IsEmpty());
}

TEST_F(ComDeclarationsVmTest, WrongSelfAndWrongValuesAreRefused)
{
    Fields()._angle = 1.0f;
    STRING error = RunFormatted("ud.GenericSetFloat(foreign, ID, %d, 5)", s_properties._angle);
    EXPECT_NE(std::strstr(error.GetData(), "bad argument #1"), nullptr) << error.GetData();
    EXPECT_NE(std::strstr(error.GetData(), "LUA3_PROBE expected, got COMMUNICATOR_CONTAINER"), nullptr)
        << error.GetData();
    error = RunFormatted("ud.GenericGetFloat(12, ID, %d)", s_properties._angle);
    EXPECT_NE(std::strstr(error.GetData(), "COM_INSTANCE expected"), nullptr) << error.GetData();
    error = RunFormatted("ud:GenericSetVector(ID, %d, q)", s_properties._vector);
    // A method call counts its arguments after self.
    EXPECT_NE(std::strstr(error.GetData(), "bad argument #3 to 'GenericSetVector'"), nullptr)
        << error.GetData();
    EXPECT_NE(std::strstr(error.GetData(), "VECTOR expected, got QUATERNION"), nullptr) << error.GetData();
    error = RunFormatted("ud:GenericSetCI(ID, %d, 3)", s_properties._link);
    EXPECT_NE(std::strstr(error.GetData(), "COM_INSTANCE expected"), nullptr) << error.GetData();
    error = RunFormatted("ud:GenericSetFloat(ID, %d, 'x')", s_properties._angle);
    EXPECT_NE(std::strstr(error.GetData(), "number expected, got string"), nullptr) << error.GetData();
    // Bad class ids and property indexes are argument errors, never reads out of the list.
    RunFormatted("ud:GenericGetFloat(ID, %d)", 1000);
    RunFormatted("ud:GenericGetFloat(-3, %d)", 0);
    EXPECT_EQ(Fields()._angle, 1.0f);
    // The handles copied by the failing calls were released as the errors unwound.
    const u16 references = _other->GetReferenceCount();
    for (int i = 0; i < 50; ++i)
        RunFormatted("ud.GenericSetCI(foreign, ID, %d, foreign)", s_properties._link);
    EXPECT_EQ(_other->GetReferenceCount(), references);
}

TEST_F(ComDeclarationsVmTest, EmptySelfWritesNothingAndReadsNil)
{
    SCRIPT_CALL call(_state);
    ASSERT_TRUE(PushComHandle(call, COM_HANDLE()));
    lua_setglobal(_state, "none");
    ASSERT_EQ(Run(STRING::FromFormat("ud.GenericSetInt(none, ID, %d, 5)", s_properties._count).GetData()), 0);
    EXPECT_TRUE(SCRIPT_CALL(_state).EvaluateBool(
        STRING::FromFormat("ud.GenericGetInt(none, ID, %d) == nil", s_properties._count)));
}

TEST_F(ComDeclarationsVmTest, PropertiesThroughScriptStates)
{
    const COM_PROPERTY* angle = _class->GetProperties()[static_cast<u32>(s_properties._angle)];
    const float shown = 90.0f;
    ASSERT_TRUE(angle->SetViaScript(&_handle, _class, &shown, _state));
    EXPECT_FLOAT_EQ(Fields()._angle, 90.0f * 0.01745329f);
    float read = 0.0f;
    ASSERT_TRUE(angle->GetViaScript(&_handle, _class, &read, _state));
    EXPECT_NEAR(read, 90.0f, 1e-3f);

    const COM_PROPERTY* text = _class->GetProperties()[static_cast<u32>(s_properties._text)];
    const STRING written("through the setter");
    ASSERT_TRUE(text->SetViaScript(&_handle, _class, &written, _state));
    EXPECT_STREQ(Fields()._text.GetData(), "through the setter");

    // A getter that is no generic accessor runs its script function.
    const COM_PROPERTY* custom = _class->GetProperties()[static_cast<u32>(s_properties._custom)];
    float customValue = 0.0f;
    ASSERT_TRUE(custom->GetViaScript(&_handle, _class, &customValue, _state));
    EXPECT_EQ(customValue, 42.5f);
    // A thread writing the other byte order gets the number swapped, as it stores it.
    ENDIAN::SetSwapping(1);
    const bool swappedRead = custom->GetViaScript(&_handle, _class, &customValue, _state);
    ENDIAN::SetSwapping(0);
    ASSERT_TRUE(swappedRead);
    u32 bits;
    std::memcpy(&bits, &customValue, 4);
    const float expected = 42.5f;
    u32 expectedBits;
    std::memcpy(&expectedBits, &expected, 4);
    EXPECT_EQ(bits, ENDIAN::Reverse32(expectedBits));
    EXPECT_TRUE(custom->CallGetter(&_handle, _class, _state));
    EXPECT_EQ(lua_gettop(_state), 0);
    COM_HANDLE empty;
    EXPECT_FALSE(custom->GetViaScript(&empty, _class, &customValue, _state));
}

TEST_F(ComDeclarationsVmTest, MethodCalledFromScriptText)
{
    ASSERT_EQ(Run("pings = 0 probe = {} function probe:Ping() pings = pings + 1 end"), 0);
    EXPECT_TRUE(_class->CallMethodFromScript(s_pingIndex, &_handle, _state));
    EXPECT_TRUE(_class->CallMethodFromScript(s_pingIndex, &_handle, nullptr)); // the current state
    EXPECT_EQ(SCRIPT_CALL(_state).EvaluateFloat("pings"), 2.0f);
    ASSERT_EQ(Run("function probe:Ping() error('refused') end"), 0);
    EXPECT_FALSE(_class->CallMethodFromScript(s_pingIndex, &_handle, _state));
    COM_HANDLE empty;
    EXPECT_FALSE(_class->CallMethodFromScript(s_pingIndex, &empty, _state)); // ":Ping()" does not compile
    EXPECT_FALSE(_class->CallMethodFromScript(-1, &_handle, _state));
    EXPECT_FALSE(_class->CallMethodFromScript(100000, &_handle, _state));
    EXPECT_EQ(lua_gettop(_state), 0);
}

TEST_F(ComDeclarationsVmTest, PackFromScriptValues)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    ASSERT_EQ(Run("pack_args = {0, 2.5, 7, nil, v, foreign, ud}"), 0);
    lua_getglobal(_state, "pack_args");
    const int table = lua_gettop(_state);
    COM_ARGUMENT_PACK pack;
    const i32 types[] = {11, 13, 14, 16, CLASS_VECTOR, 2, 2};
    const bool accepted[] = {true, true, true, true, true, true, false}; // ud is no container
    for (int i = 0; i < 7; ++i)
    {
        lua_rawgeti(_state, table, i + 1);
        const COM_METHOD_PARAMETER parameter{nullptr, registry->GetClassDescriptor(types[i]), -1};
        EXPECT_EQ(pack.PushFromScript(_state, lua_gettop(_state), &parameter), accepted[i]) << i;
        lua_pop(_state, 1);
    }
    lua_settop(_state, 0);
    const u8* bytes = pack.GetBuffer();
    EXPECT_EQ(bytes[0], 1); // 0 is true
    float f;
    std::memcpy(&f, bytes + 1, 4);
    EXPECT_EQ(f, 2.5f);
    i32 n;
    std::memcpy(&n, bytes + 5, 4);
    EXPECT_EQ(n, 7);
    u32 length;
    std::memcpy(&length, bytes + 9, 4);
    ASSERT_EQ(length, 20u);
    EXPECT_EQ(std::memcmp(bytes + 13, "Bad string parameter", 20), 0);
    float vector[4];
    std::memcpy(vector, bytes + 33, 16);
    EXPECT_EQ(vector[1], 2.0f);
    EXPECT_EQ(pack.GetLength(), 33 + 16 + 8);
    ASSERT_EQ(pack.GetTypes().GetCount(), 6u);
    const u16 references = _other->GetReferenceCount();
    pack.Clear();
    EXPECT_EQ(_other->GetReferenceCount(), references - 1);
}

// Calls a class's entry-5 script function with (self, argument); answers the Lua status.
int CallCopy(lua_State* state, i32 classId, const char* selfGlobal, const char* argumentGlobal, STRING& error)
{
    const COM_CLASS_DESCRIPTOR* d = MODULE_ABC::Get()->GetClassDescriptor(classId);
    lua_pushcfunction(state, d->GetMethodScriptFunction(5));
    lua_getglobal(state, selfGlobal);
    lua_getglobal(state, argumentGlobal);
    const int status = lua_pcall(state, 2, 0, 0);
    if (status != 0)
    {
        error = lua_tostring(state, -1);
        lua_pop(state, 1);
    }
    return status;
}

TEST_F(ComDeclarationsVmTest, ValueClassScriptCopies)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    const u8 yes = 1;
    const float half = 0.5f;
    const i32 seven = 7;
    const i16 three = 3;
    const char letter = 'a';
    ASSERT_TRUE(PushValueObject(_state, nullptr, registry->GetClassDescriptor(11)));
    lua_setglobal(_state, "b");
    ASSERT_TRUE(PushValueObject(_state, &yes, registry->GetClassDescriptor(11)));
    lua_setglobal(_state, "b2");
    ASSERT_TRUE(PushValueObject(_state, nullptr, registry->GetClassDescriptor(13)));
    lua_setglobal(_state, "f");
    ASSERT_TRUE(PushValueObject(_state, &half, registry->GetClassDescriptor(13)));
    lua_setglobal(_state, "f2");
    ASSERT_TRUE(PushValueObject(_state, nullptr, registry->GetClassDescriptor(14)));
    lua_setglobal(_state, "i");
    ASSERT_TRUE(PushValueObject(_state, &seven, registry->GetClassDescriptor(14)));
    lua_setglobal(_state, "i2");
    ASSERT_TRUE(PushValueObject(_state, nullptr, registry->GetClassDescriptor(15)));
    lua_setglobal(_state, "s");
    ASSERT_TRUE(PushValueObject(_state, &three, registry->GetClassDescriptor(15)));
    lua_setglobal(_state, "s2");
    ASSERT_TRUE(PushValueObject(_state, nullptr, registry->GetClassDescriptor(12)));
    lua_setglobal(_state, "c");
    ASSERT_TRUE(PushValueObject(_state, &letter, registry->GetClassDescriptor(12)));
    lua_setglobal(_state, "c2");
    ASSERT_TRUE(PushValueObject(_state, nullptr, registry->GetClassDescriptor(16)));
    STRING* text = static_cast<STRING*>(lua_touserdata(_state, -1));
    lua_setglobal(_state, "str");
    ASSERT_EQ(Run("txt = 'copied text' num = 4.25"), 0);

    struct CASE
    {
        i32 _classId;
        const char* _self;
        const char* _argument;
    };
    const CASE copies[] = {{11, "b", "b2"},    {13, "f", "f2"}, {14, "i", "i2"},
                           {16, "str", "txt"}, {15, "s", "s2"}, {12, "c", "c2"}};
    for (const CASE& c : copies)
    {
        STRING error;
        EXPECT_EQ(CallCopy(_state, c._classId, c._self, c._argument, error), 0) << error.GetData();
    }
    lua_getglobal(_state, "b");
    EXPECT_EQ(*static_cast<u8*>(lua_touserdata(_state, -1)), 1);
    lua_getglobal(_state, "f");
    EXPECT_EQ(*static_cast<float*>(lua_touserdata(_state, -1)), 0.5f);
    lua_getglobal(_state, "i");
    EXPECT_EQ(*static_cast<i32*>(lua_touserdata(_state, -1)), 7);
    lua_getglobal(_state, "s"); // short and char copy nothing from scripts
    EXPECT_EQ(*static_cast<i16*>(lua_touserdata(_state, -1)), 0);
    lua_getglobal(_state, "c");
    EXPECT_EQ(*static_cast<char*>(lua_touserdata(_state, -1)), 0);
    lua_settop(_state, 0);
    EXPECT_STREQ(text->GetData(), "copied text");

    // Plain numbers copy too; values of another class, and another class as self, are refused.
    STRING error;
    EXPECT_EQ(CallCopy(_state, 13, "f", "num", error), 0);
    lua_getglobal(_state, "f");
    EXPECT_EQ(*static_cast<float*>(lua_touserdata(_state, -1)), 4.25f);
    lua_pop(_state, 1);
    EXPECT_NE(CallCopy(_state, 13, "f", "txt", error), 0);
    EXPECT_NE(std::strstr(error.GetData(), "float expected, got string"), nullptr) << error.GetData();
    EXPECT_NE(CallCopy(_state, 14, "i", "f2", error), 0);
    EXPECT_NE(std::strstr(error.GetData(), "int expected, got float"), nullptr) << error.GetData();
    EXPECT_NE(CallCopy(_state, 11, "i", "b2", error), 0);
    EXPECT_NE(std::strstr(error.GetData(), "bool expected, got int"), nullptr) << error.GetData();
    EXPECT_NE(CallCopy(_state, 16, "v", "txt", error), 0);
    EXPECT_NE(std::strstr(error.GetData(), "string expected, got VECTOR"), nullptr) << error.GetData();
    EXPECT_STREQ(text->GetData(), "copied text");
    // The string value's own text is freed by its finaliser when the state collects it.
}

TEST_F(ComDeclarationsVmTest, StringValuesOwnTheirTextAndFreeItWhenCollected)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    STRING source("a text longer than the sixty-four characters of the inline buffer, so on the heap");
    ASSERT_TRUE(PushValueObject(_state, &source, registry->GetClassDescriptor(16)));
    STRING* copy = static_cast<STRING*>(lua_touserdata(_state, -1));
    EXPECT_NE(copy->GetData(), source.GetData()); // its own block, not the source's
    source.AssignCString("changed", false);
    EXPECT_EQ(std::strncmp(copy->GetData(), "a text longer", 13), 0);
    // Collected: the finaliser runs the class destructor (the sanitizer builds see a leak or a
    // double free otherwise).
    lua_settop(_state, 0);
    lua_gc(_state, LUA_GCCOLLECT, 0);
}
} // namespace
} // namespace KMT
