// GAME_ENGINE's redirect tables: one identity standing for another, kept by source and by target.
#include "game_objects/game_engine.h"

#include "game_objects/game_object.h"

namespace KMT
{
GAME_ENGINE::REDIRECT* GAME_ENGINE::DetachRedirect(const GAME_OBJECT_IDENTITY& source)
{
    ARRAY<REDIRECT*>& bucket = _redirectsBySource[BucketOf(source)];
    for (u32 i = 0; i < bucket.GetCount(); ++i)
    {
        REDIRECT* record = bucket[i];
        if (!(record->_source == source))
            continue;
        bucket.EraseAt(i);
        const u32 targetBucket = BucketOf(record->_target);
        SPIN_LOCK_SCOPE scope(_targetLocks[targetBucket]);
        _redirectsByTarget[targetBucket].RemoveValue(record);
        return record;
    }
    return nullptr;
}

void GAME_ENGINE::ApplyRedirect(const GAME_OBJECT_IDENTITY& source, const GAME_OBJECT_IDENTITY& target)
{
    GAME_OBJECT_ENTRY* sourceEntry = FindObjectEntry(source);
    if (sourceEntry == nullptr)
        return;
    GAME_OBJECT_ENTRY* targetEntry = target.IsNull() || target == source ? nullptr : FindObjectEntry(target);
    sourceEntry->SetRedirect(targetEntry);
}

void GAME_ENGINE::SetRedirect(const GAME_OBJECT_IDENTITY& source, const GAME_OBJECT_IDENTITY& target)
{
    if (target.IsNull())
    {
        ClearRedirect(source);
        return;
    }
    {
        const u32 sourceBucket = BucketOf(source);
        SPIN_LOCK_SCOPE scope(_sourceLocks[sourceBucket]);
        REDIRECT* record = DetachRedirect(source);
        if (record == nullptr)
            record = new REDIRECT{source, target};
        record->_target = target;
        _redirectsBySource[sourceBucket].PushBack(record);
        const u32 targetBucket = BucketOf(target);
        SPIN_LOCK_SCOPE targetScope(_targetLocks[targetBucket]);
        _redirectsByTarget[targetBucket].PushBack(record);
    }
    // Bucket locks are released before the world lock is taken (RegisterEntry takes them under it).
    SPIN_LOCK_SCOPE scope(_worldLock);
    ApplyRedirect(source, target);
}

void GAME_ENGINE::ClearRedirect(const GAME_OBJECT_IDENTITY& source)
{
    REDIRECT* record;
    {
        SPIN_LOCK_SCOPE scope(_sourceLocks[BucketOf(source)]);
        record = DetachRedirect(source);
    }
    if (record == nullptr)
        return;
    delete record;
    SPIN_LOCK_SCOPE scope(_worldLock);
    ApplyRedirect(source, {});
}

void GAME_ENGINE::ClearAllRedirects()
{
    for (u32 bucket = 0; bucket < REDIRECT_BUCKET_COUNT; ++bucket)
    {
        ARRAY<GAME_OBJECT_IDENTITY> sources;
        {
            SPIN_LOCK_SCOPE scope(_sourceLocks[bucket]);
            for (const REDIRECT* record : _redirectsBySource[bucket])
                sources.PushBack(record->_source);
        }
        for (const GAME_OBJECT_IDENTITY& source : sources)
            ClearRedirect(source);
    }
}

GAME_OBJECT_IDENTITY GAME_ENGINE::FindRedirect(const GAME_OBJECT_IDENTITY& source)
{
    const u32 bucket = BucketOf(source);
    SPIN_LOCK_SCOPE scope(_sourceLocks[bucket]);
    for (const REDIRECT* record : _redirectsBySource[bucket])
        if (record->_source == source)
            return record->_target;
    return {};
}

void GAME_ENGINE::CollectRedirectSources(const GAME_OBJECT_IDENTITY& target,
                                         ARRAY<GAME_OBJECT_IDENTITY>& sources)
{
    const u32 bucket = BucketOf(target);
    SPIN_LOCK_SCOPE scope(_targetLocks[bucket]);
    for (const REDIRECT* record : _redirectsByTarget[bucket])
        if (record->_target == target)
            sources.PushBack(record->_source);
}
} // namespace KMT
