// The client's methods that come from the device's command list: Record kinds forwarded to the
// real device when the client does not serialize (RecordThreaded: is not threaded) and recorded by
// type otherwise (RecordBase after the base class's body), Direct kinds called on the real device on
// this thread.
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/threaded/GfxCommandArgs.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientDirect.h"

namespace
{
    // The id and the arguments of a recorded command, as one write.
    struct CommandRecorder
    {
        ThreadedStreamBuffer& stream;
        uint32_t id;
        template<typename... Values>
        void operator()(const Values&... values) const
        {
            gfxstream::WriteCommand(stream, id, values...);
        }
    };
}

// `params` and `args` are parenthesized lists, used as they are. Recorded and direct commands
// return nothing.
#define GFX_CLIENT_RECORDED(name, params, args, submit) \
    void GfxDeviceClient::name params \
    { \
        if (!m_Serializing) \
            return m_RealDevice->name args; \
        CommandRecorder{*m_CurrentStream, kGfxCmd_##name} args; /* NOLINT(bugprone-macro-parentheses) */ \
        if (submit) \
            PublishCommands(); \
    }
#define GFX_CLIENT_METHOD_Record(name, params, args) GFX_CLIENT_RECORDED(name, params, args, false)
#define GFX_CLIENT_METHOD_RecordSubmit(name, params, args) GFX_CLIENT_RECORDED(name, params, args, true)
#define GFX_CLIENT_METHOD_RecordBase(name, params, args) \
    void GfxDeviceClient::name params \
    { \
        GfxDevice::name args; \
        if (!m_Serializing) \
            return m_RealDevice->name args; \
        CommandRecorder{*m_CurrentStream, kGfxCmd_##name} args; /* NOLINT(bugprone-macro-parentheses) */ \
    }
#define GFX_CLIENT_METHOD_RecordThreaded(name, params, args) \
    void GfxDeviceClient::name params \
    { \
        if (!m_Threaded) \
            return m_RealDevice->name args; \
        CommandRecorder{*m_CurrentStream, kGfxCmd_##name} args; /* NOLINT(bugprone-macro-parentheses) */ \
        PublishCommands(); \
    }
#define GFX_CLIENT_METHOD_Direct(name, params, args) \
    void GfxDeviceClient::name params \
    { \
        CLIENT_DIRECT(name args); \
    }
#define GFX_CLIENT_METHOD_Replay(name, params, args)
#define GFX_CLIENT_METHOD_Custom(name, params, args)
#define GFX_CLIENT_METHOD_Inherit(name, params, args)
#define GFX_CLIENT_METHOD_Stream(name, params, args)
#define GFX_CLIENT_METHOD(id, name, payload, family, kind, base, ret, params, args) \
    GFX_CLIENT_METHOD_##kind(name, params, args)

GFX_DEVICE_COMMANDS(GFX_CLIENT_METHOD)

#undef GFX_CLIENT_METHOD
#undef GFX_CLIENT_METHOD_Stream
#undef GFX_CLIENT_METHOD_Inherit
#undef GFX_CLIENT_METHOD_Custom
#undef GFX_CLIENT_METHOD_Direct
#undef GFX_CLIENT_METHOD_Replay
#undef GFX_CLIENT_METHOD_RecordThreaded
#undef GFX_CLIENT_METHOD_RecordBase
#undef GFX_CLIENT_METHOD_RecordSubmit
#undef GFX_CLIENT_METHOD_Record
#undef GFX_CLIENT_RECORDED
