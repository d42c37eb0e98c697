// The audio module's interface as other engine code sees it. The module installs its object at
// initialisation and clears it at clean-up; until then the getter answers null.
#pragma once

class IAudio
{
public:
    virtual ~IAudio() {}
    // Scene loading calls this just before the previous scene's objects are destroyed.
    virtual void VideoTexturesOnSceneLoad() = 0;
};

IAudio* GetAudioModule();
void SetAudioModule(IAudio* module);
