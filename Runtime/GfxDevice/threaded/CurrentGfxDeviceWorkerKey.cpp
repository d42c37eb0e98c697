/*
 * Keeps a worker pointer for each thread in one thread-local slot, which the get and set functions
 * reach through a single static object. That object registers a clean-up for itself, and the
 * clean-up renews the key just as the explicit renew function does.
 */
#include "Runtime/GfxDevice/threaded/CurrentGfxDeviceWorkerKey.h"

#include "Runtime/Threads/ThreadLocalKey.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Runs after the clean-ups of every ordinary node (order 0).
    constexpr int32_t kCleanupOrder = -1000000;

    struct CurrentGfxDeviceWorkerKey
    {
        CurrentGfxDeviceWorkerKey()
        {
            // Passes itself as user data, because the static Cleanup has no other way to the key.
            InitCleanupRegistration::Register(&node, nullptr, &Cleanup, kCleanupOrder, this);
        }
        ~CurrentGfxDeviceWorkerKey() { InitCleanupRegistration::Unregister(&node); }
        CurrentGfxDeviceWorkerKey(const CurrentGfxDeviceWorkerKey&) = delete;
        CurrentGfxDeviceWorkerKey& operator=(const CurrentGfxDeviceWorkerKey&) = delete;

        static void Cleanup(void* userData) { static_cast<CurrentGfxDeviceWorkerKey*>(userData)->key.Renew(); }

        ThreadLocalKeyHolder key;
        InitCleanupRegistration node{};
    };

    CurrentGfxDeviceWorkerKey s_Key;
}

GfxDeviceWorker* GetCurrentGfxDeviceWorker()
{
    return static_cast<GfxDeviceWorker*>(s_Key.key.Get());
}

void SetCurrentGfxDeviceWorker(GfxDeviceWorker* worker)
{
    s_Key.key.Set(worker);
}

void RenewCurrentGfxDeviceWorkerKey()
{
    s_Key.key.Renew();
}
