// CRASH_REPORTER: the channel to the crash-handler server: a shared field table of named
// texts the server uploads with a crash dump, and the local socket the server listens on.
#pragma once

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"
#include "platform/shared_memory/shared_memory.h"

namespace KMT
{
class CRASH_REPORTER
{
public:
    // The field table: 128 entries of 640 bytes, a UTF-16 name of 64 units at offset 0 and a
    // UTF-16 value of 256 units at offset 128, both zero-terminated; a free entry's name is empty.
    static constexpr u32 FIELD_COUNT = 128;
    static constexpr u32 ENTRY_SIZE = 640;
    static constexpr u32 NAME_UNITS = 64;
    static constexpr u32 VALUE_OFFSET = 128;
    static constexpr u32 VALUE_UNITS = 256;
    static constexpr u32 TABLE_SIZE = FIELD_COUNT * ENTRY_SIZE;
    static constexpr u32 REGISTER_ATTEMPTS = 1000;

    CRASH_REPORTER() = default;
    CRASH_REPORTER(const CRASH_REPORTER&) = delete;
    CRASH_REPORTER& operator=(const CRASH_REPORTER&) = delete;
    // Unmaps the table, removes its name and closes the server connection.
    ~CRASH_REPORTER();

    // The reporter other subsystems set fields through; null until the application sets it.
    static CRASH_REPORTER* GetGlobal();
    static void SetGlobal(CRASH_REPORTER* reporter);

    // True when a handler is installed. With an upload address, the field table is created
    // (names carry the start time in seconds) and the server is started when present.
    bool Start(const STRING& uploadAddress);
    bool StartAt(const STRING& uploadAddress, u64 seconds);
    // Does nothing without a table. Names are cut to 63 characters and values to 255.
    void SetField(const char* name, const char* value);
    // Start-up: starts with CrashHandlerUrl and sets the run's fields: the address, the session
    // user when CrashHandlerUploadUsername is 1, the release and the processor brand.
    void StartForRun(const char* release);
    // The render device's name and driver, once a handler is installed and a device exists.
    void SetRenderDeviceFields();
    // Starts the server program beside the executable, when there is one; never waits for it.
    bool LaunchServer();
    // With a started server, registers with it (up to 1000 tries, 1 ms apart). No in-process
    // dump writer exists on this system, so without a server no handler is installed.
    bool InstallHandler();
    // The server's arguments: the socket path, the dump folder and, with an upload address,
    // the address and the field table's name.
    void GetServerArguments(ARRAY<STRING>& out) const;

    const char16_t* GetTable() const { return _table; }

    u8 _handlerInstalled = 0;
    u8 _serverLaunched = 0;
    // The registered connection to the server, -1 without one.
    i32 _crashClient = -1;
    STRING _uploadAddress;
    STRING _pipeName;
    STRING _mappingName;
    SYSTEM_SHARED_MEMORY _mapping;
    char16_t* _table = nullptr;

private:
    // Keeps two threads from claiming the same free entry.
    SPIN_LOCK _tableLock;
};
} // namespace KMT
