// The light component: a spot, directional, point or area light. Its parameters live in a reference
// counted SharedLightData record that render jobs may keep; the light copies the record before
// writing a shared one, keeps it in step with its transform and registers with the light manager
// while it is enabled and its game object active.
#pragma once

#include <cstdint>

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Color.h"

class Light : public Behaviour
{
    LUDEX_DECLARE_OBJECT(Light, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Light(MemLabelId label, ObjectCreationMode mode);
    ~Light() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    // Releases the command buffers attached to the light.
    void WillDestroy() override;
    void AttachToManagers() override { AddToManager(); }
    void DetachFromManagers() override { RemoveFromManager(); }
    void AddToManager();
    void RemoveFromManager();

    // The record as it is now; a caller that keeps it takes a reference.
    SharedLightData* GetSharedData() const { return m_SharedData; }
    // Makes the record private (copying a shared one) and returns it for writing.
    SharedLightData& GetWritableData();

    int32_t GetLightType() const { return m_SharedData->m_Type; }
    float GetSpotAngle() const { return m_SharedData->m_SpotAngle; }
    const ColorRGBAf& GetColor() const { return m_SharedData->m_Color; }
    float GetIntensity() const { return m_SharedData->m_Intensity; }
    float GetBounceIntensity() const { return m_SharedData->m_BounceIntensity; }
    float GetRange() const { return m_SharedData->m_Range; }
    int32_t GetShadows() const { return m_SharedData->m_Shadows.m_Type; }
    float GetShadowStrength() const { return m_SharedData->m_Shadows.m_Strength; }
    int32_t GetFlare() const { return m_Flare; }
    void SetFlare(int32_t flareInstanceID);
    // The halo manager's id of the light's halo (0: none) and the flare manager's record (-1: none).
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }
    // Creates, refreshes or removes the light's halo and lens flare as the light's state asks.
    void UpdateHalo();
    void UpdateFlare();

    void SetColor(const ColorRGBAf& color);
    // Negative values store 0.
    void SetIntensity(float value);
    // Clamped to 0..1 with a warning when the value had to change; NaN stores 1.
    void SetShadowStrength(float value);
    // Recomputes the final colour and returns it.
    ColorRGBAf GetFinalColor(bool linearIntensity);

    // Tells the manager's listeners that the light changed.
    void LightChanged();
    // Copies the transform's matrices and recomputes the derived values.
    void TransformChanged();
    // Refreshes the record from the transform when it moved since the manager last looked.
    void UpdateTransformIfChanged();
    // Resolves the cookie, then recomputes every derived value.
    void Precalc();
    // With the linear-intensity rule given (the graphics settings being read hold a new one).
    void Precalc(bool linearIntensity);

    // Command buffers by light event (LightEvent); the mask selects the shadow passes a buffer of
    // the shadow-map events runs for. Each attachment holds a reference.
    bool AddCommandBuffer(int event, RenderingCommandBuffer* buffer, uint32_t shadowPassMask = ~0u);
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    const dynamic_array<RenderingCommandBuffer*>& GetCommandBuffers(int event) const;
    int GetCommandBufferCount() const;
    // Runs the event's buffers whose mask meets `passMask`.
    void ExecuteCommandBuffers(int event, uint32_t passMask, ShaderPassContext& context, RenderNodeQueue* queue);

private:
    void UnshareData();
    void RemoveHaloAndFlare();
    bool IsActiveAndEnabled() const;
    void CopyTransform();

    SharedLightData* m_SharedData;
    int32_t m_Flare = 0;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};

// Refreshes the halo and flare of every light the light manager knows: selector 0 both, 1 halos
// only, 2 flares only.
void UpdateAllLightHalosAndFlares(int selector);
