// Every ordered pair of the 25 blit formats against a per-pixel model written from the conversion rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Testing/LogCapture.h"

namespace
{
    // Tells the model how to take a pixel apart: by masks, by typed components, by the
    // shared-exponent word, or not at all.
    enum ModelKind
    {
        kModelByte,    // integer channels
        kModelFloat,   // 32-bit float components
        kModelHalf,    // 16-bit half components
        kModelShared,  // RGB9E5 word
        kModelNone,    // YUY2
    };

    // Channel indices 0 R, 1 G, 2 B, 3 A. Integer formats give each channel's mask in the little-endian pixel
    // word; float and half formats give the channel of each component in memory order.
    struct ModelFormat
    {
        const char* name;
        int32_t code;
        int bytes;
        ModelKind kind;
        // A zero mask marks a channel the format does not store. Luminance8 repeats one mask for
        // red, green and blue, so its single byte is read into all three.
        uint32_t masks[4];
        // The position is the place in memory and the value is the channel: {3, 0, 1, 2} means
        // alpha first, then red, green and blue.
        std::vector<int> components;
    };

    const std::vector<ModelFormat>& ModelFormats()
    {
        // Masks apply to the word read with its first byte lowest. ARGB32 lies in memory as A, R,
        // G, B, so alpha has mask 0xFF and blue 0xFF000000.
        static const std::vector<ModelFormat> formats = {
            {"ARGB32", 5, 4, kModelByte, {0xFF00, 0xFF0000, 0xFF000000u, 0xFF}, {}},
            {"Luminance8", 1001, 1, kModelByte, {0xFF, 0xFF, 0xFF, 0}, {}},
            {"Alpha8", 1, 1, kModelByte, {0, 0, 0, 0xFF}, {}},
            {"RGB565", 7, 2, kModelByte, {0xF800, 0x07E0, 0x001F, 0}, {}},
            {"RGB24", 3, 3, kModelByte, {0xFF, 0xFF00, 0xFF0000, 0}, {}},
            {"ARGB1555", 1002, 2, kModelByte, {0x7C00, 0x03E0, 0x001F, 0x8000}, {}},
            {"ARGB4444", 2, 2, kModelByte, {0x0F00, 0x00F0, 0x000F, 0xF000}, {}},
            {"BGR24", 8, 3, kModelByte, {0xFF0000, 0xFF00, 0xFF, 0}, {}},
            {"ABGR32", 1000, 4, kModelByte, {0xFF000000u, 0xFF0000, 0xFF00, 0xFF}, {}},
            {"RGBA4444", 13, 2, kModelByte, {0xF000, 0x0F00, 0x00F0, 0x000F}, {}},
            {"BGRA32", 14, 4, kModelByte, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, {}},
            {"RGBA32", 4, 4, kModelByte, {0xFF, 0xFF00, 0xFF0000, 0xFF000000u}, {}},
            {"R8", 63, 1, kModelByte, {0xFF, 0, 0, 0}, {}},
            {"RG16", 62, 2, kModelByte, {0xFF, 0xFF00, 0, 0}, {}},
            {"R16", 9, 2, kModelByte, {0xFFFF, 0, 0, 0}, {}},
            {"RFloat", 18, 4, kModelFloat, {}, {0}},
            {"RGFloat", 19, 8, kModelFloat, {}, {0, 1}},
            {"RGBFloat", 23, 12, kModelFloat, {}, {0, 1, 2}},
            {"RGBAFloat", 20, 16, kModelFloat, {}, {0, 1, 2, 3}},
            {"ARGBFloat", 6, 16, kModelFloat, {}, {3, 0, 1, 2}},
            {"RHalf", 15, 2, kModelHalf, {}, {0}},
            {"RGHalf", 16, 4, kModelHalf, {}, {0, 1}},
            {"RGBAHalf", 17, 8, kModelHalf, {}, {0, 1, 2, 3}},
            {"RGB9e5Float", 22, 4, kModelShared, {}, {}},
            {"YUY2", 21, 2, kModelNone, {}, {}},
        };
        return formats;
    }

    // Throws on an unknown name, so a misspelt entry stops the test instead of comparing the wrong
    // format.
    const ModelFormat& Find(const std::string& name)
    {
        for (const ModelFormat& f : ModelFormats())
            if (name == f.name)
                return f;
        throw std::runtime_error(name);
    }

