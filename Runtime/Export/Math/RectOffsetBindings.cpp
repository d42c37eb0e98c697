// The internal calls of LudexEngine.RectOffset: the managed object holds the address of a native
// RectOffset, its own or one inside a GUI style.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace RectOffset_Bindings
{
    // The accessors and Remove_Injected go through this check before touching a field. The cast
    // from void* is unchecked, so the address must be that of a RectOffset.
    RectOffset& Self(void* self)
    {
        if (self == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        return *static_cast<RectOffset*>(self);
    }

    void* InternalCreate()
    {
        return LUDEX_NEW(RectOffset, kMemDefault)();
    }
    // Takes only records made by InternalCreate, whose memory label it repeats; an offset embedded
    // in a GUI style belongs to that style and must not come here. Unlike the accessors, it
    // accepts null and does nothing.
    void InternalDestroy(void* record)
    {
        if (record != nullptr)
            LUDEX_DELETE(static_cast<RectOffset*>(record), kMemDefault);
    }
    int32_t get_left(void* self)
    {
        return Self(self).left;
    }
    // The value is stored as given, with no range check, so negative offsets are possible and the
    // sums and Remove_Injected work with them.
    void set_left(void* self, int32_t value)
    {
        Self(self).left = value;
    }
    int32_t get_right(void* self)
    {
        return Self(self).right;
    }
    void set_right(void* self, int32_t value)
    {
        Self(self).right = value;
    }
    int32_t get_top(void* self)
    {
        return Self(self).top;
    }
    void set_top(void* self, int32_t value)
    {
        Self(self).top = value;
    }
    int32_t get_bottom(void* self)
    {
        return Self(self).bottom;
    }
    void set_bottom(void* self, int32_t value)
    {
        Self(self).bottom = value;
    }
    // Added up on each call and not stored, so it follows the setters at once: left 3 and right 5
    // give 8.
    int32_t get_horizontal(void* self)
    {
        const RectOffset& offset = Self(self);
        return offset.left + offset.right;
    }
    int32_t get_vertical(void* self)
    {
        const RectOffset& offset = Self(self);
        return offset.top + offset.bottom;
    }
    // The rectangle shrunk by the offsets; it may come out with a negative size.
    void Remove_Injected(void* self, const Rectf* rect, Rectf* out)
    {
        const RectOffset& offset = Self(self);
        // The size is measured from the moved corner to the moved far edge: x 10, width 100, left
        // 3 and right 5 give x 13 and width 105 - 13 = 92. With width 6 the result is 11 - 13 =
        // -2.
        const float x = rect->x + float(offset.left), y = rect->y + float(offset.top);
        *out = Rectf(x, y, (rect->x + rect->width - float(offset.right)) - x,
            (rect->y + rect->height - float(offset.bottom)) - y);
    }
}

#define LUDEX_RECTOFFSET_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_RectOffset, member, &RectOffset_Bindings::member)
LUDEX_RECTOFFSET_BINDING(InternalCreate)
LUDEX_RECTOFFSET_BINDING(InternalDestroy)
LUDEX_RECTOFFSET_BINDING(get_left)
LUDEX_RECTOFFSET_BINDING(set_left)
LUDEX_RECTOFFSET_BINDING(get_right)
LUDEX_RECTOFFSET_BINDING(set_right)
LUDEX_RECTOFFSET_BINDING(get_top)
LUDEX_RECTOFFSET_BINDING(set_top)
LUDEX_RECTOFFSET_BINDING(get_bottom)
LUDEX_RECTOFFSET_BINDING(set_bottom)
LUDEX_RECTOFFSET_BINDING(get_horizontal)
LUDEX_RECTOFFSET_BINDING(get_vertical)
LUDEX_RECTOFFSET_BINDING(Remove_Injected)
#undef LUDEX_RECTOFFSET_BINDING
