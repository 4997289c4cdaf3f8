// Communicator variables: the store each object gets, and the twenty variable methods called from
// scripts with their not-found values and their type checks.
#include "GameEngine/Sources/Variables/communicator_variables.h"
#include "GameEngine/Sources/Variables/variable_store.h"

#include "script/com_declarations_vm.h"
#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_script_hooks.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"
#include "object_model/kernel_class_bank.h"
#include "object_model/kernel_hook_entries.h"

#include "kernel/module.h"
#include "core/hash.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <bit>
#include <cstring>

namespace KMT
{
namespace
{
constexpr i32 OBJECT_CLASS = CLASS_RAW_DATA_INFO;

class CommunicatorVariablesTest : public ::testing::Test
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
        _service = VM_SERVICE::Create();
        _state = _service->GetState(0);
        // One instance per test: a released one lives on until the destroyer takes it.
        _handle.CreateNamed(OBJECT_CLASS, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(_handle.IsEmpty());
        SCRIPT_CALL call(_state);
        ASSERT_TRUE(PushComHandle(call, _handle));
        lua_setglobal(_state, "ud");
    }
    void TearDown() override
    {
        VM_SERVICE::Destroy();
        _handle.Release();
    }

    i32 Run(const char* text, STRING* error = nullptr)
    {
        return SCRIPT_CALL(_state).RunBuffer(text, static_cast<i32>(std::strlen(text)), error);
    }
    float Number(const char* expression) { return SCRIPT_CALL(_state).EvaluateFloat(expression); }
    bool Bool(const char* expression) { return SCRIPT_CALL(_state).EvaluateBool(expression); }
    STRING Text(const char* expression)
    {
        STRING out;
        SCRIPT_CALL(_state).EvaluateExpression(STRING(expression), out);
        return out;
    }
    COMMUNICATOR* Object() const { return _handle.GetObject(); }

    VM_SERVICE* _service = nullptr;
    lua_State* _state = nullptr;
    COM_HANDLE _handle;
};

TEST_F(CommunicatorVariablesTest, HasVariableDoesNotMakeTheStoreButGettersDo)
{
    EXPECT_EQ(Number("ud:HasVariable('ThisCommunicator')"), -1.0f);
    EXPECT_EQ(Object()->PeekVariableContainer(), nullptr);
    EXPECT_FALSE(Bool("ud:GetVariableBool('Missing')"));
    ASSERT_NE(Object()->PeekVariableContainer(), nullptr);
    EXPECT_EQ(Number("ud:HasVariable('ThisCommunicator')"), 6.0f);
    VARIABLE_ENTRY* self = Object()->FindVariable(STRING("ThisCommunicator"));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->GetValue(), Object());
    EXPECT_EQ(self->GetFlags(), VARIABLE_ENTRY::FLAG_THIS_COMMUNICATOR);
    EXPECT_EQ(Object()->PeekVariableContainer()->GetName(),
              STRING("HasVariableDoesNotMakeTheStoreButGettersDo"));
}

