// The 128-bit hash of everything that feeds the environment lighting (the ambient mode and colours,
// the skybox material with the sun's direction), so the GI runtime re-renders the environment only
// when it changed. Every step extends a running SpookyHash seed pair.
#pragma once

#include "Runtime/Utilities/Hash128.h"

class Material;
struct LudexTexEnv;

namespace EnvironmentHash
{
    // Ends every environment hash.
    constexpr uint32_t kVersion = 201512230;

    // Of the active render settings; (0, 0) without them.
    Hash128 Compute();
    // The skybox material's hash, then the ambient intensity.
    Hash128 ComputeSkybox();
    // The material's hash combined with the quantised sun direction.
    Hash128 ComputeSkyboxMaterial(const Material* material);
    // Independent of the order the material stores its properties in; (0, 0) for null.
    Hash128 ComputeMaterial(const Material* material);
    // Name, scale and offset; the loaded texture's wrap modes and filter when it resolves.
    void HashTexEnv(int32_t propertyID, const LudexTexEnv& texEnv, Hash128& outHash);
}
