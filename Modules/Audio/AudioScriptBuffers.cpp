/*
 * Hands scripts managed float arrays that are reused from block to block instead of being made for
 * each one. Allocate sizes both, and each getter passes its own handle and capacity to Fit, which
 * replaces an array that is missing or too small and then writes the wanted length into it. The
 * getters take no lock themselves, so the caller holds the matching mutex across the call and its
 * use of the array.
 */
#include "Modules/Audio/AudioScriptBuffers.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Runtime/Scripting/CommonScriptingClasses.h"

namespace
{
    // A new managed float array of count elements held by handle, or an empty handle.
    void NewFloatArray(ScriptingGCHandle& handle, intptr_t count)
    {
        // Released first, so a missing class or a count of 0 leaves the handle empty rather than
        // holding the old array.
        handle.Release();
        const ScriptingClassPtr single = GetCommonScriptingClasses().single;
        if (single == nullptr || count <= 0)
            return;
        if (ScriptingArrayPtr created = ScriptingApi::NewArray(single, sizeof(float), count))
            handle.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(created));
    }
}

AudioScriptBuffers::~AudioScriptBuffers()
{
    m_ReaderArray.Release();
    m_FilterArray.Release();
}

void AudioScriptBuffers::Allocate(FMOD::System* system)
{
    if (system == nullptr)
        return;
    Mutex::AutoLock filterLock(m_FilterMutex);
    Mutex::AutoLock readerLock(m_ReaderMutex);
    uint32_t bufferLength = 0;
    int32_t outputChannels = 0;
    system->getDSPBufferSize(&bufferLength, nullptr);
    system->getSoftwareFormat(nullptr, &outputChannels);
    // The kit mixes stereo and hands filters the channels of what they filter, at most stereo.
    const int32_t maxInputChannels = 2;
    m_ReaderLength = kReaderLength;
    NewFloatArray(m_ReaderArray, m_ReaderLength);
    // With 1,024 frames and 6 output channels this is 6,144 floats; with mono output it is still
    // 2,048.
    m_FilterLength = int32_t(bufferLength) * std::max(outputChannels, maxInputChannels);
    NewFloatArray(m_FilterArray, m_FilterLength);
}

ScriptingArrayPtr AudioScriptBuffers::Fit(ScriptingGCHandle& array, int32_t& length, intptr_t count)
{
    if (count < 0 || count > INT32_MAX)
        return nullptr;
    if (!array.HasTarget() || count > length)
    {
        const intptr_t grown = std::max<intptr_t>(count, length);
        NewFloatArray(array, grown);
        // This is the capacity, not the last count asked for. It drops to 0 when the allocation
        // failed, and the next call tries again.
        length = array.HasTarget() ? int32_t(grown) : 0;
    }
    ScriptingArrayPtr result = reinterpret_cast<ScriptingArrayPtr>(array.Resolve());
    if (result == nullptr)
        return nullptr;
    const int64_t count64 = count;
    std::memcpy(reinterpret_cast<char*>(result) + 24, &count64, sizeof(count64));
    return result;
}

ScriptingArrayPtr AudioScriptBuffers::GetReaderArray(intptr_t count)
{
    return Fit(m_ReaderArray, m_ReaderLength, count);
}

ScriptingArrayPtr AudioScriptBuffers::GetFilterArray(intptr_t count)
{
    return Fit(m_FilterArray, m_FilterLength, count);
}
