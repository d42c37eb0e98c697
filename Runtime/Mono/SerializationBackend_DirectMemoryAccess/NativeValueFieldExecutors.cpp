// Script fields of the engine reference types over a native value (AnimationCurve, Gradient,
// RectOffset, and GUIStyle while the GUI module is there): the managed wrapper keeps the native value's address in its first field. Values are
// read into a temporary and copied into the wrapper's native value; written from a copy of it (a
// default value for a null field); described from a default value.
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedValueCopies.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingTraitsTable.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

namespace NativeValueFieldExecutors
{
    // Transfers script fields whose managed wrapper points to a native curve, gradient, rectangle
    // offset or GUI style. Each value type has a form that knows its stream layout, its named
    // members and its type tree; the templates below combine a form with single fields and arrays
    // for each transfer kind. Reads fill a temporary native value and copy it behind the wrapper,
    // making a wrapper where there is none. RowOfKind picks the pair of functions for a kind, and
    // FillNativeValueScriptingTraitsRows enters them in the table. A form's read, write and
    // description must keep the same member order, because the streams hold no names.
    typedef StreamedReadTransfer ValueReader;
    typedef StreamedWriteTransfer ValueWriter;
    typedef TypeTreeBuilder ValueBuilder;
    typedef SafeBinaryRead ValueSafeReader;

    // Managed arrays of wrappers hold references, so one element is the size of a pointer whatever
    // the native value's size.
    constexpr size_t kWrapperSlot = sizeof(void*);

    // The native value behind a wrapper, or null.
    template<class Native>
    Native* NativeOfWrapper(ScriptingObjectPtr wrapper)
    {
        // The result can be null in two ways, through a null wrapper or a wrapper whose first
        // field is null, so callers test the returned pointer rather than the wrapper.
        if (!wrapper)
            return nullptr;
        void* native = nullptr;
        std::memcpy(&native, reinterpret_cast<const char*>(wrapper) + kScriptingObjectHeaderSize, sizeof(native));
        return static_cast<Native*>(native);
    }

    // A new wrapper whose parameterless constructor made its default native value.
    ScriptingObjectPtr NewValueWrapper(ScriptingClassPtr klass)
    {
        // Running the constructor matters: it creates the native value, and without one there
        // would be nothing to copy into.
        return klass ? Scripting::NewObjectConstructedLogged(klass) : nullptr;
    }

    // Adds one basic member to the type tree. The zero passed on only supplies the width; a size
    // other than 1 or 2 is described as four bytes.
    void DescribeLeaf(ValueBuilder& t, const char* name, const char* type, int size, uint32_t metaFlags = 0)
    {
        t.BeginTransfer(name, type, nullptr, metaFlags);
        if (size == 1)
        {
            uint8_t v = 0;
            t.TransferBasicData(v);
        }
        else if (size == 2)
        {
            uint16_t v = 0;
            t.TransferBasicData(v);
        }
        else
        {
            uint32_t v = 0;
            t.TransferBasicData(v);
        }
        t.EndTransfer();
    }

    // ---- the native forms ---------------------------------------------------------------------

    struct CurveForm
    {
        typedef AnimationCurve Native;
        static constexpr size_t kMinimumSize = 16;  // key count and the three modes
        // Seven four-byte members: six floats and the weighted mode.
        static constexpr size_t kKeySize = 28;

        static void Read(ValueReader& t, Native& curve)
        {
            CachedReader& r = t.GetCachedReader();
            // The count is read together with the stored size of one key, so it is judged against
            // 28 bytes per element and not against the size of Keyframe in memory.
            const int32_t count = t.ReadCount(kKeySize);
            dynamic_array<Keyframe> keys(kMemTempAlloc);
            keys.resize_initialized(size_t(count), Keyframe());
            // The members are read one by one in the order Write stores them, which keeps the
            // format independent of how Keyframe is laid out.
            for (Keyframe& k : keys)
            {
                r.Read(k.time);
                r.Read(k.value);
                r.Read(k.inSlope);
                r.Read(k.outSlope);
                r.Read(k.weightedMode);
                r.Read(k.inWeight);
                r.Read(k.outWeight);
            }
            // Matches the alignment Write makes after the keys. It has to come before the three
            // modes even though the keys take whole multiples of four bytes.
            t.Align();
            int32_t pre = 0, post = 0, order = 0;
            r.Read(pre);
            r.Read(post);
            r.Read(order);
            // The curve is changed only after all its parts are read; SetKeys takes the complete
            // list at once.
            curve.SetKeys(keys.data(), count);
            curve.SetPreInfinityInternal(pre);
            curve.SetPostInfinityInternal(post);
            curve.SetRotationOrder(order);
        }

        static constexpr const char* kTypeName = "AnimationCurve";