    // The pairs with a converter of their own.
    const std::map<std::string, std::vector<std::string>>& DirectPairs()
    {
        // RGB9e5Float is left out because it has direct routes to just two formats, which are
        // entered by hand below.
        static const std::vector<std::string> kFloats = {"RFloat", "RGFloat", "RGBFloat", "RGBAFloat", "ARGBFloat",
            "RHalf", "RGHalf", "RGBAHalf"};
        static std::map<std::string, std::vector<std::string>> pairs;
        // The map outlives the call, so it is filled once; a second pass would append the float
        // entries again.
        if (pairs.empty())
        {
            // ARGB32 reaches each other format except YUY2 directly, and each of those has an
            // entry back. ModelConvert depends on this when it uses ARGB32 as the middle step.
            pairs["ARGB32"] = {"Luminance8", "Alpha8", "RGB565", "RGB24", "ARGB1555", "ARGB4444", "BGR24", "ABGR32",
                "RGBA4444", "BGRA32", "RGBA32", "R8", "RG16", "R16", "RFloat", "RGFloat", "RGBFloat", "RGBAFloat",
                "ARGBFloat", "RHalf", "RGHalf", "RGBAHalf", "RGB9e5Float"};
            pairs["Luminance8"] = {"ARGB32", "RGB565", "RGB24", "ARGB4444"};
            pairs["Alpha8"] = {"ARGB32"};
            pairs["RGB565"] = {"ARGB32", "Luminance8", "RGB24", "ARGB4444", "BGR24"};
            pairs["RGB24"] = {"ARGB32", "Luminance8", "RGB565", "ARGB4444"};
            pairs["ARGB1555"] = {"ARGB32", "RGBA32"};
            pairs["ARGB4444"] = {"ARGB32", "Luminance8", "RGB565", "RGB24", "ABGR32"};
            pairs["BGR24"] = {"ARGB32"};
            pairs["ABGR32"] = {"ARGB32"};
            pairs["RGBA4444"] = {"ARGB32", "ABGR32"};
            pairs["BGRA32"] = {"ARGB32", "ABGR32", "RGBA32"};
            pairs["RGBA32"] = {"ARGB32", "ARGB1555", "ABGR32"};
            pairs["R8"] = {"ARGB32", "RFloat"};
            pairs["RG16"] = {"ARGB32", "RGFloat"};
            pairs["R16"] = {"ARGB32", "ARGBFloat"};
            for (const std::string& from : kFloats)
            {
                // The eight float and half formats convert directly to ARGB32 and to one another.
                pairs[from].push_back("ARGB32");
                for (const std::string& to : kFloats)
                    if (to != from)
                        pairs[from].push_back(to);
            }
            // These extra routes are appended to the lists the loop has built; assigning a new
            // list here would discard them.
            pairs["RFloat"].push_back("R8");
            pairs["ARGBFloat"].push_back("R16");
            pairs["RGBAFloat"].push_back("RGB9e5Float");
            pairs["RGB9e5Float"] = {"ARGB32", "RGBAFloat"};
        }
        return pairs;
    }

    // Direction matters: RGB565 to BGR24 is direct, while BGR24 to RGB565 is not.
    bool IsDirect(const std::string& from, const std::string& to)
    {
        auto it = DirectPairs().find(from);
        if (it == DirectPairs().end())
            return false;
        for (const std::string& d : it->second)
            if (d == to)
                return true;
        return false;
    }

    // ---- numeric rules, written with double arithmetic ----

    uint32_t Bits(float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    }
    float Real(uint32_t b)
    {
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }

