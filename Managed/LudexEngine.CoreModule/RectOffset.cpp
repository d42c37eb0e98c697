/*
 * Keeps four integer insets in an engine-side record and forwards each read, write and calculation
 * to it through internal calls. A wrapper either creates its own record or borrows one from a
 * style, and m_SourceStyle tells which: null means owned. That field decides whether the finalizer
 * destroys the record. The accessors fetch the pointer through PlainWrapper::SelfOrRaise, so m_Ptr
 * has to be set before any of them is used.
 */
#include "Managed/LudexEngine.CoreModule/RectOffset.h"
#include "Managed/InternalCall.h"

namespace LudexEngine
{
    namespace
    {
        // The last two arguments name the engine's class and member. Remove goes through its
        // Remove_Injected form, which takes the rectangles by address.
        LUDEX_ICALL_STUB(s_RectOffsetCreate, LudexEngine_RectOffset, InternalCreate)
        LUDEX_ICALL_STUB(s_RectOffsetDestroy, LudexEngine_RectOffset, InternalDestroy)
        LUDEX_ICALL_STUB(s_RectOffsetGetLeft, LudexEngine_RectOffset, get_left)
        LUDEX_ICALL_STUB(s_RectOffsetSetLeft, LudexEngine_RectOffset, set_left)
        LUDEX_ICALL_STUB(s_RectOffsetGetRight, LudexEngine_RectOffset, get_right)
        LUDEX_ICALL_STUB(s_RectOffsetSetRight, LudexEngine_RectOffset, set_right)
        LUDEX_ICALL_STUB(s_RectOffsetGetTop, LudexEngine_RectOffset, get_top)
        LUDEX_ICALL_STUB(s_RectOffsetSetTop, LudexEngine_RectOffset, set_top)
        LUDEX_ICALL_STUB(s_RectOffsetGetBottom, LudexEngine_RectOffset, get_bottom)
        LUDEX_ICALL_STUB(s_RectOffsetSetBottom, LudexEngine_RectOffset, set_bottom)
        LUDEX_ICALL_STUB(s_RectOffsetGetHorizontal, LudexEngine_RectOffset, get_horizontal)
        LUDEX_ICALL_STUB(s_RectOffsetGetVertical, LudexEngine_RectOffset, get_vertical)
        LUDEX_ICALL_STUB(s_RectOffsetRemove, LudexEngine_RectOffset, Remove_Injected)
    }

    // m_SourceStyle is not assigned and so stays null, marking the new record as owned by this
    // wrapper.
    void RectOffset::_ctor()
    {
        m_Ptr.value = s_RectOffsetCreate();
    }

    void RectOffset::_ctor(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        // Creates the record first, since the setters below need a valid m_Ptr.
        _ctor();
        set_left(left);
        set_right(right);
        set_top(top);
        set_bottom(bottom);
    }

    void RectOffset::_ctor(System::Object* sourceStyle, System::IntPtr source)
    {
        // A non-null style marks the record as borrowed, which keeps Finalize from destroying it.
        m_SourceStyle = sourceStyle;
        m_Ptr = source;
    }

    void RectOffset::Destroy()
    {
        // The pointer is obtained through Take, and the native destroy call is skipped when that
        // yields null.
        if (void* record = PlainWrapper::Take(m_Ptr))
            s_RectOffsetDestroy(record);
    }

    void RectOffset::Finalize()
    {
        // A borrowed record belongs to its style; destroying it here would leave the style with a
        // dangling pointer.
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
    // The sum is left to the engine and not computed from get_left and get_right here.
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
        // The engine writes its result into this local; both addresses are valid only for the
        // duration of the call.
        Rect out{};
        s_RectOffsetRemove(PlainWrapper::SelfOrRaise(m_Ptr), &rect, &out);
        return out;
    }

    // Makes four separate native reads, in the order left, right, top, bottom.
    System::String* RectOffset::ToStringImpl()
    {
        return ValueText::Format("RectOffset (l:{0} r:{1} t:{2} b:{3})", get_left(), get_right(), get_top(),
            get_bottom());
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::RectOffset, System::Object, Serializable)
{
    // Both fields are kept out of serialization; a raw record address means nothing outside the
    // running process.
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
