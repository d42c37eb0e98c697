// Stored form of colours and gradients: float colours, packed colours of older data, and the
// gradient's eight keys, times, mode and key counts.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

// Streams a gradient through short-lived wrapper structs that give each value its stored form.
// TransferGradient wraps the gradient, and StoredGradient sends its eight colours through
// TransferColor, then the times, mode and counts through local copies. Only SafeBinaryRead is
// asked for the stored version and can take the old packed colours; other transfer classes use the
// float form. SafeBinaryRead is merely declared here because comparing types needs no definition.
class SafeBinaryRead;

namespace gradient_transfer
{
    // Holds a reference, so a read writes straight into the caller's colour and the wrapper must
    // not outlive it.
    struct StoredColorRGBAf
    {
        LUDEX_DECLARE_SERIALIZE(ColorRGBA)
        ColorRGBAf& color;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(color.r, "r");
            transfer.Transfer(color.g, "g");
            transfer.Transfer(color.b, "b");
            transfer.Transfer(color.a, "a");
        }
    };

    // A packed colour of older data: "rgba", bytes r, g, b, a in memory order.
    struct StoredColorRGBA32
    {
        LUDEX_DECLARE_SERIALIZE(ColorRGBA)
        uint32_t rgba;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(rgba, "rgba");
        }
        ColorRGBAf ToFloat() const
        {
            // Copying the bytes out takes r as the first byte in memory, where shifts would depend
            // on the machine's byte order. Bytes 255, 128, 0, 255 give about 1.0, 0.502, 0.0, 1.0.
            uint8_t b[4];
            std::memcpy(b, &rgba, 4);
            return ColorRGBAf(b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f);
        }
    };

    constexpr uint32_t kColorMetaFlags = 0x200000;
    constexpr const char* kGradientKeyNames[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    constexpr const char* kGradientColorTimeNames[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5",
        "ctime6", "ctime7"};
    constexpr const char* kGradientAlphaTimeNames[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5",
        "atime6", "atime7"};

    // A float colour; version 1 data (read by name only) held a packed colour, white when missing.
    template<class TransferFunction>
    void TransferColor(TransferFunction& transfer, ColorRGBAf& color, const char* name, uint32_t metaFlags,
        bool oldData)
    {
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            if (oldData)
            {
                StoredColorRGBA32 packed{0xFFFFFFFFu};
                transfer.Transfer(packed, name, metaFlags);
                color = packed.ToFloat();
                // The packed form has already filled the colour; going on would ask for the same
                // name again as floats.
                return;
            }
        }
        (void)oldData;
        StoredColorRGBAf stored{color};
        transfer.Transfer(stored, name, metaFlags | kColorMetaFlags);
    }

    struct StoredGradient
    {
        LUDEX_DECLARE_SERIALIZE(Gradient)
        Gradient& gradient;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            bool oldData = false;
            // The version belongs to the gradient's node, not to each colour, so it is read once
            // here and handed down; for other transfer classes the flag stays false.
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
                oldData = transfer.IsVersion(1);
            for (int i = 0; i < 8; ++i)
                TransferColor(transfer, gradient.GetKey(i), kGradientKeyNames[i], 1, oldData);
            // All eight slots are stored whatever the key counts say, so the size stays fixed: 8 *
            // 16 bytes of float colours, then 16 + 16 bytes of times.
            for (int i = 0; i < 8; ++i)
            {
                uint16_t time = gradient.GetColorTime(i);
                transfer.Transfer(time, kGradientColorTimeNames[i]);
                gradient.SetColorTime(i, time);
            }
            for (int i = 0; i < 8; ++i)
            {
                uint16_t time = gradient.GetAlphaTime(i);
                transfer.Transfer(time, kGradientAlphaTimeNames[i]);
                gradient.SetAlphaTime(i, time);
            }
            int32_t mode = gradient.GetMode();
            uint8_t colorKeys = static_cast<uint8_t>(gradient.GetNumColorKeys());
            uint8_t alphaKeys = static_cast<uint8_t>(gradient.GetNumAlphaKeys());
            transfer.Transfer(mode, "m_Mode");
            transfer.Transfer(colorKeys, "m_NumColorKeys");
            transfer.Transfer(alphaKeys, "m_NumAlphaKeys");
            // From an aligned start, 128 + 32 + 4 + 1 + 1 = 166 bytes have passed, so two bytes of
            // padding lead to 168.
            transfer.Align();
            if constexpr (TransferFunction::kIsReading)
            {
                // The Ensure calls come after the setters so that they see the loaded counts and
                // not the previous ones.
                gradient.SetMode(mode);
                gradient.SetNumColorKeys(colorKeys);
                gradient.SetNumAlphaKeys(alphaKeys);
                gradient.EnsureTwoColorKeys();
                gradient.EnsureTwoAlphaKeys();
            }
        }
    };

    template<class TransferFunction>
    void TransferGradient(TransferFunction& transfer, Gradient& gradient, const char* name)
    {
        StoredGradient stored{gradient};
        transfer.Transfer(stored, name);
    }
}
