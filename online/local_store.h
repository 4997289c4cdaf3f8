// LOCAL_STORE: the store client of this system. Always logged on as the local user; the
// achievements and statistics live in "store.json" in the per-user data folder, replaced
// atomically; notifications are queued and delivered by the run-callbacks step.
#pragma once

#include "script/store_client.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"
#include "kernel/io/data_node.h"

namespace KMT
{
class LOCAL_STORE : public STORE_CLIENT
{
public:
    static constexpr const char* FILE_NAME = "store.json";
    // A store file is a few kilobytes: anything past this is not one.
    static constexpr u32 MAX_FILE_SIZE = 16u << 20;

    static LOCAL_STORE* Create();
    static LOCAL_STORE* Get() { return s_instance; }
    // Registered callbacks are marked unregistered, so they never reach a deleted store.
    static void Destroy();

    // The store file's folder and the user and application ids; the file is read on the next
    // statistics request.
    void Configure(const STRING& folder, u64 userId, u32 appId);
    u64 GetUserId() const { return _userId; }
    STRING GetFilePath() const;

    bool IsLoggedOn() override { return true; }
    u32 GetAppId() override { return _appId; }
    // Reads the file (a missing file is an empty store) and queues the received notification: a
    // failure when the file cannot be used, which stays untouched (see GetLastError).
    bool RequestCurrentStats() override;
    // Refused until the statistics were received.
    bool SetAchievement(const char* name) override;
    // Writes the file and queues the stored notification, then one achievement notification for
    // each achievement set since the last store.
    bool StoreStats() override;
    void RegisterCallback(STORE_CALLBACK* callback) override;
    void UnregisterCallback(STORE_CALLBACK* callback) override;

    // Delivers the queued notifications in order (the frame's idle step).
    void RunCallbacks();

    bool IsAchieved(const char* name) const;
    // Why the last read or write failed; empty after a success.
    const STRING& GetLastError() const { return _lastError; }

private:
    struct NOTIFICATION
    {
        i32 _id;
        STORE_STATS_RESULT _stats;
        STORE_ACHIEVEMENT_STORED _achievement;
    };

    LOCAL_STORE() = default;
    ~LOCAL_STORE() override;

    bool Load();
    bool ReadDocument(DATA_NODE& document);
    // The current user's record in the document, made when missing.
    DATA_NODE* UserNode();
    DATA_NODE* AchievementsNode();
    void QueueStats(i32 id, i32 result);
    void Fail(const char* format, const char* detail);

    STRING _folder;
    u64 _userId = 0;
    u32 _appId = 0;
    bool _loaded = false;
    // The whole file as read, so other users' records and unknown keys are written back as they were.
    DATA_NODE _document;
    ARRAY<STRING> _setSinceStore;
    ARRAY<STORE_CALLBACK*> _callbacks;
    ARRAY<NOTIFICATION> _queue;
    STRING _lastError;

    static LOCAL_STORE* s_instance;
};
} // namespace KMT
