// The sample archive's table and its transfer into an ARCHIVE_WRITER.
#include "tools/sample_archive.h"

#include "tools/archive_writer.h"

#include <string>
#include <utility>
#include <vector>

namespace KMT
{
// Rows of one type stay together (each run of a type is one block of the index). Data file 1
// exists so that the program meets a numbered data file from the start.
const SAMPLE_ARCHIVE_ENTRY SAMPLE_ARCHIVE_ENTRIES[] = {
    {SAMPLE_TEXT_TYPE, 1, 0, "Sample archive: the first text block."},
    {SAMPLE_TEXT_TYPE, 2, 0, "The second text block."},
    {SAMPLE_TEXT_TYPE, 257, 1, "A text block in data file 1, in the same bucket as block 1."},
    {SAMPLE_BYTES_TYPE, 1, 0, "\x01\x02\x03\x04\x05\x06\x07\x08"},
    {SAMPLE_BYTES_TYPE, 2, 1, "0123456789ABCDEF"},
};
const u32 SAMPLE_ARCHIVE_ENTRY_COUNT = sizeof(SAMPLE_ARCHIVE_ENTRIES) / sizeof(SAMPLE_ARCHIVE_ENTRIES[0]);

const SAMPLE_ARCHIVE_DEPENDENCY SAMPLE_ARCHIVE_DEPENDENCIES[] = {
    {SAMPLE_CATALOG_CLASS, 1, SAMPLE_TEXT_TYPE, 1},
    {SAMPLE_CATALOG_CLASS, 1, SAMPLE_TEXT_TYPE, 2},
    {SAMPLE_CATALOG_CLASS, 1, SAMPLE_BYTES_TYPE, 1},
};
const u32 SAMPLE_ARCHIVE_DEPENDENCY_COUNT =
    sizeof(SAMPLE_ARCHIVE_DEPENDENCIES) / sizeof(SAMPLE_ARCHIVE_DEPENDENCIES[0]);

void AddSampleArchiveContents(ARCHIVE_WRITER& writer)
{
    writer.SetLanguageMask(SAMPLE_ARCHIVE_LANGUAGE_MASK);
    for (u32 i = 0; i < SAMPLE_ARCHIVE_ENTRY_COUNT; ++i)
    {
        const SAMPLE_ARCHIVE_ENTRY& entry = SAMPLE_ARCHIVE_ENTRIES[i];
        writer.AddEntry(entry._typeId, entry._instanceId, std::string(entry._contents), entry._dataFile);
    }
    // Rows of one instance make one list, in table order.
    std::vector<std::pair<std::pair<u32, u32>, std::vector<ARCHIVE_WRITER_DEPENDENCY>>> lists;
    for (u32 i = 0; i < SAMPLE_ARCHIVE_DEPENDENCY_COUNT; ++i)
    {
        const SAMPLE_ARCHIVE_DEPENDENCY& row = SAMPLE_ARCHIVE_DEPENDENCIES[i];
        const std::pair<u32, u32> key(row._typeId, row._instanceId);
        if (lists.empty() || lists.back().first != key)
            lists.emplace_back(key, std::vector<ARCHIVE_WRITER_DEPENDENCY>());
        ARCHIVE_WRITER_DEPENDENCY dependency;
        dependency._classId = row._neededClass;
        dependency._instanceId = row._neededInstance;
        lists.back().second.push_back(dependency);
    }
    for (const auto& [key, dependencies] : lists)
        writer.AddDependencies(key.first, key.second, dependencies);
}
} // namespace KMT
