// Small helpers the GI code shares: per-channel colour-space conversions, the hash of a light's
// GI-relevant state, look-ups of loaded objects by instance ID and of a material's META pass.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/Hash128.h"

class MeshRenderer;
class Material;
class Object;
class Shader;
class ShaderPass;
class SubShader;
struct SharedLightData;

float GammaToLinear(float c);
float LinearToGamma(float c);

// Type, world matrix (no translation for directional lights), range (the area range for
// rectangle and disc lights), spot angle, colour, bounce, shadow type, colour temperature and the
// graphics settings' two light flags, chained through SpookyHash from seeds (0, 0).
Hash128 ComputeLightGIHash(const SharedLightData& light);
// The range plus half the diagonal of a rectangle light, or half the size of a disc light.
float GetLightGIRange(const SharedLightData& light);

// The object when it is in memory; never loads.
Object* FindLoadedObjectByInstanceID(int32_t instanceID);
// The object when its class is exactly MeshRenderer.
MeshRenderer* GetMeshRendererFromInstanceID(int32_t instanceID);
// There is no terrain component: always null.
Object* GetTerrainFromInstanceID(int32_t instanceID);

// The last pass of the active subshader whose light mode is META (pass type 11), searched from the
// end: the shader, with the pass and its index; null, null and -1 without one or without a shader.
Shader* FindMetaPass(const Material& material, ShaderPass*& outPass, int& outIndex);
int GetMetaPassIndex(const Material& material);
int GetSubShaderMetaPassIndex(const SubShader& subShader);
