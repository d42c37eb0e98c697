/*
 * Connects the text rendering code to the engine. A static registration object hands the registry
 * a function that lists the module's classes and component requirements and registers its start
 * and cleanup callbacks. Installing creates one forwarding object behind the ITextRendering
 * interface, publishes it, and hooks the clearing of text layouts into the player loop, scene
 * unloading and graphics texture reloads. Removing withdraws the texture callbacks, the player
 * loop slot and the published pointer before it deletes the object.
 */
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/Public/TextRenderingModule.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Holds no state of its own: each method forwards to a free function, a generator or a font,
    // so one instance serves all callers.
    class TextRenderingModule : public ITextRendering
    {
    public:
        TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int32_t length,
            const TextMeshGeneratorSettings& settings) override
        {
            // The leading :: is needed: inside the class the plain name finds this member first,
            // which would then call itself without end.
            return ::GetTextMeshGenerator(text, length, settings);
        }
        Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index) override
        {
            return generator.GetCursorPosition(rect, index);
        }
        int32_t GetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect,
            const Vector2f& point) override
        {
            return generator.GetCursorIndexAtPosition(rect, point);
        }
        void ClearTextMeshGenerators() override { ::ClearTextMeshGenerators(); }
        int32_t GetCharacterCountThatFits(TextRendering::Font& font, const uint16_t* text, int32_t count, int32_t size,
            int32_t style, float width) override
        {
            // A font without an implementation reports that 0 characters fit.
            TextRendering::FontImpl* impl = font.GetImpl();
            return impl != nullptr ? impl->GetCharacterCountThatFits(text, count, size, uint32_t(style), width) : 0;
        }
        core::string GetSelectedText(TextMeshGenerator& generator, int32_t a, int32_t b) override
        {
            return generator.GetSelectedText(a, b);
        }
        std::vector<Rectf> GetLinkRects(TextMeshGenerator& generator, const Rectf& rect) override
        {
            return generator.GetLinkRects(rect);
        }
        // Returns false and leaves bytes untouched when the object is not a font; otherwise the
        // previous content of bytes is replaced.
        bool GetFontFileData(Object& object, std::vector<char>& bytes) override
        {
            auto* font = dynamic_ludex_cast<TextRendering::Font>(&object);
            if (font == nullptr)
                return false;
            bytes = font->GetFontData();
            return true;
        }
        void RebuildAllDynamicFontTextures() override { TextRendering::RebuildAllDynamicFontTextures(); }
    };

    // Null while the module is not installed; both the install and the remove function test it, so
    // a repeated call of either does nothing.
    TextRenderingModule* s_TextRenderingModule = nullptr;
    bool s_ClearRegistered = false;

    void ClearTextMeshGeneratorsCallback()
    {
        ClearTextMeshGenerators();
    }

    void RebuildAllDynamicFontTexturesCallback()
    {
        TextRendering::RebuildAllDynamicFontTextures();
    }

    void TextRenderingModuleStatic() {}
    void InstallTextRenderingModule()
    {
        if (s_TextRenderingModule != nullptr)
            return;
        s_TextRenderingModule = LUDEX_NEW(TextRenderingModule, kMemFont)();
        SetTextRenderingModule(s_TextRenderingModule);
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kHookTextRenderingCleanup] = &PurgeTextMeshGenerators;
        // Once per process: the unloaded scenes' fonts leave no layouts behind.
        if (!s_ClearRegistered)
            s_ClearRegistered = GlobalCallbacks::Get().didUnloadSceneObjects.Register(&ClearTextMeshGeneratorsCallback);
        // The device's textures reloaded: glyphs are packed again and the layouts over the old ones dropped.
        GlobalCallbacks::Get().didReloadGfxTextures.Register(&RebuildAllDynamicFontTexturesCallback);
        // Layouts are dropped before the textures go, and the fonts are rebuilt once the textures
        // are back.
        GlobalCallbacks::Get().willUnloadGfxTextures.Register(&ClearTextMeshGeneratorsCallback);
    }
    void RemoveTextRenderingModule()
    {
        if (s_TextRenderingModule == nullptr)
            return;
        // Both texture callbacks are registered anew by each install, so they are taken out here;
        // otherwise a second install would register them twice.
        GlobalCallbacks::Get().didReloadGfxTextures.Unregister(&RebuildAllDynamicFontTexturesCallback);
        GlobalCallbacks::Get().willUnloadGfxTextures.Unregister(&ClearTextMeshGeneratorsCallback);
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kHookTextRenderingCleanup] = nullptr;
        // The published pointer is withdrawn before the delete, so the interface is not left
        // pointing at a freed object.
        SetTextRenderingModule(nullptr);
        LUDEX_DELETE(s_TextRenderingModule, kMemFont);
        s_TextRenderingModule = nullptr;
        ClearTextMeshGenerators();
    }

    // What the module's components need beside them on a game object.
    const ComponentRequirementList& GetTextRenderingComponentRequirementList()
    {
        // Static because the list below is built from the array's address; the count, here 3,
        // follows from the array's size.
        static const ClassDescriptor* const pairs[][2] = {
            {TypeOf<TextRenderingPrivate::GUIText>(), TypeOf<Transform>()},
            {TypeOf<TextRenderingPrivate::TextMesh>(), TypeOf<Transform>()},
            {TypeOf<TextRenderingPrivate::TextMesh>(), TypeOf<MeshRenderer>()},
        };
        static const ComponentRequirementList list = {pairs, sizeof(pairs) / sizeof(pairs[0])};
        return list;
    }

    // The module's classes, ending in null; the registry only keeps the list.
    const ClassDescriptor* s_TextRenderingClassList[4] = {};

    void RegisterTextRenderingModule(ModuleRegistry& registry)
    {
        // Fills three of the four entries; the last stays null from the initializer and ends the
        // list. A further class needs a larger array.
        s_TextRenderingClassList[0] = TypeOf<TextRendering::Font>();
        s_TextRenderingClassList[1] = TypeOf<TextRenderingPrivate::GUIText>();
        s_TextRenderingClassList[2] = TypeOf<TextRenderingPrivate::TextMesh>();
        registry.classLists.push_back(s_TextRenderingClassList);
        RegisterComponentRequirementList(GetTextRenderingComponentRequirementList());
        registry.staticCallbacks.Register(&TextRenderingModuleStatic);
        registry.initializeCallbacks.Register(&InstallTextRenderingModule);
        registry.cleanupCallbacks.Register(&RemoveTextRenderingModule);
    }
    // Constructed during static initialization, which passes the module's name and registration
    // function on before any of the callbacks above run.
    StaticModuleRegistration s_TextRenderingModuleRegistration("TextRendering", &RegisterTextRenderingModule);
}