        // Members sought by name; an absent one keeps the curve's value.
        static void SafeRead(ValueSafeReader& t, Native& curve)
        {
            // Starts from the keys the curve already has, so that a tree without "m_Curve" puts
            // the same keys back below.
            dynamic_array<Keyframe> keys(kMemTempAlloc);
            for (int32_t i = 0; i < curve.GetKeyCount(); ++i)
                keys.push_back(curve.GetKey(i));
            if (t.BeginTransfer("m_Curve", "vector", nullptr, true) != ValueSafeReader::kNotFound)
            {
                int32_t size = int32_t(keys.size());
                if (t.BeginArrayTransfer("Array", "Array", size) != ValueSafeReader::kNotFound)
                {
                    // The stored count is checked before it sizes the list, and the checked value
                    // is also the one used for the elements.
                    size = t.CheckArrayCount(size);
                    // The list gets its full size first because the callback writes to keys[i];
                    // growing it during the read could move the keys.
                    keys.resize_initialized(size_t(size), Keyframe());
                    t.TransferArrayElements(size, "Keyframe", true, [&](int32_t i, int, ConversionFunction) {
                        Keyframe& k = keys[size_t(i)];
                        t.Transfer(k.time, "time");
                        t.Transfer(k.value, "value");
                        t.Transfer(k.inSlope, "inSlope");
                        t.Transfer(k.outSlope, "outSlope");
                        t.Transfer(k.weightedMode, "weightedMode");
                        t.Transfer(k.inWeight, "inWeight");
                        t.Transfer(k.outWeight, "outWeight");
                    });
                    t.EndArrayTransfer();
                }
                t.EndTransfer();
            }
            // The three modes are seeded with the curve's current values, since Transfer leaves a
            // variable alone when its member is absent.
            int32_t pre = curve.GetPreInfinityInternal(), post = curve.GetPostInfinityInternal(),
                    order = curve.GetRotationOrder();
            t.Transfer(pre, "m_PreInfinity");
            t.Transfer(post, "m_PostInfinity");
            t.Transfer(order, "m_RotationOrder");
            curve.SetKeys(keys.data(), int32_t(keys.size()));
            curve.SetPreInfinityInternal(pre);
            curve.SetPostInfinityInternal(post);
            curve.SetRotationOrder(order);
        }

        // The key count comes first, then 28 bytes per key. A curve with two keys takes 4 + 56 +
        // 12 = 72 bytes.
        static void Write(CachedWriter& w, const Native& curve)
        {
            const int32_t count = curve.GetKeyCount();
            w.Write(count);
            for (int32_t i = 0; i < count; ++i)
            {
                const Keyframe& k = curve.GetKey(i);
                w.Write(k.time);
                w.Write(k.value);
                w.Write(k.inSlope);
                w.Write(k.outSlope);
                w.Write(k.weightedMode);
                w.Write(k.inWeight);
                w.Write(k.outWeight);
            }
            w.Align4();
            w.Write(curve.GetPreInfinityInternal());
            w.Write(curve.GetPostInfinityInternal());
            w.Write(curve.GetRotationOrder());
        }

        static void Describe(ValueBuilder& t, const char* name, uint32_t metaFlags)
        {
            t.BeginTransfer(name, "AnimationCurve", nullptr, metaFlags);
            // The version belongs to the node begun just before, so it is set ahead of any child;
            // the keyframe node gets its own in the same way.
            t.SetVersion(2);
            t.BeginTransfer("m_Curve", "vector", nullptr, 1);
            t.BeginArrayTransfer("Array", "Array", nullptr, 0);
            // One "data" node describes all elements of the array, so the description is the same
            // for an empty curve and a long one.
            t.BeginTransfer("data", "Keyframe", nullptr, 0);
            t.SetVersion(3);
            static const char* const kFloats[] = {"time", "value", "inSlope", "outSlope"};
            for (const char* leaf : kFloats)
                DescribeLeaf(t, leaf, "float", 4);
            DescribeLeaf(t, "weightedMode", "int", 4);
            DescribeLeaf(t, "inWeight", "float", 4);
            DescribeLeaf(t, "outWeight", "float", 4);
            t.EndTransfer();
            t.EndArrayTransfer();
            // Records the alignment that Read and Write make between the keys and the modes.
            t.Align();
            t.EndTransfer();
            DescribeLeaf(t, "m_PreInfinity", "int", 4, 1);
            DescribeLeaf(t, "m_PostInfinity", "int", 4, 1);
            DescribeLeaf(t, "m_RotationOrder", "int", 4, 1);
            t.EndTransfer();
        }
    };

    struct GradientForm
    {
        typedef Gradient Native;
        // 8 x 16 bytes of colour, 16 x 2 of times, 4 for the mode, 2 for the counts and 2 of
        // padding add up to 168. The layout is fixed, so this is also the exact size.
        static constexpr size_t kMinimumSize = 168;  // 8 colours, 16 times, mode, two counts, padding

