/*
 * Makes the objects that text needs at run time, places them under fixed IDs in the bundle's
 * resources file and enters two of them in the resource index. Add drives it: it registers the
 * assemblies and script classes, builds the font, then creates the settings object and fills its
 * managed fields, with font and character texts linked in. Objects exist twice, as a native object
 * that is written and a managed one that the settings refer to, and the helpers convert between
 * the two. The script runtime must be running, and the font comes before the settings, which point
 * to it.
 */
#include "Tools/ContentBuilder/TextMeshResources.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "Managed/Fontrix/FontrixFontAsset.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Tools/ContentBuilder/FontAssetBuilder.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/SceneWriter.h"

namespace
{
    const char* const kFile = GameScenes::kResourcesFile;
    const char* const kAssembly = "Fontrix.dll";

    // Local IDs in the global assets file.
    enum : int64_t
    {
        // The IDs run on from 9000 to 9007, so inserting a name in the middle renumbers those
        // after it. They must not meet an ID that other code uses in the same file.
        kSettingsScriptID = 9000,
        kFontAssetScriptID,
        kSettingsID,
        kFontAssetID,
        kFontMaterialID,
        kFontAtlasID,
        kLeadingTextID,
        kFollowingTextID,
    };

    // The characters a line may not start with: closing brackets and quotes, punctuation, small kana and
    // the iteration and prolonged-sound marks, in their common and full-width forms.
    const char* const kLeadingCharacters =
        "!%),.:;?]}¢°·’”†‡›℃∶、。〃〆〕〗〞﹚﹜！＂％＇），．：；？］｝～"
        "〉》」』】〙〟｠»ヽヾーァィゥェォッャュョヮヵヶぁぃぅぇぉっゃゅょゎゕゖ々〻‐゠–〜‼⁇⁈⁉・";
    // The characters a line may not end with: opening brackets and quotes, and currency signs.
    const char* const kFollowingCharacters = "$(£¥‘〈《「『【〔〖〝﹙﹛＄（［｛￡￥〘｟«";

    // Creates the script object for one class of the package and registers it with the script
    // manager, which refers to scripts by instance ID.
    MonoScript& PackageScript(PlayerDataBuilder& b, MonoManager& scripts, int64_t localID, const char* className)
    {
        MonoScript& script = b.Make<MonoScript>(kFile, localID);
        script.Init(core::string(), core::string(className), core::string("Fontrix"), core::string(kAssembly));
        script.Rebuild();
        scripts.GetScriptsForWrite().push_back(script.GetInstanceID());
        return script;
    }

    // The assemblies the package's classes need, each added when the bundle does not list it yet.
    void AddPackageAssemblies(MonoManager& scripts)
    {
        // A reference to the manager's own list. Missing names are gathered first and added after
        // the loop, so the list does not change while it is searched.
        const dynamic_array<core::string>& listed = scripts.GetAssemblyNames();
        std::vector<std::pair<std::string, int32_t>> missing;
        for (const auto& [name, type] :
            {std::pair<const char*, int32_t>("LudexEngine.TextCoreModule.dll", MonoManager::kAssemblySearchedFromFirst),
                std::pair<const char*, int32_t>(kAssembly, 0)})
            if (std::find(listed.begin(), listed.end(), core::string(name)) == listed.end())
                missing.emplace_back(name, type);
        // When both are listed already, nothing is added, so an assembly that the bundle has keeps
        // its single entry.
        if (!missing.empty())
            GameScenes::AddAssemblies(scripts, missing);
    }

    // Returns the managed wrapper, not the native asset, because the settings' fields hold managed
    // references.
    LudexEngine::TextAsset* CharacterText(PlayerDataBuilder& b, int64_t localID, const char* name, const char* text)
    {
        TextAsset& asset = b.Make<TextAsset>(kFile, localID);
        asset.SetName(name);
        asset.SetText(core::string(text));
        return GameScenes::Wrapper<LudexEngine::TextAsset>(&asset);
    }

