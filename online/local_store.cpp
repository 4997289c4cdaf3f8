// The local store: its file, checked as stored input, and its queued notifications.
#include "online/local_store.h"

#include "core/mem.h"
#include "platform/files/files.h"
#include "platform/user_folders/user_folders.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace KMT
{
LOCAL_STORE* LOCAL_STORE::s_instance = nullptr;

namespace
{
// The file holds one record per user id: {"users": {"<id>": {"achievements": [names],
// "stats": {name: number}}}}.
constexpr const char* USERS_KEY = "users";
constexpr const char* ACHIEVEMENTS_KEY = "achievements";
constexpr const char* STATS_KEY = "stats";

// Null when the record is well formed, else what is wrong with it.
const char* CheckUserRecord(const DATA_NODE& user)
{
    if (user.GetKind() != DNK_ELEMENT)
        return "a user record is not an object";
    if (const DATA_NODE* achievements = user.FindChild(ACHIEVEMENTS_KEY))
    {
        if (achievements->GetKind() != DNK_ARRAY)
            return "\"achievements\" is not an array";
        for (u32 i = 0; i < achievements->GetChildCount(); ++i)
        {
            if (achievements->GetChildAt(i)->GetKind() != DNK_STRING)
                return "an achievement name is not a text";
        }
    }
    if (const DATA_NODE* stats = user.FindChild(STATS_KEY))
    {
        if (stats->GetKind() != DNK_ELEMENT)
            return "\"stats\" is not an object";
        for (u32 i = 0; i < stats->GetChildCount(); ++i)
        {
            const u32 kind = stats->GetChildAt(i)->GetKind();
            if (kind != DNK_INTEGER && kind != DNK_DOUBLE)
                return "a statistic is not a number";
        }
    }
    return nullptr;
}

const char* CheckDocument(const DATA_NODE& document)
{
    if (document.GetKind() != DNK_ELEMENT)
        return "the top value is not an object";
    const DATA_NODE* users = document.FindChild(USERS_KEY);
    if (users == nullptr)
        return nullptr;
    if (users->GetKind() != DNK_ELEMENT)
        return "\"users\" is not an object";
    for (u32 i = 0; i < users->GetChildCount(); ++i)
    {
        if (const char* problem = CheckUserRecord(*users->GetChildAt(i)))
            return problem;
    }
    return nullptr;
}
} // namespace

LOCAL_STORE* LOCAL_STORE::Create()
{
    if (s_instance == nullptr)
        s_instance = new LOCAL_STORE();
    return s_instance;
}

void LOCAL_STORE::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

LOCAL_STORE::~LOCAL_STORE()
{
    for (STORE_CALLBACK* callback : _callbacks)
    {
        callback->_flags &= static_cast<u8>(~STORE_CALLBACK::FLAG_REGISTERED);
        callback->_client = nullptr;
    }
}

void LOCAL_STORE::Configure(const STRING& folder, u64 userId, u32 appId)
{
    _folder = folder;
    _userId = userId;
    _appId = appId;
    _loaded = false;
    _document.Clear();
    _setSinceStore.Clear();
}

STRING LOCAL_STORE::GetFilePath() const
{
    STRING path = _folder;
    path.AppendCString("/");
    path.AppendCString(FILE_NAME);
    return path;
}

void LOCAL_STORE::Fail(const char* format, const char* detail)
{
    _lastError = STRING::FromFormat(format, GetFilePath().GetData(), detail);
    std::fprintf(stderr, "%s\n", _lastError.GetData());
}

bool LOCAL_STORE::ReadDocument(DATA_NODE& document)
{
    const STRING path = GetFilePath();
    if (!SystemPathExists(path.GetData()))
        return true;
    const SYSTEM_FILE file = SystemOpenFile(path.GetData(), SFA_READ, SFC_OPEN_EXISTING);
    if (file == SYSTEM_FILE_NONE)
    {
        Fail("%s: cannot be opened (%s); it is left as it is", "not a readable file");
        return false;
    }
    const u64 size = SystemGetFileSize(file);
    if (size > MAX_FILE_SIZE)
    {
        SystemCloseFile(file);
        Fail("%s: %s; it is left as it is", "too large to be a store file");
        return false;
    }
    char* text = static_cast<char*>(MEM::Allocate(static_cast<u32>(size) + 1));
    u32 got = 0;
    const SYSTEM_IO_RESULT read =
        size == 0 ? SIO_OK : SystemReadAt(file, text, static_cast<u32>(size), 0, &got);
    SystemCloseFile(file);
    bool ok = (read == SIO_OK || read == SIO_END_OF_FILE) && got == size;
    if (!ok)
        Fail("%s: %s; it is left as it is", "could not be read");
    else if (!document.ParseJson(text, got))
    {
        Fail("%s: %s; it is left as it is", "not valid JSON (truncated or damaged)");
        ok = false;
    }
    else if (const char* problem = CheckDocument(document))
    {
        Fail("%s: %s; it is left as it is", problem);
        ok = false;
    }
    MEM::Free(text);
    return ok;
}

bool LOCAL_STORE::Load()
{
    if (_loaded)
        return true;
    if (_folder.IsEmpty())
    {
        // Never a path at the top of the file system.
        _lastError = STRING::FromFormat("%s: no per-user data folder is known", FILE_NAME);
        std::fprintf(stderr, "%s\n", _lastError.GetData());
        return false;
    }
    DATA_NODE document;
    if (!ReadDocument(document))
        return false;
    _document.Clear();
    _document.CopyFrom(document);
    _lastError = STRING();
    _loaded = true;
    return true;
}

DATA_NODE* LOCAL_STORE::UserNode()
{
    DATA_NODE* users = _document.FindChild(USERS_KEY);
    if (users == nullptr)
        users = _document.AddChild(USERS_KEY);
    char id[24];
    std::snprintf(id, sizeof(id), "%" PRIu64, _userId);
    DATA_NODE* user = users->FindChild(id);
    return user != nullptr ? user : users->AddChild(id);
}

DATA_NODE* LOCAL_STORE::AchievementsNode()
{
    DATA_NODE* user = UserNode();
    DATA_NODE* achievements = user->FindChild(ACHIEVEMENTS_KEY);
    return achievements != nullptr ? achievements : user->AddArray(ACHIEVEMENTS_KEY);
}

bool LOCAL_STORE::IsAchieved(const char* name) const
{
    const DATA_NODE* users = _document.FindChild(USERS_KEY);
    char id[24];
    std::snprintf(id, sizeof(id), "%" PRIu64, _userId);
    const DATA_NODE* user = users != nullptr ? users->FindChild(id) : nullptr;
    const DATA_NODE* achievements = user != nullptr ? user->FindChild(ACHIEVEMENTS_KEY) : nullptr;
    if (achievements == nullptr)
        return false;
    for (u32 i = 0; i < achievements->GetChildCount(); ++i)
    {
        if (achievements->GetChildAt(i)->GetString() == STRING(name))
            return true;
    }
    return false;
}

void LOCAL_STORE::QueueStats(i32 id, i32 result)
{
    NOTIFICATION notification{};
    notification._id = id;
    notification._stats = {_appId, result};
    _queue.PushBack(notification);
}

bool LOCAL_STORE::RequestCurrentStats()
{
    QueueStats(SCB_USER_STATS_RECEIVED, Load() ? SR_OK : SR_FAIL);
    return true;
}

bool LOCAL_STORE::SetAchievement(const char* name)
{
    if (!_loaded || name == nullptr || name[0] == 0 ||
        std::strlen(name) >= STORE_ACHIEVEMENT_STORED::NAME_SIZE)
        return false;
    if (IsAchieved(name))
        return true;
    AchievementsNode()->AddString("", name);
    _setSinceStore.PushBack(STRING(name));
    return true;
}

bool LOCAL_STORE::StoreStats()
{
    if (!_loaded)
        return false;
    STRING text;
    _document.WriteJson(text);
    if (!SystemMakeFolders(_folder.GetData()) ||
        !SystemReplaceFileContent(GetFilePath().GetData(), text.GetData(),
                                  static_cast<u32>(text.GetLength())))
    {
        Fail("%s: %s; the achievements stay set and are written with the next store", "could not be written");
        QueueStats(SCB_USER_STATS_STORED, SR_FAIL);
        return false;
    }
    QueueStats(SCB_USER_STATS_STORED, SR_OK);
    for (const STRING& name : _setSinceStore)
    {
        NOTIFICATION notification{};
        notification._id = SCB_USER_ACHIEVEMENT_STORED;
        notification._achievement._gameId = _appId;
        std::memcpy(notification._achievement._name, name.GetData(), static_cast<u32>(name.GetLength()) + 1);
        _queue.PushBack(notification);
    }
    _setSinceStore.Clear();
    return true;
}

void LOCAL_STORE::RegisterCallback(STORE_CALLBACK* callback)
{
    if (!_callbacks.Contains(callback))
        _callbacks.PushBack(callback);
    callback->_flags |= STORE_CALLBACK::FLAG_REGISTERED;
    callback->_client = this;
}

void LOCAL_STORE::UnregisterCallback(STORE_CALLBACK* callback)
{
    _callbacks.RemoveValue(callback);
    callback->_flags &= static_cast<u8>(~STORE_CALLBACK::FLAG_REGISTERED);
    callback->_client = nullptr;
}

void LOCAL_STORE::RunCallbacks()
{
    // Notifications queued by the callbacks themselves wait for the next step.
    ARRAY<NOTIFICATION> due;
    due.Swap(_queue);
    for (const NOTIFICATION& notification : due)
    {
        const void* data = notification._id == SCB_USER_ACHIEVEMENT_STORED
                               ? static_cast<const void*>(&notification._achievement)
                               : static_cast<const void*>(&notification._stats);
        // A callback may unregister itself or another: each is looked up again before its call.
        const ARRAY<STORE_CALLBACK*> registered = _callbacks;
        for (STORE_CALLBACK* callback : registered)
        {
            if (callback->GetCallbackId() == notification._id && _callbacks.Contains(callback))
                callback->Run(data);
        }
    }
}
} // namespace KMT