        static void Read(ValueReader& t, Native& gradient)
        {
            CachedReader& r = t.GetCachedReader();
            // All eight keys are stored, however many are in use. GetKey returns a reference, so
            // the channels are read straight into the gradient.
            for (int i = 0; i < Gradient::kMaxKeys; ++i)
            {
                ColorRGBAf& key = gradient.GetKey(i);
                r.Read(key.r);
                r.Read(key.g);
                r.Read(key.b);
                r.Read(key.a);
            }
            // The eight colour times come as one block, followed by the eight alpha times. Reading
            // them in pairs would mix up the two sets.
            for (int i = 0; i < Gradient::kMaxKeys; ++i)
            {
                uint16_t time = 0;
                r.Read(time);
                gradient.SetColorTime(i, time);
            }
            for (int i = 0; i < Gradient::kMaxKeys; ++i)
            {
                uint16_t time = 0;
                r.Read(time);
                gradient.SetAlphaTime(i, time);
            }
            int32_t mode = 0;
            uint8_t colorKeys = 0, alphaKeys = 0;
            r.Read(mode);
            r.Read(colorKeys);
            r.Read(alphaKeys);
            // The mode and the two counts take six bytes; aligning skips the two bytes that pad
            // them to eight.
            t.Align();
            gradient.SetMode(mode);
            gradient.SetNumColorKeys(colorKeys);
            gradient.SetNumAlphaKeys(alphaKeys);
        }

        static constexpr const char* kTypeName = "Gradient";

        static void SafeRead(ValueSafeReader& t, Native& gradient)
        {
            // The longest name, such as "ctime7", needs seven bytes with its terminator. A longer
            // prefix or a two-digit index would need a larger buffer.
            char name[8];
            for (int i = 0; i < Gradient::kMaxKeys; ++i)
            {
                std::snprintf(name, sizeof(name), "key%d", i);
                // A missing key keeps the colour the gradient already has and must not be ended,
                // as it was never entered.
                if (t.BeginTransfer(name, "ColorRGBA", nullptr, true) == ValueSafeReader::kNotFound)
                    continue;
                ColorRGBAf& key = gradient.GetKey(i);
                t.Transfer(key.r, "r");
                t.Transfer(key.g, "g");
                t.Transfer(key.b, "b");
                t.Transfer(key.a, "a");
                t.EndTransfer();
            }
            for (int i = 0; i < Gradient::kMaxKeys; ++i)
            {
                // Both times are looked up in one round here because members are found by name,
                // not by position. They start from the current values, so an absent one is set
                // back unchanged.
                uint16_t colorTime = gradient.GetColorTime(i), alphaTime = gradient.GetAlphaTime(i);
                std::snprintf(name, sizeof(name), "ctime%d", i);
                t.Transfer(colorTime, name);
                std::snprintf(name, sizeof(name), "atime%d", i);
                t.Transfer(alphaTime, name);
                gradient.SetColorTime(i, colorTime);
                gradient.SetAlphaTime(i, alphaTime);
            }
            int32_t mode = gradient.GetMode();
            // The counts are stored as single bytes, so they are narrowed to that type before
            // being looked up.
            uint8_t colorKeys = uint8_t(gradient.GetNumColorKeys()), alphaKeys = uint8_t(gradient.GetNumAlphaKeys());
            t.Transfer(mode, "m_Mode");
            t.Transfer(colorKeys, "m_NumColorKeys");
            t.Transfer(alphaKeys, "m_NumAlphaKeys");
            gradient.SetMode(mode);
            gradient.SetNumColorKeys(colorKeys);
            gradient.SetNumAlphaKeys(alphaKeys);
        }

        static void Write(CachedWriter& w, const Native& gradient)
        {
            for (int i = 0; i < Gradient::kMaxKeys; ++i)
            {
                const ColorRGBAf& key = gradient.GetKey(i);
                w.Write(key.r);
                w.Write(key.g);
                w.Write(key.b);
                w.Write(key.a);
            }
            // The written width follows the getter's return type, which has to stay at the two
            // bytes Read takes for each time.
            for (int i = 0; i < Gradient::kMaxKeys; ++i)
                w.Write(gradient.GetColorTime(i));
            for (int i = 0; i < Gradient::kMaxKeys; ++i)
                w.Write(gradient.GetAlphaTime(i));
            w.Write(gradient.GetMode());
            // The casts fix the stored width at one byte per count; writing the getters' own type
            // could shift everything behind them.
            w.Write(uint8_t(gradient.GetNumColorKeys()));
            w.Write(uint8_t(gradient.GetNumAlphaKeys()));
            w.Align4();
        }

        static void Describe(ValueBuilder& t, const char* name, uint32_t metaFlags)
        {
            static const char* const kRGBA[] = {"r", "g", "b", "a"};
            char leaf[8];
            t.BeginTransfer(name, "Gradient", nullptr, metaFlags);
            t.SetVersion(2);
            for (int i = 0; i < Gradient::kMaxKeys; ++i)
            {
                std::snprintf(leaf, sizeof(leaf), "key%d", i);
                t.BeginTransfer(leaf, "ColorRGBA", nullptr, 1 | 0x200000);
                for (const char* channel : kRGBA)
                    DescribeLeaf(t, channel, "float", 4, 1);
                t.EndTransfer();
            }
            // Finishes all "ctime" leaves before the first "atime" leaf, in line with the two
            // blocks in the stream.
            for (const char* prefix : {"ctime", "atime"})
                for (int i = 0; i < Gradient::kMaxKeys; ++i)
                {
                    std::snprintf(leaf, sizeof(leaf), "%s%d", prefix, i);
                    DescribeLeaf(t, leaf, "UInt16", 2, 1);
                }
            DescribeLeaf(t, "m_Mode", "int", 4, 1);
            DescribeLeaf(t, "m_NumColorKeys", "UInt8", 1, 1);
            DescribeLeaf(t, "m_NumAlphaKeys", "UInt8", 1, 1);
            // Covers the two bytes of padding after the counts.
            t.Align();
            t.EndTransfer();
        }
    };

