// The internal call of LudexEngine.GUILayer: the element under a screen point.
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    ScriptingObjectPtr GUILayer_HitTest_Injected(ScriptingObjectPtr self, const Vector2f* screenPosition)
    {
        GUILayer& layer = ManagedSelf<GUILayer>(self).GetReference();
        return Scripting::GetManagedWrapper(layer.HitTest(*screenPosition));
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_GUILayer, "LudexEngine.GUILayer", HitTest_Injected, &GUILayer_HitTest_Injected)
