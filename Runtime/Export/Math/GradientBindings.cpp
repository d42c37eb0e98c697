// The internal calls of LudexEngine.Gradient: the managed object holds the address of a native
// Gradient.
#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Scripting/Scripting.h"

namespace Gradient_Bindings
{
    // LudexEngine.GradientColorKey as scripts see it.
    struct ScriptGradientColorKey
    {
        float r, g, b, a;
        float time;
    };

    // The wrapper's gradient; a released or never-made one raises before anything else.
    Gradient& Self(Gradient* gradient)
    {
        if (gradient == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        return *gradient;
    }

    Gradient* Init()
    {
        return LUDEX_NEW(Gradient, kMemNewDelete)();
    }

    // A wrapper whose gradient is already gone has nothing to free.
    void Cleanup(Gradient* gradient)
    {
        if (gradient != nullptr)
            LUDEX_DELETE(gradient, kMemNewDelete);
    }

    // The same address (two released wrappers too) is equal without comparing; one released side is not.
    uint8_t Internal_Equals(Gradient* gradient, Gradient* other)
    {
        if (gradient == other)
            return 1;
        if (gradient == nullptr || other == nullptr)
            return 0;
        return *gradient == *other ? 1 : 0;
    }

    ScriptingArrayPtr GetColorKeys(Gradient* gradient)
    {
        Gradient& self = Self(gradient);
        ScriptingClassPtr keyClass = Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine",
            "GradientColorKey");
        if (keyClass == nullptr)
            return nullptr;
        // A stored count past the key table (from a file or JSON) reads only the table.
        const int count = std::min<int>(self.GetNumColorKeys(), Gradient::kMaxKeys);
        ScriptingArrayPtr keys = ScriptingApi::NewArray(keyClass, sizeof(ScriptGradientColorKey), count);
        for (int i = 0; i < count; ++i)
        {
            const ColorRGBAf& color = self.GetKey(i);
            ScriptGradientColorKey key = {color.r, color.g, color.b, 1.0f, self.GetColorTime(i) / 65535.0f};
            *static_cast<ScriptGradientColorKey*>(
                ScriptingArrayElementPtr(keys, int32_t(sizeof(ScriptGradientColorKey)), i)) = key;
        }
        return keys;
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_Gradient, Init, &Gradient_Bindings::Init)
LUDEX_BINDING_REGISTRATION(LudexEngine_Gradient, Cleanup, &Gradient_Bindings::Cleanup)
LUDEX_BINDING_REGISTRATION(LudexEngine_Gradient, Internal_Equals, &Gradient_Bindings::Internal_Equals)
LUDEX_BINDING_REGISTRATION(LudexEngine_Gradient, get_colorKeys, &Gradient_Bindings::GetColorKeys)
