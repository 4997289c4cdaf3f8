// DICTIONARY from Lua: typed values by key, defaults for other kinds, the UTF-8 pair, the text
// dump, calls without an instance, and the empty "DICT" chunk with truncated and corrupt data.
#include "script/kernel_classes/dictionary.h"

#include "script/kernel_classes/tests/clock_and_data_rows.h"

#include "object_model/com_instance.h"
#include "object_model/instance_loading.h"
#include "kernel/io/memory_stream.h"
#include "testing/temp_folder.h"
#include "testing/vm_scope.h"
#include "tools/stored_communicators.h"

#include "core/chunk_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
class DictionaryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureClockAndDataClasses();
        _vm = std::make_unique<TESTING::VM_SCOPE>(TESTING::VM_SCOPE::SERVICES::OBJECT_MODEL);
        _state = _vm->GetState();
        Run("d = NewOS('dict', " + std::to_string(DICTIONARY::CLASS_ID) + ", 0)");
        _handle.Assign(
            GetInstantiableClassDescriptor(DICTIONARY::CLASS_ID)->FindInstanceByName(STRING("dict")));
        _dictionary = ComCast<DICTIONARY>(_handle.GetObject());
        ASSERT_NE(_dictionary, nullptr);
    }
    void TearDown() override
    {
        Run("d = nil collectgarbage()");
        _handle.Release();
        _vm.reset();
    }

    i32 Run(const std::string& text) { return TESTING::RunScript(_state, text); }
    std::string Value(const std::string& expression)
    {
        Run("value = tostring(" + expression + ")");
        return TESTING::GlobalText(_state, "value");
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<TESTING::VM_SCOPE> _vm;
    lua_State* _state = nullptr;
    COM_HANDLE _handle;
    DICTIONARY* _dictionary = nullptr;
};

TEST_F(DictionaryTest, GettersAnswerTheStoredValueOfTheirKindElseTheDefault)
{
    Run("d:SetIntForKey('i', 5) d:SetFloatForKey('f', 1.5) d:SetBoolForKey('b', true) "
        "d:SetStringForKey('s', 'text') d:SetStringUTF8ForKey('u', 'caf\xC3\xA9')");
    const struct
    {
        const char* _expression;
        const char* _expected;
    } cases[] = {
        {"d:GetIntForKey('none', 7)", "7"},
        {"d:GetIntForKey('i', 99)", "5"},
        {"d:GetIntForKey('f', 3)", "3"}, // a float key answers the int default
        {"d:GetFloatForKey('f', 0)", "1.5"},
        {"d:GetFloatForKey('i', 2.5)", "2.5"},
        {"d:GetBoolForKey('b', false)", "true"},
        {"d:GetBoolForKey('i', false)", "false"},
        {"d:GetStringForKey('s', 'x')", "text"},
        {"d:GetStringForKey('u', 'default')", "default"}, // wide text is not text
        {"d:GetStringUTF8ForKey('u', 'x')", "caf\xC3\xA9"},
        {"d:GetStringUTF8ForKey('s', 'other')", "other"},
        {"d:GetStringForKey(12, 'x')", "x"}, // the key "12" is absent
        {"d:GetStringForKey({}, 'x')", "x"}, // read as "Bad string parameter"
        {"d:GetIntForKey('I', -1)", "-1"},   // keys are case-sensitive
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value(c._expression), c._expected) << c._expression;
    EXPECT_EQ(_dictionary->GetValues().GetCount(), 5);
    // Malformed UTF-8 and the empty text still make a wide-text entry.
    Run("d:SetStringUTF8ForKey('bad', '\xFF\xC3\x28\xE2') d:SetStringUTF8ForKey('empty', '')");
    EXPECT_EQ(Value("type(d:GetStringUTF8ForKey('bad', 'x'))"), "string");
    EXPECT_EQ(Value("d:GetStringUTF8ForKey('empty', 'x')"), "");
    EXPECT_EQ(Value("d:GetStringForKey('empty', 'x')"), "x");
}

TEST_F(DictionaryTest, SettingAKeyAgainReplacesItsKindInPlace)
{
    Run("d:SetBoolForKey('k', true) d:SetIntForKey('other', 1) d:SetIntForKey('k', 4) "
        "d:SetStringForKey({}, 'bad')");
    EXPECT_EQ(_dictionary->GetValues().GetCount(), 3);
    EXPECT_EQ(Value("d:GetBoolForKey('k', false)"), "false");
    EXPECT_EQ(Value("d:GetIntForKey('k', 0)"), "4");
    EXPECT_EQ(_dictionary->GetValues().Begin()->_key, STRING("k"));
    EXPECT_EQ(Value("d:GetStringForKey('Bad string parameter', '')"), "bad");
    Run("d:SetIntForKey('K', 9)");
    EXPECT_EQ(_dictionary->GetValues().GetCount(), 4);
    Run("d:Output() d:Clear() d:Clear()");
    EXPECT_EQ(_dictionary->GetValues().GetCount(), 0);
    EXPECT_EQ(Value("d:GetIntForKey('k', -3)"), "-3");
}

