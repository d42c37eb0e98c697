// How one field type is visited by a transfer: primitives as bytes, engine strings as a length
// and bytes, and everything else through its own Transfer member.
#pragma once

#include <type_traits>

#include "Runtime/Core/Containers/String.h"

template<class T, class Enable = void>
struct SerializeTraits
{
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

template<class T>
struct SerializeTraits<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
{
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferBasicData(data); }
};

template<>
struct SerializeTraits<core::string>
{
    template<class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer) { transfer.TransferString(data); }
};
