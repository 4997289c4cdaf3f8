// Settings read from a text for one test: written as "runtime.ini" in a temporary folder and
// loaded; unloaded again at the end. A header: the test programs that use it link the kernel.
#pragma once

#include "kernel/io/file.h"
#include "kernel/settings.h"
#include "testing/temp_folder.h"

#include <string>

namespace KMT::TESTING
{
class SCOPED_SETTINGS
{
public:
    explicit SCOPED_SETTINGS(const std::string& text)
    {
        WriteWholeFile(_folder / "runtime.ini", text);
        LoadSettings((_folder / "runtime.ini").c_str(), FILE_ROOT_AS_GIVEN);
    }
    ~SCOPED_SETTINGS() { UnloadSettings(); }
    SCOPED_SETTINGS(const SCOPED_SETTINGS&) = delete;
    SCOPED_SETTINGS& operator=(const SCOPED_SETTINGS&) = delete;

private:
    TEMP_FOLDER _folder{"settings"};
};
} // namespace KMT::TESTING
