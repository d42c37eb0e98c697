#include "Managed/LudexEngine.Networking/MessageHandlerTable.h"

#include "Managed/LudexEngine.Networking/LogFilter.h"

namespace LudexEngine::Networking
{
    namespace
    {
        std::string MethodOf(NetworkMessageHandler* handler)
        {
            return NetTextOf(LogFilter::CallableMethodName(handler));
        }
    }

    NetworkMessageHandler* MessageHandlerTable::Find(int16_t messageType)
    {
        NetworkMessageHandler* handler = nullptr;
        m_Entries->TryGetValue(messageType, handler);
        return handler;
    }

    void MessageHandlerTable::RegisterIfAbsent(int16_t messageType, NetworkMessageHandler* handler)
    {
        if (handler == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("RegisterHandlerIfAbsent id:%d handler is null", messageType);
            return;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("RegisterHandlerIfAbsent id:%d handler:%s", messageType, MethodOf(handler).c_str());
        if (m_Entries->ContainsKey(messageType))
            return;
        m_Entries->Add(messageType, handler);
    }

    void MessageHandlerTable::Register(int16_t messageType, NetworkMessageHandler* handler)
    {
        if (handler == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("RegisterHandler id:%d handler is null", messageType);
            return;
        }
        if (messageType <= NetworkMessageType::InternalHighest)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("RegisterHandler: Cannot replace system message handler %d", messageType);
            return;
        }
        if (m_Entries->ContainsKey(messageType))
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("RegisterHandler replacing %d", messageType);
            m_Entries->Remove(messageType);
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("RegisterHandler id:%d handler:%s", messageType, MethodOf(handler).c_str());
        m_Entries->Add(messageType, handler);
    }

    void MessageHandlerTable::Unregister(int16_t messageType)
    {
        m_Entries->Remove(messageType);
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(NetworkMessageHandler, System::MulticastDelegate, Sealed)
{
    OSTREL_METHODS(Invoke)
}

OSTREL_CLASS(MessageHandlerTable, System::Object)
{
    OSTREL_FIELD(m_Entries, Private)
    OSTREL_CTOR(void())
    OSTREL_METHODS(RegisterIfAbsent, Register, Unregister, Find, Contains, Entries, Clear)
}