    // Computes the value in doubles instead of shifting bits, so that it does not share its method
    // with FloatToHalf and can serve as a check on the same rounding rules.
    uint16_t ModelFloatToHalf(float f)
    {
        const uint16_t sign = (Bits(f) >> 31) ? 0x8000 : 0;
        // Bit 8 keeps the mantissa non-zero, as a NaN whose top ten bits were clear would
        // otherwise turn into infinity. A quiet NaN 0x7FC00000 gives 0x7F00.
        if (std::isnan(f))
            return uint16_t(sign | 0x7C00 | ((Bits(f) >> 13) & 0x3FF) | 0x100);
        const double a = std::fabs(double(f));
        // The largest finite half is 65504 and the next step would be 65536, so 65520 is the
        // midpoint and rounds up to infinity.
        if (a >= 65520.0)
            return uint16_t(sign | 0x7C00);
        // Exactly 2^-25 passes this test: it is half a unit, and rounds up to the smallest
        // denormal, 0x0001.
        if (a < std::ldexp(1.0, -25))
            return sign;
        int e = std::ilogb(a);
        // Below 2^-14 the spacing of halves stops shrinking, so the exponent is held there and one
        // unit stays 2^-24.
        if (e < -14)
            e = -14;
        const double ulp = std::ldexp(1.0, e - 10);
        // For 1.00048828125 the unit is 2^-10 and the quotient 1024.5, which becomes 1025 and
        // encodes as 0x3C01.
        const double q = std::floor(a / ulp + 0.5);  // ties away from zero
        const double v = q * ulp;
        if (v < std::ldexp(1.0, -14))
            return uint16_t(sign | uint16_t(q));  // denormal: units of 2^-24
        // The exponent is taken again from the rounded value because rounding can carry into the
        // next power of two: 1.99999 becomes 2048 units, that is 2.0, with mantissa 0 and code
        // 0x4000.
        const int ve = std::ilogb(v);
        const int mantissa = int(std::ldexp(v, -ve) * 1024.0) - 1024;
        return uint16_t(sign | (ve + 15) << 10 | mantissa);
    }

    float ModelHalfToFloat(uint16_t h)
    {
        const bool negative = h & 0x8000;
        const int e = (h >> 10) & 31, m = h & 0x3FF;
        // Infinity and NaN are assembled from bits, since arithmetic could not carry over a NaN's
        // mantissa.
        if (e == 31)
            return Real((negative ? 0x80000000u : 0) | 0x7F800000u | uint32_t(m) << 13);
        // Denormals count units of 2^-24; normal values add the hidden bit as 1024. For 0x3C00
        // that is 1024 * 2^(15 - 25) = 1.
        const double v = e == 0 ? std::ldexp(double(m), -24) : std::ldexp(1024.0 + m, e - 25);
        return float(negative ? -v : v);
    }

    uint8_t ModelToByte(float x)
    {
        // NaN has to be caught before the cast, because converting it to an integer is undefined.
        if (std::isnan(x) || x < 0.0f)
            return 0;
        const float clamped = x > 1.0f ? 1.0f : x;
        // Kept in single precision, then rounded half up: 0.25 gives 63.75 and so 64, and 0.5
        // gives 127.5 and so 128.
        const float scaled = clamped * 255.0f;
        return uint8_t(std::trunc(scaled + 0.5f));
    }

    uint32_t ModelToShared(float r, float g, float b)
    {
        // The comparison is false for NaN as well as for negative values, so both become 0. The
        // upper limit, 511 * 128, keeps the stored exponent at 31 or below, which fits its five
        // bits.
        auto clamp = [](float c) { return c > 0.0f ? std::min(c, 65408.0f) : 0.0f; };
        const double c[3] = {clamp(r), clamp(g), clamp(b)};
        const double m = std::max(c[0], std::max(c[1], c[2]));
        // ilogb has no usable result for 0, so zero and float denormals get -127, which the next
        // line raises to -16 along with other tiny values.
        int e = m >= std::ldexp(1.0, -126) ? std::ilogb(m) : -127;
        e = std::max(e, -16);
        double denominator = std::ldexp(1.0, e - 8);
        int stored = e + 16;
        // A mantissa of 512 needs ten bits, so the unit doubles. For 0.99999 the unit 2^-9 gives
        // 512; with 2^-8 the mantissa is 256 and the stored exponent goes from 15 to 16.
        if (std::floor(m / denominator + 0.5) >= 512.0)
        {
            denominator *= 2;
            ++stored;
        }
        uint32_t word = uint32_t(stored) << 27;
        for (int i = 0; i < 3; ++i)
            word |= uint32_t(std::floor(c[i] / denominator + 0.5)) << (9 * i);
        return word;
    }

    void ModelFromShared(uint32_t w, float* rgb)
    {
        // The exponent offset 24 is the bias 15 plus nine mantissa bits: mantissa 256 with
        // exponent 16 gives 256 * 2^-8 = 1.
        for (int i = 0; i < 3; ++i)
            rgb[i] = float(std::ldexp(double((w >> (9 * i)) & 511), int(w >> 27) - 24));
    }

