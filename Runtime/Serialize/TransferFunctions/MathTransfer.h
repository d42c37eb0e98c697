// Stored forms shared by every file that holds these values:
// - Vector4f: "x", "y", "z", "w" floats; its own node carries meta flag 0x200000;
// - Matrix4x4f: "e00" ... "e33" floats, row by row (eRC is row R, column C, stored at R + 4C);
// - SphericalHarmonicsL2: 27 floats "sh[ 0]" ... "sh[26]" (index right-aligned in two characters);
// - FastPropertyName: its name as text (length, bytes, padding to 4), given its id again on load.
#pragma once

#include <type_traits>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

namespace math_transfer_detail
{
    constexpr uint32_t kVector4NodeFlags = 0x200000;

    inline constexpr const char* kMatrixFieldNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20",
        "e21", "e22", "e23", "e30", "e31", "e32", "e33"};

    inline constexpr const char* kSHFieldNames[SphericalHarmonicsL2::kFloatCount] = {"sh[ 0]", "sh[ 1]", "sh[ 2]",
        "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]",
        "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]",
        "sh[25]", "sh[26]"};
}

template<>
struct SerializeTraits<Vector4f>
{
    static const char* GetTypeString() { return "Vector4f"; }
    static constexpr size_t kMinimumStoredSize = 16;

    template<class TransferFunction>
    static void Transfer(Vector4f& v, TransferFunction& transfer)
    {
        // Only the type-tree builder has a node to mark.
        if constexpr (requires { transfer.AddCurrentMetaFlags(0u); })
            transfer.AddCurrentMetaFlags(math_transfer_detail::kVector4NodeFlags);
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        transfer.Transfer(v.w, "w");
    }
};

template<>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr size_t kMinimumStoredSize = 64;

    template<class TransferFunction>
    static void Transfer(Matrix4x4f& m, TransferFunction& transfer)
    {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(m.Get(row, column), math_transfer_detail::kMatrixFieldNames[row * 4 + column]);
    }
};

template<>
struct SerializeTraits<SphericalHarmonicsL2>
{
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    static constexpr size_t kMinimumStoredSize = 108;

    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& sh, TransferFunction& transfer)
    {
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            transfer.Transfer(sh.sh[i], math_transfer_detail::kSHFieldNames[i]);
    }
};

// An unset name is stored as the text GetName gives for it ("<noninit>"), which reads back as unset.
template<>
struct SerializeTraits<FastPropertyName>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(FastPropertyName& name, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            return;
        else if constexpr (TransferFunction::kIsReading)
        {
            core::string text(kMemString);
            transfer.TransferString(text);
            name.Init(text.c_str());
        }
        else
        {
            core::string text(name.GetName(), kMemString);
            transfer.TransferString(text);
        }
    }
};
