#include "Modules/Analytics/CoreStats/RemoteConfigRead.h"

#include <cmath>
#include <cstdio>

#include "Runtime/Serialize/PersistentManager.h"

uint64_t RemoteConfigIntegerBits(const RemoteConfigValue& node)
{
    switch (node.type)
    {
        case RemoteConfigValue::kInt32: return uint64_t(int64_t(node.scalar.int32Value));
        case RemoteConfigValue::kInt64: return uint64_t(node.scalar.int64Value);
        case RemoteConfigValue::kUInt64: return node.scalar.uint64Value;
        case RemoteConfigValue::kDouble:
        {
            const double d = node.scalar.doubleValue;
            if (!(d > 0.0))
                return 0;
            if (d >= 18446744073709551616.0)
                return UINT64_MAX;
            return uint64_t(d);
        }
        case RemoteConfigValue::kBool: return node.scalar.boolValue ? 1 : 0;
        default: return 0;
    }
}

double RemoteConfigFloating(const RemoteConfigValue& node)
{
    switch (node.type)
    {
        case RemoteConfigValue::kInt32: return double(node.scalar.int32Value);
        case RemoteConfigValue::kInt64: return double(node.scalar.int64Value);
        case RemoteConfigValue::kUInt64: return double(node.scalar.uint64Value);
        case RemoteConfigValue::kDouble: return node.scalar.doubleValue;
        case RemoteConfigValue::kBool: return node.scalar.boolValue ? 1.0 : 0.0;
        default: return 0.0;
    }
}

void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, int8_t& v)
{
    v = int8_t(uint8_t(RemoteConfigIntegerBits(node)));
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, uint8_t& v)
{
    v = uint8_t(RemoteConfigIntegerBits(node));
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, int16_t& v)
{
    v = int16_t(uint16_t(RemoteConfigIntegerBits(node)));
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, uint16_t& v)
{
    v = uint16_t(RemoteConfigIntegerBits(node));
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, int32_t& v)
{
    v = int32_t(uint32_t(RemoteConfigIntegerBits(node)));
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, uint32_t& v)
{
    v = uint32_t(RemoteConfigIntegerBits(node));
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, int64_t& v)
{
    v = int64_t(RemoteConfigIntegerBits(node));
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, uint64_t& v)
{
    v = RemoteConfigIntegerBits(node);
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, bool& v)
{
    v = uint8_t(RemoteConfigIntegerBits(node)) != 0;
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, float& v)
{
    v = float(RemoteConfigFloating(node));
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, double& v)
{
    v = RemoteConfigFloating(node);
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue& node, core::string& v)
{
    v = node.type == RemoteConfigValue::kString ? node.text : core::string();
}

void RemoteConfigRead::ReadValue(const RemoteConfigValue&, Vector2f& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, Vector3f& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, Vector4f& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
    Transfer(v.w, "w");
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, Quaternionf& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
    Transfer(v.w, "w");
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, JSONInt2& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, JSONInt3& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, ColorRGBAf& v)
{
    Transfer(v.r, "r");
    Transfer(v.g, "g");
    Transfer(v.b, "b");
    Transfer(v.a, "a");
}

// One packed value: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, ColorRGBA32& v)
{
    uint32_t packed = uint32_t(v.r) | (uint32_t(v.g) << 8) | (uint32_t(v.b) << 16) | (uint32_t(v.a) << 24);
    Transfer(packed, "rgba");
    v.r = uint8_t(packed);
    v.g = uint8_t(packed >> 8);
    v.b = uint8_t(packed >> 16);
    v.a = uint8_t(packed >> 24);
}

void RemoteConfigRead::ReadValue(const RemoteConfigValue&, Rectf& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.width, "width");
    Transfer(v.height, "height");
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, RectInt& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.width, "width");
    Transfer(v.height, "height");
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, AABB& v)
{
    Transfer(v.m_Center, "m_Center");
    Transfer(v.m_Extent, "m_Extent");
}
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, JSONBoundsInt& v)
{
    Transfer(v.m_Position, "m_Position");
    Transfer(v.m_Size, "m_Size");
}

// "eRC": row R, column C.
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, Matrix4x4f& v)
{
    char name[4] = {'e', '0', '0', 0};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            name[1] = char('0' + row);
            name[2] = char('0' + column);
            Transfer(v.Get(row, column), name);
        }
    }
}

// The tree has no versions: every mask is read as version 1, whose "everything" bit widens.
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, JSONBitField& v)
{
    Transfer(v.m_Bits, "m_Bits");
    if ((v.m_Bits & 0x20u) != 0)
        v.m_Bits |= 0xFFFF0000u;
}

void RemoteConfigRead::ReadValue(const RemoteConfigValue&, JSONPropertyName& v)
{
    Transfer(v.id, "id");
}

void RemoteConfigRead::ReadValue(const RemoteConfigValue&, SphericalHarmonicsL2& v)
{
    char name[8];
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
    {
        std::snprintf(name, sizeof(name), "sh[%2d]", i);
        Transfer(v.sh[i], name);
    }
}

void RemoteConfigRead::ReadValue(const RemoteConfigValue&, RectOffset& v)
{
    Transfer(v.left, "m_Left");
    Transfer(v.right, "m_Right");
    Transfer(v.top, "m_Top");
    Transfer(v.bottom, "m_Bottom");
}

Keyframe RemoteConfigRead::DefaultKeyframe()
{
    Keyframe key;
    key.time = 0.0f;
    key.value = 0.0f;
    key.inSlope = 0.0f;
    key.outSlope = 0.0f;
    key.weightedMode = 0;
    key.inWeight = kDefaultWeight;
    key.outWeight = kDefaultWeight;
    return key;
}

