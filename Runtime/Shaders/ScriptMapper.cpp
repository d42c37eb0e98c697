/*
 * Finds shaders by name, retrying an old name under its replacement, and keeps the registry those
 * lookups use. The serialized data is the map from shader handle to name; the map from name to
 * shader is derived, and is rebuilt after a read, a handle remap or an added shader. Lookups go to
 * the registry once the manager exists and otherwise scan the loaded shaders. When several shaders
 * share a name, both paths prefer one that is not hidden and unsaved. FindReferencedShader builds
 * on these lookups and also records the instance ID of what it found.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Shader.h"

LUDEX_IMPLEMENT_CLASS(ScriptMapper, GlobalGameManager, 94, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

namespace
{
    // Both members point at string literals, so the pointer LookupShaderAlias returns stays valid
    // for the whole run and is never freed.
    struct ShaderAlias
    {
        const char* oldName;
        const char* currentName;
    };
    // No replacement is itself listed as an old name, so one lookup is enough; LookupShaderAlias
    // does not follow chains. Several old names may share a replacement, as "Specular" and "
    // Glossy" do.
    const ShaderAlias kShaderAliases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {"Bumped Specular", "Legacy Shaders/Bumped Specular"},
        {"Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
        {"VertexLit", "Legacy Shaders/VertexLit"},
        {"Parallax Specular", "Legacy Shaders/Parallax Specular"},
        {"Parallax Diffuse", "Legacy Shaders/Parallax Diffuse"},
        {"Specular", "Legacy Shaders/Specular"},
        {"Diffuse Detail", "Legacy Shaders/Diffuse Detail"},
        {"Decal", "Legacy Shaders/Decal"},
        {"Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse"},
        {"Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit"},
        {"Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular"},
        {"Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
        {"Reflective/Specular", "Legacy Shaders/Reflective/Specular"},
        {"Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse"},
        {"Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit"},
        {"Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular"},
        {"Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit"},
        {"Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
        {"Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {"Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
        {"Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular"},
        {"Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
        {"Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
        {"Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit"},
        {"Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse"},
        {"Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
        {"Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular"},
        {"Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
        {"Transparent/Specular", "Legacy Shaders/Transparent/Specular"},
        {"Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
        {"Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular"},
        {"Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit"},
        {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
        {"Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular"},
        {"Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse"},
        {"Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular"},
        {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {" VertexLit", "Legacy Shaders/VertexLit"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {" Glossy", "Legacy Shaders/Specular"},
        {" Bumped", "Legacy Shaders/Bumped Diffuse"},
        {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
        {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
        {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
        {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
        {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
        {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
        {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
        {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
        {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
        {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
        {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
        {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
        {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
        {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
        {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
        {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
        {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
        {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
        {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
        {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
        {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
        {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {" Decal", "Legacy Shaders/Decal"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
    };
}

// The name must not be null, since strcmp reads it; the callers in this file test for that first.
// Leading spaces count: " Glossy" gives "Legacy Shaders/Specular", while "Glossy" matches no entry
// and gives null.
const char* LookupShaderAlias(const char* name)
{
    for (const ShaderAlias& alias : kShaderAliases)
    {
        if (std::strcmp(alias.oldName, name) == 0)
            return alias.currentName;
    }
    return nullptr;
}

namespace
{
    // With this transfer option the shader map is left out unless the shaders are preloaded.
    constexpr uint32_t kTransferSkipsShaderMap = 0x2000000;
    // Several flag bits in one mask (61 = 32 + 16 + 8 + 4 + 1). The tests compare against the
    // whole mask, so a shader with only some of the bits still counts as an ordinary one: 1 & 61
    // is 1, not 61.
    constexpr uint32_t kHiddenAndUnsaved = 61u;

    // Over the shaders of one name in order: the last one not hidden and unsaved, else the first.
    template<class Range>
    Shader* PickShader(const Range& range)
    {
        Shader* result = nullptr;
        // Equal keys of a multimap keep their insertion order, and the rebuild inserts in
        // instance-ID order, so "last" means the highest signed instance ID.
        for (auto it = range.first; it != range.second; ++it)
        {
            // A handle that yields no shader is no candidate. A name with only such handles gives
            // null, which lets the caller go on to the alias.
            Shader* shader = it->second;
            if (shader == nullptr)
                continue;
            // The first shader is taken whatever its flags; after that only an ordinary one
            // replaces it. Flags 61, 0, 61 pick the second shader, and 61, 61 the first.
            if (result == nullptr || (shader->GetHideFlags() & kHiddenAndUnsaved) != kHiddenAndUnsaved)
                result = shader;
        }
        return result;
    }

    // Stands in for the registry while there is no manager. It compares the name of every loaded
    // shader, so its cost grows with their number, and among shaders of one name the order is that
    // of FindObjectsOfType.
    Shader* FindLoadedShader(const char* name)
    {
        dynamic_array<Object*> shaders(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Shader>(), shaders);
        Shader* result = nullptr;
        for (Object* object : shaders)
        {
            Shader* shader = static_cast<Shader*>(object);
            if (std::strcmp(shader->GetShaderName(), name) != 0)
                continue;
            if (result == nullptr || (shader->GetHideFlags() & kHiddenAndUnsaved) != kHiddenAndUnsaved)
                result = shader;
        }
        return result;
    }
}

void NameToObjectMap::RebuildNameToObject()
{
    // The multimap accepts repeated pairs, so without the clear a second rebuild would list each
    // shader twice.
    m_NameToObject.clear();
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.insert(std::make_pair(entry.second, entry.first));
}

template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    // Transfer functions that have no IsRemapPPtrTransfer drop this branch at compile time and
    // need not provide the call.
    if constexpr (requires { transfer.IsRemapPPtrTransfer(); })
    {
        if (transfer.IsRemapPPtrTransfer())
        {
            // The handles are the keys: remapped ones are put back in order.
            ObjectToName remapped;
            for (const auto& entry : m_ObjectToName)
            {
                // Map keys are const, so a copy of the handle is remapped and goes into a new map.
                PPtr<Shader> handle = entry.first;
                transfer.Transfer(handle, "data");
                // If two handles are remapped to the same shader, insert keeps the name that came
                // first in the old order and drops the other.
                remapped.insert(std::make_pair(handle, entry.second));
            }
            m_ObjectToName.swap(remapped);
            // The name map still holds the handles from before the remap, so it has to follow the
            // swap.
            RebuildNameToObject();
            return;
        }
    }
    // Reading keeps the first name of a shader listed twice.
    transfer.Transfer(m_ObjectToName, "m_ObjectToName");
    // Only reading replaces the stored map; after a write the derived map still matches it.
    if constexpr (TransferFunction::kIsReading)
        RebuildNameToObject();
}

ScriptMapper::ScriptMapper(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // On reading, the flag held before this read decides.
    if ((transfer.GetFlags() & kTransferSkipsShaderMap) == 0 || m_PreloadShaders)
        transfer.Transfer(m_Shaders, "m_Shaders");
    // Stored after the map, so the test above cannot see the value being read. With the skip
    // option set and a newly constructed manager, whose flag is false, m_Shaders is passed over.
    // Swapping the two would change the stored layout.
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
    transfer.Align();
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(ScriptMapper)

Shader* ScriptMapper::FindShaderInRegistry(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // The map's comparison takes core::string only, so the key is built once before the search.
    const core::string key(name);
    if (Shader* shader = PickShader(m_Shaders.m_NameToObject.equal_range(key)))
        return shader;
    // The replacement is tried only when the exact name gave no shader, so a shader still
    // registered under an old name wins over its successor.
    const char* alias = LookupShaderAlias(name);
    return alias != nullptr ? PickShader(m_Shaders.m_NameToObject.equal_range(core::string(alias))) : nullptr;
}

void ScriptMapper::AddShaderForWriting(Shader* shader, const char* name)
{
    if (shader == nullptr || name == nullptr)
        return;
    // insert leaves an already registered shader with its first name, and then nothing needs
    // rebuilding. A new one rebuilds the whole name map instead of being appended to it, which
    // keeps shaders of one name in the instance-ID order PickShader goes by.
    if (m_Shaders.m_ObjectToName.insert(std::make_pair(PPtr<Shader>(shader), core::string(name))).second)
        m_Shaders.RebuildNameToObject();
}

ScriptMapper* GetScriptMapperPtr()
{
    Object* manager = GetManagerFromContext(kScriptMapper);
    // The type is checked before the cast, so a manager of another type gives null just as an
    // absent one does.
    return manager != nullptr && manager->Is<ScriptMapper>() ? static_cast<ScriptMapper*>(manager) : nullptr;
}

Shader* ScriptMapper::FindShader(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Once the manager exists its answer is final, even when null: a shader that is loaded but not
    // registered is not searched for.
    if (const ScriptMapper* mapper = GetScriptMapperPtr())
        return mapper->FindShaderInRegistry(name);
    if (Shader* shader = FindLoadedShader(name))
        return shader;
    const char* alias = LookupShaderAlias(name);
    return alias != nullptr ? FindLoadedShader(alias) : nullptr;
}

// With resolveFromList the list alone decides and is not changed; without it the list can grow by
// one entry. The shader returned has had its pending build run in both cases.
Shader* FindReferencedShader(const char* name, dynamic_array<int32_t>& referenced, bool resolveFromList)
{
    if (name == nullptr)
        return nullptr;
    if (resolveFromList)
    {
        const char* alias = LookupShaderAlias(name);
        // Name and replacement are tested together on each entry, so the first entry that matches
        // either wins, even if a later one has the exact name. FindShader instead finishes with
        // the exact name first.
        for (int32_t id : referenced)
        {
            Shader* shader = ShaderFromInstanceID(id);
            if (shader == nullptr)
                continue;
            // Runs before the name is read, so the comparison sees the name the shader has after
            // its build.
            shader->BuildIfPending();
            const char* shaderName = shader->GetShaderName();
            if (std::strcmp(shaderName, name) == 0 || (alias != nullptr && std::strcmp(shaderName, alias) == 0))
                return shader;
        }
        return nullptr;
    }
    Shader* shader = ScriptMapper::FindShader(name);
    if (shader == nullptr)
        return nullptr;
    shader->BuildIfPending();
    const int32_t id = shader->GetInstanceID();
    bool listed = false;
    // Entries are compared by instance ID, so looking a shader up again, or by both its old and
    // its current name, leaves a single entry.
    for (int32_t entry : referenced)
        listed = listed || entry == id;
    if (!listed)
        referenced.push_back(id);
    return shader;
}
