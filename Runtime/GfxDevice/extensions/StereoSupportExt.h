// The device's stereo state. Only the switch that makes the view and projection setters forward
// to both eyes is kept so far.
#pragma once

class GfxDevice;

class StereoSupportExt
{
public:
    StereoSupportExt() : m_Owner(nullptr), m_Enabled(false) {}

    void InitializeStereo(GfxDevice* owner) { m_Owner = owner; }
    GfxDevice* GetOwner() const { return m_Owner; }

    void SetStereoEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsStereoEnabled() const { return m_Enabled; }

private:
    GfxDevice* m_Owner;
    bool m_Enabled;
};
