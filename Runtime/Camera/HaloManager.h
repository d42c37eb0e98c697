// Light halos: one record per halo a light owns, drawn as camera-facing octagonal fans in one
// triangle strip with the built-in halo material.
#pragma once

#include <cstdint>

#include "Runtime/Camera/LightGlowSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
struct ShaderPassContext;

struct HaloRecord
{
    Transform* transform = nullptr;
    Vector3f worldPosition = Vector3f(0, 0, 0);
    Vector3f viewPosition = Vector3f(0, 0, 0);
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
    float size = 1.0f;
    int32_t id = 0;
    int32_t layerMask = 1;
    int32_t transformSystem = 0;
};

constexpr int kHaloVertexCount = 21;
// Halos per geometry job.
constexpr int kHaloChunkSize = 64;

class HaloManager
{
public:
    HaloManager();
    ~HaloManager();
    HaloManager(const HaloManager&) = delete;
    HaloManager& operator=(const HaloManager&) = delete;

    // The new record's id: one past the last record's, 1 when there is none.
    int32_t AddHalo(int32_t transformSystem);
    void UpdateHalo(int32_t id, Transform* transform, ColorRGBA32 color, int32_t layerMask, float size);
    void DeleteHalo(int32_t id);
    bool HasHalos() const { return !m_Halos.empty(); }
    // Draws the current camera's visible halos seen through the world-to-camera matrix.
    void RenderHalos(ShaderPassContext& passContext, const Matrix4x4f& worldToCamera);

    const dynamic_array<HaloRecord>& GetHalos() const { return m_Halos; }
    // The record with the id, or null.
    HaloRecord* FindHalo(int32_t id);

private:
    static void OnTransformReplaced(const TransformAccess* accesses, uint32_t count);

    dynamic_array<HaloRecord> m_Halos;
    Material* m_Material = nullptr;
    LightTransformReplacementSystems m_Systems;
};

// The 21 strip vertices of a halo at its view position (mono, view space) or, with `stereo`, on
// a plane facing `cameraPosition` in world space. `linear` decodes the colour for a linear target.
void BuildHaloVertices(const HaloRecord& halo, bool stereo, const Vector3f& cameraPosition, bool linear,
    LightGlowVertex* out);

// Created and destroyed with the render manager.
void InitializeHaloManager();
void CleanupHaloManager();
// Null outside Initialize/Cleanup.
HaloManager* GetHaloManagerPtr();
