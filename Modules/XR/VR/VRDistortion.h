// The lens-distorted mirror view: meshes built from the provider's distortion grid, one per eye
// (or both eyes in one mesh for a double-wide texture), drawn with the eye textures through the
// hidden distortion shader onto the active target.
#pragma once

#include <cstdint>

class Mesh;
class RenderTexture;
class Shader;
class Texture;
struct VRDeviceData;

constexpr const char* kVRDistortionShaderName = "Hidden/VR/Internal-VRDistortion";
constexpr int32_t kVRDistortionDefaultGrid = 40;

class VRDistortion
{
public:
    VRDistortion() = default;
    ~VRDistortion();
    VRDistortion(const VRDistortion&) = delete;
    VRDistortion& operator=(const VRDistortion&) = delete;

    void PrepareEyeMeshes(const VRDeviceData& data);
    void DrawEyeMeshes(Texture* left, Texture* right, RenderTexture* target);
    void PrepareCombinedMesh(const VRDeviceData& data);
    void DrawCombinedMesh(Texture* texture);
    void Release();
    // Fills the mesh from the provider's grid for the eye: positions into the eye's half of the
    // target, texture coordinates divided by the divisor (into the right half when combined).
    static void BuildMesh(const VRDeviceData& data, int32_t eye, Mesh& mesh, bool combined, float divisor);

    Mesh* GetEyeMesh(int eye) const;
    Mesh* GetCombinedMesh() const;
    int32_t GetMaterialID() const { return m_Material; }

private:
    // Finds the shader, makes the material when it is gone and asks the provider whether its
    // distortion changed.
    bool PrepareMaterial(const VRDeviceData& data);
    void PrepareEyes(const VRDeviceData& data, bool stale, bool combined);
    void DrawMesh(Mesh* mesh, Texture* texture, RenderTexture* target);

    // The shader's instance ID: a shader destroyed since it was found is looked up again.
    int32_t m_Shader = 0;
    int32_t m_Material = 0;
    int32_t m_EyeMeshes[2] = {0, 0};
    int32_t m_CombinedMesh = 0;
};
