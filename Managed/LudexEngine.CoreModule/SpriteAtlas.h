// LudexEngine.U2D.SpriteAtlas and LudexEngine.U2D.SpriteAtlasManager: atlases and their late
// binding by tag. The engine calls RequestAtlas and PostRegisteredAtlas by name; a listener of
// atlasRequested answers by calling the action it is given with the atlas.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"

namespace LudexEngine
{
    namespace U2D
    {
        struct SpriteAtlas : Object
        {
            void _ctor() {}

            bool CanBindTo(Sprite* sprite);
        };

        struct SpriteAtlasManager : System::Object
        {
            struct AtlasCallback : System::MulticastDelegate
            {
                void Invoke(SpriteAtlas* atlas) { ostrel::InvokeDelegate<void>(this, atlas); }
                OSTREL_DELEGATE_ASYNC
            };
            struct AtlasRequestedCallback : System::MulticastDelegate
            {
                void Invoke(System::String* tag, AtlasCallback* action)
                {
                    ostrel::InvokeDelegate<void>(this, tag, action);
                }
                OSTREL_DELEGATE_ASYNC
            };

            static inline ostrel::Ref<AtlasRequestedCallback> atlasRequested;
            static inline ostrel::Ref<AtlasCallback> atlasRegistered;
            // The action handed to every request, bound to Register; made on the first request that
            // has a listener.
            static inline ostrel::Ref<AtlasCallback> registerCallback;

            static void add_atlasRequested(AtlasRequestedCallback* value) { ostrel::AddHandler(atlasRequested, value); }
            static void remove_atlasRequested(AtlasRequestedCallback* value)
            {
                ostrel::RemoveHandler(atlasRequested, value);
            }
            static void add_atlasRegistered(AtlasCallback* value) { ostrel::AddHandler(atlasRegistered, value); }
            static void remove_atlasRegistered(AtlasCallback* value) { ostrel::RemoveHandler(atlasRegistered, value); }

            // Raises atlasRequested with an action that registers the atlas it is given; false when
            // nothing listens.
            static bool RequestAtlas(System::String* tag);
            static void PostRegisteredAtlas(SpriteAtlas* spriteAtlas);
            static void Register(SpriteAtlas* spriteAtlas);
        };
    }
}
