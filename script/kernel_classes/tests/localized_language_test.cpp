// LOCALIZED_LANGUAGE: entry operations, the stored record written and read back, and records
// that are truncated, corrupt or of another version.
#include "script/kernel_classes/localized_language.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/raw_file.h"

#include "core/chunk_stream.h"
#include "core/endian.h"
#include "core/hash.h"
#include "kernel/io/memory_stream.h"

#include "testing/object_model_scope.h"
#include "tools/stored_communicators.h"
#include "tools/stored_localization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KMT
{
namespace
{
WSTRING WideText(const char16_t* text)
{
    return WSTRING(text);
}

bool ReadLanguageRecord(LOCALIZED_LANGUAGE& language, const std::vector<u8>& bytes)
{
    CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
    return language.Read(stream);
}

std::vector<u8> WriteLanguageRecord(const LOCALIZED_LANGUAGE& language)
{
    MEMORY_STREAM stream;
    language.Write(stream);
    const u8* block = static_cast<const u8*>(stream.GetBlock());
    return std::vector<u8>(block, block + stream.GetSize());
}

std::u16string LanguageTextOf(const LOCALIZED_LANGUAGE& language, const char* key)
{
    WSTRING text;
    language.GetText(STRING(key), text);
    return std::u16string(text.GetData(), static_cast<size_t>(text.GetLength()));
}

TEST(LocalizedLanguageTest, AddAndSetNeverChangeTheOtherCase)
{
    LOCALIZED_LANGUAGE language(STRING("ENG"));
    language.AddText(STRING("KEY"), WideText(u"first"), 4);
    language.AddText(STRING("KEY"), WideText(u"second"), 8);
    language.SetText(STRING("ABSENT"), WideText(u"ignored"));
    EXPECT_EQ(language.GetTextCount(), 1u);
    EXPECT_EQ(LanguageTextOf(language, "KEY"), u"first");
    u32 flags = 0;
    EXPECT_TRUE(language.GetTextFlags(STRING("KEY"), flags));
    EXPECT_EQ(flags, 4u);
    // Keys compare byte for byte.
    EXPECT_FALSE(language.HasText(STRING("key")));
    EXPECT_EQ(LanguageTextOf(language, "key"), u"");
}

TEST(LocalizedLanguageTest, AbsentFlagsAddBitOneAndKeepTheOthers)
{
    LOCALIZED_LANGUAGE language(STRING("ENG"));
    u32 flags = 0x40;
    EXPECT_FALSE(language.GetTextFlags(STRING("NONE"), flags));
    EXPECT_EQ(flags, 0x41u);
}

TEST(LocalizedLanguageTest, KeyHashIsTheStandardCrc32)
{
    LOCALIZED_LANGUAGE language(STRING("ENG"));
    language.AddText(STRING("123456789"), WSTRING(), 0);
    language.AddText(STRING("Title"), WSTRING(), 0);
    language.AddText(STRING("TITLE"), WSTRING(), 0);
    EXPECT_EQ(language.GetTextKeyHash(0), 0xCBF43926u);
    EXPECT_EQ(language.GetTextKeyHash(1), Crc32("Title", 5));
    EXPECT_NE(language.GetTextKeyHash(1), language.GetTextKeyHash(2));
}

TEST(LocalizedLanguageTest, RemovalKeepsTheOrderAndAssignCopiesEverything)
{
    LOCALIZED_LANGUAGE language(STRING("FRE"));
    for (const char* key : {"A", "B", "C"})
        language.AddText(STRING(key), WideText(u"x"), 0);
    language.AddSoundIds(STRING("S1"), 1010, 5);
    language.AddSoundIds(STRING("S2"), 1010, 6);
    language.RemoveText(STRING("B"));
    language.RemoveSound(STRING("S1"));
    ASSERT_EQ(language.GetTextCount(), 2u);
    EXPECT_TRUE(language.GetTextKey(0).Equals(STRING("A")));
    EXPECT_TRUE(language.GetTextKey(1).Equals(STRING("C")));
    ASSERT_EQ(language.GetSoundCount(), 1u);

    LOCALIZED_LANGUAGE copy(STRING("ENG"));
    copy.AddText(STRING("Z"), WSTRING(), 0);
    copy.Assign(language);
    EXPECT_TRUE(copy.GetName().Equals(STRING("FRE")));
    EXPECT_EQ(copy.GetTextCount(), 2u);
    EXPECT_FALSE(copy.HasText(STRING("Z")));
    COM_ID ids;
    copy.GetSoundIds(STRING("S2"), ids);
    EXPECT_EQ(ids._instanceId, 6u);
}

TEST(LocalizedLanguageTest, SoundsByIdsAndAbsentKeys)
{
    LOCALIZED_LANGUAGE language(STRING("ENG"));
    language.AddSoundIds(STRING("LINE"), 1010, 7);
    EXPECT_TRUE(language.FindSoundByIds(COM_ID{1010, 7})._key.Equals(STRING("LINE")));
    EXPECT_TRUE(language.FindSoundByIds(COM_ID{1010, 8})._key.IsEmpty());
    COM_ID untouched{1, 2};
    language.GetSoundIds(STRING("NONE"), untouched);
    EXPECT_EQ(untouched._classId, 1u);
    language.SetSoundIds(STRING("LINE"), COM_ID{1010, 9});
    EXPECT_EQ(language.GetSoundEntry(0)._ids._instanceId, 9u);
    COM_HANDLE handle;
    language.GetSound(STRING("NONE"), handle);
    EXPECT_TRUE(handle.IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Stored records.

TEST(LocalizedLanguageTest, TextsAndEmptySoundsRoundTrip)
{
    LOCALIZED_LANGUAGE language(STRING("JPN"));
    language.AddText(STRING("TITLE"), WideText(u"\u65e5\u672c caf\u00e9"), 3);
    language.AddText(STRING("EMPTY"), WSTRING(), 0);
    language.AddSound(STRING("SILENT"), COM_HANDLE());
    const std::vector<u8> bytes = WriteLanguageRecord(language);

    STORED_LANGUAGE expected{"JPN", {}, {}};
    expected._texts.push_back({"TITLE", u"\u65e5\u672c caf\u00e9", 3, {}});
    expected._texts.push_back({"EMPTY", u"", 0, {}});
    expected._sounds.push_back({"SILENT", false, true, 0, 0, {}});
    EXPECT_EQ(bytes, BuildLanguageRecord(expected));

    LOCALIZED_LANGUAGE read;
    ASSERT_TRUE(ReadLanguageRecord(read, bytes));
    EXPECT_TRUE(read.GetName().Equals(STRING("JPN")));
    EXPECT_EQ(LanguageTextOf(read, "TITLE"), u"\u65e5\u672c caf\u00e9");
    ASSERT_EQ(read.GetSoundCount(), 1u);
    EXPECT_TRUE(read.GetSoundEntry(0)._handle.IsEmpty());
    EXPECT_EQ(read.GetSoundEntry(0)._ids._classId, 0u);
}

TEST(LocalizedLanguageTest, SwappedStreamsSwapTheWordsButNotTheUnits)
{
    LOCALIZED_LANGUAGE language(STRING("ENG"));
    language.AddText(STRING("K"), WideText(u"\u0102"), 0x01020304);
    const u8 swapping = ENDIAN::IsSwapping();
    ENDIAN::SetSwapping(1);
    const std::vector<u8> bytes = WriteLanguageRecord(language);
    LOCALIZED_LANGUAGE read;
    const bool ok = ReadLanguageRecord(read, bytes);
    ENDIAN::SetSwapping(swapping);
    // version, name {0,0,0,3 "ENG"}, count {0,0,0,1}, key {0,0,0,1 "K"}, length {0,0,0,2}, unit LE
    const std::vector<u8> expected = {1,   0, 0, 0, 3, 'E',  'N',  'G', 0, 0, 0, 1, 0, 0, 0, 1,
                                      'K', 0, 0, 0, 2, 0x02, 0x01, 1,   2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    ASSERT_TRUE(ok);
    EXPECT_EQ(LanguageTextOf(read, "K"), u"\u0102");
    u32 flags = 0;
    EXPECT_TRUE(read.GetTextFlags(STRING("K"), flags));
    EXPECT_EQ(flags, 0x01020304u);
}

TEST(LocalizedLanguageTest, StoredTextsAreCutAtAnOddByteAndAtAZeroUnit)
{
    STORED_LANGUAGE stored{"ENG", {}, {}};
    stored._texts.push_back({"ODD", u"abc", 0, {0x44}});
    stored._texts.push_back({"ZERO", std::u16string(u"ab\0cd", 5), 0, {}});
    stored._texts.push_back({"LONGEST", std::u16string(LOCALIZED_LANGUAGE::MAX_TEXT_BYTES / 2, u'w'), 0, {}});
    LOCALIZED_LANGUAGE language;
    ASSERT_TRUE(ReadLanguageRecord(language, BuildLanguageRecord(stored)));
    EXPECT_EQ(LanguageTextOf(language, "ODD"), u"abc");
    EXPECT_EQ(LanguageTextOf(language, "ZERO"), u"ab");
    EXPECT_EQ(LanguageTextOf(language, "LONGEST").size(), LOCALIZED_LANGUAGE::MAX_TEXT_BYTES / 2);
}

TEST(LocalizedLanguageTest, ReadingAppendsAfterTheEntriesHeld)
{
    LOCALIZED_LANGUAGE language(STRING("ENG"));
    language.AddText(STRING("OLD"), WideText(u"kept"), 0);
    language.AddSoundIds(STRING("OLD_SOUND"), 1010, 1);
    STORED_LANGUAGE stored{"ENG", {}, {}};
    stored._texts.push_back({"NEW", u"added", 0, {}});
    stored._sounds.push_back({"NEW_SOUND", true, true, 1010, 2, {}});
    ASSERT_TRUE(ReadLanguageRecord(language, BuildLanguageRecord(stored)));
    ASSERT_EQ(language.GetTextCount(), 2u);
    EXPECT_EQ(LanguageTextOf(language, "OLD"), u"kept");
    EXPECT_EQ(LanguageTextOf(language, "NEW"), u"added");
    ASSERT_EQ(language.GetSoundCount(), 2u);
    EXPECT_EQ(language.GetSoundEntry(1)._ids._instanceId, 2u);
}

// Each case spoils a good record; the read fails and leaves the language as it was.
struct BAD_LANGUAGE_RECORD
{
    const char* _name;
    std::vector<u8> (*_make)();
};

std::vector<u8> GoodLanguageRecord()
{
    STORED_LANGUAGE stored{"GER", {}, {}};
    stored._texts.push_back({"A", u"eins", 1, {}});
    stored._sounds.push_back({"S", true, true, 1010, 3, {}});
    return BuildLanguageRecord(stored);
}

const BAD_LANGUAGE_RECORD BAD_LANGUAGE_RECORDS[] = {
    {"VersionTwo",
     []
     {
         STORED_LANGUAGE stored{"GER", {}, {}, 2};
         return BuildLanguageRecord(stored);
     }},
    {"TextCountPastTheEnd",
     []
     {
         std::vector<u8> bytes = GoodLanguageRecord();
         bytes[1 + 4 + 3] = 0xFF; // low byte of the text count
         bytes[1 + 4 + 3 + 3] = 0xFF;
         return bytes;
     }},
    {"TextLongerThanTheBuffer",
     []
     {
         STORED_LANGUAGE stored{"GER", {}, {}};
         stored._texts.push_back(
             {"BIG", std::u16string(LOCALIZED_LANGUAGE::MAX_TEXT_BYTES / 2 + 1, u'w'), 0, {}});
         return BuildLanguageRecord(stored);
     }},
    {"NameLengthPastTheEnd",
     []
     {
         std::vector<u8> bytes = GoodLanguageRecord();
         bytes[4] = 0x7F;
         return bytes;
     }},
    {"EmbeddedObjectOfNoClass",
     []
     {
         STORED_LANGUAGE stored{"GER", {}, {}};
         stored._sounds.push_back({"S", true, false, 999999, 0, {1, 2, 3}});
         return BuildLanguageRecord(stored);
     }},
    {"EmbeddedSizePastTheEnd",
     []
     {
         STORED_LANGUAGE stored{"GER", {}, {}};
         stored._sounds.push_back({"S", true, false, STORED_RAW_FILE_CLASS, 0, {}});
         std::vector<u8> bytes = BuildLanguageRecord(stored);
         bytes[bytes.size() - 1] = 0x10; // high byte of the data size
         return bytes;
     }},
};

class BadRecordTest : public ::testing::TestWithParam<BAD_LANGUAGE_RECORD>
{
protected:
    void SetUp() override { TESTING::EnsureObjectModel(); }
};

TEST_P(BadRecordTest, FailsAndLeavesTheLanguageAsItWas)
{
    LOCALIZED_LANGUAGE language(STRING("GER"));
    language.AddText(STRING("HELD"), WideText(u"x"), 0);
    EXPECT_FALSE(ReadLanguageRecord(language, GetParam()._make()));
    EXPECT_EQ(language.GetTextCount(), 1u);
    EXPECT_EQ(language.GetSoundCount(), 0u);
    EXPECT_TRUE(language.GetName().Equals(STRING("GER")));
}

INSTANTIATE_TEST_SUITE_P(Records, BadRecordTest, ::testing::ValuesIn(BAD_LANGUAGE_RECORDS),
                         [](const ::testing::TestParamInfo<BAD_LANGUAGE_RECORD>& info)
                         { return info.param._name; });

TEST(LocalizedLanguageTest, EveryTruncationFails)
{
    const std::vector<u8> bytes = GoodLanguageRecord();
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        LOCALIZED_LANGUAGE language;
        EXPECT_FALSE(ReadLanguageRecord(language, std::vector<u8>(bytes.begin(), bytes.begin() + n))) << n;
        EXPECT_EQ(language.GetTextCount() + language.GetSoundCount(), 0u) << n;
    }
    LOCALIZED_LANGUAGE language;
    EXPECT_TRUE(ReadLanguageRecord(language, bytes));
}

// ---------------------------------------------------------------------------------------------
// Sound objects: by reference when they belong to a stored database, embedded otherwise.

class LocalizedSoundTest : public ::testing::Test
{
protected:
    void SetUp() override { TESTING::EnsureObjectModel(); }

    COM_HANDLE NewRawFile(const char* name, const std::string& text)
    {
        COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(CLASS_RAW_FILE);
        EXPECT_NE(descriptor, nullptr);
        COM_HANDLE handle(descriptor->NewInstance(nullptr, false));
        const std::vector<u8> record = BuildRawFileRecord(name, std::vector<u8>(text.begin(), text.end()));
        EXPECT_TRUE(handle->ReadChunksFromBuffer(record.data(), static_cast<u32>(record.size())));
        return handle;
    }
};

TEST_F(LocalizedSoundTest, RunTimeObjectsAreEmbeddedAndReadIntoNewInstances)
{
    LOCALIZED_LANGUAGE language(STRING("ENG"));
    const COM_HANDLE sound = NewRawFile("line.wav", "spoken words");
    language.AddSound(STRING("LINE"), sound);
    EXPECT_EQ(language.GetSoundEntry(0)._ids._classId, static_cast<u32>(CLASS_RAW_FILE));

    LOCALIZED_LANGUAGE read;
    ASSERT_TRUE(ReadLanguageRecord(read, WriteLanguageRecord(language)));
    const LOCALIZED_SOUND_ENTRY& entry = read.GetSoundEntry(0);
    ASSERT_FALSE(entry._handle.IsEmpty());
    EXPECT_NE(entry._handle.Get(), sound.Get());
    EXPECT_EQ(entry._ids._classId, static_cast<u32>(CLASS_RAW_FILE));
    EXPECT_EQ(entry._ids._instanceId, static_cast<u32>(entry._handle->GetInstanceId()));
    const RAW_FILE* file = static_cast<const RAW_FILE*>(entry._handle.GetObject());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->GetFileName().Equals(STRING("line.wav")));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->GetData()), file->GetSize()), "spoken words");
}

