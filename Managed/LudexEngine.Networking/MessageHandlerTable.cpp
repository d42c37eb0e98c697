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

    int32_t MessageHandlerTable::IndexOf(int16_t messageType)
    {
        const int32_t count = m_Entries->get_Count();
        for (int32_t i = 0; i < count; ++i)
        {
            if (m_Entries->_items->Data()[i].MessageType == messageType)
                return i;
        }
        return -1;
    }

    NetworkMessageHandler* MessageHandlerTable::Find(int16_t messageType)
    {
        const int32_t index = IndexOf(messageType);
        return index < 0 ? nullptr : m_Entries->_items->Data()[index].Handler.Get();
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
        if (IndexOf(messageType) >= 0)
            return;
        m_Entries->Add(MessageHandlerEntry{messageType, handler});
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
        const int32_t index = IndexOf(messageType);
        if (index >= 0)
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("RegisterHandler replacing %d", messageType);
            m_Entries->RemoveAt(index);
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("RegisterHandler id:%d handler:%s", messageType, MethodOf(handler).c_str());
        m_Entries->Add(MessageHandlerEntry{messageType, handler});
    }

    void MessageHandlerTable::Unregister(int16_t messageType)
    {
        const int32_t index = IndexOf(messageType);
        if (index >= 0)
            m_Entries->RemoveAt(index);
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(NetworkMessageHandler, System::MulticastDelegate, Sealed)
{
    OSTREL_METHODS(Invoke)
}

OSTREL_STRUCT(MessageHandlerEntry)
{
    OSTREL_FIELDS(MessageType, Handler)
}

OSTREL_CLASS(MessageHandlerTable, System::Object)
{
    OSTREL_FIELD(m_Entries, Private)
    OSTREL_CTOR(void())
    OSTREL_METHODS(RegisterIfAbsent, Register, Unregister, Find, Contains, Entries, Clear)
}
