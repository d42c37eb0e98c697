// The reflection probe component: a cube map of the surroundings of a point, baked, supplied by
// the user or rendered at run time by the reflection-probe manager, with the influence box and
// blending settings renderers use to pick and weigh it.
#pragma once

#include <cstdint>

#include "Runtime/Camera/ReflectionProbeRecords.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// Forward declarations are enough here because the header only names these two types through
// pointers and references. Code that looks inside them needs their full definitions.
class RenderTexture;
struct ReflectionProbeRenderContext;

// The probe keeps this value as a plain int32_t, so comparisons rely on these numbers.
// GetAnchorBounds, for one, accepts an anchor's own probe only when its type equals
// kReflectionProbeTypeCube.
enum ReflectionProbeType
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeCard = 1,
};

enum ReflectionProbeMode
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};

enum ReflectionProbeRefreshMode
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2,
};

// RenderProbe takes its slicing mode as an argument, separate from the stored m_TimeSlicingMode,
// so one request can ask for a mode other than the setting.
enum ReflectionProbeTimeSlicingMode
{
    kReflectionProbeAllFacesAtOnce = 0,
    kReflectionProbeIndividualFaces = 1,
    kReflectionProbeNoTimeSlicing = 2,
};

// Two kinds of state live here: private settings reached through get/set pairs, and public
// run-time fields that are written directly, without any check by the class. Other code depends on
// both. The anchor manager, for instance, reads the type, the importance and dataIndex to decide
// whether an anchor's own probe replaces the usual selection.
class ReflectionProbe : public Behaviour
{
    LUDEX_DECLARE_OBJECT(ReflectionProbe, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    ReflectionProbe(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void AttachToManagers() override;
    void DetachFromManagers() override;

    // Instance ID of the texture the probe provides now (0 when none).
    int32_t GetTexture() const;
    Vector3f GetBoxCenter() const;
    Vector3f GetHalfExtents() const;
    // The pair is built afresh on each call and holds a centre with half sizes, the form the
    // culling code hands to AABB. A centre of (0, 1, 0) with half extents (5, 5, 5) covers y from
    // -4 to 6.
    ReflectionProbeBounds GetBounds() const { return {GetBoxCenter(), GetHalfExtents()}; }
    Vector4f GetTextureHDRDecodeValues() const;
    bool UsesHDR() const;

    // Asks for a realtime refresh with the slicing mode, into the target texture when it is not
    // 0; answers the render ID.
    int32_t RenderProbe(int32_t timeSlicing, int32_t targetTextureID, bool force);

    // Realtime textures (the manager renders into them).
    void ReleaseRealtimeTexture();
    // As a const method this cannot store the new texture in m_RealtimeTexture, so the caller must
    // keep the returned pointer.
    RenderTexture* CreateRealtimeTexture(bool mipmaps) const;
    void CopyRenderedCube(RenderTexture& capture);
    // Null until a realtime texture has been stored, so callers must check before using it.
    RenderTexture* GetRealtimeTexture() const { return m_RealtimeTexture; }
    RenderTexture* GetTargetTexture() const;

    int32_t GetProbeType() const { return m_Type; }
    // The inline setters from here down store the value and do nothing else: they do not check its
    // range and do not touch dataDirty.
    void SetProbeType(int32_t value) { m_Type = value; }
    int32_t GetMode() const { return m_Mode; }
    void SetMode(int32_t value) { m_Mode = value; }
    int32_t GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int32_t value) { m_RefreshMode = value; }
    int32_t GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    void SetTimeSlicingMode(int32_t value) { m_TimeSlicingMode = value; }
    int32_t GetResolution() const { return m_Resolution; }
    void SetResolution(int32_t value) { m_Resolution = value; }
    int32_t GetUpdateFrequency() const { return m_UpdateFrequency; }
    void SetUpdateFrequency(int32_t value) { m_UpdateFrequency = value; }
    // Held in 16 bits, so the range is -32768 to 32767. GetAnchorBounds widens it to int32_t and
    // uses -1 as its answer when the anchor has no usable probe.
    int16_t GetImportance() const { return m_Importance; }
    void SetImportance(int16_t value) { m_Importance = value; }
    const Vector3f& GetBoxSize() const { return m_BoxSize; }
    void SetBoxSize(const Vector3f& value) { m_BoxSize = value; }
    const Vector3f& GetBoxOffset() const { return m_BoxOffset; }
    void SetBoxOffset(const Vector3f& value) { m_BoxOffset = value; }
    float GetNearClip() const { return m_NearClip; }
    void SetNearClip(float value) { m_NearClip = value; }
    float GetFarClip() const { return m_FarClip; }
    void SetFarClip(float value) { m_FarClip = value; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    void SetShadowDistance(float value) { m_ShadowDistance = value; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t value) { m_CullingMask = value; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t value) { m_ClearFlags = value; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& value) { m_BackGroundColor = value; }
    // An instance ID rather than a pointer, so the texture has to be looked up before use, and 0
    // means none is assigned.
    int32_t GetBakedTexture() const { return m_BakedTexture; }
    void SetBakedTexture(int32_t instanceID) { m_BakedTexture = instanceID; }
    int32_t GetCustomBakedTexture() const { return m_CustomBakedTexture; }
    void SetCustomBakedTexture(int32_t instanceID) { m_CustomBakedTexture = instanceID; }
    float GetIntensityMultiplier() const { return m_IntensityMultiplier; }
    void SetIntensityMultiplier(float value) { m_IntensityMultiplier = value; }
    float GetBlendDistance() const { return m_BlendDistance; }
    void SetBlendDistance(float value) { m_BlendDistance = value; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool value) { m_HDR = value; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    void SetBoxProjection(bool value) { m_BoxProjection = value; }
    bool GetRenderDynamicObjects() const { return m_RenderDynamicObjects; }
    void SetRenderDynamicObjects(bool value) { m_RenderDynamicObjects = value; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    void SetUseOcclusionCulling(bool value) { m_UseOcclusionCulling = value; }

    // Run-time state, written by the manager.
    bool refreshPending = false;
    int32_t lastRefreshedFrame = -9999;
    int32_t renderID = -1;
    // Stays -1 while the probe has no place in the manager's data. GetAnchorBounds then ignores
    // the probe and falls back to the anchor's position.
    int64_t dataIndex = -1;
    // Starts true so that a new probe already counts as changed before any setting is touched.
    bool dataDirty = true;
    ReflectionProbeRenderContext* renderContext = nullptr;
    // An instance ID like the baked textures. At 0 there is no target, the same meaning 0 has in
    // RenderProbe.
    int32_t targetTexture = 0;
    bool realtimeTextureValid = false;

private:
    // The numeric and bool members below that lack an initializer hold no defined value until
    // something writes them. A new field of this kind needs a value before its first read.
    int32_t m_Type;
    int32_t m_Mode;
    int32_t m_RefreshMode;
    int32_t m_TimeSlicingMode;
    int32_t m_Resolution;
    int32_t m_UpdateFrequency;
    int16_t m_Importance;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    uint32_t m_CullingMask;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    int32_t m_BakedTexture = 0;
    int32_t m_CustomBakedTexture = 0;
    float m_IntensityMultiplier;
    float m_BlendDistance;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;

    // A plain pointer, so destroying the probe object does not by itself free the texture.
    RenderTexture* m_RealtimeTexture = nullptr;
};
