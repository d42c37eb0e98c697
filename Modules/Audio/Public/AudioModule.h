// The audio module's interface as other engine code sees it. The module installs its object at
// initialisation and clears it at clean-up; until then the getter answers null.
#pragma once

class Object;
class AudioCustomFilter;
class AudioDSP;

class IAudio
{
public:
    virtual ~IAudio() {}
    // Scene loading calls this just before the previous scene's objects are destroyed.
    virtual void VideoTexturesOnSceneLoad() = 0;

    // The filter that runs a script behaviour's OnAudioFilterRead.
    virtual AudioCustomFilter* CreateAudioCustomFilter(Object* /*behaviour*/) { return nullptr; }
    virtual AudioDSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* /*filter*/) { return nullptr; }
    // Null if the filter has no DSP yet.
    virtual AudioDSP* GetDSPFromAudioCustomFilterIfCreated(AudioCustomFilter* /*filter*/) { return nullptr; }
    // A null filter is accepted.
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* /*filter*/) {}
    virtual void SetDSPBypass(AudioDSP* /*dsp*/, bool /*bypass*/) {}
    // True while the audio manager is disabled.
    virtual bool IsAudioDisabled() { return false; }
};

IAudio* GetAudioModule();
void SetAudioModule(IAudio* module);
