// Lens flares: the Flare asset a light carries, the FlareLayer component that makes its camera
// draw them, and the manager that keeps one record per flaring light, fades each flare in and out
// per camera (raycasts on job threads) and draws one textured quad per flare element.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/LightGlowSupport.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Material;
class Texture;

struct FlareElement
{
    uint32_t imageIndex = 0;
    // 0 at the light, 1 at the screen centre, beyond 1 past it.
    float position = 0.0f;
    float size = 10.0f;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    bool useLightColor = true;
    bool rotate = false;
    bool zoom = false;
    bool fade = true;
};

// Texture layouts: which part of the flare texture each image uses.
enum FlareTextureLayout : int32_t
{
    kFlareLayoutLargeRestSmall = 0,
    kFlareLayoutMixedSizes = 1,
    kFlareLayout1x1 = 2,
    kFlareLayout2x2 = 3,
    kFlareLayout3x3 = 4,
    kFlareLayout4x4 = 5,
};

// A lens flare asset. No stored form yet: made at run time.
class Flare : public NamedObject
{
    LUDEX_DECLARE_OBJECT(Flare, NamedObject)
public:
    Flare(MemLabelId label, ObjectCreationMode mode);

    // The texture, or null when the reference does not resolve.
    Texture* GetTexture() const;

    std::vector<FlareElement> m_Elements;
    int32_t m_FlareTexture = 0;
    int32_t m_TextureLayout = kFlareLayoutLargeRestSmall;
    bool m_UseFog = true;
};

// Marks its game object's camera as one that draws lens flares.
class FlareLayer : public Behaviour
{
    LUDEX_DECLARE_OBJECT(FlareLayer, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    FlareLayer(MemLabelId label, ObjectCreationMode mode);

    void AttachToManagers() override { AddToManager(); }
    void DetachFromManagers() override { RemoveFromManager(); }
    void AddToManager();
    void RemoveFromManager();
};

struct FlareRecord
{
    ColorRGBAf color = ColorRGBAf(0, 0, 0, 0);
    // World position; for a directional flare the transform's forward direction.
    Vector3f position = Vector3f(0, 0, 0);
    int32_t flare = 0;
    Transform* transform = nullptr;
    int32_t layerMask = 0;
    int32_t ignoreLayers = 0;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    int32_t transformSystem = 0;
    bool directional = false;
    bool used = false;
};

// One flare's geometry input, copied for the geometry job.
struct FlareGeometryRecord
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    float brightness;  // the record's brightness times its visibility
    ColorRGBAf color;
    int32_t layout;
    float fogDensity;
    float nearDistance;
    bool directional;
    bool useFog;
    Vector3f position;
    bool stereo;
    Vector2f halfTexel;
    const FlareElement* elements;
    uint32_t elementCount;
};

// Records batched into one visibility job.
constexpr int kFlaresPerVisibilityJob = 10;

class FlareManager
{
public:
    FlareManager();
    ~FlareManager();
    FlareManager(const FlareManager&) = delete;
    FlareManager& operator=(const FlareManager&) = delete;

    // Reuses the first unused record or appends one; every camera's value for it starts at 0.
    int32_t AddFlare(int32_t transformSystem);
    void UpdateFlare(int32_t index, Flare* flare, Transform* transform, bool directional, const ColorRGBAf& color,
        int32_t layerMask, int32_t ignoreLayers, float brightness, float fadeSpeed);
    // Detaches the record's transform and marks it unused.
    void DeleteFlare(int32_t index);
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    // Fades the current camera's flares, then draws them seen through the world-to-camera matrix.
    void RenderFlares(const Matrix4x4f& worldToCamera);
    // Raycasts each used record from the camera and steps its fade value; nothing for a camera
    // without a FlareLayer.
    void UpdateVisibility(Camera& camera);

    const dynamic_array<FlareRecord>& GetFlares() const { return m_Flares; }
    // The camera's fade values by record, or null when the camera keeps none.
    const std::vector<float>* GetVisibility(const Camera& camera) const;

private:
    static void OnTransformReplaced(const TransformAccess* accesses, uint32_t count);

    std::map<int32_t, std::vector<float>> m_Visibility;  // by camera instance ID
    dynamic_array<FlareRecord> m_Flares;
    Material* m_Material = nullptr;
    LightTransformReplacementSystems m_Systems;
};

// The rectangle of an image in a layout: u from uMin to uMax, and the flipped v of its top and
// bottom edges.
struct FlareImageRect
{
    float uMin, uMax, vTop, vBottom;
};
FlareImageRect GetFlareImageRect(int32_t layout, uint32_t image, const Vector2f& halfTexel);

// Four vertices and six indices per element (indices from `firstVertex`). `linear` decodes the
// colours for a linear target.
void BuildFlareGeometry(const FlareGeometryRecord& flare, bool linear, LightGlowVertex* vertices, uint16_t* indices,
    uint16_t firstVertex);

// The camera's lens flares when its game object has an enabled flare layer: with a stereo flag in the
// render flags once per eye, that eye alone active and the flares in its view (both eyes active
// after), else once in the camera's view.
void RenderCameraLensFlares(Camera& camera, uint32_t renderFlags);

// Created and destroyed with the render manager.
void InitializeFlareManager();
void CleanupFlareManager();
// Null outside Initialize/Cleanup.
FlareManager* GetFlareManagerPtr();
