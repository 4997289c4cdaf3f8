// Temporary folders and whole-file access for tests (mkdtemp names the folder atomically).
#include "testing/temp_folder.h"

#include <fstream>
#include <iterator>
#include <stdlib.h>

namespace KMT::TESTING
{
TEMP_FOLDER::TEMP_FOLDER(const char* tag)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("kmt_") + tag + "_XXXXXX")).string();
    const char* made = ::mkdtemp(pattern.data());
    _path = made != nullptr ? made : pattern;
}

TEMP_FOLDER::~TEMP_FOLDER()
{
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadWholeText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteWholeFile(const std::string& path, const std::string& text)
{
    WriteWholeFile(path, text.data(), text.size());
}

SCOPED_WORKING_FOLDER::SCOPED_WORKING_FOLDER(const std::string& path)
    : _previous(std::filesystem::current_path())
{
    std::filesystem::current_path(path);
}

SCOPED_WORKING_FOLDER::~SCOPED_WORKING_FOLDER()
{
    std::error_code ignored;
    std::filesystem::current_path(_previous, ignored);
}
} // namespace KMT::TESTING
