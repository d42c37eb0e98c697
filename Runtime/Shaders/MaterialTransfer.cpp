/*
 * Moves a material and its saved properties to and from serialized form through Transfer templates
 * that serve reading, writing and reference remapping, with the direction known at compile time
 * from kIsReading. Property, tag and pass ids hold only within one process, so writing turns them
 * into names and reading turns names back into ids. The order of the transfer calls is the stored
 * layout. Material::Transfer handles the shader reference, flags, tags and passes first and the
 * saved properties last; their maps go through name-keyed temporaries or, for readers that look
 * fields up, through ReadSavedMapReusingElement.
 */
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/MaterialInternal.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
    // The field names passed to Transfer are part of the stored layout. Renaming one would stop
    // readers that look fields up from finding it in existing data.
    struct SavedVector2
    {
        float x = 0.0f;
        float y = 0.0f;
        static const char* GetTypeString() { return "Vector2f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
        }
    };

    struct SavedTexEnv
    {
        // Held as a PPtr, not as a bare id like LudexTexEnv::m_Texture, so that the transfer sees
        // an object reference and can remap it.
        PPtr<Texture> m_Texture;
        // Scale starts at 1 and offset at 0, so an element stored without these fields maps the
        // texture unchanged instead of collapsing it to a point.
        SavedVector2 m_Scale{1.0f, 1.0f};
        SavedVector2 m_Offset;
        static const char* GetTypeString() { return "LudexTexEnv"; }
        LudexTexEnv ToTexEnv() const
        {
            LudexTexEnv env;
            env.m_Texture = m_Texture.GetInstanceID();
            env.m_Scale = Vector2f(m_Scale.x, m_Scale.y);
            env.m_Offset = Vector2f(m_Offset.x, m_Offset.y);
            return env;
        }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Texture, "m_Texture");
            transfer.Transfer(m_Scale, "m_Scale");
            transfer.Transfer(m_Offset, "m_Offset");
        }
    };

    struct SavedColor
    {
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        static const char* GetTypeString() { return "ColorRGBA"; }
        ColorRGBAf ToColor() const { return ColorRGBAf(r, g, b, a); }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(r, "r");
            transfer.Transfer(g, "g");
            transfer.Transfer(b, "b");
            transfer.Transfer(a, "a");
        }
    };

    // Readers that look fields up by the stored layout.
    template<class TransferFunction>
    constexpr bool kLooksUpFields = requires(TransferFunction& transfer)
    {
        // This call is not executed. It only has to compile for a type to count as such a reader,
        // so no list of reader types is needed.
        transfer.DidReadLastProperty();
    };

    // Only readers that look fields up know the stored version; the others read the current layout.
    template<class TransferFunction>
    bool StoredVersionBelow(TransferFunction& transfer, int version)
    {
        // Versions are whole numbers, so "below 4" is asked as IsOldVersion(3). The test is if
        // constexpr because other transfer types need not have that method.
        if constexpr (TransferFunction::kIsReading && kLooksUpFields<TransferFunction>)
            return transfer.IsOldVersion(version - 1);
        return false;
    }

    // The reverse of PropertyNameOf. Reading must go through it because a stored name may have
    // another id in this process.
    int32_t IdOfSavedName(const core::string& name)
    {
        FastPropertyName property;
        property.Init(name.c_str());
        return property.index;
    }

    // One saved map read through the stored layout into one element buffer reused for every element:
    // a field the stored element lacks keeps the buffer's value (first the defaults, then the previous
    // element's), and the name is id -1 until one is read. The first of equal ids wins.
    template<class Stored, class TransferFunction>
    void ReadSavedMapReusingElement(TransferFunction& transfer, const char* field, bool oldKey,
        std::map<int32_t, Stored>& out)
    {
        // A field that is absent leaves out empty. The return also skips EndTransfer, which
        // belongs only to a BeginTransfer that succeeded.
        if (transfer.BeginTransfer(field, "map", nullptr, false) == TransferFunction::kNotFound)
            return;
        int32_t count = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", count) != TransferFunction::kNotFound)
        {
            count = transfer.CheckArrayCount(count);
            int32_t id = -1;
            // Declared outside the callback so that it carries over. If the first texture entry
            // stores scale (2, 2) and the second has no m_Scale, the second also ends up with (2,
            // 2).
            Stored value{};
            std::vector<std::pair<int32_t, Stored>> read;
            transfer.TransferArrayElements(count, "pair", false, [&](int32_t, int result, ConversionFunction) {
                // An element whose result is not positive is left out entirely: nothing is
                // appended for it and the buffer keeps its content.
                if (result <= 0)
                    return;
                {
                    core::string name;
                    bool named = false;
                    // The older key is a FastPropertyName struct with the string in its "name"
                    // field; the newer key is the string itself.
                    if (oldKey)
                    {
                        if (transfer.BeginTransfer("first", "FastPropertyName", nullptr, false) !=
                            TransferFunction::kNotFound)
                        {
                            named = transfer.Transfer(name, "name");
                            transfer.EndTransfer();
                        }
                    }
                    else
                    {
                        named = transfer.Transfer(name, "first");
                    }
                    // If the key could not be read, id keeps its last value, just as the value
                    // buffer does.
                    if (named)
                        id = IdOfSavedName(name);
                    transfer.Transfer(value, "second");
                }
                read.emplace_back(id, value);
            });
            transfer.EndArrayTransfer();
            // Entries are added in stored order, and emplace ignores an id that is already there,
            // which is what makes the first one win.
            for (const auto& entry : read)
                out.emplace(entry.first, entry.second);
        }
        transfer.EndTransfer();
    }
}

