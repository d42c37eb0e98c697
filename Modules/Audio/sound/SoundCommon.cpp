/*
 * Computes the tags that mark kit user data, reports failed kit calls and calls made off the main
 * thread, and hands out clip IDs. The two checks log and pass their verdict back, leaving the
 * caller to decide whether to go on.
 */
#include "Modules/Audio/sound/SoundCommon.h"

#include <atomic>
#include <cstring>

#include "Runtime/Utilities/CRC32.h"

const char* const kSoundHandleUserDataText =
    "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
const char* const kSoundChannelUserDataText =
    "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";

uint32_t SoundUserDataTag(const char* typeText)
{
    return CRC32Update(CRC32Begin(), typeText, strlen(typeText)) ^ 0xFFFFFFFFu;
}

bool CheckSoundMainThread(const char* signature)
{
    // Before a main thread is known, every thread passes.
    if (Thread::IsMainThread() || !Thread::HasMainThread())
        return true;
    // A break into the debugger would stop a device without one; the error is the report.
    LUDEX_LOG_ERROR("Function %s may only be called from main thread!", signature);
    return false;
}

FMOD_RESULT CheckFMODResult(FMOD_RESULT result, const char* file, int line, const char* call)
{
    if (result != FMOD_OK)
        LUDEX_LOG_ERROR("%s(%d) : Error executing %s (%s)", file, line, call, FMOD_ErrorString(result));
    return result;
}

namespace
{
    std::atomic<uint32_t> s_SoundIDCounter{0};
}

uint32_t NextSoundID()
{
    // fetch_add returns the old value, hence the + 1. At 0xFFFFFFFF the sum wraps to 0, so the
    // loop draws again and returns 1.
    uint32_t id = s_SoundIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    while (id == 0)
        id = s_SoundIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}

void SetSoundIDCounter(uint32_t value)
{
    s_SoundIDCounter.store(value, std::memory_order_relaxed);
}

CallbackArray1<uint32_t>& SoundDestroyedCallbacks()
{
    // Built on the first call, so code that runs during static initialisation can register too.
    static CallbackArray1<uint32_t> callbacks;
    return callbacks;
}