TEST_F(LocalizedSoundTest, ObjectsOfAStoredDatabaseAreWrittenByTheirIds)
{
    LOCALIZED_LANGUAGE language(STRING("ENG"));
    const COM_HANDLE sound = NewRawFile("stored.wav", "x");
    sound->SetFlags(COM_INSTANCE::FLAG_ARCHIVE_BACKED);
    language.AddSound(STRING("LINE"), sound);
    const std::vector<u8> bytes = WriteLanguageRecord(language);
    sound->ClearFlags(COM_INSTANCE::FLAG_ARCHIVE_BACKED);

    STORED_LANGUAGE expected{"ENG", {}, {}};
    expected._sounds.push_back(
        {"LINE", true, true, static_cast<u32>(CLASS_RAW_FILE), static_cast<u32>(sound->GetInstanceId()), {}});
    EXPECT_EQ(bytes, BuildLanguageRecord(expected));
    LOCALIZED_LANGUAGE read;
    ASSERT_TRUE(ReadLanguageRecord(read, bytes));
    EXPECT_TRUE(read.GetSoundEntry(0)._handle.IsEmpty());
    // Found on demand by its ids.
    COM_HANDLE found;
    read.GetSoundAt(0, found);
    EXPECT_EQ(found.Get(), sound.Get());
}

TEST_F(LocalizedSoundTest, SettingAHandleTakesItsIdsAndLoadSoundsMakesObjectsPresent)
{
    LOCALIZED_LANGUAGE language(STRING("ENG"));
    language.AddSound(STRING("LINE"), COM_HANDLE());
    const COM_HANDLE sound = NewRawFile("a.wav", "a");
    language.SetSound(STRING("LINE"), sound);
    EXPECT_EQ(language.GetSoundEntry(0)._ids._instanceId, static_cast<u32>(sound->GetInstanceId()));
    language.SetSoundAt(0, COM_HANDLE());
    EXPECT_EQ(language.GetSoundEntry(0)._ids._classId, 0u);
    language.SetSoundAt(0, sound);
    language.LoadSounds(false);
    EXPECT_NE(sound->PeekObject(), nullptr);
}
} // namespace
} // namespace KMT
