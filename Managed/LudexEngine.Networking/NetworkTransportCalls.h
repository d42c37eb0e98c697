// What the transport's managed classes share: the out-of-range error, the release of a wrapper's record and the disposal of a wrapper when a call ends.
#pragma once

#include <string>

#include "Managed/LudexEngine.Networking/NetworkTransport.h"

namespace LudexEngine::Networking::TransportDetail
{
    inline void ThrowOutOfRange(const std::string& message)
    {
        ostrel::ThrowNew("System", "ArgumentOutOfRangeException", message.c_str());
    }

    // Destroys a wrapper's record once and clears the reference.
    template<class DestroyCall>
    void ReleaseRecord(System::IntPtr& record, DestroyCall& destroy)
    {
        if (record.value == nullptr)
            return;
        destroy(record);
        record.value = nullptr;
    }

    // Disposes a wrapper when the call that needed it returns or raises.
    template<class Wrapper>
    struct Disposing
    {
        Wrapper* wrapper;
        explicit Disposing(Wrapper* held) : wrapper(held) {}
        ~Disposing() { wrapper->Dispose(); }
        Disposing(const Disposing&) = delete;
        Disposing& operator=(const Disposing&) = delete;
    };
}
