// Small queries of the system (session user, processor brand, registry values, the
// executable's name and folder) and CHILD_PROCESS, a child whose standard error is captured.
#pragma once

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
constexpr u32 MODULE_PATH_SIZE = 260;

// Empty when no session user is known.
STRING GetSessionUserName();
// Empty when the processor has no brand text.
STRING GetCpuBrand();
// The index of a predefined registry root named without regard to case (HKEY_CLASSES_ROOT,
// HKEY_CURRENT_CONFIG, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS), or -1.
i32 RegistryRootIndex(const char* name);
// "ROOT\sub\key" ('/' also separates); false, result untouched, when the value is absent or
// not a plain string.
bool ReadRegistryString(const char* keyPath, const char* valueName, STRING& result);
// A tools root as stored ("C:/Dev/Tech") in its engine form ("C:\Dev\Tech\"); empty stays empty.
STRING MakeTechFolder(const STRING& value);
// The development tools root, ending in "\", or empty.
STRING GetTechFolder();
// GetTechFolder followed by "Tools\x64\".
STRING GetToolsFolder();
// The executable's path, or an empty text when it is unknown or longer than the buffer.
void GetModulePath(char (&buffer)[MODULE_PATH_SIZE]);
// The file name after the last separator, cut at its last '.', at most 256 characters,
// followed by ".exe".
STRING ExecutableNameOfPath(const char* path);
// The path up to and including its last separator, in upper case.
STRING ExecutableFolderUpperOfPath(const char* path);
STRING GetExecutableName();
STRING GetExecutableFolderUpper();

// A program started from an argument vector: argv[0] is the program's file name, followed by
// the arguments when _hasArguments is set. Nothing is handed to a shell.
class CHILD_PROCESS
{
public:
    CHILD_PROCESS() = default;
    CHILD_PROCESS(const CHILD_PROCESS&) = delete;
    CHILD_PROCESS& operator=(const CHILD_PROCESS&) = delete;
    // Closes a pipe left open; the process itself is the user's to wait for.
    ~CHILD_PROCESS();

    bool Start();
    // Reads the child's standard error until it closes it, then closes the pipe.
    void ReadOutput();
    // Waits for the started child and reaps it: its exit code, -1 when it did not end
    // normally or none was started.
    i32 WaitForExit();

    u8 _capture = 0;
    STRING _programPath;
    ARRAY<STRING> _arguments;
    u8 _hasArguments = 0;
    STRING _workingFolder;
    u8 _hasFolder = 0;
    i64 _process = -1;
    u32 _reserved = 0;
    i32 _pipeRead = -1;
    STRING _output;
};
} // namespace KMT
