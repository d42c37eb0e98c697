// The internal calls of LudexEngine.GUILayer (the element under a screen point) and
// LudexEngine.GUITexture (its texture).
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    // The point arrives by address, the form the _Injected calls use for structs, and is read once
    // during the call. The element that HitTest reports goes back as its managed wrapper, not as a
    // native pointer.
    ScriptingObjectPtr GUILayer_HitTest_Injected(ScriptingObjectPtr self, const Vector2f* screenPosition)
    {
        GUILayer& layer = ManagedSelf<GUILayer>(self).GetReference();
        return Scripting::GetManagedWrapper(layer.HitTest(*screenPosition));
    }

    ScriptingObjectPtr GUITexture_get_texture(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapper(ManagedSelf<GUITexture>(self).GetReference().GetTexture());
    }
    // A null or destroyed texture is stored as none.
    void GUITexture_set_texture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
    {
        // The receiver is resolved before the texture, so a bad receiver raises before anything is
        // stored.
        GUITexture& element = ManagedSelf<GUITexture>(self).GetReference();
        // GetPtr instead of GetReference, because having no texture is a valid value here while
        // having no element is an error.
        element.SetTexture(texture != nullptr ? ManagedSelf<Texture>(texture).GetPtr() : nullptr);
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_GUILayer, HitTest_Injected, &GUILayer_HitTest_Injected)
LUDEX_BINDING_REGISTRATION(LudexEngine_GUITexture, get_texture, &GUITexture_get_texture)
LUDEX_BINDING_REGISTRATION(LudexEngine_GUITexture, set_texture, &GUITexture_set_texture)