    // DejaVu Sans for every printable ASCII character, the ellipsis and the missing-glyph square, on the
    // package's distance-field shader; its host, material and atlas placed in the file.
    Fontrix::FNX_FontAsset* DefaultFontAsset(PlayerDataBuilder& b)
    {
        FontAssetBuilder::Request request;
        request.trueTypePath = std::string(FontAssetBuilder::kDejaVuFolder) + "DejaVuSans.ttf";
        request.name = TextMeshResources::kDefaultFontName;
        // 32 to 126, which is 95 characters; 127 is a control character and stays out. With the
        // two added below, the font has 97.
        for (char32_t c = 32; c < 127; ++c)
            request.characters += c;
        request.characters += U"\u2026\u25A1";
        request.pointSize = 32;
        request.padding = 5;
        request.atlasSize = 512;
        request.shaderMaterial = true;
        Fontrix::FNX_FontAsset* asset = FontAssetBuilder::Make(request);
        // The material and the atlas list are read below, so a font without either counts as not
        // made.
        if (asset == nullptr || asset->m_material.Get() == nullptr || asset->m_atlasTextures.Get() == nullptr)
            return nullptr;
        // Gives the native object behind a managed one; the builder writes native objects.
        const auto native = [](System::Object* managed) {
            return static_cast<Object*>(ScriptingObjectGetNativePtr(reinterpret_cast<ScriptingObjectPtr>(managed)));
        };
        Object* host = native(asset);
        Object* material = native(asset->m_material.Get());
        // Just the first atlas texture gets an ID in the file, so the requested characters have to
        // fit into one texture at this size.
        Object* atlas = native((*asset->m_atlasTextures)[0]);
        if (host == nullptr || material == nullptr || atlas == nullptr)
            return nullptr;
        // Placed after all three are known to exist, so a failure leaves none of them in the file.
        // Loose places an object that exists already, where Make creates one.
        b.Loose(*host, kFile, kFontAssetID);
        b.Loose(*material, kFile, kFontMaterialID);
        b.Loose(*atlas, kFile, kFontAtlasID);
        return asset;
    }

    // Enters an asset in the resource index under its path in lower case: "Fonts/DejaVu Sans SDF"
    // becomes "fonts/dejavu sans sdf".
    void ListResource(const std::string& path, Object& asset)
    {
        std::string key = path;
        // The cast keeps bytes above 127 from reaching tolower as negative numbers, for which its
        // behaviour is undefined.
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        for (ResourceManager* resources : GameScenes::FindAll<ResourceManager>())
            resources->m_Container.insert({core::string(key.c_str()), PPtr<Object>(&asset)});
    }
}

bool TextMeshResources::Add(PlayerDataBuilder& b, MonoManager& scripts)
{
    AddPackageAssemblies(scripts);
    MonoScript& settingsScript = PackageScript(b, scripts, kSettingsScriptID, "FNX_Settings");
    // The returned script is not needed here; registering the class is the purpose of the call.
    PackageScript(b, scripts, kFontAssetScriptID, "FNX_FontAsset");

    // Made before the settings object, so a font that fails leaves no half-filled settings behind.
    // The assemblies and scripts are registered by then.
    Fontrix::FNX_FontAsset* font = DefaultFontAsset(b);
    if (font == nullptr)
    {
        GameScenes::ReportContentError("the text-mesh package's default font asset cannot be made from DejaVu Sans");
        return false;
    }
    auto& holder = b.Make<::MonoBehaviour>(kFile, kSettingsID);
    holder.SetName(Fontrix::FNX_Settings::kResourcePath);
    holder.SetScript(&settingsScript);
    // The managed object exists once the script is set on the holder, so the order of these lines
    // matters. Null means the runtime could not provide the class.
    auto* settings = reinterpret_cast<Fontrix::FNX_Settings*>(holder.GetInstance());
    if (settings == nullptr)
    {
        GameScenes::ReportContentError("the text-mesh package's settings class is not in the script runtime");
        return false;
    }
    // The defaults a new text takes: wrapped, kerned, escapes read, 36 points shrinking to half and
    // growing to twice that; a 3-D text 20 x 5 units, a UI text 200 x 50.
    settings->m_wordWrappingDefault = true;
    settings->m_kerningDefault = true;
    settings->m_escapeParsingDefault = true;
    settings->m_defaultFontSize = 36.0f;
    // With 36 points as the default size, these ratios give a range from 18 to 72.
    settings->m_autoSizeMinRatio = 0.5f;
    settings->m_autoSizeMaxRatio = 2.0f;
    settings->m_meshTextContainerSize = LudexEngine::Vector2{20.0f, 5.0f};
    settings->m_uiTextContainerSize = LudexEngine::Vector2{200.0f, 50.0f};
    settings->m_defaultFontAsset = font;
    // An empty list, not a null reference: there are no fallback fonts.
    settings->m_fallbackFontAssets = ostrel::New<Fontrix::List<Fontrix::FNX_FontAsset*>>();
    // The same constant prefixes the font's entry in the index below, so a search by folder and
    // name finds it.
    settings->m_fontAssetResourceFolder = ostrel::NewString(kFontFolder);
    settings->m_spriteAssetResourceFolder = ostrel::NewString("Sprite Assets/");
    settings->m_colorGradientResourceFolder = ostrel::NewString("Color Gradients/");
    settings->m_leadingCharactersText = CharacterText(b, kLeadingTextID, "LineBreaking Leading Characters",
        kLeadingCharacters);
    settings->m_followingCharactersText = CharacterText(b, kFollowingTextID, "LineBreaking Following Characters",
        kFollowingCharacters);

    ListResource(Fontrix::FNX_Settings::kResourcePath, holder);
    // The index takes native objects, so the managed font is converted back first.
    ListResource(std::string(kFontFolder) + kDefaultFontName,
        *static_cast<Object*>(ScriptingObjectGetNativePtr(reinterpret_cast<ScriptingObjectPtr>(font))));
    return true;
}