    struct RectOffsetForm
    {
        typedef RectOffset Native;
        // Four integers of four bytes each, with no count or padding, so each value takes exactly
        // 16 bytes.
        static constexpr size_t kMinimumSize = 16;

        static void Read(ValueReader& t, Native& offset)
        {
            CachedReader& r = t.GetCachedReader();
            // The order left, right, top, bottom is the format; Write and Describe repeat it,
            // while SafeRead finds the sides by name.
            r.Read(offset.left);
            r.Read(offset.right);
            r.Read(offset.top);
            r.Read(offset.bottom);
        }

        static constexpr const char* kTypeName = "RectOffset";

        static void SafeRead(ValueSafeReader& t, Native& offset)
        {
            // Reads directly into the offset, so a side that is absent keeps the value it had.
            t.Transfer(offset.left, "m_Left");
            t.Transfer(offset.right, "m_Right");
            t.Transfer(offset.top, "m_Top");
            t.Transfer(offset.bottom, "m_Bottom");
        }

        static void Write(CachedWriter& w, const Native& offset)
        {
            w.Write(offset.left);
            w.Write(offset.right);
            w.Write(offset.top);
            w.Write(offset.bottom);
        }

        static void Describe(ValueBuilder& t, const char* name, uint32_t metaFlags)
        {
            t.BeginTransfer(name, "RectOffset", nullptr, metaFlags);
            for (const char* side : {"m_Left", "m_Right", "m_Top", "m_Bottom"})
                DescribeLeaf(t, side, "int", 4);
            t.EndTransfer();
        }
    };

    // A compound node: entered by name in the converting read (skipped when absent), described in
    // the type tree, nothing in the streams.
    template<class Transfer>
    bool BeginStyleNode(Transfer& t, const char* name, const char* type, uint32_t metaFlags = 0)
    {
        // Only the converting read can return false. Callers then skip the members and must not
        // call EndStyleNode, because no node is open.
        if constexpr (std::is_same_v<Transfer, ValueSafeReader>)
            return t.BeginTransfer(name, type, nullptr, true) != ValueSafeReader::kNotFound;
        else if constexpr (std::is_same_v<Transfer, ValueBuilder>)
            t.BeginTransfer(name, type, nullptr, metaFlags);
        return true;
    }

    template<class Transfer>
    void EndStyleNode(Transfer& t)
    {
        // Applies to the same transfers that open a node in BeginStyleNode; for the streams it
        // compiles to nothing.
        if constexpr (std::is_same_v<Transfer, ValueSafeReader> || std::is_same_v<Transfer, ValueBuilder>)
            t.EndTransfer();
    }

    template<class Transfer>
    void TransferStylePPtr(Transfer& t, const char* name, const char* type, int32_t& instanceID)
    {
        // If the node is absent, the instance ID keeps its current value.
        if (!BeginStyleNode(t, name, type))
            return;
        t.TransferPPtr(instanceID, nullptr);
        EndStyleNode(t);
    }

    template<class Transfer>
    void TransferStyleOffset(Transfer& t, const char* name, RectOffset& offset)
    {
        if (!BeginStyleNode(t, name, "RectOffset"))
            return;
        // These names and their order repeat those of RectOffsetForm, so an offset inside a style
        // is stored like one in a field of its own.
        t.Transfer(offset.left, "m_Left");
        t.Transfer(offset.right, "m_Right");
        t.Transfer(offset.top, "m_Top");
        t.Transfer(offset.bottom, "m_Bottom");
        EndStyleNode(t);
    }

    // A stored byte other than 0 or 1 must not land in a bool as it is.
    template<class Transfer>
    void TransferStyleFlag(Transfer& t, const char* name, bool& flag)
    {
        // Only the streamed read needs the detour through a byte: a stored 2 becomes true, whereas
        // a bool holding that bit pattern would have undefined behaviour.
        if constexpr (std::is_same_v<Transfer, ValueReader>)
        {
            uint8_t byte = 0;
            t.GetCachedReader().Read(byte);
            flag = byte != 0;
        }
        else
            t.Transfer(flag, name);
    }

