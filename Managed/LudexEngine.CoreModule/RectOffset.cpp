#include "Managed/LudexEngine.CoreModule/RectOffset.h"

namespace LudexEngine
{
    namespace
    {
        OSTREL_ICALL(s_RectOffsetCreate, "LudexEngine.RectOffset::InternalCreate()", void*())
        OSTREL_ICALL(s_RectOffsetDestroy, "LudexEngine.RectOffset::InternalDestroy(System.IntPtr)", void(void*))
        OSTREL_ICALL(s_RectOffsetGetLeft, "LudexEngine.RectOffset::get_left()", int32_t(void*))
        OSTREL_ICALL(s_RectOffsetSetLeft, "LudexEngine.RectOffset::set_left(System.Int32)", void(void*, int32_t))
        OSTREL_ICALL(s_RectOffsetGetRight, "LudexEngine.RectOffset::get_right()", int32_t(void*))
        OSTREL_ICALL(s_RectOffsetSetRight, "LudexEngine.RectOffset::set_right(System.Int32)", void(void*, int32_t))
        OSTREL_ICALL(s_RectOffsetGetTop, "LudexEngine.RectOffset::get_top()", int32_t(void*))
        OSTREL_ICALL(s_RectOffsetSetTop, "LudexEngine.RectOffset::set_top(System.Int32)", void(void*, int32_t))
        OSTREL_ICALL(s_RectOffsetGetBottom, "LudexEngine.RectOffset::get_bottom()", int32_t(void*))
        OSTREL_ICALL(s_RectOffsetSetBottom, "LudexEngine.RectOffset::set_bottom(System.Int32)", void(void*, int32_t))
        OSTREL_ICALL(s_RectOffsetGetHorizontal, "LudexEngine.RectOffset::get_horizontal()", int32_t(void*))
        OSTREL_ICALL(s_RectOffsetGetVertical, "LudexEngine.RectOffset::get_vertical()", int32_t(void*))
        OSTREL_ICALL(s_RectOffsetRemove, "LudexEngine.RectOffset::Remove_Injected(LudexEngine.Rect&,LudexEngine.Rect&)",
            void(void*, const Rect*, Rect*))
    }

    void RectOffset::_ctor()
    {
        m_Ptr.value = s_RectOffsetCreate();
    }

    void RectOffset::_ctor(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        _ctor();
        set_left(left);
        set_right(right);
        set_top(top);
        set_bottom(bottom);
    }

    void RectOffset::_ctor(System::Object* sourceStyle, System::IntPtr source)
    {
        m_SourceStyle = sourceStyle;
        m_Ptr = source;
    }

    void RectOffset::Destroy()
    {
        if (void* record = PlainWrapper::Take(m_Ptr))
            s_RectOffsetDestroy(record);
    }

    void RectOffset::Finalize()
    {
        if (m_SourceStyle.Get() == nullptr)
            Destroy();
    }

    int32_t RectOffset::get_left()
    {
        return s_RectOffsetGetLeft(PlainWrapper::SelfOrRaise(m_Ptr));
    }
    void RectOffset::set_left(int32_t value)
    {
        s_RectOffsetSetLeft(PlainWrapper::SelfOrRaise(m_Ptr), value);
    }
    int32_t RectOffset::get_right()
    {
        return s_RectOffsetGetRight(PlainWrapper::SelfOrRaise(m_Ptr));
    }
    void RectOffset::set_right(int32_t value)
    {
        s_RectOffsetSetRight(PlainWrapper::SelfOrRaise(m_Ptr), value);
    }
    int32_t RectOffset::get_top()
    {
        return s_RectOffsetGetTop(PlainWrapper::SelfOrRaise(m_Ptr));
    }
    void RectOffset::set_top(int32_t value)
    {
        s_RectOffsetSetTop(PlainWrapper::SelfOrRaise(m_Ptr), value);
    }
    int32_t RectOffset::get_bottom()
    {
        return s_RectOffsetGetBottom(PlainWrapper::SelfOrRaise(m_Ptr));
    }
    void RectOffset::set_bottom(int32_t value)
    {
        s_RectOffsetSetBottom(PlainWrapper::SelfOrRaise(m_Ptr), value);
    }
    int32_t RectOffset::get_horizontal()
    {
        return s_RectOffsetGetHorizontal(PlainWrapper::SelfOrRaise(m_Ptr));
    }
    int32_t RectOffset::get_vertical()
    {
        return s_RectOffsetGetVertical(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    Rect RectOffset::Remove(Rect rect)
    {
        Rect out{};
        s_RectOffsetRemove(PlainWrapper::SelfOrRaise(m_Ptr), &rect, &out);
        return out;
    }

    System::String* RectOffset::ToStringImpl()
    {
        return ValueText::Format("RectOffset (l:{0} r:{1} t:{2} b:{3})", get_left(), get_right(), get_top(),
            get_bottom());
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::RectOffset, System::Object, Serializable)
{
    OSTREL_FIELD(m_Ptr, Internal | NotSerialized)
    OSTREL_FIELD(m_SourceStyle, Private | NotSerialized)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, int32_t))
    OSTREL_CTOR(void(System::Object*, System::IntPtr))
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(get_left, set_left, get_right, set_right, get_top, set_top, get_bottom, set_bottom,
        get_horizontal, get_vertical, Remove)
    OSTREL_METHOD(Destroy, Private)
    OSTREL_OVERRIDES(ToString)
}
// clang-format on
