// FLAG_SCOPE: holds a SPIN_FLAG for the lifetime of a block, as SPIN_LOCK_SCOPE does for a SPIN_LOCK.
#pragma once

#include "core/spin_lock.h"

namespace KMT
{
class FLAG_SCOPE
{
public:
    explicit FLAG_SCOPE(SPIN_FLAG& flag) : _flag(flag) { SpinAcquireFlag(_flag); }
    ~FLAG_SCOPE() { SpinReleaseFlag(_flag); }
    FLAG_SCOPE(const FLAG_SCOPE&) = delete;
    FLAG_SCOPE& operator=(const FLAG_SCOPE&) = delete;

private:
    SPIN_FLAG& _flag;
};
} // namespace KMT