void RemoteConfigRead::ReadValue(const RemoteConfigValue&, Keyframe& v)
{
    Transfer(v.time, "time");
    Transfer(v.value, "value");
    Transfer(v.inSlope, "inSlope");
    Transfer(v.outSlope, "outSlope");
    Transfer(v.weightedMode, "weightedMode");
    Transfer(v.inWeight, "inWeight");
    Transfer(v.outWeight, "outWeight");
}

AnimationCurve RemoteConfigRead::DefaultCurve()
{
    AnimationCurve curve;
    curve.SetKeys(nullptr, 0);
    curve.SetPreInfinityInternal(2);
    curve.SetPostInfinityInternal(2);
    curve.SetRotationOrder(4);
    return curve;
}

void RemoteConfigRead::ReadValue(const RemoteConfigValue&, AnimationCurve& v)
{
    dynamic_array<Keyframe> keys(kMemTempAlloc);
    keys.assign(v.GetKeys().begin(), v.GetKeys().end());
    int32_t pre = v.GetPreInfinityInternal();
    int32_t post = v.GetPostInfinityInternal();
    int32_t order = v.GetRotationOrder();
    Read("m_Curve", [&](const RemoteConfigValue& node) {
        keys.clear();
        if (node.type != RemoteConfigValue::kArray && node.type != RemoteConfigValue::kMixedArray)
            return;
        for (const RemoteConfigValue& element : node.elements)
        {
            Keyframe key = DefaultKeyframe();
            ReadElement(element, key);
            keys.push_back(key);
        }
    });
    Transfer(pre, "m_PreInfinity");
    Transfer(post, "m_PostInfinity");
    Transfer(order, "m_RotationOrder");
    v.SetKeys(keys.data(), int32_t(keys.size()));
    v.SetPreInfinityInternal(pre);
    v.SetPostInfinityInternal(post);
    v.SetRotationOrder(order);
    v.InvalidateCache();
}

// Version 1: each key a packed colour that carries over from the key before when missing.
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, Gradient& v)
{
    static const char* const kKeys[] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimes[] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6",
        "ctime7"};
    static const char* const kAlphaTimes[] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6",
        "atime7"};
    ColorRGBA32 packed(0, 0, 0, 0);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        Transfer(packed, kKeys[i]);
        v.GetKey(i) = ColorRGBAf(packed.r / 255.0f, packed.g / 255.0f, packed.b / 255.0f, packed.a / 255.0f);
    }
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        uint16_t time = v.GetColorTime(i);
        Transfer(time, kColorTimes[i]);
        v.SetColorTime(i, time);
    }
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        uint16_t time = v.GetAlphaTime(i);
        Transfer(time, kAlphaTimes[i]);
        v.SetAlphaTime(i, time);
    }
    int32_t mode = v.GetMode();
    uint8_t colorKeys = uint8_t(v.GetNumColorKeys());
    uint8_t alphaKeys = uint8_t(v.GetNumAlphaKeys());
    Transfer(mode, "m_Mode");
    Transfer(colorKeys, "m_NumColorKeys");
    Transfer(alphaKeys, "m_NumAlphaKeys");
    v.SetMode(mode);
    v.SetNumColorKeys(colorKeys);
    v.SetNumAlphaKeys(alphaKeys);
    v.EnsureTwoColorKeys();
    v.EnsureTwoAlphaKeys();
}

// A found "m_Background" without "instanceID" clears the texture.
void RemoteConfigRead::ReadValue(const RemoteConfigValue&, GUIStyleState& v)
{
    Read("m_Background", [&](const RemoteConfigValue&) {
        int32_t id = 0;
        Transfer(id, "instanceID");
        v.background = id;
    });
    Transfer(v.textColor, "m_TextColor");
}

GUIStyle RemoteConfigRead::DefaultStyle()
{
    return GUIStyle();
}

void RemoteConfigRead::ReadValue(const RemoteConfigValue&, GUIStyle& v)
{
    static const char* const kStates[] = {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover",
        "m_OnActive", "m_OnFocused"};
    Transfer(v.name, "m_Name");
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        Transfer(v.states[i], kStates[i]);
    Transfer(v.border, "m_Border");
    Transfer(v.margin, "m_Margin");
    Transfer(v.padding, "m_Padding");
    Transfer(v.overflow, "m_Overflow");
    Read("m_Font", [&](const RemoteConfigValue&) {
        int32_t id = 0;
        Transfer(id, "instanceID");
        v.font = id;
    });
    Transfer(v.fontSize, "m_FontSize");
    Transfer(v.fontStyle, "m_FontStyle");
    Transfer(v.alignment, "m_Alignment");
    Transfer(v.wordWrap, "m_WordWrap");
    Transfer(v.richText, "m_RichText");
    Transfer(v.textClipping, "m_TextClipping");
    Transfer(v.imagePosition, "m_ImagePosition");
    Transfer(v.contentOffset, "m_ContentOffset");
    Transfer(v.fixedWidth, "m_FixedWidth");
    Transfer(v.fixedHeight, "m_FixedHeight");
    Transfer(v.stretchWidth, "m_StretchWidth");
    Transfer(v.stretchHeight, "m_StretchHeight");
}

void RemoteConfigRead::ReadValue(const RemoteConfigValue&, RemoteConfigObjectReference& v)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID");
    Transfer(pathID, "m_PathID");
    if ((flags & kPersistentReferences) == 0)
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