template<class TransferFunction>
void LudexPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // Keyed by name, so files do not depend on the process's id numbering; the first of equal names wins.
    std::map<core::string, SavedTexEnv> texEnvs;
    std::map<core::string, float> floats;
    std::map<core::string, SavedColor> colors;
    constexpr bool kReading = TransferFunction::kIsReading;
    // Only a writing pass fills the temporaries from the members. When reading they start empty
    // and the transfer fills them.
    if constexpr (!kReading)
    {
        for (const auto& entry : m_TexEnvs)
        {
            SavedTexEnv env;
            env.m_Texture.SetInstanceID(entry.second.m_Texture);
            env.m_Scale = SavedVector2{entry.second.m_Scale.x, entry.second.m_Scale.y};
            env.m_Offset = SavedVector2{entry.second.m_Offset.x, entry.second.m_Offset.y};
            texEnvs.emplace(PropertyNameOf(entry.first), env);
        }
        for (const auto& entry : m_Floats)
            floats.emplace(PropertyNameOf(entry.first), entry.second);
        for (const auto& entry : m_Colors)
        {
            const ColorRGBAf& c = entry.second;
            colors.emplace(PropertyNameOf(entry.first), SavedColor{c.r, c.g, c.b, c.a});
        }
    }
    if constexpr (kReading && kLooksUpFields<TransferFunction>)
    {
        // Version 3 is where the key changed from a struct to a plain string, so the stored
        // version decides how the three maps below are read.
        const bool oldKey = StoredVersionBelow(transfer, 3);
        std::map<int32_t, SavedTexEnv> storedTexEnvs;
        std::map<int32_t, float> storedFloats;
        std::map<int32_t, SavedColor> storedColors;
        ReadSavedMapReusingElement(transfer, "m_TexEnvs", oldKey, storedTexEnvs);
        ReadSavedMapReusingElement(transfer, "m_Floats", oldKey, storedFloats);
        ReadSavedMapReusingElement(transfer, "m_Colors", oldKey, storedColors);
        // The old entries are dropped, not merged: after reading, the maps hold just what was
        // stored, and a map missing from the data ends up empty.
        m_TexEnvs.clear();
        m_Floats.clear();
        m_Colors.clear();
        for (const auto& entry : storedTexEnvs)
            m_TexEnvs.emplace(entry.first, entry.second.ToTexEnv());
        // Floats need no conversion and can be moved. The other two maps hold serialization
        // structs that must be turned into the runtime types.
        m_Floats = std::move(storedFloats);
        for (const auto& entry : storedColors)
            m_Colors.emplace(entry.first, entry.second.ToColor());
        return;
    }
    transfer.Transfer(texEnvs, "m_TexEnvs");
    transfer.Transfer(floats, "m_Floats");
    transfer.Transfer(colors, "m_Colors");
    // A plain write is done here and leaves the members alone. A remap pass does not count as
    // reading, yet it may have changed the references inside texEnvs, so it must go on and copy
    // the temporaries back.
    if (!kReading && !transfer.IsRemapPPtrTransfer())
        return;
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
    for (const auto& entry : texEnvs)
        m_TexEnvs.emplace(IdOfSavedName(entry.first), entry.second.ToTexEnv());
    for (const auto& entry : floats)
        m_Floats.emplace(IdOfSavedName(entry.first), entry.second);
    for (const auto& entry : colors)
        m_Colors.emplace(IdOfSavedName(entry.first), entry.second.ToColor());
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    constexpr bool kReading = TransferFunction::kIsReading;
    // The type tree's layout does not depend on the shader: building it (also on the loading thread, where a
    // shader that is not loaded yet must not be looked up) reads none.
    if constexpr (!kReading && !std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        // Every property of the shader is saved, with its default when it was never built.
        Shader* shader = transfer.IsRemapPPtrTransfer() ? nullptr : GetShader();
        // Stays null in a remap pass, which therefore adds no defaults and only handles the
        // references already present.
        ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        // Changes m_SavedProperties itself, so it has to run before the maps are transferred at
        // the end. AddShaderDefaults keeps existing values, so repeated saves do not overwrite
        // what was set.
        if (compiled != nullptr && (m_SharedData == nullptr || !m_SharedData->valid))
            m_SavedProperties.AddShaderDefaults(*compiled->defaultProperties);
    }
    // m_Shader is a bare instance ID in memory; the PPtr lets it travel as an object reference. It
    // is copied back in either direction, so a loaded or remapped id takes effect.
    PPtr<Shader> shaderRef;
    shaderRef.SetInstanceID(m_Shader);
    transfer.Transfer(shaderRef, "m_Shader");
    m_Shader = shaderRef.GetInstanceID();
    // Keyword strings of materials stored before version 4 are not read.
    if (!StoredVersionBelow(transfer, 4))
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    // The Align calls belong to the layout like the fields do. Moving or dropping one shifts what
    // follows it for readers that go through the data in sequence.
    transfer.Align();
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
    transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
    transfer.Align();
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    std::map<core::string, core::string> tagMap;
    std::vector<core::string> disabledPasses;
    // Without shared data there are no overrides, and both containers are written empty. They are
    // still transferred, so the layout stays the same.
    if (!kReading && m_SharedData != nullptr)
    {
        for (const auto& entry : m_SharedData->tagOverrides)
            tagMap.emplace(ShaderTags::IDToName(entry.first), ShaderTags::IDToName(entry.second));
        for (int32_t pass : m_SharedData->disabledPasses)
            disabledPasses.push_back(ShaderTags::IDToName(pass));
    }
    transfer.Transfer(tagMap, "stringTagMap");
    transfer.Transfer(disabledPasses, "disabledShaderPasses");
    transfer.Align();
    if constexpr (kReading)
    {
        // Needed before the writes below: m_SharedData may be null up to here, and the code that
        // follows uses it without a check.
        UnshareMaterialData();
        m_SharedData->tagOverrides.clear();
        for (const auto& entry : tagMap)
        {
            // tagMap is ordered by name but tagOverrides by tag id, so a plain append would break
            // the order that lower_bound relies on. If two names in map order have ids 7 and 3,
            // the second pair is inserted in front of the first.
            const std::pair<int32_t, int32_t> pair(ShaderTags::NameToID(entry.first),
                ShaderTags::NameToID(entry.second));
            // Tag names match without letter case: a later spelling of the same tag sets it again.
            auto it = std::lower_bound(m_SharedData->tagOverrides.begin(), m_SharedData->tagOverrides.end(), pair.first,
                [](const std::pair<int32_t, int32_t>& entry, int32_t tag) { return entry.first < tag; });
            if (it == m_SharedData->tagOverrides.end() || it->first != pair.first)
                m_SharedData->tagOverrides.insert(it, pair);
            else
                it->second = pair.second;
        }
        // Passes replace the earlier list and keep their stored order.
        m_SharedData->disabledPasses.clear();
        for (const core::string& name : disabledPasses)
            m_SharedData->disabledPasses.push_back(ShaderTags::NameToID(name));
    }
    // When reading, this fills the saved maps only; nothing in this function copies them into the
    // shared property sheet.
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

// The template bodies are defined in this source, so the instantiations that other sources link
// against have to be made here.
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Material)
