// FILE_STREAM's 16 KiB window over a FILE, and TEXT_FILE_STREAM's text forms of typed values.
#include "kernel/io/file_stream.h"

#include "core/mem.h"
#include "kernel/io/file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace KMT
{
FILE_STREAM::FILE_STREAM(const char* path, u32 mode, bool share, u32 fileRoot)
{
    Open(path, mode, share ? OPEN_FILE_SHARE : 0, fileRoot);
}

FILE_STREAM::~FILE_STREAM()
{
    Close(true);
}

bool FILE_STREAM::Open(const char* path, u32 mode, u32 flags, u32 fileRoot)
{
    if (_file != nullptr || _window != nullptr)
        Close(true);
    mode &= ~256u;
    u32 fileMode = FM_READ;
    u32 streamFlags = FLAG_READABLE;
    if (mode == FSM_CREATE)
    {
        fileMode = FM_CREATE_READ_WRITE;
        streamFlags = FLAG_READABLE | FLAG_WRITABLE;
    }
    else if (mode == FSM_UPDATE)
    {
        fileMode = FM_UPDATE;
        streamFlags = FLAG_READABLE | FLAG_WRITABLE;
    }
    _error = 0;
    _dirty = 0;
    _position = 0;
    _size = 0;
    _windowStart = 0;
    i32 error = 0;
    _file = OpenFile(path, fileMode, &error, flags, fileRoot);
    if (_file == nullptr)
    {
        _open = 0;
        return false;
    }
    _flags = streamFlags;
    _ownedWindow = static_cast<u8*>(MEM::Allocate(WINDOW_SIZE));
    _window = _ownedWindow;
    std::memset(_window, 0, WINDOW_SIZE);
    // The full path, so a reopen under the plain root finds the same file.
    const STRING fullPath = _file->GetPath();
    const u32 length = static_cast<u32>(fullPath.GetLength());
    _path = static_cast<char*>(MEM::Allocate(length + 1));
    std::memcpy(_path, fullPath.GetData(), length + 1);
    if (mode != FSM_CREATE)
    {
        _size = _file->GetSize();
        _file->Seek(0, 0);
        FillWindow();
    }
    _open = 1;
    return true;
}

bool FILE_STREAM::Close(bool flush)
{
    bool ok = true;
    if (_file != nullptr)
    {
        if ((_flags & FLAG_WRITABLE) != 0 && flush && _dirty != 0)
            ok = FlushWindow();
        while (!_file->IsComplete())
        {
        }
        if (CloseFile(_file) != 0)
            ok = false;
        _file = nullptr;
    }
    _open = 0;
    if (_ownedWindow != nullptr)
        MEM::Free(_ownedWindow);
    _ownedWindow = nullptr;
    _window = nullptr;
    if (_path != nullptr)
        MEM::Free(_path);
    _path = nullptr;
    return ok && _error == 0;
}

bool FILE_STREAM::FlushWindow()
{
    _dirty = 0;
    if (_file == nullptr || _size == 0 || _windowStart >= _size)
        return true;
    const u32 left = _size - _windowStart;
    const u32 n = left < WINDOW_SIZE ? left : WINDOW_SIZE;
    if (!_file->WriteAt(_window, _windowStart, n, true))
    {
        _error = 1;
        return false;
    }
    return true;
}

bool FILE_STREAM::FillWindow()
{
    if (_window == nullptr)
        return false;
    const u32 start = _position & ~WINDOW_MASK;
    _windowStart = start;
    _dirty = 0;
    u32 bytes = 0;
    if (start < _size)
    {
        if (static_cast<u64>(start) + WINDOW_SIZE >= _size)
            bytes = ((_size - 1) / SECTOR_SIZE - start / SECTOR_SIZE + 1) * SECTOR_SIZE;
        else
            bytes = WINDOW_SIZE;
    }
    u32 count = 0;
    bool ok = true;
    if (bytes != 0 && _file != nullptr)
    {
        ok = _file->ReadAtOnce(_window, start, bytes, &count, true);
        if (!ok)
            _error = 1;
    }
    // Bytes past what the file holds read as zeros, never as an older window's contents.
    if (count < WINDOW_SIZE)
        std::memset(_window + count, 0, WINDOW_SIZE - count);
    return ok;
}

void FILE_STREAM::SyncWindow()
{
    if ((_position & ~WINDOW_MASK) == _windowStart)
        return;
    if (_dirty != 0)
        FlushWindow();
    FillWindow();
}

void FILE_STREAM::MoveTo(u32 position)
{
    if ((_flags & FLAG_WRITABLE) != 0 && _dirty != 0)
        FlushWindow();
    _position = position;
    FillWindow();
}

void FILE_STREAM::WriteBytes(const void* bytes, u32 n)
{
    if (_window == nullptr)
        return;
    const u8* source = static_cast<const u8*>(bytes);
    while (n > 0)
    {
        SyncWindow();
        const u32 offset = _position & WINDOW_MASK;
        const u32 room = WINDOW_SIZE - offset;
        const u32 run = n < room ? n : room;
        std::memcpy(_window + offset, source, run);
        _dirty = 1;
        _position += run;
        if (_position > _size)
            _size = _position;
        source += run;
        n -= run;
        if ((_position & WINDOW_MASK) == 0)
        {
            if (_file == nullptr || !_file->WriteAt(_window, _windowStart, WINDOW_SIZE, true))
                _error = 1;
            _dirty = 0;
            if (_position < _size)
                FillWindow();
            else
            {
                _windowStart = _position;
                std::memset(_window, 0, WINDOW_SIZE);
            }
        }
    }
}

u32 FILE_STREAM::ReadBytes(void* out, u32 n)
{
    if (_window == nullptr)
        return 0;
    u8* destination = static_cast<u8*>(out);
    u32 got = 0;
    while (n > 0 && _position < _size)
    {
        SyncWindow();
        const u32 offset = _position & WINDOW_MASK;
        u32 run = WINDOW_SIZE - offset;
        if (run > n)
            run = n;
        if (run > _size - _position)
            run = _size - _position;
        std::memcpy(destination + got, _window + offset, run);
        _position += run;
        got += run;
        n -= run;
        if ((_position & WINDOW_MASK) == 0 && _position != _size)
        {
            if (_dirty != 0)
                FlushWindow();
            FillWindow();
        }
    }
    return got;
}

bool FILE_STREAM::ReadByte(u8& out)
{
    return ReadBytes(&out, 1) == 1;
}

bool FILE_STREAM::IsAtEnd()
{
    return _position >= _size;
}

bool FILE_STREAM::IsOpen()
{
    return _open != 0;
}

STREAM& FILE_STREAM::WriteStream(STREAM& source)
{
    const u32 count = source.GetSize();
    for (u32 i = 0; i < count; ++i)
    {
        i8 value = 0;
        source.ReadI8(value);
        WriteI8(value);
    }
    return *this;
}

STREAM& FILE_STREAM::WriteString(const char* text)
{
    WriteBytes(text, static_cast<u32>(std::strlen(text)) + 1);
    return *this;
}

STREAM& FILE_STREAM::ReadLine(char* buffer, u32 capacity)
{
    if (capacity == 0)
        return *this;
    u32 stored = 0;
    u8 c = 0;
    while (stored + 1 < capacity && ReadByte(c))
    {
        if (c == '\r')
        {
            u8 skipped;
            ReadByte(skipped);
            break;
        }
        if (c == 0)
            break;
        buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = 0;
    return *this;
}

u32 FILE_STREAM::ReadAvailable(void* buffer, u32 n)
{
    return ReadBytes(buffer, n);
}

u32 FILE_STREAM::FindText(const char* text)
{
    const u32 length = static_cast<u32>(std::strlen(text));
    const u32 start = _position;
    if (IsAtEnd() || length == 0)
        return 0xFFFFFFFF;
    u32 matched = 0;
    u32 read = 0;
    u8 c = 0;
    while (ReadByte(c))
    {
        ++read;
        if (static_cast<char>(c) == text[matched])
            ++matched;
        else
            matched = 0;
        if (matched == length)
        {
            MoveTo(start);
            return start + read - 1;
        }
    }
    MoveTo(start);
    return 0xFFFFFFFF;
}

STREAM& FILE_STREAM::ReadIntoStream(STREAM& destination)
{
    const u32 count = GetSize();
    for (u32 i = 0; i < count; ++i)
    {
        i8 value = 0;
        ReadI8(value);
        destination.WriteI8(value);
    }
    return *this;
}

STREAM& FILE_STREAM::ReadString(char* buffer, u32 capacity)
{
    u32 stored = 0;
    u8 c = 0;
    while (ReadByte(c) && c != 0)
    {
        if (stored + 1 < capacity)
            buffer[stored++] = static_cast<char>(c);
    }
    if (capacity != 0)
        buffer[stored] = 0;
    return *this;
}

STREAM& FILE_STREAM::CopyFrom(STREAM& source, u32 n)
{
    for (u32 i = 0; i < n; ++i)
    {
        i8 value = 0;
        source.ReadI8(value);
        FILE_STREAM::WriteI8(value);
    }
    return *this;
}

STREAM& FILE_STREAM::ReadRaw(void* buffer, u32 n)
{
    ReadBytes(buffer, n);
    return *this;
}

STREAM& FILE_STREAM::WriteLine(const char* text)
{
    WriteBytes(text, static_cast<u32>(std::strlen(text)));
    static const u8 END[2] = {13, 10};
    WriteBytes(END, 2);
    return *this;
}

STREAM& FILE_STREAM::Write(const void* bytes, u32 n)
{
    WriteBytes(bytes, n);
    return *this;
}

STREAM& FILE_STREAM::WriteRaw(const void* bytes, u32 n)
{
    WriteBytes(bytes, n);
    return *this;
}

void* FILE_STREAM::AppendZeros(u32)
{
    return nullptr;
}

STREAM& FILE_STREAM::Advance(u32)
{
    return *this;
}

STREAM& FILE_STREAM::SeekForward(u32 n)
{
    MoveTo(_position + n);
    return *this;
}

STREAM& FILE_STREAM::SeekBackward(u32 n)
{
    MoveTo(n < _position ? _position - n : 0);
    return *this;
}

STREAM& FILE_STREAM::Seek(u32 position)
{
    MoveTo(position);
    return *this;
}

u32 FILE_STREAM::GetGrowthStep()
{
    return 4096;
}

STREAM& FILE_STREAM::SetGrowthStep(u32)
{
    return *this;
}

STREAM& FILE_STREAM::Reserve(u32)
{
    return *this;
}

bool FILE_STREAM::Reopen(u32 mode, u32 flags)
{
    if (_path == nullptr)
        return false;
    STRING path(_path);
    Close(true);
    const bool opened = Open(path.GetData(), mode, 0, FILE_ROOT_AS_GIVEN);
    if (opened)
        _flags = flags;
    return opened;
}

STREAM& FILE_STREAM::SetReadMode()
{
    Reopen(FSM_READ, FLAG_READABLE);
    return *this;
}

STREAM& FILE_STREAM::SetWriteMode()
{
    Reopen(FSM_UPDATE, FLAG_WRITABLE);
    return *this;
}

bool FILE_STREAM::Rewind()
{
    if ((_flags & FLAG_READABLE) == 0)
        return false;
    if (_file != nullptr)
        _file->Seek(0, 0);
    MoveTo(0);
    return true;
}

u32 FILE_STREAM::GetSize()
{
    return _size;
}

u32 FILE_STREAM::GetPosition()
{
    return _position;
}

STREAM& FILE_STREAM::SetPosition(u32 position)
{
    _position = position;
    return *this;
}

STREAM& FILE_STREAM::ReadUntil(char* buffer, u32 capacity, char delimiter)
{
    if (capacity == 0)
        return *this;
    // One byte of the buffer stays for the terminator.
    u32 stored = 0;
    u8 c = 0;
    while (stored + 1 < capacity && ReadByte(c))
    {
        if (static_cast<char>(c) == delimiter || c == 0)
            break;
        buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = 0;
    return *this;
}

bool FILE_STREAM::IsMemoryStream()
{
    return false;
}

STREAM& TEXT_FILE_STREAM::WriteFormatted(const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return WriteString(text);
}

STREAM& TEXT_FILE_STREAM::WriteString(const char* text)
{
    static const u8 CRLF[2] = {13, 10};
    const char* run = text;
    for (const char* c = text;; ++c)
    {
        if (*c != 0 && *c != '\n' && *c != '\r')
            continue;
        WriteBytes(run, static_cast<u32>(c - run));
        if (*c == 0)
            break;
        if (*c == '\n')
            WriteBytes(CRLF, 2);
        run = c + 1;
    }
    return *this;
}

STREAM& TEXT_FILE_STREAM::WriteF64(double value)
{
    return WriteFormatted("%f", value);
}

STREAM& TEXT_FILE_STREAM::WriteF32(float value)
{
    return WriteFormatted("%f", static_cast<double>(value));
}

STREAM& TEXT_FILE_STREAM::WriteU64(u64)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::WriteU32(u32 value)
{
    return WriteFormatted("%u", value);
}

STREAM& TEXT_FILE_STREAM::WriteU16(u16 value)
{
    return WriteFormatted("%u", static_cast<u32>(value));
}

STREAM& TEXT_FILE_STREAM::WriteBool(u32 value)
{
    return WriteString(value != 0 ? "true" : "false");
}

STREAM& TEXT_FILE_STREAM::WriteI64(i64)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::WriteI32(i32 value)
{
    return WriteFormatted("%d", value);
}

STREAM& TEXT_FILE_STREAM::WriteI16(i16 value)
{
    return WriteFormatted("%d", static_cast<i32>(value));
}

STREAM& TEXT_FILE_STREAM::ReadLine(char* buffer, u32 capacity)
{
    if (capacity == 0)
        return *this;
    u32 stored = 0;
    u8 c = 0;
    while (stored + 1 < capacity && ReadByte(c))
    {
        if (c == '\r')
        {
            u8 skipped;
            ReadByte(skipped);
            break;
        }
        if (c == '\n' || c == 0)
            break;
        buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = 0;
    return *this;
}

STREAM& TEXT_FILE_STREAM::ReadString(char* buffer, u32 capacity)
{
    return FILE_STREAM::ReadString(buffer, capacity);
}

STREAM& TEXT_FILE_STREAM::ReadF64(double&)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::ReadF32(float&)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::ReadBool(bool&)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::ReadU64(u64&)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::ReadU32(u32&)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::ReadU16(u16&)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::ReadU8(u8&)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::ReadI64(i64&)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::ReadI32(i32&)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::ReadI16(i16&)
{
    return *this;
}

STREAM& TEXT_FILE_STREAM::ReadI8(i8&)
{
    return *this;
}
} // namespace KMT
