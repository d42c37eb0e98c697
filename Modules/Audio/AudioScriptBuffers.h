// The two managed float arrays through which audio reaches scripts: the PCM reader's (4,096 floats)
// and the script filters' (the DSP buffer length times the larger of the output and input channel
// counts). They are allocated once and reused: each call sets the array's length field to the count
// asked for, so a script sees exactly its block; a larger request grows the array. The reader mutex
// guards the reader array and the filter mutex the filter array, each held from fetching the array
// to copying the result out; Allocate takes the filter mutex first, then the reader mutex.
#pragma once

#include <cstdint>

#include "Modules/Audio/sound/SoundCommon.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Threads/Mutex.h"

class AudioScriptBuffers
{
public:
    static constexpr int32_t kReaderLength = 4096;

    AudioScriptBuffers() = default;
    ~AudioScriptBuffers();
    AudioScriptBuffers(const AudioScriptBuffers&) = delete;
    AudioScriptBuffers& operator=(const AudioScriptBuffers&) = delete;

    // Makes both arrays anew for the system's current format; nothing without a system.
    void Allocate(FMOD::System* system);
    // The arrays with their length field set to count; null without a managed runtime.
    ScriptingArrayPtr GetReaderArray(intptr_t count);
    ScriptingArrayPtr GetFilterArray(intptr_t count);

    int32_t GetReaderLength() const { return m_ReaderLength; }
    int32_t GetFilterLength() const { return m_FilterLength; }
    Mutex& GetReaderMutex() { return m_ReaderMutex; }
    Mutex& GetFilterMutex() { return m_FilterMutex; }

private:
    static ScriptingArrayPtr Fit(ScriptingGCHandle& array, int32_t& length, intptr_t count);

    ScriptingGCHandle m_ReaderArray;
    int32_t m_ReaderLength = 0;
    ScriptingGCHandle m_FilterArray;
    int32_t m_FilterLength = 0;
    Mutex m_FilterMutex;
    Mutex m_ReaderMutex;
};
