// Materials: a shader with concrete property values and keywords. The saved properties are what
// files hold; the shared rendering data (the sheet in the shader's layout, the keyword set and the
// state keys) is copied before a change whenever someone else holds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;
class ShaderPass;
class Texture;
class RenderTexture;
class ProgramVariant;
struct ShaderPassContext;
struct ShaderStateOverride;

struct LudexTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    int32_t m_Texture = 0;  // instance ID
};

// The saved properties of a material, keyed by property id; files key them by name.
struct LudexPropertySheet
{
    static const char* GetTypeString() { return "LudexPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::map<int32_t, LudexTexEnv> m_TexEnvs;
    std::map<int32_t, float> m_Floats;
    std::map<int32_t, ColorRGBAf> m_Colors;

    // Adds an entry for every property of the shader's default sheet that has none; whether any was added.
    bool AddShaderDefaults(const ShaderPropertySheet& defaults);
    // Writes the saved values whose ids the sheet holds with the same kind.
    void ApplyToSheet(ShaderPropertySheet& sheet) const;
    // Copies the other's entries whose ids this one lacks.
    void MergeFrom(const LudexPropertySheet& other);
};

struct SharedMaterialData
{
    explicit SharedMaterialData(MemLabelId label);
    SharedMaterialData(const SharedMaterialData& other);
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_seq_cst); }
    // The last release destroys the data.
    void Release();
    // Whether the material turned off the passes of the LightMode value id (0: never).
    bool IsLightModeDisabled(int32_t lightModeID) const;

    MemLabelId label;
    std::atomic<int32_t> refCount;
    Shader* shader;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t stateKey;
    uint32_t passStateKey;
    bool valid;
    bool instancingEnabled;
    bool stateDirty;
    int32_t materialInstanceID;
    dynamic_array<int32_t> disabledPasses;
    dynamic_array<std::pair<int32_t, int32_t>> tagOverrides;
};

class Material : public NamedObject
{
    LUDEX_DECLARE_OBJECT(Material, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;

    void Reset() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;

    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);
    static Material* CreateMaterial(const Material& source, uint32_t hideFlags);
    // Every loaded material built for the shader turns to the default shader.
    static void OnShaderDestroyed(Shader* shader);
    // Every loaded material of the shader rebuilds its shared data from the shader's current form.
    static void RebuildMaterialsUsingShader(Shader* shader);
    // The material the owner uses as its own: the material itself when it is already the owner's
    // instance, else a new "<name> (Instance)" copy owned by it. Null stands for the default material.
    static Material* GetInstantiatedMaterial(Material* material, const Object& owner, bool allowSilently);
    // Materials of the process, made on first use and kept until ClearCachedMaterials; the empty
    // one is made as soon as graphics are up.
    static Material* GetEmptyMaterial();
    static Material* GetDefaultMaterial();
    // The default material empty material slots draw with: null when no shader exists to make it from.
    static Material* GetDefaultDrawMaterial();
    // The same once made, else null; never makes one (callable from jobs).
    static Material* PeekDefaultDrawMaterial();
    static Material* GetDefaultOrBuiltinMaterial();
    static Material* GetStencilWriteMaterial();
    static void ClearCachedMaterials();
    // Class set-up: the empty material follows the graphics start; clean-up forgets the cached ones.
    static void InitializeClass();
    static void CleanupClass();
    int32_t GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    int64_t GetRuntimeMemorySize() const override;

    // The shader, or the default shader when none resolves.
    Shader* GetShader() const;
    int32_t GetShaderPPtr() const { return m_Shader; }
    void SetShader(Shader* shader);
    int GetActualRenderQueue() const;
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    void SetOverrideTag(const core::string& tag, const core::string& value);
    void SetOverrideTag(int32_t tag, int32_t value);
    int32_t GetOverrideTag(int32_t tag) const;

