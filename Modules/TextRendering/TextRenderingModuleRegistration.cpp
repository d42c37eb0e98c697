#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/Public/TextRenderingModule.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    class TextRenderingModuleImpl : public TextRenderingModule
    {
    public:
        void RebuildAllDynamicFontTextures() override { TextRendering::RebuildAllDynamicFontTextures(); }
    };

    TextRenderingModuleImpl s_TextRenderingModule;

    void TextRenderingModuleStatic() {}
    void InstallTextRenderingModule()
    {
        SetTextRenderingModule(&s_TextRenderingModule);
    }
    void RemoveTextRenderingModule()
    {
        SetTextRenderingModule(nullptr);
    }

    void RegisterTextRenderingModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&TextRenderingModuleStatic);
        registry.initializeCallbacks.Register(&InstallTextRenderingModule);
        registry.cleanupCallbacks.Register(&RemoveTextRenderingModule);
    }
    StaticModuleRegistration s_TextRenderingModuleRegistration("TextRendering", &RegisterTextRenderingModule);
}