    // The number of set bits equals the channel's width because the bits of each mask are
    // contiguous.
    int Width(uint32_t mask)
    {
        return __builtin_popcount(mask);
    }
    int Low(uint32_t mask)
    {
        // Undefined for a zero mask; DecodeBytes and EncodeBytes skip absent channels before they
        // call it.
        return __builtin_ctz(mask);
    }

    // Bit replication: the pattern c c c ... cut to its top 8 bits.
    uint32_t WidenTo8(uint32_t c, int bits)
    {
        uint32_t out = 0;
        int total = 0;
        // Appends copies until at least 8 bits are there. Five bits 10000 give 1000010000, and
        // dropping the lowest two leaves 10000100, or 132; a single set bit becomes 255.
        while (total < 8)
        {
            out = (out << bits) | c;
            total += bits;
        }
        return out >> (total - 8);
    }

    uint8_t Grey(uint32_t r, uint32_t g, uint32_t b)
    {
        // Each product is cut to an integer before the sum, so white gives 76 + 149 + 29 = 254 and
        // not 255. Adding first and cutting once would change the result.
        return uint8_t(int(float(r) * 0.299f) + int(float(g) * 0.587f) + int(float(b) * 0.114f));
    }

    uint32_t LoadWord(const uint8_t* p, int bytes)
    {
        // Assembled byte by byte, so the word does not depend on the host's byte order or on
        // alignment. It holds at most four bytes.
        uint32_t w = 0;
        for (int i = 0; i < bytes; ++i)
            w |= uint32_t(p[i]) << (8 * i);
        return w;
    }

    void StoreWord(uint8_t* p, int bytes, uint32_t w)
    {
        // Bits of the word above the given byte count are dropped; the R16 conversion from
        // ARGBFloat relies on that.
        for (int i = 0; i < bytes; ++i)
            p[i] = uint8_t(w >> (8 * i));
    }

    // One pixel in the model: 8-bit RGBA for integer formats, four components as float or half bits otherwise.
    struct Channels
    {
        uint32_t byte[4];
    };

    Channels DecodeBytes(const ModelFormat& f, const uint8_t* p)
    {
        const uint32_t w = LoadWord(p, f.bytes);
        // A colour the format lacks starts at 0 and a missing alpha at 255. Alpha8 therefore
        // decodes to black with its own alpha.
        Channels c = {{0, 0, 0, 255}};
        for (int i = 0; i < 4; ++i)
            if (f.masks[i])
                c.byte[i] = Width(f.masks[i]) == 16
                    ? (w >> 8) & 255
                    : WidenTo8((w & f.masks[i]) >> Low(f.masks[i]), Width(f.masks[i]));
        const std::string name = f.name;
        if (name == "Luminance8")
            c.byte[3] = 255;
        // These two break the rule that missing colours are 0: the channels they lack read as 255.
        // R8 with 7 becomes ARGB32 {255, 7, 255, 255}.
        if (name == "R8" || name == "RG16")
            for (int i = (name == "R8" ? 1 : 2); i < 3; ++i)
                c.byte[i] = 255;
        // The high byte, already taken as red, is repeated into green and blue, so R16 reads as
        // grey.
        if (name == "R16")
            c.byte[1] = c.byte[2] = c.byte[0];
        return c;
    }

    void EncodeBytes(const ModelFormat& f, const Channels& c, uint8_t* p)
    {
        // Handled before the masks, since Luminance8 has the same mask three times and the loop
        // would OR the three colours together.
        if (std::string(f.name) == "Luminance8")
        {
            p[0] = Grey(c.byte[0], c.byte[1], c.byte[2]);
            return;
        }
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            if (f.masks[i])
            {
                const int bits = Width(f.masks[i]);
                // Narrowing truncates without rounding: 128 in six bits is 32. Widening to 16 bits
                // multiplies by 257, which repeats the byte: 0xAB becomes 0xABAB.
                const uint32_t v = bits == 16 ? c.byte[i] * 257 : c.byte[i] >> (8 - bits);
                w |= v << Low(f.masks[i]);
            }
        StoreWord(p, f.bytes, w);
    }

    float LoadComponent(const ModelFormat& f, const uint8_t* p, int i)
    {
        if (f.kind == kModelHalf)
            return ModelHalfToFloat(uint16_t(LoadWord(p + 2 * i, 2)));
        return Real(LoadWord(p + 4 * i, 4));
    }

