// The client's direct calls: the real device runs the call on this thread while the render thread
// is held (see GfxDeviceClient::DirectScope). For the client's own sources only.
#pragma once

#define CLIENT_DIRECT(call) \
    do \
    { \
        DirectScope directScope(*this); \
        m_RealDevice->call; \
    } while (0)
#define CLIENT_DIRECT_RETURN(call) \
    do \
    { \
        DirectScope directScope(*const_cast<GfxDeviceClient*>(this)); \
        return m_RealDevice->call; \
    } while (0)
