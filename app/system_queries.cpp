// The system facts come from the platform layer; the text rules (separators, upper case,
// the ".exe" name) are the engine's own.
#include "app/system_queries.h"

#include "platform/process/child_process.h"
#include "platform/process/executable_path.h"
#include "platform/system_info/system_info.h"

#include <cctype>
#include <cstring>

namespace KMT
{
namespace
{
constexpr const char* REGISTRY_ROOTS[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER",
                                          "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
constexpr u32 REGISTRY_VALUE_SIZE = 512;
constexpr i32 EXECUTABLE_NAME_LIMIT = 256;
constexpr u32 OUTPUT_CHUNK = 1024;

bool EqualsNoCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        if (b[i] == 0 || std::toupper(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i]))
            return false;
    }
    return b[n] == 0;
}

// Index just past the last '\' or '/', 0 when there is none.
i32 FileNameStart(const char* path)
{
    i32 start = 0;
    for (i32 i = 0; path[i] != 0; ++i)
    {
        if (path[i] == '\\' || path[i] == '/')
            start = i + 1;
    }
    return start;
}
} // namespace

STRING GetSessionUserName()
{
    char name[256];
    const u32 length = SystemGetSessionUserName(name, sizeof(name));
    return STRING(name, static_cast<i32>(length));
}

STRING GetCpuBrand()
{
    char brand[64];
    const u32 length = SystemGetCpuBrand(brand, sizeof(brand));
    return STRING(brand, static_cast<i32>(length));
}

i32 RegistryRootIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    const size_t length = std::strlen(name);
    for (i32 i = 0; i < 5; ++i)
    {
        if (EqualsNoCase(name, REGISTRY_ROOTS[i], length))
            return i;
    }
    return -1;
}

bool ReadRegistryString(const char* keyPath, const char* valueName, STRING& result)
{
    if (keyPath == nullptr)
        return false;
    STRING path(keyPath);
    path.ReplaceAll(STRING("/"), STRING("\\"));
    const char* text = path.GetData();
    const char* separator = std::strchr(text, '\\');
    const STRING rootName = separator ? STRING(text, static_cast<i32>(separator - text)) : path;
    const i32 root = RegistryRootIndex(rootName.GetData());
    if (root < 0)
        return false;
    char value[REGISTRY_VALUE_SIZE + 1];
    u32 length = 0;
    if (!SystemReadRegistryValue(static_cast<u32>(root), separator ? separator + 1 : "", valueName, value,
                                 REGISTRY_VALUE_SIZE, &length))
        return false;
    while (length > 0 && value[length - 1] == 0)
        --length;
    result.Assign(value, static_cast<i32>(length));
    return true;
}

STRING MakeTechFolder(const STRING& value)
{
    STRING folder(value);
    if (folder.IsEmpty())
        return folder;
    folder.ReplaceAll(STRING("/"), STRING("\\"));
    if (!folder.EndsWith("\\"))
        folder.AppendCString("\\");
    return folder;
}

STRING GetTechFolder()
{
    STRING value;
    if (!ReadRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmoor", "CurrentTechFolder", value))
        return STRING();
    return MakeTechFolder(value);
}

STRING GetToolsFolder()
{
    STRING folder = GetTechFolder();
    folder.AppendCString("Tools");
    folder.AppendCString("\\");
    folder.AppendCString("x64");
    folder.AppendCString("\\");
    return folder;
}

void GetModulePath(char (&buffer)[MODULE_PATH_SIZE])
{
    if (GetExecutablePath(buffer, MODULE_PATH_SIZE) == 0)
        buffer[0] = 0;
}

STRING ExecutableNameOfPath(const char* path)
{
    if (path == nullptr)
        path = "";
    const char* name = path + FileNameStart(path);
    const char* dot = std::strrchr(name, '.');
    i32 length = dot ? static_cast<i32>(dot - name) : static_cast<i32>(std::strlen(name));
    if (length > EXECUTABLE_NAME_LIMIT)
        length = EXECUTABLE_NAME_LIMIT;
    STRING result(name, length);
    result.AppendCString(".exe");
    return result;
}

STRING ExecutableFolderUpperOfPath(const char* path)
{
    if (path == nullptr)
        path = "";
    // Cutting at the last separator, rather than removing every copy of the file name, keeps
    // a folder whose name contains the executable's.
    return STRING(path, FileNameStart(path)).ToUpperCopy();
}

STRING GetExecutableName()
{
    char path[MODULE_PATH_SIZE];
    GetModulePath(path);
    return ExecutableNameOfPath(path);
}

STRING GetExecutableFolderUpper()
{
    char path[MODULE_PATH_SIZE];
    GetModulePath(path);
    return ExecutableFolderUpperOfPath(path);
}

CHILD_PROCESS::~CHILD_PROCESS()
{
    SystemClosePipe(_pipeRead);
}

bool CHILD_PROCESS::Start()
{
    if (_capture)
        _output.Release();
    const char* program = _programPath.GetData();
    const u32 extra = _hasArguments ? _arguments.GetCount() : 0;
    const char** argv = static_cast<const char**>(MEM::Allocate((extra + 2) * sizeof(const char*)));
    argv[0] = program + FileNameStart(program);
    for (u32 i = 0; i < extra; ++i)
        argv[i + 1] = _arguments[i].GetData();
    argv[extra + 1] = nullptr;

    SYSTEM_CHILD child;
    const bool started = SystemStartChild(program, argv, _hasFolder ? _workingFolder.GetData() : nullptr,
                                          _capture != 0, child);
    MEM::Free(argv);
    if (!started)
        return false;
    SystemClosePipe(_pipeRead);
    _process = child._pid;
    _reserved = 0;
    _pipeRead = child._readEnd;
    return true;
}

void CHILD_PROCESS::ReadOutput()
{
    if (_pipeRead < 0)
        return;
    char chunk[OUTPUT_CHUNK];
    for (;;)
    {
        const i32 got = SystemReadChildPipe(_pipeRead, chunk, OUTPUT_CHUNK);
        if (got <= 0)
            break;
        _output.AppendBuffer(chunk, got);
    }
    SystemClosePipe(_pipeRead);
    _pipeRead = -1;
}

i32 CHILD_PROCESS::WaitForExit()
{
    if (_process <= 0)
        return -1;
    const i32 code = SystemWaitChild(_process);
    _process = -1;
    return code;
}
} // namespace KMT