    // The position in this list is the index into style.states, so the two orders have to stay in
    // step.
    const char* const kStyleStateNames[GUIStyle::kStateCount] = {"m_Normal", "m_Hover", "m_Active", "m_Focused",
        "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};

    // One order for the streams, the type tree and the members sought by the converting read.
    template<class Transfer>
    void TransferStyleMembers(Transfer& t, GUIStyle& style)
    {
        // Handles all four directions for a style, so moving a member changes the stored format as
        // well as the type tree. The name has variable length, which is why an alignment follows
        // it.
        t.Transfer(style.name, "m_Name");
        t.Align();
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
        {
            GUIStyleState& state = style.states[i];
            // A state missing from the tree keeps its values, and the loop goes on with the next
            // one.
            if (!BeginStyleNode(t, kStyleStateNames[i], "GUIStyleState"))
                continue;
            TransferStylePPtr(t, "m_Background", "PPtr<Texture2D>", state.background);
            if (BeginStyleNode(t, "m_TextColor", "ColorRGBA", 0x200000))
            {
                t.Transfer(state.textColor.r, "r", 1);
                t.Transfer(state.textColor.g, "g", 1);
                t.Transfer(state.textColor.b, "b", 1);
                t.Transfer(state.textColor.a, "a", 1);
                EndStyleNode(t);
            }
            EndStyleNode(t);
        }
        TransferStyleOffset(t, "m_Border", style.border);
        TransferStyleOffset(t, "m_Margin", style.margin);
        TransferStyleOffset(t, "m_Padding", style.padding);
        TransferStyleOffset(t, "m_Overflow", style.overflow);
        TransferStylePPtr(t, "m_Font", "PPtr<Font>", style.font);
        t.Transfer(style.fontSize, "m_FontSize");
        t.Transfer(style.fontStyle, "m_FontStyle");
        t.Transfer(style.alignment, "m_Alignment");
        // The two flags take two bytes, and the alignment after them brings the text clipping back
        // to a four-byte boundary.
        TransferStyleFlag(t, "m_WordWrap", style.wordWrap);
        TransferStyleFlag(t, "m_RichText", style.richText);
        t.Align();
        t.Transfer(style.textClipping, "m_TextClipping");
        t.Transfer(style.imagePosition, "m_ImagePosition");
        // The braces matter in the converting read: when the offset is absent, neither its members
        // nor the end of the node may be touched.
        if (BeginStyleNode(t, "m_ContentOffset", "Vector2f", 0x200000))
        {
            t.Transfer(style.contentOffset.x, "x");
            t.Transfer(style.contentOffset.y, "y");
            EndStyleNode(t);
        }
        t.Transfer(style.fixedWidth, "m_FixedWidth");
        t.Transfer(style.fixedHeight, "m_FixedHeight");
        // The closing alignment pads the two stretch flags to four bytes, so the next style in an
        // array starts on a boundary.
        TransferStyleFlag(t, "m_StretchWidth", style.stretchWidth);
        TransferStyleFlag(t, "m_StretchHeight", style.stretchHeight);
        t.Align();
    }

    // The smallest size counts 12 bytes per object reference: name length 4, eight states of 28 =
    // 224, four offsets of 16 = 64, font 12, three integers 12, flags 4, two integers 8, content
    // offset 8, fixed sizes 8 and flags 4, together 348. It has to be worked out again when
    // TransferStyleMembers changes.
    struct GUIStyleForm
    {
        typedef GUIStyle Native;
        // An empty name, eight states, four offsets, the font and the scalars with their padding.
        static constexpr size_t kMinimumSize = 348;
        static constexpr const char* kTypeName = "GUIStyle";

        static void Read(ValueReader& t, Native& style) { TransferStyleMembers(t, style); }
        static void SafeRead(ValueSafeReader& t, Native& style) { TransferStyleMembers(t, style); }

        static void Write(ValueWriter& t, const Native& style)
        {
            // The shared member function takes a style it may change, since it also serves the
            // reads. The copy lets it run on a const value.
            Native copy = style;
            TransferStyleMembers(t, copy);
        }

        static void Describe(ValueBuilder& t, const char* name, uint32_t metaFlags)
        {
            // A default style is enough, because the tree depends on member types and not on their
            // values.
            Native style;
            t.BeginTransfer(name, kTypeName, nullptr, metaFlags);
            TransferStyleMembers(t, style);
            t.EndTransfer();
        }

        // The eight backgrounds, then the font.
        static void VisitReferences(PPtrRemapTransfer& t, Native& style)
        {
            // Iterates by reference so that a remapped ID lands in the style the caller passed in,
            // not in a copy of the state.
            for (GUIStyleState& state : style.states)
                VisitStyleReference(t, state.background);
            VisitStyleReference(t, style.font);
        }

        static void VisitStyleReference(PPtrRemapTransfer& t, int32_t& instanceID)
        {
            // The transfer works on a local copy, and the result is taken over only when it is
            // reading references. Otherwise the visit leaves the style as it was.
            int32_t id = instanceID;
            t.TransferPPtr(id, nullptr);
            if (t.IsReadingPPtr())
                instanceID = id;
        }
    };

    // Streams other than the style's are written from the cached writer alone.
    template<class Form>
    void WriteForm(ValueWriter& t, const typename Form::Native& value)
    {
        // The style needs the whole transfer because its members also include object references;
        // the other forms hold plain numbers that the cached writer can store.
        if constexpr (std::is_same_v<Form, GUIStyleForm>)
            Form::Write(t, value);
        else
            Form::Write(t.GetCachedWriter(), value);
    }

    template<class Form>
    void AfterValueRead(ScriptingObjectPtr wrapper, ScriptingClassPtr klass)
    {
        // Only styles have this callback. For the other forms the function is empty, so the
        // callers need no test of their own.
        if constexpr (std::is_same_v<Form, GUIStyleForm>)
            ManagedValueCopies::CallInternalOnAfterDeserialize(wrapper, klass);
    }

    // The converting read looks the method up on the module's style class.
    ScriptingClassPtr ModuleStyleClass(ScriptingClassPtr fallback)
    {
        // The class passed in, which is the field's element class, is used only if the module has
        // none.
        ScriptingClassPtr klass = GetIMGUIModule().GetGUIStyleClass();
        return klass ? klass : fallback;
    }

    // ---- streamed read ------------------------------------------------------------------------

    // The wrapper to read into: the one held, else a new one.
    template<class Form>
    ScriptingObjectPtr StoreReadValue(ScriptingObjectPtr wrapper, ScriptingClassPtr klass,
        const typename Form::Native& value)
    {
        // A wrapper already held is kept, so other references to it see the new value too. The
        // caller must store the result, as it may be a new object.
        if (!wrapper)
            wrapper = NewValueWrapper(klass);
        // If no wrapper could be made, or it has no native value, the value is dropped and the
        // wrapper, possibly null, is still returned.
        if (typename Form::Native* native = NativeOfWrapper<typename Form::Native>(wrapper))
            *native = value;
        return wrapper;
    }

    template<class Form>
    void ReadValueSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        typename Form::Native value;
        // The value is read before the address is tested, so the stream moves past it even when
        // there is no field to store into.
        Form::Read(ctx.GetTransfer<ValueReader>(), value);
        if (char* address = ctx.FieldAddress(c))
        {
            ScriptingObjectPtr wrapper = StoreReadValue<Form>(ScriptFieldAccess::LoadReference(address), c.elementClass,
                value);
            ScriptingApi::StoreReference(address, wrapper);
            // The callback runs once the value is in place and the wrapper is in the field, on the
            // wrapper's actual class, which may derive from the field's type.
            AfterValueRead<Form>(wrapper, wrapper ? ScriptingApi::ObjectClass(wrapper) : nullptr);
        }
    }

