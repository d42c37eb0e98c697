#include "Modules/Analytics/CoreStats/RemoteConfigRead.h"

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

void RemoteConfigRead::ReadValue(const RemoteConfigValue&, ColorRGBA32& v)
{
    uint32_t packed = uint32_t(v.r) | (uint32_t(v.g) << 8) | (uint32_t(v.b) << 16) | (uint32_t(v.a) << 24);
    Transfer(packed, "rgba");
    v.r = uint8_t(packed);
    v.g = uint8_t(packed >> 8);
    v.b = uint8_t(packed >> 16);
    v.a = uint8_t(packed >> 24);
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

GUIStyle RemoteConfigRead::DefaultStyle()
{
    return GUIStyle();
}

void RemoteConfigRead::ReadValue(const RemoteConfigValue&, RemoteConfigObjectReference& v)
{
    JSONReadObjectReference(*this, v, (flags & kPersistentReferences) != 0);
}
