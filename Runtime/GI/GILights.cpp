/*
 * Turns engine lights into the records, falloff tables and hashes that the GI code works with.
 * There are two converters, one from a LightDataGI record and one from a Light, and they differ in
 * how they treat colour, range and falloff. Falloff tables are reference counted and held through
 * FalloffTableRef, and GetFalloffTableKey hashes the same model and range that Create builds from.
 * Hashes are chained, each call seeded with the result before it, so the order of the calls is
 * part of the value.
 */
#include "Runtime/GI/GILights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightUtil.h"
#include "Runtime/GI/GIUtilities.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
    // Record type (directional, point, spot, rectangle) to kit kind.
    constexpr int32_t kKindOfRecordType[4] = {1, 2, 0, 3};
    constexpr float kPi = 3.14159265358979f;

    void CopyDefaultTable(float* values)
    {
        // The target must have room for kFalloffTableSize floats.
        std::memcpy(values, Enlighten::GetDefaultFalloffTable().values, sizeof(float) * Enlighten::kFalloffTableSize);
    }
}

void RefcountedData::Destroy()
{
    // Fits objects made with plain new. A type made with LUDEX_NEW has to override this, as the
    // falloff table does, so that allocation and release match.
    delete this;
}

LudexInputLightFalloffTable::LudexInputLightFalloffTable(int32_t model, float range) : m_Model(model), m_Range(range)
{
    // The memory is not filled here; Create and CreateLegacy each write the whole table before
    // handing it out.
    m_Values = static_cast<float*>(
        LUDEX_MALLOC_ALIGNED(kMemGI, sizeof(float) * Enlighten::kFalloffTableSize, alignof(float)));
}

LudexInputLightFalloffTable::~LudexInputLightFalloffTable()
{
    LUDEX_FREE(kMemGI, m_Values);
}

void LudexInputLightFalloffTable::Destroy()
{
    LUDEX_DELETE(this, kMemGI);
}

LudexInputLightFalloffTable* LudexInputLightFalloffTable::Create(int32_t model, float range)
{
    LudexInputLightFalloffTable* table = LUDEX_NEW(LudexInputLightFalloffTable, kMemGI)(model, range);
    BuildFalloffTable(model, range, table->m_Values);
    return table;
}

LudexInputLightFalloffTable* LudexInputLightFalloffTable::CreateLegacy()
{
    // No range enters these samples, as the sample distances are fractions of the range; one such
    // table therefore fits lights of any range.
    LudexInputLightFalloffTable* table = LUDEX_NEW(LudexInputLightFalloffTable, kMemGI)(3, 0.0f);
    CopyDefaultTable(table->m_Values);
    table->m_Values[0] = 0.0f;
    table->m_Values[1] = 0.0f;
    for (int i = 2; i < 15; ++i)
    {
        const float d = Enlighten::kFalloffSampleDistances[i];
        table->m_Values[i] = LightUtil::CalculateLegacyLightAttenuation(d * d);
    }
    return table;
}

void FalloffTableRef::Assign(LudexInputLightFalloffTable* table)
{
    // Taken before the old table is released: when both are the same table, releasing first could
    // destroy it.
    if (table != nullptr)
        table->AddRef();
    if (m_Table != nullptr)
        m_Table->Release();
    m_Table = table;
}

void FalloffTableRef::Adopt(LudexInputLightFalloffTable* table)
{
    if (m_Table != nullptr)
        m_Table->Release();
    // No AddRef here: the reference the caller held passes to this object, and the caller must not
    // release it.
    m_Table = table;
}

void FalloffTableRef::Drop()
{
    if (m_Table != nullptr)
        m_Table->Release();
    m_Table = nullptr;
}

void BuildFalloffTable(int32_t model, float range, float* values)
{
    CopyDefaultTable(values);
    // Other models, such as the 3 that ConvertLightToGIRecord writes, keep the default table
    // unchanged.
    if (model < 0 || model > 2)
        return;
    values[0] = 0.0f;
    values[1] = 0.0f;
    // The floor avoids a division by zero: a range of 0 gives 10000.
    const float invRange2 = 1.0f / std::max(range * range, 0.0001f);
    for (int i = 2; i < 15; ++i)
    {
        const float d = Enlighten::kFalloffSampleDistances[i] * range;
        const float t = d * d;
        if (model == 0)
            values[i] = LightFalloff::InverseSquaredWindowed(t, invRange2);
        else if (model == 1)
            values[i] = LightFalloff::InverseSquared(t);
        else
            values[i] = (float(i - 1) / 13.0f) * range;
    }
}

