#include "Managed/LudexEngine.CoreModule/Gradient.h"
#include "Managed/InternalCall.h"

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_GradientInit, LudexEngine_Gradient, Init)
        LUDEX_ICALL_STUB(s_GradientCleanup, LudexEngine_Gradient, Cleanup)
        LUDEX_ICALL_STUB(s_GradientColorKeys, LudexEngine_Gradient, get_colorKeys)
        LUDEX_ICALL_STUB(s_GradientEquals, LudexEngine_Gradient, Internal_Equals)
    }

    void Gradient::_ctor()
    {
        m_Ptr.value = s_GradientInit();
    }

    void Gradient::Finalize()
    {
        if (void* gradient = PlainWrapper::Take(m_Ptr))
            s_GradientCleanup(gradient);
    }

    ostrel::Array<GradientColorKey>* Gradient::get_colorKeys()
    {
        return s_GradientColorKeys(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    bool Gradient::EqualsImpl(System::Object* other)
    {
        return PlainWrapper::EqualsOfSameClass(this, other);
    }

    bool Gradient::Equals(Gradient* other)
    {
        return PlainWrapper::CounterpartsEqual(this, other, &Gradient::m_Ptr, [](void* a, void* b) {
            return s_GradientEquals(a, b) != 0;
        });
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Gradient, System::Object, Serializable)
{
    OSTREL_FIELD(m_Ptr, Internal | NotSerialized)
    OSTREL_CTOR(void())
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(get_colorKeys)
    OSTREL_OVERLOAD(Equals, bool(LudexEngine::Gradient*))
    OSTREL_OVERRIDES(Equals, GetHashCode)
}
// clang-format on
