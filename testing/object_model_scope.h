// The object model's services for tests: the class module, the object and database services and
// the in-memory database (kept for the process, as the program keeps them), and a destroyer whose
// passes the test runs. A header: the test programs that use it link the object model.
#pragma once

#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"

namespace KMT::TESTING
{
inline void EnsureObjectModel()
{
    KERNEL_CLASS_MODULE::Create();
    COM_SERVICE::Create();
    DATABASE_SERVICE::Create();
    COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
}

// A destroyer for one test: its thread only when asked; destroyed (thread joined) at the end.
class DESTROYER_SCOPE
{
public:
    explicit DESTROYER_SCOPE(bool thread)
    {
        EnsureObjectModel();
        COM_DESTROYER::Destroy();
        COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DESTROYER_THREAD_OFF, thread ? 0 : 1);
        _destroyer = COM_DESTROYER::Create();
    }
    ~DESTROYER_SCOPE()
    {
        Drain();
        COM_DESTROYER::Destroy();
        COM_SERVICE::Get()->SetSwitch(COM_SERVICE::SWITCH_DESTROYER_THREAD_OFF, 0);
    }
    DESTROYER_SCOPE(const DESTROYER_SCOPE&) = delete;
    DESTROYER_SCOPE& operator=(const DESTROYER_SCOPE&) = delete;

    COM_DESTROYER* operator->() const { return _destroyer; }
    COM_DESTROYER* Get() const { return _destroyer; }

    // Frame passes until nothing is queued (bounded: a record that can never finish stays).
    void Drain()
    {
        if (_destroyer->IsThreadRunning())
            _destroyer->StopThread();
        for (u32 pass = 0;
             pass < 64 && (_destroyer->HasQueuedRecords() || _destroyer->GetWaitingCount() != 0 ||
                           _destroyer->GetDeferredCount() != 0);
             ++pass)
        {
            _destroyer->ProcessWaitingObjects();
            _destroyer->ReleaseDeferred();
        }
    }

private:
    COM_DESTROYER* _destroyer;
};
} // namespace KMT::TESTING