    // Finds where the source keeps a channel; -1 tells the caller to fill in a default.
    int ComponentOf(const ModelFormat& f, int channel)
    {
        for (size_t i = 0; i < f.components.size(); ++i)
            if (f.components[i] == channel)
                return int(i);
        return -1;
    }

    void StoreComponent(const ModelFormat& f, uint8_t* p, int i, float value)
    {
        if (f.kind == kModelHalf)
            StoreWord(p + 2 * i, 2, ModelFloatToHalf(value));
        else
            StoreWord(p + 4 * i, 4, Bits(value));
    }

    // One pixel through a pair that has a converter of its own.
    void ModelDirect(const ModelFormat& s, const ModelFormat& d, const uint8_t* in, uint8_t* out)
    {
        // The pairs and formats with rules of their own come first, because the general branches
        // by kind further down would also accept some of them and give other results.
        const std::string from = s.name, to = d.name;
        // 1/255 as a float. Multiplying by it in single precision can differ in the last bit from
        // a division, and the test compares exact bytes.
        const float k255 = 0.003921569f;
        if (from == "R16" && to == "ARGBFloat")
        {
            // All four components, alpha included, receive the same value.
            for (int i = 0; i < 4; ++i)
                StoreComponent(d, out, i, float(LoadWord(in, 2) / 65535.0));
            return;
        }
        if (from == "ARGBFloat" && to == "R16")
        {
            // Component 0 of ARGBFloat is alpha, so red plays no part in this conversion.
            const double v = double(LoadComponent(s, in, 0)) * 65535.0;
            // Truncates and stores the low 16 bits without clamping: 2.0 gives 131070, or 0x1FFFE,
            // and is stored as 0xFFFE. NaN and magnitudes from 2^31 up give 0.
            StoreWord(out, 2, std::isnan(v) || std::fabs(v) >= 2147483648.0 ? 0 : uint32_t(int64_t(v)));
            return;
        }
        if (to == "RGB9e5Float")
        {
            float rgb[3];
            // The direct sources are ARGB32 and RGBAFloat. The latter starts with red, green and
            // blue, so the component index can serve as the channel index.
            for (int i = 0; i < 3; ++i)
                rgb[i] = s.kind == kModelByte ? float(DecodeBytes(s, in).byte[i] / 255.0) : LoadComponent(s, in, i);
            StoreWord(out, 4, ModelToShared(rgb[0], rgb[1], rgb[2]));
            return;
        }
        if (from == "RGB9e5Float")
        {
            float rgb[3];
            ModelFromShared(LoadWord(in, 4), rgb);
            // The word holds no alpha, so the result is opaque: 255 in bytes, 1.0 in floats.
            if (d.kind == kModelByte)
                EncodeBytes(d, {{ModelToByte(rgb[0]), ModelToByte(rgb[1]), ModelToByte(rgb[2]), 255}}, out);
            else
                for (int i = 0; i < 4; ++i)
                    StoreComponent(d, out, i, i < 3 ? rgb[i] : 1.0f);
            return;
        }
        if (s.kind == kModelByte && d.kind == kModelByte)
        {
            EncodeBytes(d, DecodeBytes(s, in), out);
            return;
        }
        if (s.kind == kModelByte)
        {
            const Channels c = DecodeBytes(s, in);
            for (size_t i = 0; i < d.components.size(); ++i)
                StoreComponent(d, out, int(i), float(c.byte[d.components[i]]) * k255);
            return;
        }
        if (d.kind == kModelByte)
        {
            // Channels absent from a float source become 255, colours included: RFloat -1 gives
            // ARGB32 {255, 0, 255, 255}.
            Channels c = {{255, 255, 255, 255}};
            for (size_t i = 0; i < s.components.size(); ++i)
                c.byte[s.components[i]] = ModelToByte(LoadComponent(s, in, int(i)));
            EncodeBytes(d, c, out);
            return;
        }
        for (size_t i = 0; i < d.components.size(); ++i)
        {
            // Matched by channel and not by position, which is what reorders RGBAFloat into
            // ARGBFloat.
            const int j = ComponentOf(s, d.components[i]);
            if (j < 0)
                StoreComponent(d, out, int(i), 1.0f);
            else if (s.kind == d.kind)
            {
                const int size = s.kind == kModelHalf ? 2 : 4;
                // Within one kind the bits are copied untouched, so NaN payloads survive. A trip
                // through ModelFloatToHalf would set bit 8 in a half NaN.
                std::memcpy(out + size * i, in + size * j, size_t(size));
            }
            else
                StoreComponent(d, out, int(i), LoadComponent(s, in, j));
        }
    }

