// ARCHIVE_WRITER: the stored forms of the index, dependency and data files, written big-endian
// byte by byte so that they do not depend on the reader's byte-order handling.
#include "tools/archive_writer.h"

#include "core/string.h"
#include "kernel/io/bigfile.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace KMT
{
void ARCHIVE_WRITER::PutU32(std::vector<u8>& out, u32 value)
{
    out.push_back(static_cast<u8>(value >> 24));
    out.push_back(static_cast<u8>(value >> 16));
    out.push_back(static_cast<u8>(value >> 8));
    out.push_back(static_cast<u8>(value));
}

void ARCHIVE_WRITER::PatchU32(std::vector<u8>& bytes, std::size_t offset, u32 value)
{
    bytes.at(offset) = static_cast<u8>(value >> 24);
    bytes.at(offset + 1) = static_cast<u8>(value >> 16);
    bytes.at(offset + 2) = static_cast<u8>(value >> 8);
    bytes.at(offset + 3) = static_cast<u8>(value);
}

void ARCHIVE_WRITER::PutHeader(std::vector<u8>& out, u32 version)
{
    out.insert(out.end(), BIGFILE_SIGNATURE, BIGFILE_SIGNATURE + sizeof(BIGFILE_SIGNATURE));
    out.insert(out.end(), BIGFILE_TAG, BIGFILE_TAG + sizeof(BIGFILE_TAG));
    PutU32(out, version);
}

void ARCHIVE_WRITER::AddEntry(u32 typeId, u32 instanceId, const std::vector<u8>& bytes, u32 dataFile,
                              u32 fourth)
{
    if (_data.size() <= dataFile)
        _data.resize(dataFile + 1);
    std::vector<u8>& file = _data[dataFile];
    const u32 offset = BIGFILE_DATA_HEADER_SIZE + static_cast<u32>(file.size());
    file.insert(file.end(), bytes.begin(), bytes.end());
    _entries.push_back(ENTRY{typeId, instanceId, offset, static_cast<u32>(bytes.size()), fourth, dataFile});
}

void ARCHIVE_WRITER::AddEntry(u32 typeId, u32 instanceId, const std::string& text, u32 dataFile, u32 fourth)
{
    AddEntry(typeId, instanceId, std::vector<u8>(text.begin(), text.end()), dataFile, fourth);
}

void ARCHIVE_WRITER::AddRawEntry(u32 typeId, u32 instanceId, u32 offset, u32 size, u32 fourth, u32 dataFile)
{
    _entries.push_back(ENTRY{typeId, instanceId, offset, size, fourth, dataFile});
}

void ARCHIVE_WRITER::AddDependencies(u32 typeId, u32 instanceId,
                                     const std::vector<ARCHIVE_WRITER_DEPENDENCY>& dependencies)
{
    _dependencies.push_back(DEPENDENCY_LIST{typeId, instanceId, dependencies});
}

std::vector<u8> ARCHIVE_WRITER::BuildIndex() const
{
    std::vector<u8> out;
    PutHeader(out, _indexVersion);
    PutU32(out, _languageMask);
    out.insert(out.end(), BIGFILE_INDEX_FILLER_SIZE, 0);
    if (_indexVersion >= 18)
        out.push_back(_looseFiles ? 1 : 0);
    // Blocks: runs of consecutive entries of one type.
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    for (std::size_t i = 0; i < _entries.size(); ++i)
    {
        if (blocks.empty() || _entries[blocks.back().first]._typeId != _entries[i]._typeId)
            blocks.emplace_back(i, 0);
        ++blocks.back().second;
    }
    PutU32(out, static_cast<u32>(blocks.size()));
    for (const auto& [first, count] : blocks)
    {
        PutU32(out, _entries[first]._typeId);
        PutU32(out, static_cast<u32>(count));
        for (std::size_t i = first; i < first + count; ++i)
        {
            const ENTRY& entry = _entries[i];
            PutU32(out, entry._instanceId);
            PutU32(out, entry._offset);
            PutU32(out, entry._size);
            PutU32(out, entry._fourth);
            PutU32(out, entry._dataFile);
        }
    }
    return out;
}

std::vector<u8> ARCHIVE_WRITER::BuildDependencies() const
{
    std::vector<u8> out;
    PutHeader(out, _dependencyVersion);
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    for (std::size_t i = 0; i < _dependencies.size(); ++i)
    {
        if (blocks.empty() || _dependencies[blocks.back().first]._typeId != _dependencies[i]._typeId)
            blocks.emplace_back(i, 0);
        ++blocks.back().second;
    }
    PutU32(out, static_cast<u32>(blocks.size()));
    for (const auto& [first, count] : blocks)
    {
        PutU32(out, _dependencies[first]._typeId);
        PutU32(out, static_cast<u32>(count));
        for (std::size_t i = first; i < first + count; ++i)
        {
            const DEPENDENCY_LIST& list = _dependencies[i];
            PutU32(out, list._instanceId);
            PutU32(out, static_cast<u32>(list._dependencies.size()));
            for (const ARCHIVE_WRITER_DEPENDENCY& dependency : list._dependencies)
            {
                PutU32(out, dependency._classId);
                PutU32(out, dependency._instanceId);
                for (u32 value : dependency._values)
                    PutU32(out, value);
            }
        }
    }
    return out;
}

std::vector<u8> ARCHIVE_WRITER::BuildDataFile(u32 n) const
{
    std::vector<u8> out;
    PutHeader(out, BIGFILE_VERSION);
    if (n < _data.size())
        out.insert(out.end(), _data[n].begin(), _data[n].end());
    return out;
}

u32 ARCHIVE_WRITER::GetDataFileCount() const
{
    return _data.empty() ? 1 : static_cast<u32>(_data.size());
}

std::string ARCHIVE_WRITER::GetDataFileName(const std::string& name, u32 n)
{
    const STRING file = BIGFILE::GetDataFileName(STRING(name.c_str()), n);
    return std::string(file.GetData(), static_cast<std::size_t>(file.GetLength()));
}

bool WriteFileReplacing(const std::string& path, const std::vector<u8>& bytes, std::string* error)
{
    std::random_device random;
    const std::string temporary = path + ".tmp" + std::to_string(random());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
        {
            if (error != nullptr)
                *error = "cannot write " + temporary;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code)
    {
        if (error != nullptr)
            *error = "cannot rename " + temporary + " to " + path + ": " + code.message();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

bool ARCHIVE_WRITER::Write(const std::string& folder, const std::string& name, std::string* error) const
{
    const std::string base = folder.empty() ? name : folder + "/" + name;
    if (!WriteFileReplacing(base + ".idx", BuildIndex(), error) ||
        !WriteFileReplacing(base + ".dep", BuildDependencies(), error))
        return false;
    const u32 count = GetDataFileCount();
    for (u32 n = 0; n < count; ++n)
    {
        const std::string path =
            folder.empty() ? GetDataFileName(name, n) : folder + "/" + GetDataFileName(name, n);
        if (!WriteFileReplacing(path, BuildDataFile(n), error))
            return false;
    }
    return true;
}
} // namespace KMT
