// LARGE_LISTENER_LIST: a listener list of 256 buckets without a small-array form, for lists that
// every input client joins; LOCKED_LARGE_LISTENER_LIST takes its owner-thread lock around every
// change and notification.
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
// Listeners record it as a LISTENER_LIST so that they leave it when destroyed; its own buckets
// hold them, so it is notified, counted and searched through this class only.
class LARGE_LISTENER_LIST : public LISTENER_LIST
{
public:
    static constexpr u32 BUCKET_COUNT = 256;

    LARGE_LISTENER_LIST() = default;
    // Every listener forgets the list; the buckets' storage is freed.
    ~LARGE_LISTENER_LIST() override;

    // Adds unless present in the listener's bucket.
    void AddListener(LISTENER* listener) override;
    // Adds without the presence test.
    void AppendListener(LISTENER* listener) override;
    // The bucket's last entry takes the freed place.
    void RemoveListener(LISTENER* listener) override;
    // Buckets are emptied; their storage stays allocated.
    void RemoveAllListeners() override;

    // The one-argument notification (slot 4); buckets from 255 down, entries last first.
    void NotifyEach1(LISTENER_ARG argument);
    // The no-argument notification (slot 5), in the same order.
    void NotifyEach0();

    bool Contains(const LISTENER* listener) const;
    u32 GetListenerCount() const { return _count; }

    // Bits 8 to 15 of the listener's address.
    static u32 BucketOf(const LISTENER* listener)
    {
        return static_cast<u32>((reinterpret_cast<std::uintptr_t>(listener) >> 8) & (BUCKET_COUNT - 1));
    }

protected:
    template <typename VISIT> void ForEachListener(VISIT visit);

private:
    u32 _count = 0;
    ARRAY<LISTENER*> _buckets[BUCKET_COUNT];
};

class LOCKED_LARGE_LISTENER_LIST : public LARGE_LISTENER_LIST
{
public:
    ~LOCKED_LARGE_LISTENER_LIST() override;

    void AddListener(LISTENER* listener) override;
    void AppendListener(LISTENER* listener) override;
    void RemoveListener(LISTENER* listener) override;
    void RemoveAllListeners() override;
    void NotifyEach1(LISTENER_ARG argument);
    void NotifyEach0();

    SPIN_LOCK& GetLock() { return _lock; }

private:
    SPIN_LOCK _lock;
};
} // namespace KMT