    bool IsFloatFamily(const ModelFormat& f)
    {
        return f.kind == kModelFloat || f.kind == kModelHalf || f.kind == kModelShared;
    }

    // False when the pair has no route.
    bool ModelConvert(const ModelFormat& s, const ModelFormat& d, const uint8_t* in, uint8_t* out)
    {
        // YUY2 converts to and from nothing else; the test handles YUY2 to itself before it gets
        // here.
        if (s.kind == kModelNone || d.kind == kModelNone)
            return false;
        if (IsDirect(s.name, d.name))
        {
            ModelDirect(s, d, in, out);
            return true;
        }
        // Two float-family formats meet in RGBAFloat, which keeps values outside 0 to 1. Other
        // pairs meet in ARGB32 and lose them: RFloat 2.0 to RG16 passes through 255. Both halves
        // of the route must be direct pairs, as ModelDirect does not look for a detour.
        const ModelFormat& middle = Find(IsFloatFamily(s) && IsFloatFamily(d) ? "RGBAFloat" : "ARGB32");
        // Large enough for one RGBAFloat pixel, the bigger of the two middle formats.
        uint8_t scratch[16];
        ModelDirect(s, middle, in, scratch);
        ModelDirect(middle, d, scratch, out);
        return true;
    }

    // Random bytes for integer formats; for the others a mix of ordinary and boundary values.
    std::vector<uint8_t> SourcePixels(const ModelFormat& f, int count, std::mt19937& random)
    {
        // Values at the edges of the rules: signed zero, half of 1/255, both sides of the half
        // overflow and underflow limits, rounding ties, infinities and NaN.
        static const float kFloats[] = {0.0f, -0.0f, 0.25f, 0.5f, 1.0f, 2.0f, -0.5f, 1.0f / 510.0f, 65519.0f, 65520.0f,
            70000.0f, 2.9802322e-8f /* 2^-25 */, 1.4901161e-8f /* 2^-26 */, 6.1e-5f, 1.0e-6f, 3.0e9f, -3.0e9f, INFINITY,
            -INFINITY, NAN, 0.99999f, 65408.0f, 1.00048828125f /* tie */, -2049.0f /* tie */,
            8.9406967e-8f /* 3 * 2^-25, a denormal tie */};
        std::vector<uint8_t> bytes(size_t(count * f.bytes));
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        if (f.kind == kModelFloat)
            for (size_t i = 0; i < bytes.size(); i += 4)
            {
                // The first 25 of 40 outcomes index the table, so the 25 has to follow its length.
                // The remaining 15 give ordinary values from 0 to just under 1.25, some of which
                // need clamping.
                const uint32_t pick = random() % 40;
                const float v = pick < 25 ? kFloats[pick] : float(random() % 10000) / 8000.0f;
                StoreWord(&bytes[i], 4, Bits(v));
            }
        // About half of the components keep their random bits, which can be NaN, infinity or
        // denormal; the others become ordinary values.
        if (f.kind == kModelHalf)
            for (size_t i = 0; i < bytes.size(); i += 2)
                if (random() % 2)
                    StoreWord(&bytes[i], 2, ModelFloatToHalf(float(random() % 10000) / 8000.0f));
        return bytes;
    }
}

