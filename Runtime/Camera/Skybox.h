// The sky around a camera: the Skybox component that gives one camera its own sky material, and
// the drawing of a sky material either as six cube faces (a shader of six passes, one per face)
// or as a unit sphere drawn with each usable pass.
#pragma once

#include <cstdint>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class GfxDevice;
class Material;

// Gives the camera on its game object a sky material of its own. No stored form yet: made at run time.
class Skybox : public Behaviour
{
    LUDEX_DECLARE_OBJECT(Skybox, Behaviour)
public:
    Skybox(MemLabelId label, ObjectCreationMode mode);

    void AttachToManagers() override {}
    void DetachFromManagers() override {}

    Material* GetMaterial() const;
    void SetMaterial(Material* material);

private:
    int32_t m_Material;
};

Material* GetSkyboxComponentMaterial(const Skybox& skybox);

// The sky of a camera: its enabled Skybox component's material, else the render settings' one.
Material* GetCameraSkyboxMaterial(const Camera& camera);

// Draws the sky around the camera; nothing for a null material.
void DrawSkybox(Material* material, Camera& camera);
// Applies the pass and draws the cube face of the same index.
void DrawSkyboxFace(Material& material, int passIndex);
// Applies each usable pass of the light-mode types ALWAYS, VERTEX and FORWARDBASE and draws the sphere.
void DrawSkyboxSphere(Material& material);
// The sun built-ins procedural skies read.
void SetupSkyboxSun(Camera& camera, GfxDevice& device);
// Frees both buffers (device loss, shutdown).
void ReleaseSkyboxBuffers();

// The unit sphere's triangle list (positions), as the sphere buffer holds it.
dynamic_array<Vector3f> BuildSkyboxSphereTriangles(MemLabelId label);
// The cube's 36 positions, six faces of two triangles in the order +Z, -Z, +X, -X, +Y, -Y.
void GetSkyboxCubePositions(Vector3f out[36]);
