#include "Tools/ContentBuilder/GuiLabelScene.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Managed/Game/SmallBehaviours.h"
#include "Modules/TextRendering/Font.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

namespace
{
    const char* const kDefaultResources = "ludex default resources";
}

void GuiLabelScene::AddDefaultFont(PlayerDataBuilder& b)
{
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return;
    Shader* textShader = nullptr;
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Shader>(), shaders);
    for (Object* shader : shaders)
        if (std::strcmp(static_cast<Shader*>(shader)->GetShaderName(), "GUI/Text Shader") == 0)
            textShader = static_cast<Shader*>(shader);
    Texture2D& texture = b.Make<Texture2D>(kDefaultResources, 10103);
    texture.Reset();
    texture.SetName("Font Texture");
    Material& material = b.Make<Material>(kDefaultResources, 10100);
    material.SetName("Font Material");
    material.SetShader(textShader);
    material.GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex").index].m_Texture = texture.GetInstanceID();
    auto& font = b.Make<TextRendering::Font>(kDefaultResources, 10102);
    font.Reset();
    font.SetName("Arial");
    font.m_Texture = PPtr<Texture>(&texture);
    font.m_DefaultMaterial.instanceID = material.GetInstanceID();
    font.m_FontSize = 16;
    TextRendering::FontImpl* impl = font.GetImpl();
    impl->m_ConvertCase = TextRendering::kDynamicFontConvertCase;
    impl->m_FontData = std::move(bytes);
    impl->m_FontNames.push_back(core::string("DejaVu Sans"));
    font.AwakeFromLoad(0);
}

void GuiLabelScene::Add(PlayerDataBuilder& b, MonoManager& scripts)
{
    AddDefaultFont(b);
    GameScenes::AddGameAssemblies(scripts);
    MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", 1000);
    script.Init(core::string(), core::string("FpsCounter"), core::string("Game"), core::string("Game.dll"));
    script.Rebuild();
    scripts.GetScriptsForWrite().push_back(script.GetInstanceID());
    GameObject& holder = b.Node("level0", 1010, "Frame Rate", nullptr, "MonoBehaviour");
    auto* behaviour = static_cast<::MonoBehaviour*>(holder.GetComponentAtIndex(1));
    behaviour->SetScript(&script);
    if (auto* counter = reinterpret_cast<Game::FpsCounter*>(behaviour->GetInstance()))
        counter->shown = GuiLabelScene::shown;
}
