// Declarations and bodies of LudexEngine.U2D.SpriteAtlas and LudexEngine.U2D.SpriteAtlasManager.
#include "Managed/LudexEngine.CoreModule/SpriteAtlas.h"
#include "Managed/InternalCall.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace U2D
    {
        namespace
        {
            // Passes the engine's atlas requests to managed listeners and hands their answers
            // back. RequestAtlas raises atlasRequested with a tag and a shared action; a listener
            // that calls the action with an atlas reaches Register, which gives it to the engine.
            // PostRegisteredAtlas separately tells the atlasRegistered listeners about an atlas.
            // The listeners and the shared action are static state.
            LUDEX_ICALL_STUB(s_SpriteAtlasManagerRegister, LudexEngine_U2D_SpriteAtlasManager, Register)
            LUDEX_ICALL_STUB(s_SpriteAtlasCanBindTo, LudexEngine_U2D_SpriteAtlas, CanBindTo)
        }

        bool SpriteAtlas::CanBindTo(Sprite* sprite)
        {
            return s_SpriteAtlasCanBindTo(this, sprite) != 0;
        }

        bool SpriteAtlasManager::RequestAtlas(System::String* tag)
        {
            // The engine enters here directly, so the class is initialised before its static
            // fields are read.
            ClassInit<SpriteAtlasManager>();
            // The field is read once, so the null test and the call use the same delegate even if
            // a listener unsubscribes meanwhile.
            if (AtlasRequestedCallback* handler = atlasRequested)
            {
                if (registerCallback.Get() == nullptr)
                    registerCallback = NewDelegate<AtlasCallback, &SpriteAtlasManager::Register>();
                handler->Invoke(tag, registerCallback.Get());
                // True means that a listener was called, not that it supplied an atlas.
                return true;
            }
            return false;
        }

        void SpriteAtlasManager::PostRegisteredAtlas(SpriteAtlas* spriteAtlas)
        {
            ClassInit<SpriteAtlasManager>();
            if (AtlasCallback* handler = atlasRegistered)
                handler->Invoke(spriteAtlas);
        }

        void SpriteAtlasManager::Register(SpriteAtlas* spriteAtlas)
        {
            s_SpriteAtlasManagerRegister(spriteAtlas);
        }
    }
}

OSTREL_NAMESPACE(LudexEngine::U2D, "LudexEngine.CoreModule.dll", "LudexEngine.U2D")

OSTREL_CLASS(LudexEngine::U2D::SpriteAtlas, LudexEngine::Object, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(CanBindTo)
}

OSTREL_CLASS(LudexEngine::U2D::SpriteAtlasManager::AtlasCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::U2D::SpriteAtlasManager::AtlasRequestedCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::U2D::SpriteAtlasManager, System::Object, Sealed)
{
    OSTREL_FIELDS(atlasRequested, atlasRegistered)
    OSTREL_FIELD(registerCallback, Private)
    OSTREL_METHODS(add_atlasRequested, remove_atlasRequested, add_atlasRegistered, remove_atlasRegistered, RequestAtlas,
        PostRegisteredAtlas)
    OSTREL_METHOD(Register, Private)
}
