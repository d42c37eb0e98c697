// The native halves of LudexEngine.U2D.SpriteAtlasManager's and LudexEngine.U2D.SpriteAtlas's
// internal calls, and the managed calls the atlas manager makes.
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // The atlas is taken with GetPtr, so the pointer is handed to the manager without the receiver
    // check that CanBindTo makes.
    void SpriteAtlasManager_Register(ScriptingObjectPtr atlas)
    {
        GetSpriteAtlasManager().Register(ManagedSelf<SpriteAtlas>(atlas).GetPtr());
    }

    uint8_t SpriteAtlas_CanBindTo(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
    {
        // The atlas must be a live object, but the sprite is passed on as a pointer that may be
        // null, leaving the answer to the atlas.
        const SpriteAtlas& atlas = ManagedSelf<SpriteAtlas>(self).GetReference();
        return atlas.CanBindTo(ManagedSelf<Sprite>(sprite).GetPtr()) ? 1 : 0;
    }

    // Turns the outcome of a managed call into a result: no exception means kDelivered, otherwise
    // the exception is logged with the caller's message and kThrew is returned.
    SpriteAtlasScriptCallbacks::Result FinishManagerCall(ScriptingExceptionPtr exception, const char* message)
    {
        if (exception == nullptr)
            return SpriteAtlasScriptCallbacks::kDelivered;
        Scripting::LogException(exception, 0, message);
        return SpriteAtlasScriptCallbacks::kThrew;
    }

    SpriteAtlasScriptCallbacks::Result RequestAtlas(const core::string& tag, const char* exceptionMessage)
    {
        ScriptingInvocation invocation("LudexEngine.CoreModule.dll", "LudexEngine.U2D", "SpriteAtlasManager",
            "RequestAtlas");
        // A missing managed method is treated like a request nobody listens to.
        if (invocation.method == nullptr)
            return SpriteAtlasScriptCallbacks::kNoListener;
        invocation.AddString(tag.c_str());
        // The invocation's own logging is switched off because FinishManagerCall logs the
        // exception with the caller's message; left on, it could be reported twice.
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        const bool listened = invocation.InvokeBoolean(&exception);
        // Checked before the boolean, since a call that threw has returned no meaningful answer.
        if (exception != nullptr)
            return FinishManagerCall(exception, exceptionMessage);
        return listened ? SpriteAtlasScriptCallbacks::kDelivered : SpriteAtlasScriptCallbacks::kNoListener;
    }

    SpriteAtlasScriptCallbacks::Result PostRegisteredAtlas(SpriteAtlas& atlas, const char* exceptionMessage)
    {
        ScriptingInvocation invocation("LudexEngine.CoreModule.dll", "LudexEngine.U2D", "SpriteAtlasManager",
            "PostRegisteredAtlas");
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(&atlas);
        // With no method or no wrapper there is nobody to notify, and this counts as delivered.
        // RequestAtlas differs here: it reports kNoListener when its method is missing.
        if (invocation.method == nullptr || wrapper == nullptr)
            return SpriteAtlasScriptCallbacks::kDelivered;
        invocation.AddObject(wrapper);
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        return FinishManagerCall(exception, exceptionMessage);
    }

    // The lambda runs once during static initialization. Both callbacks are filled in first and
    // handed over in a single call.
    const bool s_SpriteAtlasCallbacksInstalled = [] {
        SpriteAtlasScriptCallbacks callbacks;
        callbacks.requestAtlas = &RequestAtlas;
        callbacks.postRegisteredAtlas = &PostRegisteredAtlas;
        SetSpriteAtlasScriptCallbacks(callbacks);
        return true;
    }();
}

LUDEX_BINDING_REGISTRATION(LudexEngine_U2D_SpriteAtlasManager, Register, &SpriteAtlasManager_Register)
LUDEX_BINDING_REGISTRATION(LudexEngine_U2D_SpriteAtlas, CanBindTo, &SpriteAtlas_CanBindTo)