    // The shared data with one more reference, built and with current keys.
    SharedMaterialData* GetSharedMaterialData();
    // The same only when current; null otherwise (never builds).
    SharedMaterialData* TryGetSharedMaterialData() const;
    // The shared data when current, without a reference: valid while the material keeps it.
    const SharedMaterialData* PeekCurrentSharedMaterialData() const;
    bool IsSharedMaterialDataCurrent() const;
    void BuildProperties();
    void UpdateStateKeys();
    void MarkStateDirtyForProperty(int32_t id);
    void UnshareMaterialData();
    void BuildKeywordSet();
    void CopyPropertiesFromMaterial(Material& source);
    void CopySettingsFrom(Material& source);

    int GetPassCount();
    // Applies pass passIndex of the subshader; the vertex channel mask or -1.
    int SetPassWithShader(int passIndex, ShaderPassContext& context, int subShaderIndex);
    int ApplyPass(const ShaderPass& pass, ShaderPassContext& context, Shader* shader, int passIndex,
        ProgramVariant** outVariants = nullptr, const ShaderStateOverride* stateOverride = nullptr);
    uint32_t ComputeCRC();

    // Properties.
    void SetFloat(int32_t id, float value);
    void SetColor(int32_t id, const ColorRGBAf& color);
    void SetColorIndexed(int32_t id, int component, float value);
    void SetVector(int32_t id, const Vector4f& value);
    void SetMatrix(int32_t id, const Matrix4x4f& value);
    void SetFloatArray(int32_t id, const float* values, int count);
    void SetVectorArray(int32_t id, const Vector4f* values, int count);
    void SetMatrixArray(int32_t id, const Matrix4x4f* values, int count);
    void SetTexture(int32_t id, Texture* texture);
    // Binds a texture's binding as recorded elsewhere (its sampling data as given); not saved.
    void SetTextureFromBinding(int32_t id, const TextureBindingDesc& binding);
    // Binds the render texture's second texture; no streaming refresh.
    void SetTextureForBlit(int32_t id, RenderTexture* texture);
    void SetTextureScaleAndOffset(int32_t id, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleAndOffsetIndexed(int32_t id, int component, float value);
    void SetTextureOffset(int32_t id, const Vector2f& offset);
    void SetTextureScale(int32_t id, const Vector2f& scale);
    float GetFloat(int32_t id);
    ColorRGBAf GetColor(int32_t id);
    Texture* GetTexture(int32_t id);
    Vector4f GetTextureScaleAndOffset(int32_t id);
    bool HasProperty(int32_t id);

    // Keywords.
    void EnableKeyword(const core::string& name);
    void DisableKeyword(const core::string& name);
    bool IsKeywordEnabled(const core::string& name);
    void SetShaderKeywords(const core::string& keywords);
    void SetShaderKeywords(const std::vector<core::string>& names);
    std::vector<core::string> GetShaderKeywords() const;
    void SetShaderKeywordSet(const ShaderKeywordSet& set);
    void UpdateKeywordString();
    const core::string& GetShaderKeywordString() const { return m_ShaderKeywords; }

    const LudexPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    LudexPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const SharedMaterialData* PeekSharedMaterialData() const { return m_SharedData; }

    // Whether the render loops may draw the material's renderers with its shaders' instancing variants.
    void SetEnableInstancingVariants(bool enabled);

    bool m_EnableInstancingVariants;
    bool m_DoubleSidedGI;
    uint32_t m_LightmapFlags;

private:
    void EnsureSharedData();
    void EnsureBuilt();
    // The keyword's index in the shader's keyword space; -1 without a shader.
    int KeywordIndex(Shader* shader, const core::string& name) const;
    void ParseKeywords(Shader* shader, const core::string& text, ShaderKeywordSet& out) const;
    void OnShaderChanged();
    bool ShouldReportMissing() const;
    void WriteTextureToSheet(int32_t id, Texture* texture);

    int32_t m_Shader;
    int m_CustomRenderQueue;
    int32_t m_OwnerInstanceID;
    LudexPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    SharedMaterialData* m_SharedData;
};
