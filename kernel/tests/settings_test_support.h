// Settings read from a text for one test: written as "runtime.ini" in a scratch folder and
// loaded; unloaded again at the end.
#pragma once

#include "kernel/io/file.h"
#include "kernel/settings.h"
#include "kernel/tests/io_test_support.h"

#include <string>

namespace KMT_TEST
{
class SCOPED_SETTINGS
{
public:
    explicit SCOPED_SETTINGS(const std::string& text)
    {
        WriteWholeFile(_folder / "runtime.ini", text);
        KMT::LoadSettings((_folder / "runtime.ini").c_str(), KMT::FILE_ROOT_AS_GIVEN);
    }
    ~SCOPED_SETTINGS() { KMT::UnloadSettings(); }
    SCOPED_SETTINGS(const SCOPED_SETTINGS&) = delete;
    SCOPED_SETTINGS& operator=(const SCOPED_SETTINGS&) = delete;

private:
    TEMP_FOLDER _folder;
};
} // namespace KMT_TEST
