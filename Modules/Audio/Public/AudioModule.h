// The audio module as engine code below it sees it (`IAudio`). Until the module installs its object
// (and again after clean-up) the getter answers a do-nothing object, so callers never check for null.
#pragma once

#include <cstdint>

class Object;
struct LudexGUID;
class AudioCustomFilter;
class AudioDSP;

class IAudio
{
public:
    IAudio() = default;
    IAudio(const IAudio&) = delete;
    IAudio& operator=(const IAudio&) = delete;
    virtual ~IAudio() {}

    // Scene loading calls this just before the previous scene's objects are destroyed.
    virtual void VideoTexturesOnSceneLoad() = 0;

    // The filter that runs a script behaviour's OnAudioFilterRead; null when none can be made.
    virtual AudioCustomFilter* CreateAudioCustomFilter(Object* /*behaviour*/) { return nullptr; }
    virtual AudioDSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* /*filter*/) { return nullptr; }
    // Null if the filter has no DSP yet.
    virtual AudioDSP* GetDSPFromAudioCustomFilterIfCreated(AudioCustomFilter* /*filter*/) { return nullptr; }
    // A null filter is accepted.
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* /*filter*/) {}
    virtual void SetDSPBypass(AudioDSP* /*dsp*/, bool /*bypass*/) {}
    // True while the audio manager is disabled.
    virtual bool IsAudioDisabled() { return false; }

    // The audio manager's pause, per-frame work and output, when it exists.
    virtual void SetPause(bool /*paused*/) {}
    virtual void SetApplicationPaused(bool /*paused*/) {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual uint64_t GetDSPClock() { return 0; }
    virtual int GetOutputSampleRate() { return 0; }
    virtual int GetDSPBufferSize() { return 0; }
    // Applies the manager's settings (restarting the system when they changed).
    virtual void ApplyAudioSettings(int32_t /*awakeMode*/) {}
    virtual bool SetActiveOutputDriver(const LudexGUID* /*guid*/) { return false; }
    virtual void SetRequestedOutputDriver(const LudexGUID* /*guid*/) {}
    virtual bool IsManagerAvailable() { return false; }
    virtual int GetNumOutputDrivers() { return 0; }
};

IAudio& GetAudioModule();
// Installs the module's object; null puts the do-nothing one back.
void SetAudioModule(IAudio* module);
