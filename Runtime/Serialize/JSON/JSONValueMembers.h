// The members of the engine values that the JSON reader and writer and the remote configuration's
// reader visit, once for all of them, in visiting order. A transfer offers Transfer(value, name,
// metaFlags), SetVersion(version), AddOwnMetaFlags(flags) and, when it reads, GetVersion(). V is
// const for writers; what a read settles afterwards (a version-1 form, a rebuilt cache, at least
// two gradient keys) runs for readers only.
#pragma once

#include <cstdio>
#include <type_traits>

#include "Runtime/Serialize/JSON/JSONTypeNames.h"
#include "Runtime/Serialize/PersistentManager.h"

template<class V>
constexpr bool kJSONReads = !std::is_const_v<V>;

// V is one of the types, const or not.
template<class V, class... T>
concept JSONValueOf = (std::is_same_v<std::remove_const_t<V>, T> || ...);

// Transfers each (member, name) pair in turn with the same meta flags.
template<class Transfer>
void JSONTransferEach(Transfer&, uint32_t)
{
}
template<class Transfer, class M, class... Rest>
void JSONTransferEach(Transfer& t, uint32_t metaFlags, M& member, const char* name, Rest&... rest)
{
    t.Transfer(member, name, metaFlags);
    JSONTransferEach(t, metaFlags, rest...);
}

// x, y and, where the value has them, z and w.
template<class Transfer, JSONValueOf<Vector2f, Vector3f, Vector4f, Quaternionf, JSONInt2, JSONInt3> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    t.AddOwnMetaFlags(0x200000);
    JSONTransferEach(t, 0, v.x, "x", v.y, "y");
    if constexpr (requires { v.z; })
        t.Transfer(v.z, "z", 0);
    if constexpr (requires { v.w; })
        t.Transfer(v.w, "w", 0);
}

template<class Transfer, JSONValueOf<ColorRGBAf> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    t.AddOwnMetaFlags(0x200000);
    JSONTransferEach(t, 1, v.r, "r", v.g, "g", v.b, "b", v.a, "a");
}

// The JSON form; the remote configuration reads its own packed form.
template<class Transfer, JSONValueOf<ColorRGBA32> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    JSONTransferEach(t, 0, v.r, "r", v.g, "g", v.b, "b", v.a, "a");
}

template<class Transfer, JSONValueOf<AABB, JSONBoundsInt> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    if constexpr (JSONValueOf<V, AABB>)
        JSONTransferEach(t, 0, v.m_Center, "m_Center", v.m_Extent, "m_Extent");
    else
        JSONTransferEach(t, 0, v.m_Position, "m_Position", v.m_Size, "m_Size");
}

// x, y, width, height; Rectf declares version 2.
template<class Transfer, JSONValueOf<Rectf, RectInt> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    if constexpr (JSONValueOf<V, Rectf>)
        t.SetVersion(2);
    JSONTransferEach(t, 0, v.x, "x", v.y, "y", v.width, "width", v.height, "height");
}

// "eRC": row R, column C.
template<class Transfer, JSONValueOf<Matrix4x4f> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    char name[4] = {'e', '0', '0', 0};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            name[1] = char('0' + row);
            name[2] = char('0' + column);
            t.Transfer(v.Get(row, column), name, 0);
        }
}

// "sh[ 0]" ... "sh[26]".
template<class Transfer, JSONValueOf<SphericalHarmonicsL2> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    char name[8];
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
    {
        std::snprintf(name, sizeof(name), "sh[%2d]", i);
        t.Transfer(v.sh[i], name, 0);
    }
}

template<class Transfer, JSONValueOf<JSONBitField> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    t.SetVersion(2);
    t.Transfer(v.m_Bits, "m_Bits", 0x400001);
    // Version 1 stored 16 bits: "everything" (bit 5 here) widens to the upper half.
    if constexpr (kJSONReads<V>)
        if (t.GetVersion() == 1 && (v.m_Bits & 32u))
            v.m_Bits |= 0xFFFF0000u;
}

template<class Transfer, JSONValueOf<JSONPropertyName, JSONManagedReferenceId> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    t.Transfer(v.id, "id", 0);
}

template<class Transfer, JSONValueOf<RectOffset> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    JSONTransferEach(t, 0, v.left, "m_Left", v.right, "m_Right", v.top, "m_Top", v.bottom, "m_Bottom");
}

template<class Transfer, JSONValueOf<Keyframe> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    t.SetVersion(3);
    JSONTransferEach(t, 0, v.time, "time", v.value, "value", v.inSlope, "inSlope", v.outSlope, "outSlope");
    JSONTransferEach(t, 0, v.weightedMode, "weightedMode", v.inWeight, "inWeight", v.outWeight, "outWeight");
}

template<class Transfer, JSONValueOf<AnimationCurve> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    t.SetVersion(2);
    dynamic_array<Keyframe> keys(kMemTempAlloc);
    keys.assign(v.GetKeys().begin(), v.GetKeys().end());
    int32_t pre = v.GetPreInfinityInternal(), post = v.GetPostInfinityInternal(), order = v.GetRotationOrder();
    JSONTransferEach(t, 1, keys, "m_Curve", pre, "m_PreInfinity", post, "m_PostInfinity", order, "m_RotationOrder");
    if constexpr (kJSONReads<V>)
    {
        v.SetKeys(keys.data(), int32_t(keys.size()));
        v.SetPreInfinityInternal(pre);
        v.SetPostInfinityInternal(post);
        v.SetRotationOrder(order);
        v.InvalidateCache();
    }
}

inline constexpr const char* kJSONGradientKeys[] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
inline constexpr const char* kJSONGradientColorTimes[] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5",
    "ctime6", "ctime7"};