TEST_F(CommunicatorVariablesTest, NotFoundValuesTable)
{
    const struct
    {
        const char* _expression;
        float _expected;
    } cases[] = {
        {"ud:HasVariable('x')", -1.0f},
        {"ud:GetVariableInt('x')", 7777.0f},
        {"ud:GetVariableFloat('x')", std::bit_cast<float>(0x44268031u)},
        {"ud:GetVariableCRC32('x')", -1.0f},
        // Self missing (a dot for a colon): the same values.
        {"ud.GetVariableInt('x')", 7777.0f},
        {"ud.GetVariableFloat('x')", std::bit_cast<float>(0x44268031u)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Number(c._expression), c._expected) << c._expression;
    EXPECT_FALSE(Bool("ud:GetVariableBool('x')"));
    EXPECT_TRUE(Bool("ud:GetVariableString('x') == ''"));
    EXPECT_TRUE(Bool("ud.GetVariableString('x') == ''"));
}

TEST_F(CommunicatorVariablesTest, LocalVariablesOfEachTypeKeepTheirFirstValue)
{
    Run("ud:AddLocalVariableInt('n', 5) ud:AddLocalVariableInt('n', 9)");
    EXPECT_EQ(Number("ud:GetVariableInt('n')"), 5.0f);
    Run("ud:SetVariableInt('n', 12.75)");
    EXPECT_EQ(Number("ud:GetVariableInt('n')"), 12.0f);
    Run("ud:AddLocalVariableFloat('f', 1.5) ud:SetVariableFloat('f', 2.25)");
    EXPECT_EQ(Number("ud:GetVariableFloat('f')"), 2.25f);
    Run("ud:AddLocalVariableBool('b', false) ud:SetVariableBool('b', 0)");
    EXPECT_TRUE(Bool("ud:GetVariableBool('b')")); // 0 is true in the script language
    Run("ud:AddLocalVariableString('s', 'first') ud:AddLocalVariableString('s', 'second')");
    EXPECT_EQ(Text("ud:GetVariableString('s')"), STRING("first"));
    Run("ud:SetVariableString('s', 42)");
    EXPECT_EQ(Text("ud:GetVariableString('s')"), STRING("42"));
    EXPECT_EQ(Number("ud:HasVariable('s')"), 5.0f);
}

TEST_F(CommunicatorVariablesTest, SettersNeverCreateAndCrc32StoresTheHash)
{
    Run("ud:SetVariableInt('absent', 3)");
    EXPECT_EQ(Number("ud:HasVariable('absent')"), -1.0f);
    Run("ud:AddLocalVariableInt('c', 1) ud:SetVariableCRC32('c', '')");
    EXPECT_EQ(Number("ud:GetVariableCRC32('c')"), 0.0f);
    Run("ud:SetVariableCRC32('c', 'abc')");
    VARIABLE_ENTRY* entry = Object()->FindVariable(STRING("c"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(*static_cast<u32*>(entry->GetValue()), StringCrc32(STRING("abc")));
}

// Getters and setters touch only variables of their own type: the object's own variable is never
// written as a number, and a float is not read as an int.
TEST_F(CommunicatorVariablesTest, TypeMismatchesReadNotFoundAndWriteNothing)
{
    Run("ud:AddLocalVariableFloat('f', 1.5) ud:AddLocalVariableString('s', 'text')");
    const struct
    {
        const char* _expression;
        float _expected;
    } cases[] = {
        {"ud:GetVariableInt('f')", 7777.0f},
        {"ud:GetVariableCRC32('f')", -1.0f},
        {"ud:GetVariableFloat('s')", std::bit_cast<float>(0x44268031u)},
        {"ud:GetVariableInt('ThisCommunicator')", 7777.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Number(c._expression), c._expected) << c._expression;
    EXPECT_FALSE(Bool("ud:GetVariableBool('ThisCommunicator')"));
    Run("ud:SetVariableInt('ThisCommunicator', 1234) ud:SetVariableBool('ThisCommunicator', true)"
        " ud:SetVariableString('f', 'x') ud:SetVariableInt('s', 3)");
    EXPECT_EQ(Object()->FindVariable(STRING("ThisCommunicator"))->GetValue(), Object());
    EXPECT_EQ(Object()->GetClass()->GetClassId(), OBJECT_CLASS);
    EXPECT_EQ(Number("ud:GetVariableFloat('f')"), 1.5f);
    EXPECT_EQ(Text("ud:GetVariableString('s')"), STRING("text"));
}

TEST_F(CommunicatorVariablesTest, RemoveLocalVariablesOneAndAll)
{
    Run("ud:RemoveLocalVariables()"); // none yet
    Run("ud:AddLocalVariableInt('a', 1) ud:AddLocalVariableInt('b', 2) ud:AddLocalVariableInt('c', 3)");
    Run("ud:RemoveLocalVariable('b')");
    EXPECT_EQ(Number("ud:HasVariable('b')"), -1.0f);
    EXPECT_EQ(Number("ud:HasVariable('a')"), 1.0f);
    Run("ud:RemoveLocalVariables()");
    EXPECT_EQ(Number("ud:HasVariable('a')"), -1.0f);
    EXPECT_EQ(Object()->PeekVariableContainer()->GetLocalVariables(), nullptr);
    EXPECT_EQ(Number("ud:HasVariable('ThisCommunicator')"), 6.0f);
}

TEST_F(CommunicatorVariablesTest, NonNumberRaisesTheNumberCheckAndStoresNothing)
{
    Run("ud:AddLocalVariableInt('n', 4)");
    STRING error;
    EXPECT_EQ(Run("ud:SetVariableInt('n', 'abc')", &error), LUA_ERRRUN);
    EXPECT_NE(std::strstr(error.GetData(), "number expected"), nullptr) << error.GetData();
    EXPECT_EQ(Number("ud:GetVariableInt('n')"), 4.0f);
}

TEST_F(CommunicatorVariablesTest, DumpAndDisableGameSave)
{
    Run("ud:FullDump('anything')");
    EXPECT_EQ(Object()->PeekVariableContainer(), nullptr);
    Run("ud:DumpVariables()");
    EXPECT_NE(Object()->PeekVariableContainer(), nullptr);
    EXPECT_EQ(MODULE_ABC::Get()->GetClassDescriptor(CLASS_COMMUNICATOR)->FindMethod("DisableGameSave"),
              METHOD_DISABLE_GAME_SAVE);
    EXPECT_TRUE(Object()->IsGameSaveEnabled());
    Run("ud:DisableGameSave()");
    EXPECT_FALSE(Object()->IsGameSaveEnabled());
}

TEST_F(CommunicatorVariablesTest, MethodsSitAtTheirIndexes)
{
    const COM_CLASS_DESCRIPTOR* d = MODULE_ABC::Get()->GetClassDescriptor(OBJECT_CLASS);
    const char* names[] = {
        "HasVariable",           "GetVariableBool",        "GetVariableInt",       "GetVariableFloat",
        "GetVariableCRC32",      "SetVariableBool",        "SetVariableInt",       "SetVariableFloat",
        "SetVariableCRC32",      "DumpVariables",          "AddLocalVariableBool", "AddLocalVariableInt",
        "AddLocalVariableFloat", "RemoveLocalVariable",    "RemoveLocalVariables", "FullDump",
        "DisableGameSave",       "AddLocalVariableString", "SetVariableString",    "GetVariableString"};
    for (i32 i = 0; i < 20; ++i)
        EXPECT_EQ(d->FindMethod(names[i]), METHOD_HAS_VARIABLE + i) << names[i];
}

TEST_F(CommunicatorVariablesTest, RenamingTheInstanceRenamesTheStore)
{
    Run("ud:DumpVariables()");
    _handle->SetName("renamed");
    EXPECT_EQ(Object()->PeekVariableContainer()->GetNameCrc(), StringCrc32(STRING("renamed")));
}

TEST_F(CommunicatorVariablesTest, CopyVariablesFromTakesLocalsAndRepointsThisCommunicator)
{
    Run("ud:AddLocalVariableInt('n', 8) ud:AddLocalVariableString('s', 'copied')");
    COM_HANDLE other;
    other.CreateNamed(OBJECT_CLASS, "copy");
    COMMUNICATOR* target = other.GetObject();
    ASSERT_NE(target, nullptr);
    target->CopyVariablesFrom(*Object());
    VARIABLE_ENTRY* n = target->FindVariable(STRING("n"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(*static_cast<i32*>(n->GetValue()), 8);
    EXPECT_EQ(target->FindVariable(STRING("ThisCommunicator"))->GetValue(), target);
    other.Release();
}

TEST_F(CommunicatorVariablesTest, SharedStoreIsNeverDeletedByItsUser)
{
    VARIABLE_STORE shared;
    i32 value = 4;
    shared.RegisterVariableNoText("Shared", VT_INT, &value);
    COM_HANDLE user;
    user.CreateNamed(OBJECT_CLASS, "SharedStoreUser");
    COMMUNICATOR* object = user.GetObject();
    ASSERT_NE(object, nullptr);
    object->ShareVariableContainer(&shared);
    EXPECT_EQ(object->FindVariable(STRING("Shared"))->GetValue(), &value);
    object->ReleaseVariables();
    EXPECT_EQ(object->PeekVariableContainer(), nullptr);
    EXPECT_EQ(shared.GetCount(), 1u); // still whole
    user.Release();
}

// An object running modules: releasing its variables stops those still started first.
struct TEST_MODULE : MODULE
{
    void OnStop() override { ++_stops; }
    i32 GetTypeId() const override { return 0; }
    const TASK_ORDER_PAIR* GetTaskOrder() const override { return nullptr; }
    i32 _stops = 0;
};

struct MODULE_OWNER : COMMUNICATOR
{
    using COMMUNICATOR::COMMUNICATOR;
    const ARRAY<MODULE*>* GetModuleList() const override { return &_modules; }
    ARRAY<MODULE*> _modules;
};

TEST_F(CommunicatorVariablesTest, ReleaseVariablesStopsStartedModulesThenDropsTheStore)
{
    TEST_MODULE started, stopped;
    started.Start();
    MODULE_OWNER owner(nullptr, nullptr);
    owner._modules.PushBack(&started);
    owner._modules.PushBack(&stopped);
    ASSERT_NE(owner.GetVariableContainer(), nullptr);
    owner.ReleaseVariables();
    EXPECT_EQ(started._stops, 1);
    EXPECT_EQ(started.GetState(), static_cast<u32>(MODULE_STOPPED));
    EXPECT_EQ(stopped._stops, 0);
    EXPECT_EQ(owner.PeekVariableContainer(), nullptr);
}

// A class exposing its fields: bool, int, float, VECTOR and string properties become variables.
struct EXPOSED : COMMUNICATOR
{
    using COMMUNICATOR::COMMUNICATOR;
    u8 _flag = 1;
    i32 _count = 7;
    float _scale = 0.5f;
    STRING _label;
};

TEST_F(CommunicatorVariablesTest, ExposedPropertiesAreBoundToTheFields)
{
    COM_CLASS_DESCRIPTOR* d = MODULE_ABC::Get()->GetClassDescriptor(CLASS_LOD_GLOBALS);
    ASSERT_NE(d, nullptr);
    EXPOSED object(nullptr, d);
    const auto offset = [&object](const void* field)
    { return static_cast<i32>(static_cast<const u8*>(field) - reinterpret_cast<const u8*>(&object)); };
    if (d->FindProperty("Count") == nullptr)
    {
        d->AddBoolProperty("Flag", "Main", offset(&object._flag), 0);
        d->AddIntProperty("Count", "Main", offset(&object._count), 0, 0);
        d->AddFloatProperty("Scale", "Main", offset(&object._scale), 0, 0, 0);
        d->AddStringProperty("Label", "Main", offset(&object._label), 0);
    }
    object.ExposePropertiesAsVariables(d);
    object._count = 11;
    VARIABLE_ENTRY* count = object.FindVariable(STRING("Count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetType(), VT_INT);
    EXPECT_EQ(*static_cast<i32*>(count->GetValue()), 11);
    EXPECT_EQ(object.FindVariable(STRING("Flag"))->GetType(), VT_BOOL);
    EXPECT_EQ(object.FindVariable(STRING("Scale"))->GetType(), VT_FLOAT);
    EXPECT_EQ(object.FindVariable(STRING("Label"))->GetType(), VT_STRING);
}
} // namespace
} // namespace KMT
