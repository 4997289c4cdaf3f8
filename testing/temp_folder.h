// Temporary folders removed with their contents at the end of a test, whole-file reads and
// writes, and a scoped change of working folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace KMT::TESTING
{
// A new folder under the system's temporary folder, named "kmt_<tag>_" and six random letters.
class TEMP_FOLDER
{
public:
    explicit TEMP_FOLDER(const char* tag = "test");
    ~TEMP_FOLDER();
    TEMP_FOLDER(const TEMP_FOLDER&) = delete;
    TEMP_FOLDER& operator=(const TEMP_FOLDER&) = delete;

    const std::string& Path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
std::string ReadWholeText(const std::string& path);
void WriteWholeFile(const std::string& path, const void* data, std::size_t size);
void WriteWholeFile(const std::string& path, const std::string& text);

class SCOPED_WORKING_FOLDER
{
public:
    explicit SCOPED_WORKING_FOLDER(const std::string& path);
    ~SCOPED_WORKING_FOLDER();
    SCOPED_WORKING_FOLDER(const SCOPED_WORKING_FOLDER&) = delete;
    SCOPED_WORKING_FOLDER& operator=(const SCOPED_WORKING_FOLDER&) = delete;

private:
    std::filesystem::path _previous;
};
} // namespace KMT::TESTING