TEST(BlitConversion, EveryPairMatchesTheModel)
{
    // The fixed seed makes the pixels the same in each run, so a failure can be repeated.
    // Reordering the formats changes which pixels a pair receives.
    std::mt19937 random(20140);
    const int kPixels = 37;  // whole bulk blocks, a remainder and the reserved pixels
    for (const ModelFormat& s : ModelFormats())
        for (const ModelFormat& d : ModelFormats())
        {
            const std::vector<uint8_t> in = SourcePixels(s, kPixels, random);
            // Both buffers start with the same filler, which also shows whether a refused blit has
            // left the destination alone.
            std::vector<uint8_t> expected(size_t(kPixels * d.bytes), 0xA5);
            bool routed = true;
            // Equal formats have to copy the bytes exactly, and this is the one case in which YUY2
            // has a result.
            if (s.code == d.code)
                expected = in;
            else
                for (int i = 0; i < kPixels && routed; ++i)
                    routed = ModelConvert(s, d, &in[size_t(i) * size_t(s.bytes)],
                        &expected[size_t(i) * size_t(d.bytes)]);

            std::vector<uint8_t> source = in;
            std::vector<uint8_t> out(size_t(kPixels * d.bytes), 0xA5);
            // Has to exist before the blit in order to collect its messages.
            LogCapture log;
            BlitOperations::Blit(ImageReference(kPixels, 1, kPixels * s.bytes, s.code, source.data()),
                ImageReference(kPixels, 1, kPixels * d.bytes, d.code, out.data()), BlitOperations::kScaleNone);
            if (!routed)
            {
                // A pair without a route must log exactly this one message and write no pixel.
                EXPECT_EQ(std::vector<std::string>{"Remapping between formats " + std::to_string(s.code) + " -> " +
                              std::to_string(d.code) + " is not supported"},
                    log.Messages());
                EXPECT_EQ(std::vector<uint8_t>(out.size(), 0xA5), out) << s.name << " -> " << d.name;
                continue;
            }
            EXPECT_EQ(0u, log.Count()) << s.name << " -> " << d.name;
            for (int i = 0; i < kPixels; ++i)
            {
                const size_t at = size_t(i) * size_t(d.bytes);
                if (std::memcmp(&out[at], &expected[at], size_t(d.bytes)) != 0)
                {
                    // One report per pair is enough; the break keeps a wrong converter from adding
                    // up to 37 failures.
                    ADD_FAILURE() << s.name << " -> " << d.name << " differs at pixel " << i;
                    break;
                }
            }
            EXPECT_EQ(BlitOperations::CanConvert(s.code, d.code), routed) << s.name << " -> " << d.name;
        }
}

