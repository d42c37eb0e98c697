// What the GI runtime sends the kit about lights: the kit light record converted from a scene
// light's GI record or from a light component, and the shared falloff tables.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/GIKit/EnlightenKit.h"
#include "Runtime/GI/LightDataGI.h"
#include "Runtime/Utilities/Hash128.h"

class Light;

// An object shared by reference count; the last release destroys it through its virtual destructor.
class RefcountedData
{
public:
    virtual ~RefcountedData() = default;
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) - 1 <= 0)
            Destroy();
    }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }

protected:
    virtual void Destroy();

private:
    std::atomic<int32_t> m_RefCount{1};
};

// One falloff table of 16 samples in a GI-labelled block, made for a (model, range) pair.
class LudexInputLightFalloffTable : public RefcountedData
{
public:
    // Starts from the kit's default table, holding one reference.
    static LudexInputLightFalloffTable* Create(int32_t model, float range);
    // The legacy attenuation at every sample: the table falloff models 3 and 4 share.
    static LudexInputLightFalloffTable* CreateLegacy();
    LudexInputLightFalloffTable(int32_t model, float range);
    ~LudexInputLightFalloffTable() override;

    const float* GetValues() const { return m_Values; }
    int32_t GetModel() const { return m_Model; }
    float GetRange() const { return m_Range; }

protected:
    void Destroy() override;

private:
    float* m_Values = nullptr;
    int32_t m_Model = 0;
    float m_Range = 0.0f;
};

// A held reference: Assign adds the new reference before dropping the old.
class FalloffTableRef
{
public:
    FalloffTableRef() = default;
    FalloffTableRef(const FalloffTableRef& other) { Assign(other.m_Table); }
    FalloffTableRef& operator=(const FalloffTableRef& other)
    {
        if (this != &other)
            Assign(other.m_Table);
        return *this;
    }
    ~FalloffTableRef() { Drop(); }
    void Assign(LudexInputLightFalloffTable* table);
    // Takes over a reference the caller holds.
    void Adopt(LudexInputLightFalloffTable* table);
    void Drop();
    LudexInputLightFalloffTable* Get() const { return m_Table; }

private:
    LudexInputLightFalloffTable* m_Table = nullptr;
};

// The kit light record the runtime keeps per light.
struct GILightRecord
{
    // 0 spot, 1 directional, 2 point, 3 rectangle.
    int32_t kind = 0;
    float position[3] = {};
    float direction[3] = {};
    float color[4] = {};
    float range = 0.0f;
    float coneAngle = 0.0f;
    float innerConeAngle = 0.0f;
    float shape0 = 0.0f;
    int32_t falloffModel = 0;
};

struct GILightEntry
{
    Hash128 hash;
    GILightRecord light;
    Hash128 GetHash() const { return hash; }
};

// False for a light without indirect intensity, a disc light or an unknown type.
bool ConvertLightDataGI(const LightDataGI& record, GILightRecord& out);
GILightRecord ConvertLightToGIRecord(const Light& light);
// Of a light the scene culling passes: its GI hash seeded with the hash of its instance ID.
Hash128 ComputeExtraLightHash(const Light& light);
// SpookyHash of the model then of the range, from seeds 0.
Hash128 GetFalloffTableKey(int32_t model, float range);
// The 16 samples of a (model, range) pair; models 3 and 4 are the legacy table, which this leaves
// to the caller, and unknown models keep the kit's default.
void BuildFalloffTable(int32_t model, float range, float* values);