    // The array is re-created when its length differs; elements keep their wrappers.
    template<class Form>
    void ReadValueArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ValueReader& t = ctx.GetTransfer<ValueReader>();
        // The count is read with the form's smallest stored size, so for a style it is judged
        // against at least 348 bytes per element.
        const int32_t n = t.ReadCount(Form::kMinimumSize);
        ScriptArrayTarget& target = *ctx.arrayTarget;
        // An array of the right length is reused together with its wrappers. A target of length 3
        // with 5 stored values gets a new array, whose slots then receive new wrappers.
        if (target.count != n || !target.array)
        {
            target.array = ScriptingApi::NewArray(c.elementClass, int32_t(kWrapperSlot), n);
            target.count = n;
        }
        for (int32_t i = 0; i < n; ++i)
        {
            typename Form::Native value;
            Form::Read(t, value);
            // Checked only after the value has been read: without an array the remaining elements
            // must still be consumed, or the data behind them would be read from the wrong
            // position.
            if (!target.array)
                continue;
            ScriptingObjectPtr held = ScriptFieldAccess::LoadReference(
                ScriptingArrayElementPtr(target.array, int32_t(kWrapperSlot), i));
            ScriptingObjectPtr wrapper = StoreReadValue<Form>(held, c.elementClass, value);
            Scripting::SetArrayElement(target.array, i, wrapper);
            AfterValueRead<Form>(wrapper, wrapper ? ScriptingApi::ObjectClass(wrapper) : nullptr);
        }
        // Pairs with the alignment at the end of WriteValueArray.
        t.Align();
    }

    // ---- streamed write -----------------------------------------------------------------------

    // A copy of the native value behind the wrapper; a null wrapper gives a new default wrapper's.
    template<class Form>
    typename Form::Native WrittenValue(ScriptingObjectPtr wrapper, ScriptingClassPtr klass)
    {
        // The new wrapper only supplies the default its constructor gives and is not stored, so
        // writing leaves a null field null.
        if (!wrapper)
            wrapper = NewValueWrapper(klass);
        const typename Form::Native* native = NativeOfWrapper<typename Form::Native>(wrapper);
        // Falls back to the native type's own default when there is no wrapper or no native value
        // behind it.
        return native ? *native : typename Form::Native();
    }

    template<class Form>
    void WriteValueSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        // Taking a copy means the native value behind the wrapper is not what the writer works on.
        const typename Form::Native value = WrittenValue<Form>(ScriptFieldAccess::LoadReference(ctx.FieldAddress(c)),
            c.elementClass);
        WriteForm<Form>(ctx.GetTransfer<ValueWriter>(), value);
    }

    // A null element is written as the default value.
    template<class Form>
    void WriteValueArray(const SerializationCommand&, CommandExecutionContext& ctx)
    {
        ValueWriter& t = ctx.GetTransfer<ValueWriter>();
        CachedWriter& w = t.GetCachedWriter();
        const ScriptArrayTarget& target = *ctx.arrayTarget;
        // A negative count or a missing array is written as an empty array, so the stream does not
        // tell null from empty.
        const int32_t count = target.count < 0 || !target.array ? 0 : target.count;
        w.Write(count);
        for (int32_t i = 0; i < count; ++i)
        {
            // Unlike a null single field, a null element uses the native type's default directly
            // and makes no wrapper. It still has to be written, because the count includes it.
            const typename Form::Native* native = NativeOfWrapper<typename Form::Native>(
                ScriptFieldAccess::LoadReference(ScriptingArrayElementPtr(target.array, int32_t(kWrapperSlot), i)));
            WriteForm<Form>(t, native ? *native : typename Form::Native());
        }
        w.Align4();
    }

    // ---- type tree ----------------------------------------------------------------------------

    template<class Form>
    void DescribeValueSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Form::Describe(ctx.GetTransfer<ValueBuilder>(), c.fieldName, c.metaFlags);
    }

    template<class Form>
    void DescribeValueArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ValueBuilder& t = ctx.GetTransfer<ValueBuilder>();
        // An array is described as a "vector" node around an "Array" node with one "data" element,
        // the same names SafeReadNativeArray looks for.
        t.BeginTransfer(c.fieldName, "vector", nullptr, c.metaFlags);
        t.BeginArrayTransfer("Array", "Array", nullptr, 0);
        Form::Describe(t, "data", 0);
        t.EndArrayTransfer();
        // Stands for the alignment the streams make after the last element.
        t.Align();
        t.EndTransfer();
    }

    // ---- converting read ------------------------------------------------------------------------

    // Read into the type's default value; the field gets it when the node is there.
    template<class Form>
    void SafeReadNativeSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ValueSafeReader& t = ctx.GetTransfer<ValueSafeReader>();
        // When the node is absent, the field keeps its wrapper and its value.
        if (t.BeginTransfer(c.fieldName, Form::kTypeName, nullptr, true) == ValueSafeReader::kNotFound)
            return;
        // Starts from the type's default, not from the field's value: a member missing inside a
        // present node therefore ends up at the default.
        typename Form::Native value;
        Form::SafeRead(t, value);
        t.EndTransfer();
        if (char* address = ctx.FieldAddress(c))
        {
            ScriptingObjectPtr wrapper = StoreReadValue<Form>(ScriptFieldAccess::LoadReference(address), c.elementClass,
                value);
            // Storing is needed even though a held wrapper is unchanged, because StoreReadValue
            // may have made a new one.
            ScriptingApi::StoreReference(address, wrapper);
            AfterValueRead<Form>(wrapper, ModuleStyleClass(c.elementClass));
        }
    }

    template<class Form>
    void SafeReadNativeArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ValueSafeReader& t = ctx.GetTransfer<ValueSafeReader>();
        // A missing "vector" node leaves the field's array alone, in contrast to a missing "Array"
        // node, which leads to an empty array below.
        if (t.BeginTransfer(c.fieldName, "vector", nullptr, true) == ValueSafeReader::kNotFound)
            return;
        std::vector<typename Form::Native> values;
        int32_t size = 0;
        if (t.BeginArrayTransfer("Array", "Array", size) != ValueSafeReader::kNotFound)
        {
            // The checked count sizes the list before the elements are read, so the callback can
            // index it by element number.
            size = t.CheckArrayCount(size);
            values.resize(size_t(size));
            t.TransferArrayElements(size, Form::kTypeName, true, [&](int32_t i, int, ConversionFunction) {
                Form::SafeRead(t, values[size_t(i)]);
            });
            t.EndArrayTransfer();
        }
        t.EndTransfer();
        // All elements are in native memory by now, and the tree's nodes are closed before managed
        // objects are made or changed.
        const int32_t n = int32_t(values.size());
        ScriptArrayTarget& target = *ctx.arrayTarget;
        if (target.count != n || !target.array)
        {
            target.array = ScriptingApi::NewArray(c.elementClass, int32_t(kWrapperSlot), n);
            target.count = n;
        }
        for (int32_t i = 0; i < n && target.array; ++i)
        {
            // The wrapper already in the slot is passed on, so a reused array keeps its element
            // objects and only their native values change.
            ScriptingObjectPtr held = ScriptFieldAccess::LoadReference(
                ScriptingArrayElementPtr(target.array, int32_t(kWrapperSlot), i));
            Scripting::SetArrayElement(target.array, i, StoreReadValue<Form>(held, c.elementClass, values[size_t(i)]));
        }
        // The callbacks run in a second pass, so all styles of the array have been stored before
        // the first one is called.
        if constexpr (std::is_same_v<Form, GUIStyleForm>)
            for (int32_t i = 0; i < n && target.array; ++i)
                ManagedValueCopies::CallInternalOnAfterDeserialize(
                    ScriptFieldAccess::LoadReference(ScriptingArrayElementPtr(target.array, int32_t(kWrapperSlot), i)),
                    ModuleStyleClass(c.elementClass));
    }

    // ---- reference remapping --------------------------------------------------------------------

    // No references inside: copied out and back, so a null field ends up holding a default instance.
    template<class Form>
    void RemapNativeSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        char* address = ctx.FieldAddress(c);
        typename Form::Native value;
        // A null wrapper leaves the value at the type's default, which is then stored in a new
        // wrapper at the end.
        if (const typename Form::Native* native = NativeOfWrapper<typename Form::Native>(
                ScriptFieldAccess::LoadReference(address)))
            value = *native;
        // Flags are pushed only for offsets and styles, and only when not zero. The condition for
        // the pop below must stay identical, or the transfer's flag stack would no longer balance.
        if ((std::is_same_v<Form, RectOffsetForm> || std::is_same_v<Form, GUIStyleForm>)&&c.metaFlags != 0)
            ctx.GetTransfer<PPtrRemapTransfer>().PushMetaFlags(c.metaFlags);
        if constexpr (std::is_same_v<Form, GUIStyleForm>)
            Form::VisitReferences(ctx.GetTransfer<PPtrRemapTransfer>(), value);
        if ((std::is_same_v<Form, RectOffsetForm> || std::is_same_v<Form, GUIStyleForm>)&&c.metaFlags != 0)
            ctx.GetTransfer<PPtrRemapTransfer>().PopMetaFlags();
        // The references were remapped in the copy, so the value has to be written back for the
        // change to reach the wrapper.
        if (address)
            ScriptingApi::StoreReference(address,
                StoreReadValue<Form>(ScriptFieldAccess::LoadReference(address), c.elementClass, value));
    }

    template<class Form>
    void RemapNativeArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ScriptArrayTarget& target = *ctx.arrayTarget;
        // Unlike the reads, remapping never creates an array: a null or empty one is left as it
        // is, and no flags are pushed.
        if (!target.array || target.count <= 0)
            return;
        PPtrRemapTransfer& t = ctx.GetTransfer<PPtrRemapTransfer>();
        // Computed once, so the push and the pop depend on the same answer.
        const bool pushes = (std::is_same_v<Form, RectOffsetForm> || std::is_same_v<Form, GUIStyleForm>)&&c.metaFlags !=
            0;
        if (pushes)
            t.PushMetaFlags(c.metaFlags);
        // Styles: every element's references are visited under one push.
        std::vector<typename Form::Native> values(size_t(target.count));
        for (int32_t i = 0; i < target.count; ++i)
        {
            // A null element keeps the default from the vector, and the second loop gives its slot
            // a new wrapper holding that default.
            if (const typename Form::Native* native = NativeOfWrapper<typename Form::Native>(
                    ScriptFieldAccess::LoadReference(ScriptingArrayElementPtr(target.array, int32_t(kWrapperSlot), i))))
                values[size_t(i)] = *native;
            if constexpr (std::is_same_v<Form, GUIStyleForm>)
                Form::VisitReferences(t, values[size_t(i)]);
        }
        if (pushes)
            t.PopMetaFlags();
        // Writing back starts only after all elements are visited and the flags are popped, so the
        // wrappers do not change during the visits.
        for (int32_t i = 0; i < target.count; ++i)
        {
            ScriptingObjectPtr held = ScriptFieldAccess::LoadReference(
                ScriptingArrayElementPtr(target.array, int32_t(kWrapperSlot), i));
            Scripting::SetArrayElement(target.array, i, StoreReadValue<Form>(held, c.elementClass, values[size_t(i)]));
        }
    }

    template<class Form>
    ScriptingTraitsRow RowOfKind(uint8_t kind)
    {
        // Each row holds the function for a single field, then the one for an array, and null as
        // its third entry. Swapping the first two would compile, since their signatures are the
        // same.
        switch (kind)
        {
            case kTransferKindStreamedRead:
                return ScriptingTraitsRow{ReadValueSingle<Form>, ReadValueArray<Form>, nullptr};
            case kTransferKindStreamedWrite:
                return ScriptingTraitsRow{WriteValueSingle<Form>, WriteValueArray<Form>, nullptr};
            case kTransferKindTypeTree:
                return ScriptingTraitsRow{DescribeValueSingle<Form>, DescribeValueArray<Form>, nullptr};
            case kTransferKindSafeRead:
                return ScriptingTraitsRow{SafeReadNativeSingle<Form>, SafeReadNativeArray<Form>, nullptr};
            case kTransferKindRemapPPtr:
                return ScriptingTraitsRow{RemapNativeSingle<Form>, RemapNativeArray<Form>, nullptr};
            // A kind not listed here gets a row of nulls, which means these value types have no
            // function for it.
            default: return ScriptingTraitsRow{nullptr, nullptr, nullptr};
        }
    }
}

void FillNativeValueScriptingTraitsRows(uint8_t kind, ScriptingTraitsRows& rows)
{
    using namespace NativeValueFieldExecutors;
    // Only these four rows are set, and whatever they held before is replaced. A new value type
    // needs a form with the same members and a line here.
    rows.animationCurve = RowOfKind<CurveForm>(kind);
    rows.gradient = RowOfKind<GradientForm>(kind);
    rows.rectOffset = RowOfKind<RectOffsetForm>(kind);
    rows.guiStyle = RowOfKind<GUIStyleForm>(kind);
}
