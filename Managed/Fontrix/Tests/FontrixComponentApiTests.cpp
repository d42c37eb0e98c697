// What scripts see of the text components besides drawing: the properties of the sub-mesh objects, the
// component menu entries, and taking a newly assigned font asset.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Fontrix/Tests/FontrixComponentsTestSupport.h"
#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"

using FontrixComponentTests::FontrixComponentsTest;
using namespace UiEventTests;

// Both halves look classes up by assembly, namespace and name in the scripting runtime instead of
// using the C++ types, so they test what the runtime's metadata exposes.
TEST_F(FontrixComponentsTest, ScriptsSeeTheSubMeshPropertiesAndTheComponentMenuEntries)
{
    for (const char* className : {"FNX_SubMesh", "FNX_SubMeshUI"})
    {
        ScriptingClassPtr klass = Scripting::FindClassInAssembly("Fontrix.dll", "Fontrix", className);
        ASSERT_NE(nullptr, klass) << className;
        // Accessor names are built by joining prefix and property, so "get_" and "padding" look up
        // get_padding. EXPECT lets the loop go on after a miss, so one run reports every missing
        // accessor of a class.
        for (const char* property :
            {"fontAsset", "spriteAsset", "fallbackSourceMaterial", "isDefaultMaterial", "padding"})
            for (const char* accessor : {"get_", "set_"})
                EXPECT_NE(nullptr, Scripting::FindMethodByName(klass, (std::string(accessor) + property).c_str()))
                    << className << "." << accessor << property;
    }

    ScriptingClassPtr menu = Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine",
        "ComponentMenuAttribute");
    ASSERT_NE(nullptr, menu);
    struct Entry
    {
        const char* className;
        const char* path;
        int32_t order;
    };
    for (const Entry& expected : {Entry{"FNX_MeshText", "Mesh/Fontrix - Text", 0},
             Entry{"FNX_UIText", "UI/Fontrix - Text (UI)", 11}, Entry{"TextContainer", "Layout/Text Container", 0}})
    {
        ScriptingClassPtr klass = Scripting::FindClassInAssembly("Fontrix.dll", "Fontrix", expected.className);
        ASSERT_NE(nullptr, klass) << expected.className;
        ScriptingCustomAttrsPtr attributes = ScriptingApi::CustomAttrsOfClass(klass);
        ASSERT_NE(nullptr, attributes) << expected.className;
        auto* entry = reinterpret_cast<LudexEngine::ComponentMenuAttribute*>(
            ScriptingApi::CustomAttrsGetAttribute(attributes, menu));
        // Freed ahead of the assertion on entry, because a failed ASSERT returns from the test at
        // once and would skip the call.
        ScriptingApi::CustomAttrsFree(attributes);
        ASSERT_NE(nullptr, entry) << expected.className;
        EXPECT_EQ(expected.path, LudexEngine::EventSystems::UiText::Utf8(entry->menuPath));
        EXPECT_EQ(expected.order, entry->menuOrder);
    }
}

// Font() creates a new material on each call, so the two fonts never share one and the final
// comparison can tell them apart.
TEST_F(FontrixComponentsTest, UpdateFontAssetTakesTheMaterialOfANewlyAssignedFont)
{
    ASSERT_NE(nullptr, m_Font);
    Fontrix::FNX_FontAsset* other = Font("DejaVuSerif.ttf", U"abc");
    ASSERT_NE(nullptr, other);
    GameObject* canvas = CanvasAt("Canvas");
    // The casts give both elements one type, which a braced list in a range-for needs.
    for (Fontrix::FNX_Text* text :
        {static_cast<Fontrix::FNX_Text*>(UiText(canvas, "abc")), static_cast<Fontrix::FNX_Text*>(MeshText("abc"))})
    {
        // Checks the starting state: waking has already given the text the first font's material,
        // so the later match must come from the update.
        ASSERT_EQ(m_Font->m_material.Get(), text->m_sharedMaterial.Get());
        // Writing the field directly bypasses any property setter, leaving UpdateFontAsset to
        // notice the change.
        text->m_fontAsset = other;
        text->UpdateFontAsset();
        EXPECT_EQ(other->m_material.Get(), text->m_sharedMaterial.Get());
    }
}
