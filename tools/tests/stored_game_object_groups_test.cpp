// The group and collection chunks as the builder lays them out: tags, versions, counts and the
// packed description's byte count.
#include "tools/stored_game_object_groups.h"

#include "kernel/io/packed_data_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KMT;

namespace
{
u32 GroupWord(const std::vector<u8>& bytes, std::size_t at)
{
    u32 value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST(StoredGameObjectGroups, CollectionRecordHoldsItsGroupIds)
{
    const std::vector<u8> record = BuildCollectionRecord({{19000, 5}, {19000, 6}});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()), 8), "GOGCCHK_");
    EXPECT_EQ(GroupWord(record, 8), 0u);
    EXPECT_EQ(GroupWord(record, 12), 4u + 2u * 8u);
    EXPECT_EQ(GroupWord(record, 16), 2u);
    EXPECT_EQ(GroupWord(record, 20), 19000u);
    EXPECT_EQ(GroupWord(record, 24), 5u);
    EXPECT_EQ(GroupWord(record, 32), 6u);
    EXPECT_EQ(record.size(), 16u + 20u);
}

TEST(StoredGameObjectGroups, PackedDescriptionCountsItsBytes)
{
    const std::vector<u8> record = BuildGroupRecord(SAMPLE_PARENT_GROUP_JSON);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()), 8), "NOCHK___");
    EXPECT_EQ(GroupWord(record, 8), 1u);
    // Two bytes nobody reads, then the size of the packed tree that fills the rest.
    const u32 size = GroupWord(record, 16 + 2);
    ASSERT_EQ(record.size(), 16u + 2u + 4u + size);
    EXPECT_TRUE(PACKED_DATA_TREE::Validate(record.data() + 22, size));
    EXPECT_TRUE(BuildGroupPackedPayload("{ not json").empty());
}

TEST(StoredGameObjectGroups, StoredTreesUseLettersOrNumbers)
{
    DATA_NODE root;
    root.AddString("Label", "GO");
    const std::vector<u8> letters = BuildGroupTreePayload(root, 0);
    const std::vector<u8> numbers = BuildGroupTreePayload(root, 1);
    EXPECT_EQ(letters[0], 0);
    EXPECT_EQ(letters[1], 'O');
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], DNK_ELEMENT);
    EXPECT_EQ(letters.size(), numbers.size());
}
} // namespace
