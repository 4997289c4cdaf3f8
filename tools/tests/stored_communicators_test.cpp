// The fixture builder's partition forms: where the record header, the chunks and the part
// blocks lie, and the offset table that describes them.
#include "tools/stored_communicators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KMT;

namespace
{
u32 Word(const std::vector<u8>& bytes, std::size_t at)
{
    u32 value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::string Tag(const std::vector<u8>& bytes, std::size_t at)
{
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), 8);
}

TEST(StoredPartition, RecordLayout)
{
    const std::vector<STORED_PART> parts = FixtureParts();
    const std::vector<u8> record = BuildPartitionRecord(7, parts, {}, 8);
    // Header with its skipped block, then "PARTOFFS" 2 and "PARTITIO" 2.
    EXPECT_EQ(Word(record, 12), 8u);
    EXPECT_EQ(Tag(record, 24), "PARTOFFS");
    EXPECT_EQ(Word(record, 24 + 8), 2u);
    EXPECT_EQ(Word(record, 24 + 16), STORED_OFFSET_PARTITION_CLASS);
    EXPECT_EQ(Word(record, 24 + 20), 7u);
    EXPECT_EQ(Tag(record, 56), "PARTITIO");
    EXPECT_EQ(record[72], 0); // reads as "not embedded"
    // Blocks from byte 2048 of the record, each on a 2048-byte boundary.
    EXPECT_EQ(Word(record, 2048), 0u);
    EXPECT_EQ(Word(record, 2048 + 4), parts[0]._wordA);
    EXPECT_EQ(record[2048 + 16], parts[0]._bytes[0]);
    EXPECT_EQ(Word(record, 4096), 1u);
    EXPECT_EQ(Word(record, 4096 + 8), parts[1]._wordB);
    EXPECT_EQ(record.size(), 4096u + 4096u);
    // The chunk's length covers its payload to the end of the record.
    EXPECT_EQ(Word(record, 56 + 12), record.size() - 72);
}

TEST(StoredPartition, OffsetTableAndRefusedChunks)
{
    const std::vector<u8> table = BuildOffsetPartitionRecord(FixtureParts());
    EXPECT_EQ(Tag(table, 0), "TBOFFSET");
    EXPECT_EQ(Word(table, 8), 4u);
    const std::vector<u32> words = {2, 0, 2048, 6144, 116, 3016};
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(Word(table, 16 + 4 * i), words[i]) << i;
    // Chunks that reach past byte 2048 leave no room before the first part.
    EXPECT_TRUE(BuildPartitionRecord(1, FixtureParts(), std::vector<u8>(2048 - 16 - 32 - 16, 0)).size() > 0);
    EXPECT_TRUE(BuildPartitionRecord(1, FixtureParts(), std::vector<u8>(2048 - 16 - 32 - 15, 0)).empty());
}
} // namespace
