// Stored font assets read back from bytes (the streamed form of their fields), woken, and searched: shared by
// the tests, the mutation test and fuzz_FontrixFontAssetFuzz. Seeds are DejaVu assets of the content builder
// in both layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Managed/Fontrix/FontrixFontAsset.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Tools/ContentBuilder/FontAssetBuilder.h"

namespace FontrixFuzz
{
    inline ScriptingClassPtr FontAssetClass()
    {
        return Scripting::FindClassInAssembly("Fontrix.dll", "Fontrix", "FNX_FontAsset");
    }

    inline std::vector<uint8_t> StoreFontAsset(Fontrix::FNX_FontAsset* asset)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter memory(data);
        StreamedWriteTransfer transfer(0);
        transfer.GetCachedWriter().InitWrite(memory);
        TransferScriptFields(transfer, reinterpret_cast<ScriptingObjectPtr>(asset), FontAssetClass());
        const size_t written = transfer.GetCachedWriter().GetPosition();
        transfer.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(data.begin(), data.begin() + written);
    }

    // A new asset with the stored fields; false when the bytes ran out or were corrupt.
    inline bool ReadFontAsset(Fontrix::FNX_FontAsset* asset, const uint8_t* bytes, size_t size)
    {
        StreamedReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(bytes, 0, size);
        TransferScriptFields(transfer, reinterpret_cast<ScriptingObjectPtr>(asset), FontAssetClass());
        return !transfer.GetCachedReader().IsOutOfBounds();
    }

    inline std::vector<std::vector<uint8_t>> FontAssetSeeds()
    {
        std::vector<std::vector<uint8_t>> seeds;
        for (bool older : {false, true})
        {
            FontAssetBuilder::Request request;
            request.trueTypePath = std::string(FontAssetBuilder::kDejaVuFolder) + "DejaVuSans.ttf";
            request.name = "Seed";
            request.characters = U"AVHa-x ";
            request.pointSize = 12;
            request.atlasSize = 64;
            request.olderLayout = older;
            if (Fontrix::FNX_FontAsset* asset = FontAssetBuilder::Make(request))
                seeds.push_back(StoreFontAsset(asset));
        }
        return seeds;
    }

    // Reads, wakes (converting the older layout; without a material by asking for it) and searches one
    // stored asset. Refusals are managed
    // exceptions with a message; false only when one has none.
    inline bool RunFontAssetFuzz(const uint8_t* data, size_t size, LudexEngine::Material* material)
    {
        auto* asset = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_FontAsset>();
        try
        {
            ReadFontAsset(asset, data, size);
            asset->m_material = material;
            asset->Awake();
            if (material == nullptr && Fontrix::FNX_FontAsset::IsEmptyVersion(asset->m_version))
                asset->UpgradeLegacyData();
            asset->LoadDefinition();
            bool alternative = false;
            Fontrix::FNX_FontAsset* found = nullptr;
            for (uint32_t c : {65u, 86u, 10u, 13u, 8209u, 32u})
            {
                Fontrix::FNX_FontAssetUtilities::GetCharacterFromFontAsset(c, asset, true, 2, 700, &alternative,
                    &found);
                asset->HasCharacter(int32_t(c), true);
            }
            asset->m_fontFeatureTable->Find(1, 2);
            asset->SortGlyphAndCharacterTables();
            Fontrix::FNX_FontAsset::GetCharacters(asset);
        }
        catch (const ostrel::ManagedException& e)
        {
            auto* exception = static_cast<System::Exception*>(e.Get());
            if (exception == nullptr || exception->get_Message() == nullptr)
                return false;
        }
        LudexEngine::Object::DestroyImmediate(asset);
        return true;
    }
}
