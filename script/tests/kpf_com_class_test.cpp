// Tests of KPF_COM_CLASS values: the engine's natives (a fixed text, any text taken, no engine
// copy) and the script copy, which takes the pointer only from another value of the class.
#include "script/script_call.h"

#include "object_model/class_ids.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>
#include <string>

namespace KMT
{
namespace
{
struct KPF_VALUE
{
    u64 _reserved;
    u64 _pointer;
};

class KpfComClassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _class = MODULE_ABC::Get()->GetClassDescriptor(CLASS_KPF_COM_CLASS);
        ASSERT_NE(_class, nullptr);
        _state = _vm.GetState();
    }

    // Runs the class's script copy on two globals; answers the Lua status and the message.
    int Copy(const char* self, const char* argument, STRING& error)
    {
        lua_pushcfunction(_state, _class->GetMethodScriptFunction(METHOD_COPY));
        lua_getglobal(_state, self);
        lua_getglobal(_state, argument);
        const int status = lua_pcall(_state, 2, 0, 0);
        if (status != 0)
        {
            error = lua_tostring(_state, -1);
            lua_pop(_state, 1);
        }
        return status;
    }
    KPF_VALUE Read(const char* global)
    {
        lua_getglobal(_state, global);
        KPF_VALUE value{};
        std::memcpy(&value, lua_touserdata(_state, -1), sizeof(value));
        lua_pop(_state, 1);
        return value;
    }

    TESTING::VM_SCOPE _vm;
    COM_CLASS_DESCRIPTOR* _class = nullptr;
    lua_State* _state = nullptr;
};

TEST_F(KpfComClassTest, IsAValueClassWithoutInstances)
{
    EXPECT_EQ(_class->GetInstanceSize(), static_cast<i32>(sizeof(KPF_VALUE)));
    EXPECT_TRUE(_class->IsAbstract());
    EXPECT_NE(_class->GetStateFlags() & COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT, 0u);
}

TEST_F(KpfComClassTest, NativesClearGiveAFixedTextTakeAnyTextAndCopyNothing)
{
    KPF_VALUE value{7, 8};
    _class->CallMethod(METHOD_CONSTRUCTOR, &value, nullptr, nullptr);
    EXPECT_EQ(value._reserved, 0u);
    EXPECT_EQ(value._pointer, 0u);
    for (const u64 pointer : {0ull, 0x1234ull})
    {
        value._pointer = pointer;
        STRING text;
        _class->CallMethod(METHOD_GET_STRING_VALUE, &value, &text, nullptr);
        EXPECT_STREQ(text.GetData(), "KPFOBJECT");
    }
    bool done = false;
    const char* chars = "0xDEADBEEF";
    EXPECT_EQ(_class->CallMethod(METHOD_SET_STRING_VALUE, &value, &done, &chars), 1);
    EXPECT_TRUE(done);
    EXPECT_EQ(value._pointer, 0x1234u);
    KPF_VALUE other{1, 2};
    _class->CallMethod(METHOD_COPY, &value, &other, &other);
    EXPECT_EQ(value._pointer, 0x1234u);
}

TEST_F(KpfComClassTest, ScriptCopyTakesThePointerOnlyFromAValueOfTheClass)
{
    const KPF_VALUE held{5, 0xABCDu};
    ASSERT_TRUE(PushValueObject(_state, nullptr, _class));
    lua_setglobal(_state, "self");
    ASSERT_TRUE(PushValueObject(_state, &held, _class));
    lua_setglobal(_state, "source");
    const i32 number = 0x7777;
    ASSERT_TRUE(PushValueObject(_state, &number, MODULE_ABC::Get()->GetClassDescriptor(CLASS_INT)));
    lua_setglobal(_state, "int");
    ASSERT_EQ(TESTING::RunScript(_state, "text = 'not a value'"), 0);

    struct CASE
    {
        const char* _self;
        const char* _argument;
        bool _copied;
    };
    const CASE cases[] = {
        {"self", "int", false},   {"self", "text", false},  {"self", "nothing", false},
        {"int", "source", false}, {"self", "source", true},
    };
    for (const CASE& test : cases)
    {
        SCOPED_TRACE(std::string(test._self) + " <- " + test._argument);
        STRING error;
        const int status = Copy(test._self, test._argument, error);
        EXPECT_EQ(status == 0, test._copied) << error.GetData();
        if (!test._copied)
        {
            EXPECT_NE(std::strstr(error.GetData(), "KPF_COM_CLASS expected"), nullptr) << error.GetData();
        }
        const KPF_VALUE self = Read("self");
        EXPECT_EQ(self._pointer, test._copied ? held._pointer : 0u);
        EXPECT_EQ(self._reserved, 0u);
    }
}
} // namespace
} // namespace KMT
