// Names bulk bytes kept outside a serialized object: a resource file, an offset and a size. The
// bytes are read later through the read manager.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

struct StreamedResource
{
    LUDEX_DECLARE_SERIALIZE(StreamedResource)

    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    bool operator==(const StreamedResource& o) const
    {
        return m_Source == o.m_Source && m_Offset == o.m_Offset && m_Size == o.m_Size;
    }
    bool operator!=(const StreamedResource& o) const { return !(*this == o); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The string aligns after its own bytes.
        transfer.Transfer(m_Source, "m_Source", 1);
        transfer.Transfer(m_Offset, "m_Offset", 1);
        transfer.Transfer(m_Size, "m_Size", 1);
    }
};
