// "LudexEngine.TextRenderingModule.dll": the font as scripts see it. For now only its
// texture-rebuilt notification, which the engine calls after it rebuilt a dynamic font's texture.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    namespace TextRenderingModule
    {
        struct Font : Object
        {
            struct FontTextureRebuildCallback : System::MulticastDelegate
            {
                void Invoke() { ostrel::InvokeDelegate<void>(this); }
            };
            struct TextureRebuiltHandler : System::MulticastDelegate
            {
                void Invoke(Font* font) { ostrel::InvokeDelegate<void>(this, font); }
            };

            ostrel::Ref<FontTextureRebuildCallback> textureRebuildCallback;
            static inline ostrel::Ref<TextureRebuiltHandler> textureRebuilt;

            static void add_textureRebuilt(TextureRebuiltHandler* value) { ostrel::AddHandler(textureRebuilt, value); }
            static void remove_textureRebuilt(TextureRebuiltHandler* value)
            {
                ostrel::RemoveHandler(textureRebuilt, value);
            }

            // The static handlers with the font, then the font's own callback (a null font raises
            // NullReferenceException there).
            static void InvokeTextureRebuilt_Internal(Font* font);
        };
    }

    using TextRenderingModule::Font;
}