TEST_F(DictionaryTest, MethodsWithoutALiveDictionaryDoNothingAndAnswerNothing)
{
    Run("d:SetIntForKey('k', 1)");
    const std::string table = _vm->GetService()->GetClassTableName().GetData();
    // The method function called without self, and on an object of another class.
    Run("f = d.GetIntForKey other = NewOS('other', 2, 0)");
    EXPECT_EQ(Value("select('#', f(nil, 'k', 5))"), "0");
    EXPECT_EQ(Value("select('#', f(other, 'k', 5))"), "0");
    EXPECT_EQ(Value("(f(other, 'k', 5))"), "nil");
    Run("d.SetIntForKey(other, 'k', 2) d.Clear(other)");
    EXPECT_EQ(Value("d:GetIntForKey('k', 0)"), "1");
    // A number parameter that is no number raises the VM's argument error.
    STRING error;
    const char* bad = "d:SetIntForKey('k', 'x')";
    EXPECT_NE(SCRIPT_CALL(_state).RunBuffer(bad, static_cast<i32>(std::strlen(bad)), &error), 0);
    EXPECT_NE(std::strstr(error.GetData(), "number expected"), nullptr) << error.GetData();
}

TEST_F(DictionaryTest, FlushToFileWritesOneLinePerShownEntryInFirstSetOrder)
{
    TESTING::TEMP_FOLDER folder;
    const std::string path = folder / "dump.txt";
    {
        std::ofstream old(path);
        old << "old content that goes";
    }
    Run("d:SetStringForKey('name', 'Max') d:SetIntForKey('count', -12) d:SetStringUTF8ForKey('wide', 'w') "
        "d:SetFloatForKey('ratio', 0.25) d:SetBoolForKey('on', false) d:SetIntForKey('name', 3)");
    Run("d:FlushToFile('" + path + "')");
    EXPECT_EQ(ReadFile(path), "int value for key 'name' : 3\r\n"
                              "int value for key 'count' : -12\r\n"
                              "float value for key 'ratio' : 0.250000\r\n"
                              "bool value for key 'on' : false\r\n");
    Run("d:Clear() d:FlushToFile('" + path + "')");
    EXPECT_EQ(ReadFile(path), "");
    // A path that cannot be written: nothing written, nothing raised.
    Run("d:SetBoolForKey('b', true) d:FlushToFile('" + folder / "missing/dump.txt" + "')");
    std::ifstream missing(folder / "missing/dump.txt");
    EXPECT_FALSE(missing.good());
}

TEST_F(DictionaryTest, TheDumpKeepsLongTextsWhole)
{
    const std::string text(70000, 'x');
    _dictionary->GetValues().SetString(STRING("long"), STRING(text.c_str(), static_cast<i32>(text.size())));
    STRING line;
    ASSERT_TRUE(DICTIONARY::FormatLine(STRING("long"), _dictionary->GetValues().Begin()->_value, line));
    EXPECT_EQ(std::string(line.GetData(), static_cast<size_t>(line.GetLength())),
              "string value for key 'long' : " + text);
}

TEST_F(DictionaryTest, TheDictChunkCarriesNothingAndBadDataFailsTheLoad)
{
    _dictionary->GetValues().SetInt(STRING("kept"), 1);
    MEMORY_STREAM out;
    const u32 written = _handle->WriteChunksToMemory(out);
    // Only the "DICT" 0 chunk of this class: its header and no payload.
    const std::vector<u8> empty = BuildStoredChunk("DICT", 0, {});
    ASSERT_GE(written, empty.size());
    const std::vector<u8> bytes(out.GetBlock(), out.GetBlock() + out.GetSize());
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), empty.begin(), empty.end()), bytes.end());

    std::vector<u8> trailing = empty;
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
    const struct
    {
        const char* _name;
        std::vector<u8> _bytes;
        bool _ok;
        const char* _message;
    } cases[] = {
        {"an empty chunk", empty, true, ""},
        {"the written chunks", bytes, true, ""},
        {"a cut header", std::vector<u8>(empty.begin(), empty.begin() + 10), false, "header truncated"},
        {"bytes after the chunk", trailing, false, "header truncated"},
        {"another version", BuildStoredChunk("DICT", 1, {}), false, "has no reader"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c._name);
        LOADING_JOB* job = LOADING_JOB::Create();
        CHUNK_STREAM stream(c._bytes.data(), static_cast<u32>(c._bytes.size()));
        EXPECT_EQ(_handle->ReadChunkBlocks(stream, job), c._ok);
        if (!c._ok)
        {
            EXPECT_NE(std::strstr(job->GetError().GetData(), c._message), nullptr)
                << job->GetError().GetData();
        }
        LOADING_JOB::Destroy(job);
        EXPECT_EQ(_dictionary->GetValues().GetCount(), 1);
    }
}
} // namespace
} // namespace KMT
