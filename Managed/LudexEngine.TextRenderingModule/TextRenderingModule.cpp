// The font's texture-rebuilt notification and the module's declarations.
#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"

namespace LudexEngine::TextRenderingModule
{
    void Font::InvokeTextureRebuilt_Internal(Font* font)
    {
        if (TextureRebuiltHandler* handler = textureRebuilt.Get())
            handler->Invoke(font);
        if (FontTextureRebuildCallback* callback = ostrel::Ref<Font>(font)->textureRebuildCallback.Get())
            callback->Invoke();
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::TextRenderingModule, "LudexEngine.TextRenderingModule.dll", "LudexEngine")

OSTREL_CLASS(LudexEngine::TextRenderingModule::Font::FontTextureRebuildCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngine::TextRenderingModule::Font::TextureRebuiltHandler, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::TextRenderingModule::Font, LudexEngine::Object, Sealed)
{
    OSTREL_FIELDS(textureRebuildCallback, textureRebuilt)
    OSTREL_METHODS(add_textureRebuilt, remove_textureRebuilt)
    OSTREL_METHOD(InvokeTextureRebuilt_Internal, Private)
}
// clang-format on
