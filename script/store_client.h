// STORE_CLIENT: the narrow interface of the store platform's client that the achievements use
// (user, statistics, callbacks), and the callback records its notifications reach.
#pragma once

#include "core/types.h"

namespace KMT
{
class STORE_CLIENT;

// Notification ids and the result codes the achievements read.
enum STORE_CALLBACK_ID : i32
{
    SCB_USER_STATS_RECEIVED = 1101,
    SCB_USER_STATS_STORED = 1102,
    SCB_USER_ACHIEVEMENT_STORED = 1103,
};

enum STORE_RESULT : i32
{
    SR_OK = 1,
    SR_FAIL = 2,
    // A store refused for a bad value: the client's statistics were reverted to the stored ones,
    // so they are current again.
    SR_INVALID_PARAMETER = 8,
};

// The data of SCB_USER_STATS_RECEIVED and SCB_USER_STATS_STORED.
struct STORE_STATS_RESULT
{
    u64 _gameId;
    i32 _result;
};

// The data of SCB_USER_ACHIEVEMENT_STORED.
struct STORE_ACHIEVEMENT_STORED
{
    static constexpr u32 NAME_SIZE = 128;

    u64 _gameId;
    char _name[NAME_SIZE];
};

// A registration: the client calls Run with the notification's data from its run-callbacks step.
class STORE_CALLBACK
{
public:
    static constexpr u8 FLAG_REGISTERED = 0x1;

    explicit STORE_CALLBACK(i32 callbackId) : _callbackId(callbackId) {}
    STORE_CALLBACK(const STORE_CALLBACK&) = delete;
    STORE_CALLBACK& operator=(const STORE_CALLBACK&) = delete;
    // Unregisters itself when still registered.
    virtual ~STORE_CALLBACK();

    virtual void Run(const void* data) = 0;

    i32 GetCallbackId() const { return _callbackId; }
    bool IsRegistered() const { return (_flags & FLAG_REGISTERED) != 0; }

    // Kept by the client.
    u8 _flags = 0;
    STORE_CLIENT* _client = nullptr;

private:
    i32 _callbackId;
};

// A registration that calls a member function of its owner with the notification's record.
template <typename OWNER, typename DATA> class STORE_MEMBER_CALLBACK : public STORE_CALLBACK
{
public:
    using FUNCTION = void (OWNER::*)(const DATA& data);

    STORE_MEMBER_CALLBACK(i32 callbackId, OWNER* owner, FUNCTION function)
        : STORE_CALLBACK(callbackId), _owner(owner), _function(function)
    {
    }

    void Run(const void* data) override { (_owner->*_function)(*static_cast<const DATA*>(data)); }

private:
    OWNER* _owner;
    FUNCTION _function;
};

// The client as the achievements see it. Main thread only.
class STORE_CLIENT
{
public:
    virtual ~STORE_CLIENT() = default;

    virtual bool IsLoggedOn() = 0;
    virtual u32 GetAppId() = 0;
    // Asks for the current user's statistics: SCB_USER_STATS_RECEIVED follows. False when the
    // request cannot be made.
    virtual bool RequestCurrentStats() = 0;
    virtual bool SetAchievement(const char* name) = 0;
    // Stores the statistics and achievements: SCB_USER_STATS_STORED follows.
    virtual bool StoreStats() = 0;

    // Marks the callback registered with this client; the client's run-callbacks step calls it.
    virtual void RegisterCallback(STORE_CALLBACK* callback) = 0;
    virtual void UnregisterCallback(STORE_CALLBACK* callback) = 0;
};
} // namespace KMT
