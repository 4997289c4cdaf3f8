// The table is created exclusively and for the user only: a name that exists already (a
// stale or planted block) makes Start fail instead of writing into someone else's memory.
#include "app/crash_report_channel.h"

#include "app/system_queries.h"
#include "renderer/render_device.h"
#include "kernel/settings.h"
#include "core/text_conversion.h"
#include "platform/files/files.h"
#include "platform/local_socket/local_socket.h"
#include "platform/time/clock.h"

#include <cstring>
#include <ctime>

namespace KMT
{
namespace
{
CRASH_REPORTER* g_crashReporter = nullptr;

constexpr u32 VALUE_SCRATCH_UNITS = CRASH_REPORTER::VALUE_UNITS * 3;
constexpr const char* DUMP_FOLDER = "./";
constexpr const char* SERVER_PROGRAM = "/breakpad_server";

// UTF-8 text as at most limit UTF-16 units, zero-terminated in out (limit + 1 units).
void ConvertField(const char* text, char16_t* out, u32 limit)
{
    char16_t units[VALUE_SCRATCH_UNITS];
    const u32 bytes = static_cast<u32>(std::strlen(text));
    // Each unit takes at most three bytes, so this many bytes give every unit that can fit.
    const u32 take = bytes < limit * 3 ? bytes : limit * 3;
    u32 count = Utf8ToUtf16(units, text, take);
    if (count > limit)
        count = limit;
    std::memcpy(out, units, count * sizeof(char16_t));
    out[count] = 0;
}

bool SameName(const char16_t* a, const char16_t* b)
{
    for (u32 i = 0; i < CRASH_REPORTER::NAME_UNITS; ++i)
    {
        if (a[i] != b[i])
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}
} // namespace

CRASH_REPORTER::~CRASH_REPORTER()
{
    SystemCloseLocalSocket(_crashClient);
    if (_table != nullptr)
    {
        SystemCloseSharedMemory(_mapping);
        SystemRemoveSharedMemory(_mappingName.GetData());
        _table = nullptr;
    }
    if (g_crashReporter == this)
        g_crashReporter = nullptr;
}

CRASH_REPORTER* CRASH_REPORTER::GetGlobal()
{
    return g_crashReporter;
}

void CRASH_REPORTER::SetGlobal(CRASH_REPORTER* reporter)
{
    g_crashReporter = reporter;
}

bool CRASH_REPORTER::Start(const STRING& uploadAddress)
{
    return StartAt(uploadAddress, static_cast<u64>(std::time(nullptr)));
}

bool CRASH_REPORTER::StartAt(const STRING& uploadAddress, u64 seconds)
{
    // Start runs once; a second call keeps what the first one set up.
    if (_table != nullptr || _handlerInstalled)
        return _handlerInstalled != 0;
    if (!uploadAddress.IsEmpty())
    {
        _uploadAddress = uploadAddress;
        char folder[256];
        if (SystemGetSocketFolder(folder, sizeof(folder)) == 0)
            return false;
        _pipeName.Format("%s/BRKPD_%llu", folder, static_cast<unsigned long long>(seconds));
        _mappingName.Format("/INFOS_%llu", static_cast<unsigned long long>(seconds));
        if (!SystemCreateSharedMemory(_mappingName.GetData(), TABLE_SIZE, _mapping))
            return false;
        _table = static_cast<char16_t*>(_mapping._view);
        std::memset(_table, 0, TABLE_SIZE);
        _serverLaunched = LaunchServer() ? 1 : 0;
    }
    _handlerInstalled = InstallHandler() ? 1 : 0;
    return _handlerInstalled != 0;
}

void CRASH_REPORTER::SetField(const char* name, const char* value)
{
    if (_table == nullptr || name == nullptr)
        return;
    char16_t wideName[NAME_UNITS];
    ConvertField(name, wideName, NAME_UNITS - 1);
    SPIN_LOCK_SCOPE scope(_tableLock);
    for (u32 i = 0; i < FIELD_COUNT; ++i)
    {
        char16_t* entry = _table + i * (ENTRY_SIZE / sizeof(char16_t));
        const bool isFree = entry[0] == 0;
        if (!isFree && !SameName(entry, wideName))
            continue;
        if (isFree)
            std::memcpy(entry, wideName, sizeof(wideName));
        ConvertField(value ? value : "", entry + VALUE_OFFSET / sizeof(char16_t), VALUE_UNITS - 1);
        return;
    }
}

void CRASH_REPORTER::StartForRun(const char* release)
{
    Start(GetCrashHandlerUrl());
    SetField("sentry[user][ip_address]", "{{auto}}");
    if (GetSettingFlag("CrashHandlerUploadUsername", false))
        SetField("sentry[user][username]", GetSessionUserName().GetData());
    SetField("sentry[release]", release);
    const STRING brand = GetCpuBrand();
    if (!brand.IsEmpty())
        SetField("sentry[tags][CPU Brand]", brand.GetData());
}

void CRASH_REPORTER::SetRenderDeviceFields()
{
    if (_handlerInstalled == 0 || !RenderDeviceExists())
        return;
    SetField("sentry[tags][GPU Name]", RenderDeviceName());
    SetField("sentry[tags][GPU Driver]", RenderDeviceDriverVersion());
}

void CRASH_REPORTER::GetServerArguments(ARRAY<STRING>& out) const
{
    out.Clear();
    out.PushBack(_pipeName);
    out.PushBack(STRING(DUMP_FOLDER));
    if (!_uploadAddress.IsEmpty())
    {
        out.PushBack(_uploadAddress);
        out.PushBack(_mappingName);
    }
}

bool CRASH_REPORTER::LaunchServer()
{
    char folder[4096];
    if (SystemGetExecutableFolder(folder, sizeof(folder)) == 0)
        return false;
    CHILD_PROCESS server;
    server._programPath = folder;
    server._programPath.AppendCString(SERVER_PROGRAM);
    // No server beside the executable: nothing is started.
    if (!SystemPathExists(server._programPath.GetData()))
        return false;
    GetServerArguments(server._arguments);
    server._hasArguments = 1;
    return server.Start();
}

bool CRASH_REPORTER::InstallHandler()
{
    if (!_serverLaunched)
        return false;
    for (u32 attempt = 0; attempt < REGISTER_ATTEMPTS; ++attempt)
    {
        _crashClient = SystemConnectLocalSocket(_pipeName.GetData());
        if (_crashClient >= 0)
            return true;
        SleepMilliseconds(1);
    }
    return false;
}
} // namespace KMT