TEST(BlitConversion, RulesOnHandPickedValues)
{
    struct Case
    {
        const char* from;
        std::vector<uint8_t> in;
        const char* to;
        std::vector<uint8_t> out;
    };
    auto f32 = [](float v) {
        std::vector<uint8_t> b(4);
        StoreWord(b.data(), 4, Bits(v));
        return b;
    };
    auto h16 = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    // ARGB32 {255, 255, 128, 64} to RGB565 keeps 31, 32 and 8, which pack to 0xFC08 and are stored
    // as 0x08, 0xFC. The way back replicates bits and gives 130 and 66, so the round trip is not
    // exact.
    const Case cases[] = {
        {"RGB24", {255, 255, 255}, "Luminance8", {254}},
        {"RGB24", {128, 128, 128}, "Luminance8", {127}},
        {"RGB24", {1, 1, 1}, "Luminance8", {0}},
        {"ARGB32", {255, 255, 128, 64}, "RGB565", {0x08, 0xFC}},
        {"RGB565", {0x08, 0xFC}, "ARGB32", {255, 255, 130, 66}},
        {"ARGB4444", {0xC4, 0xF8}, "ARGB32", {255, 136, 204, 68}},
        {"RFloat", f32(-0.5f), "R8", {0}},
        {"RFloat", f32(0.25f), "R8", {64}},
        {"RFloat", f32(0.5f), "R8", {128}},
        {"RFloat", f32(2.0f), "R8", {255}},
        {"R8", {255}, "RFloat", f32(1.0f)},
        {"RFloat", f32(65520.0f), "RHalf", h16(0x7C00)},
        {"RFloat", f32(65519.0f), "RHalf", h16(0x7BFF)},
        {"RFloat", f32(2.9802322e-8f), "RHalf", h16(0x0001)},
        {"RFloat", f32(1.4901161e-8f), "RHalf", h16(0x0000)},
        {"RFloat", f32(1.00048828125f), "RHalf", h16(0x3C01)},  // ties away from zero
        {"RFloat", f32(-2049.0f), "RHalf", h16(0xE801)},
        {"RFloat", f32(8.9406967e-8f), "RHalf", h16(0x0002)},
        {"RHalf", h16(0x1234), "RGBAHalf", {0x34, 0x12, 0, 0x3C, 0, 0x3C, 0, 0x3C}},
        {"R16", {0xCD, 0xAB}, "ARGB32", {255, 0xAB, 0xAB, 0xAB}},
        {"ARGB32", {0, 0xAB, 0, 0}, "R16", {0xAB, 0xAB}},
        {"RFloat", f32(-1.0f), "ARGB32", {255, 0, 255, 255}},
        {"R8", {7}, "ARGB32", {255, 7, 255, 255}},
        {"Alpha8", {7}, "ARGB32", {7, 0, 0, 0}},
        {"ARGB1555", {0x00, 0x7C}, "ARGB32", {0, 255, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const ModelFormat& s = Find(c.from);
        const ModelFormat& d = Find(c.to);
        std::vector<uint8_t> in = c.in;
        // Sized by the expected bytes, so these must make up exactly one destination pixel. The
        // filler differs from the expected values, so a skipped write shows up.
        std::vector<uint8_t> out(c.out.size(), 0xEE);
        BlitOperations::Blit(ImageReference(1, 1, s.bytes, s.code, in.data()),
            ImageReference(1, 1, d.bytes, d.code, out.data()), BlitOperations::kScaleNone);
        EXPECT_EQ(c.out, out) << c.from << " -> " << c.to;
    }

    // ARGBFloat with A 0.5 and R 1.0 to R16 takes alpha.
    float argb[4] = {0.5f, 1.0f, 0.0f, 0.0f};
    uint16_t r16 = 0;
    BlitOperations::Blit(ImageReference(1, 1, 16, kTexFormatARGBFloat, reinterpret_cast<uint8_t*>(argb)),
        ImageReference(1, 1, 2, kTexFormatR16, reinterpret_cast<uint8_t*>(&r16)), BlitOperations::kScaleNone);
    // 0.5 * 65535 is 32767.5 and is truncated; taking red instead would give 65535.
    EXPECT_EQ(32767, r16);
    // RGBAFloat to ARGBFloat reorders.
    float rgba[4] = {0.1f, 0.2f, 0.3f, 0.4f}, reordered[4] = {};
    BlitOperations::Blit(ImageReference(1, 1, 16, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(rgba)),
        ImageReference(1, 1, 16, kTexFormatARGBFloat, reinterpret_cast<uint8_t*>(reordered)),
        BlitOperations::kScaleNone);
    // Position 0 now holds alpha, followed by red, green and blue.
    EXPECT_EQ(0.4f, reordered[0]);
    EXPECT_EQ(0.1f, reordered[1]);
    EXPECT_EQ(0.3f, reordered[3]);
}

TEST(BlitConversion, SharedExponentEncoding)
{
    struct Case
    {
        float r, g, b;
        // For 1.0 the unit is 2^-8, so the mantissa is 256 and the stored exponent 16. Values
        // above 65408 are clamped to mantissa 511 with exponent 31, and negative values and NaN
        // are stored as 0.
        uint32_t word;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0},
        {1.0f, 1.0f, 1.0f, 16u << 27 | 256u | 256u << 9 | 256u << 18},
        {70000.0f, 65408.0f, 1.0e9f, 31u << 27 | 511u | 511u << 9 | 511u << 18},
        {-1.0f, NAN, 0.0f, 0},
        {0.99999f, 0.0f, 0.0f, 16u << 27 | 256u},
    };
    for (const Case& c : cases)
    {
        float rgba[4] = {c.r, c.g, c.b, 1.0f};
        // Starts non-zero because two of the cases expect 0, which an unwritten word could
        // otherwise match.
        uint32_t word = 0xDEADBEEF;
        BlitOperations::Blit(ImageReference(1, 1, 16, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(rgba)),
            ImageReference(1, 1, 4, kTexFormatRGB9e5Float, reinterpret_cast<uint8_t*>(&word)),
            BlitOperations::kScaleNone);
        EXPECT_EQ(c.word, word) << c.r;
    }
    // The word for (1, 1, 1) decodes without loss, and alpha, which it does not hold, has to come
    // back as 1.
    uint32_t one = 16u << 27 | 256u | 256u << 9 | 256u << 18;
    float back[4] = {};
    BlitOperations::Blit(ImageReference(1, 1, 4, kTexFormatRGB9e5Float, reinterpret_cast<uint8_t*>(&one)),
        ImageReference(1, 1, 16, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(back)), BlitOperations::kScaleNone);
    EXPECT_EQ(1.0f, back[0]);
    EXPECT_EQ(1.0f, back[2]);
    EXPECT_EQ(1.0f, back[3]);
}
