// BUFFER_HOLDER: release of an owned buffer.
#include "kernel/io/buffer_holder.h"

#include "core/mem.h"

namespace KMT
{
BUFFER_HOLDER::~BUFFER_HOLDER()
{
    ReleaseBuffer();
}

void BUFFER_HOLDER::ReleaseBuffer()
{
    _flags &= FLAG_NOT_OWNED;
    if (_buffer && (_flags & FLAG_NOT_OWNED) == 0)
        MEM::Free(_buffer);
    _buffer = nullptr;
}

void BUFFER_HOLDER::SetBuffer(void* buffer, bool owned)
{
    ReleaseBuffer();
    _buffer = buffer;
    _flags = (_flags & ~FLAG_NOT_OWNED) | (owned ? 0 : FLAG_NOT_OWNED);
}
} // namespace KMT
