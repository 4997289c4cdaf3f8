// Shared helpers of the file, stream and tree tests: a scratch folder that is removed afterwards,
// whole-file reads and writes, and a scoped change of working folder or environment value.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KMT_TEST
{
class TEMP_FOLDER
{
public:
    TEMP_FOLDER()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kmt_io_XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        _path = made != nullptr ? made : pattern;
    }
    ~TEMP_FOLDER()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    TEMP_FOLDER(const TEMP_FOLDER&) = delete;
    TEMP_FOLDER& operator=(const TEMP_FOLDER&) = delete;

    const std::string& Path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void WriteWholeFile(const std::string& path, const std::string& text)
{
    WriteWholeFile(path, text.data(), text.size());
}

class SCOPED_WORKING_FOLDER
{
public:
    explicit SCOPED_WORKING_FOLDER(const std::string& path) : _previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~SCOPED_WORKING_FOLDER()
    {
        std::error_code ignored;
        std::filesystem::current_path(_previous, ignored);
    }

private:
    std::filesystem::path _previous;
};

class SCOPED_ENVIRONMENT
{
public:
    SCOPED_ENVIRONMENT(const char* name, const std::string& value) : _name(name)
    {
        const char* old = std::getenv(name);
        _had = old != nullptr;
        if (_had)
            _old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~SCOPED_ENVIRONMENT()
    {
        if (_had)
            ::setenv(_name.c_str(), _old.c_str(), 1);
        else
            ::unsetenv(_name.c_str());
    }

private:
    std::string _name;
    std::string _old;
    bool _had = false;
};
} // namespace KMT_TEST