inline constexpr const char* kJSONGradientAlphaTimes[] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5",
    "atime6", "atime7"};

// Version 1 kept byte colours; a missing key repeats the one before it.
template<class Transfer>
void JSONReadGradientByteKeys(Transfer& t, Gradient& v)
{
    ColorRGBA32 bytes;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        t.Transfer(bytes, kJSONGradientKeys[i], 1);
        v.GetKey(i) = ColorRGBAf(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
    }
}

// The keys' times: colour keys, then alpha keys.
template<class Transfer, class V>
void JSONTransferGradientTimes(Transfer& t, V& v)
{
    for (int alpha = 0; alpha < 2; ++alpha)
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
        {
            uint16_t time = alpha ? v.GetAlphaTime(i) : v.GetColorTime(i);
            t.Transfer(time, alpha ? kJSONGradientAlphaTimes[i] : kJSONGradientColorTimes[i], 1);
            if constexpr (kJSONReads<V>)
                alpha ? v.SetAlphaTime(i, time) : v.SetColorTime(i, time);
        }
}

template<class Transfer, JSONValueOf<Gradient> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    t.SetVersion(2);
    bool byteKeys = false;
    if constexpr (kJSONReads<V>)
    {
        byteKeys = t.GetVersion() <= 1;
        if (byteKeys)
            JSONReadGradientByteKeys(t, v);
    }
    for (int i = 0; i < Gradient::kMaxKeys && !byteKeys; ++i)
        t.Transfer(v.GetKey(i), kJSONGradientKeys[i], 1);
    JSONTransferGradientTimes(t, v);
    int32_t mode = v.GetMode();
    uint8_t colorKeys = uint8_t(v.GetNumColorKeys()), alphaKeys = uint8_t(v.GetNumAlphaKeys());
    JSONTransferEach(t, 1, mode, "m_Mode", colorKeys, "m_NumColorKeys", alphaKeys, "m_NumAlphaKeys");
    if constexpr (kJSONReads<V>)
    {
        v.SetMode(mode);
        v.SetNumColorKeys(colorKeys);
        v.SetNumAlphaKeys(alphaKeys);
        v.EnsureTwoColorKeys();
        v.EnsureTwoAlphaKeys();
    }
}

// {"instanceID": id}; a read starts from 0, so an object without it clears the reference.
template<class Transfer, JSONValueOf<JSONStyleReference, JSONFontReference> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    int32_t id = kJSONReads<V> ? 0 : v.instanceID;
    t.Transfer(id, "instanceID", 0);
    if constexpr (kJSONReads<V>)
        v.instanceID = id;
}

template<class Transfer, JSONValueOf<GUIStyleState> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    JSONStyleReference background = {v.background};
    t.Transfer(background, "m_Background", 0);
    if constexpr (kJSONReads<V>)
        v.background = background.instanceID;
    t.Transfer(v.textColor, "m_TextColor", 0);
}

inline constexpr const char* kJSONStyleStates[] = {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal",
    "m_OnHover", "m_OnActive", "m_OnFocused"};

template<class Transfer, JSONValueOf<GUIStyle> V>
void JSONTransferMembers(Transfer& t, V& v)
{
    t.Transfer(v.name, "m_Name", 0);
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        t.Transfer(v.states[i], kJSONStyleStates[i], 0);
    JSONTransferEach(t, 0, v.border, "m_Border", v.margin, "m_Margin", v.padding, "m_Padding", v.overflow,
        "m_Overflow");
    JSONFontReference font = {v.font};
    t.Transfer(font, "m_Font", 0);
    if constexpr (kJSONReads<V>)
        v.font = font.instanceID;
    JSONTransferEach(t, 0, v.fontSize, "m_FontSize", v.fontStyle, "m_FontStyle", v.alignment, "m_Alignment");
    JSONTransferEach(t, 0, v.wordWrap, "m_WordWrap", v.richText, "m_RichText", v.textClipping, "m_TextClipping",
        v.imagePosition, "m_ImagePosition");
    JSONTransferEach(t, 0, v.contentOffset, "m_ContentOffset", v.fixedWidth, "m_FixedWidth", v.fixedHeight,
        "m_FixedHeight", v.stretchWidth, "m_StretchWidth", v.stretchHeight, "m_StretchHeight");
}

// Whether JSONTransferMembers visits T: the values a transfer reads or writes member by member.
struct JSONMembersProbe
{
    template<class T>
    void Transfer(T&, const char*, uint32_t);
    void SetVersion(int32_t);
    int32_t GetVersion();
    void AddOwnMetaFlags(uint32_t);
};
template<class T>
concept JSONHasMembers = requires(JSONMembersProbe& t, T& v)
{
    JSONTransferMembers(t, v);
};

// An engine object read as {"m_FileID", "m_PathID"}: the instance ID itself, or with persistent
// references the pair the persistent manager turns into one (0 for path 0).
template<class Transfer, class Reference>
void JSONReadObjectReference(Transfer& t, Reference& v, bool persistentReferences)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    t.Transfer(fileID, "m_FileID", 0x800001);
    t.Transfer(pathID, "m_PathID", 0x800001);
    if (!persistentReferences)
    {
        v.instanceID = fileID;
        return;
    }
    v.instanceID = 0;
    if (pathID == 0)
        return;
    if (PersistentManager* manager = GetPersistentManagerPtr())
    {
        LocalSerializedObjectIdentifier stored;
        stored.localSerializedFileIndex = fileID;
        stored.localIdentifierInFile = pathID;
        manager->InstanceIDFromStoredRef(-1, stored, v.instanceID, 0);
    }
}
