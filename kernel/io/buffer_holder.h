// BUFFER_HOLDER: the base of objects that hold a buffer they may or may not own.
#pragma once

#include "core/types.h"

namespace KMT
{
class BUFFER_HOLDER
{
public:
    static constexpr u32 FLAG_NOT_OWNED = 1;

    BUFFER_HOLDER() = default;
    BUFFER_HOLDER(const BUFFER_HOLDER&) = delete;
    BUFFER_HOLDER& operator=(const BUFFER_HOLDER&) = delete;
    // Frees an owned buffer (MEM); a buffer marked not owned is left alone.
    virtual ~BUFFER_HOLDER();

    // A MEM block the holder frees, or a foreign buffer it never frees; a previous owned buffer is freed.
    void SetBuffer(void* buffer, bool owned);
    void* GetBuffer() const { return _buffer; }
    u32 GetFlags() const { return _flags; }
    bool OwnsBuffer() const { return (_flags & FLAG_NOT_OWNED) == 0; }

protected:
    void ReleaseBuffer();

    void* _buffer = nullptr;
    u32 _flags = 0;
};
} // namespace KMT