Hash128 GetFalloffTableKey(int32_t model, float range)
{
    Hash128 key;
    SpookyHash::Hash128(&model, sizeof(model), &key.u64[0], &key.u64[1]);
    // Seeded with the model's hash. The range is hashed by its bytes, so 0.0 and -0.0 give
    // different keys.
    SpookyHash::Hash128(&range, sizeof(range), &key.u64[0], &key.u64[1]);
    return key;
}

bool ConvertLightDataGI(const LightDataGI& record, GILightRecord& out)
{
    // The fourth colour component is the intensity, and a light without any is dropped. The type
    // test also keeps the lookup below inside its four entries. On false, the output is left
    // untouched.
    if (record.indirectColor[3] == 0.0f || record.type > LightDataGI::kRectangle)
        return false;
    out = GILightRecord();
    out.kind = kKindOfRecordType[record.type];
    std::memcpy(out.position, record.position, sizeof(out.position));
    // The forward axis: the third column of the orientation's rotation matrix.
    const float x = record.orientation[0], y = record.orientation[1], z = record.orientation[2],
                w = record.orientation[3];
    // Expects a unit quaternion; the identity (0, 0, 0, 1) gives (0, 0, 1).
    out.direction[0] = 2.0f * (x * z + w * y);
    out.direction[1] = 2.0f * (y * z - w * x);
    out.direction[2] = 1.0f - 2.0f * (x * x + y * y);
    for (int c = 0; c < 3; ++c)
        out.color[c] = record.indirectColor[c] * record.indirectColor[3];
    out.color[3] = 1.0f;
    out.range = record.range;
    out.coneAngle = record.coneAngle;
    out.innerConeAngle = record.innerConeAngle;
    out.shape0 = record.shape0;
    out.falloffModel = record.falloff;
    return true;
}

GILightRecord ConvertLightToGIRecord(const Light& light)
{
    const SharedLightData& data = *light.GetSharedData();
    GILightRecord out;
    out.kind = data.m_Type;
    const Vector3f position = data.GetPosition();
    out.position[0] = position.x;
    out.position[1] = position.y;
    out.position[2] = position.z;
    // A point light keeps the default direction of a new record.
    if (data.m_Type != kLightPoint)
    {
        const Vector3f forward = data.GetForward();
        out.direction[0] = forward.x;
        out.direction[1] = forward.y;
        out.direction[2] = forward.z;
    }
    const float bounce = data.m_BounceIntensity;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings != nullptr && settings->GetLightsUseLinearIntensity())
    {
        const ColorRGBAf& c = data.finalColor;
        const float final[4] = {c.r, c.g, c.b, c.a};
        for (int i = 0; i < 4; ++i)
            out.color[i] = final[i] * bounce;
    }
    else
    {
        const ColorRGBAf& c = data.m_Color;
        // The scale is applied before the conversion to linear; as that curve is not a straight
        // line, scaling afterwards would give another brightness. The fourth component is scaled
        // but not converted.
        const float scale = data.m_Intensity * bounce;
        out.color[0] = GammaToLinear(c.r * scale);
        out.color[1] = GammaToLinear(c.g * scale);
        out.color[2] = GammaToLinear(c.b * scale);
        out.color[3] = c.a * scale;
    }
    out.range = data.m_Type == kLightRectangle || data.m_Type == kLightDisc ? GetLightGIRange(data) : data.m_Range;
    if (data.m_Type == kLightSpot)
    {
        // Degrees to radians: 90 gives about 1.571. The inner cone shrinks the tangent of the half
        // angle, here from 1 to 0.71875, which makes about 1.246 radians, or 71.4 degrees.
        const float spot = data.m_SpotAngle / 360.0f * 2.0f * kPi;
        out.coneAngle = spot;
        out.innerConeAngle = 2.0f * std::atan(std::tan(spot / 2.0f) * 0.71875f);
    }
    out.falloffModel = 3;
    return out;
}

Hash128 ComputeExtraLightHash(const Light& light)
{
    // The engine keeps no separate GI state word: the instance ID keeps lights with equal GI state apart.
    const uint64_t word = uint64_t(uint32_t(light.GetInstanceID()));
    // The ID was widened as unsigned, so the upper half is 0 even for a negative ID. It is hashed
    // all the same and is part of the value.
    const uint32_t halves[2] = {uint32_t(word), uint32_t(word >> 32)};
    Hash128 g;
    SpookyHash::Hash128(&halves[0], sizeof(uint32_t), &g.u64[0], &g.u64[1]);
    SpookyHash::Hash128(&halves[1], sizeof(uint32_t), &g.u64[0], &g.u64[1]);
    Hash128 hash = ComputeLightGIHash(*light.GetSharedData());
    // The ID's hash is folded into the light's state hash, so two lights with equal settings but
    // different IDs get different results.
    SpookyHash::Hash128(g.bytes, sizeof(g.bytes), &hash.u64[0], &hash.u64[1]);
    return hash;
}
