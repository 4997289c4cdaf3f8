// ARCHIVE_WRITER: builds an archive's index, dependency and data files in the big-endian forms the
// archive reads; used by the tests (damaged copies included) and to make the sample data.
#pragma once

#include "core/types.h"

#include <string>
#include <vector>

namespace KMT
{
struct ARCHIVE_WRITER_DEPENDENCY
{
    u32 _classId = 0;
    u32 _instanceId = 0;
    u32 _values[3] = {};
};

class ARCHIVE_WRITER
{
public:
    // Byte offsets inside the files, for tests that damage them.
    static constexpr u32 INDEX_VERSION_OFFSET = 20;
    static constexpr u32 INDEX_LANGUAGE_MASK_OFFSET = 24;
    static constexpr u32 INDEX_LOOSE_FLAG_OFFSET = 100;

    // The bytes go to the end of the data file numbered dataFile; the entry records where.
    // Consecutive entries of one type id form one block of the index; a later entry of a type
    // already written starts another block of it.
    void AddEntry(u32 typeId, u32 instanceId, const std::vector<u8>& bytes, u32 dataFile = 0, u32 fourth = 0);
    void AddEntry(u32 typeId, u32 instanceId, const std::string& text, u32 dataFile = 0, u32 fourth = 0);
    // An index entry stored as given, no bytes placed: for hand-made and damaged archives.
    void AddRawEntry(u32 typeId, u32 instanceId, u32 offset, u32 size, u32 fourth, u32 dataFile);
    // One instance's dependency list; blocks form as for the index.
    void AddDependencies(u32 typeId, u32 instanceId,
                         const std::vector<ARCHIVE_WRITER_DEPENDENCY>& dependencies);

    // Version 18 by default; versions below 18 have no loose-file byte in the index header.
    void SetIndexVersion(u32 version) { _indexVersion = version; }
    void SetDependencyVersion(u32 version) { _dependencyVersion = version; }
    void SetLanguageMask(u32 mask) { _languageMask = mask; }
    void SetLooseFiles(bool loose) { _looseFiles = loose; }

    std::vector<u8> BuildIndex() const;
    std::vector<u8> BuildDependencies() const;
    // Header and bytes of data file n (a header alone for a number no entry uses).
    std::vector<u8> BuildDataFile(u32 n) const;
    // Data files 0 to the highest number an entry placed bytes in (at least file 0).
    u32 GetDataFileCount() const;

    // Writes folder/name.idx, folder/name.dep and the data files, each under a temporary name
    // renamed into place, so that two builds writing the same sample never leave a torn file.
    bool Write(const std::string& folder, const std::string& name, std::string* error) const;

    static std::string GetDataFileName(const std::string& name, u32 n);
    static void PutU32(std::vector<u8>& out, u32 value);
    // Replaces the big-endian word at offset (tests patch counts with it).
    static void PatchU32(std::vector<u8>& bytes, std::size_t offset, u32 value);

private:
    struct ENTRY
    {
        u32 _typeId;
        u32 _instanceId;
        u32 _offset;
        u32 _size;
        u32 _fourth;
        u32 _dataFile;
    };
    struct DEPENDENCY_LIST
    {
        u32 _typeId;
        u32 _instanceId;
        std::vector<ARCHIVE_WRITER_DEPENDENCY> _dependencies;
    };

    static void PutHeader(std::vector<u8>& out, u32 version);

    std::vector<ENTRY> _entries;
    std::vector<DEPENDENCY_LIST> _dependencies;
    // Bytes of each data file after its header.
    std::vector<std::vector<u8>> _data;
    u32 _indexVersion = 18;
    u32 _dependencyVersion = 18;
    u32 _languageMask = 0;
    bool _looseFiles = false;
};

// Writes whole bytes to a file: temporary name, then a rename over the destination.
bool WriteFileReplacing(const std::string& path, const std::vector<u8>& bytes, std::string* error);
} // namespace KMT
