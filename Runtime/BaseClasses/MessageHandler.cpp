/*
 * Decides which function receives a message sent to an object of a given class. BeginRegistration
 * numbers the messages, then native handlers and script forwarders are registered per class, and
 * Initialize copies handlers down the class hierarchy and condenses the result into a bit matrix.
 * SendMessage tests that matrix first and calls through the class's MessageForwarder only on a
 * hit. The tables are indexed by runtime type index and message ID, so both must be final before
 * handlers are registered.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include <cstdio>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    RuntimeStatic<MessageHandler, true> s_MessageHandler(kMemPermanent, 16, "BaseClasses", "MessageHandler");
}

MessageHandler& GetMessageHandler()
{
    return *s_MessageHandler;
}

void MessageForwarder::Resize(size_t count)
{
    if (handlers.size() < count)
    {
        handlers.resize(count, nullptr);
        parameterTypes.resize_initialized(count);
    }
}

void MessageForwarder::HandleMessage(void* receiver, int32_t messageID, MessageArgument& argument) const
{
    // The cast turns a negative ID into a huge one that fails the bounds test. The script
    // forwarder is called without a null test, so callers need to check WillHandleMessage first.
    if (size_t(messageID) < handlers.size() && handlers[messageID])
        handlers[messageID](receiver, messageID, argument);
    else
        scriptForwarder(receiver, messageID, argument);
}

bool MessageForwarder::HasHandler(void* receiver, const MessageIdentifier& message) const
{
    if (size_t(message.messageID) < handlers.size() && handlers[message.messageID])
        return true;
    if (!scriptForwarder || !message.HasOption(MessageIdentifier::kMessageToScripts))
        return false;
    // Scripts decide per receiver, so the class having a forwarder isn't enough; the question is
    // asked with a default argument since no message is being sent.
    MessageArgument zero;
    return scriptCanHandle(receiver, message.messageID, zero);
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    Resize(base.handlers.size());
    for (size_t i = 0; i < base.handlers.size(); ++i)
    {
        // Only gaps are filled, so a class's own handler wins over its base's. The parameter type
        // travels with the handler, as Initialize checks the two together.
        if (!handlers[i] && base.handlers[i])
        {
            handlers[i] = base.handlers[i];
            parameterTypes[i] = base.parameterTypes[i];
        }
    }
    if (!scriptForwarder)
    {
        scriptForwarder = base.scriptForwarder;
        scriptCanHandle = base.scriptCanHandle;
    }
}

MessageHandler::MessageHandler() : m_Root(nullptr), m_Registry(nullptr), m_ClassCount(0), m_MessageCount(0) {}

void MessageHandler::BeginRegistration(const ClassDescriptor* root, MessageIdentifierArray* registry)
{
    m_Root = root;
    if (registry)
    {
        m_Registry = registry;
        MessageIdentifier::BuildRegistry(*registry);
    }
    else
    {
        m_Registry = &MessageIdentifier::GetRegisteredMessages();
        MessageIdentifier::BuildRegistry();
    }
}

MessageForwarder& MessageHandler::ForwarderFor(const ClassDescriptor* type)
{
    size_t needed = type->runtimeTypeIndex;
    if (m_Root && m_Root->descendantCount > 0)
    {
        // descendantCount includes the root itself: index 10 with a count of 5 ends at 14. Sizing
        // for the whole subtree at once avoids regrowing, which would invalidate references
        // returned earlier.
        const size_t rootLast = size_t(m_Root->runtimeTypeIndex) + m_Root->descendantCount - 1;
        if (rootLast > needed)
            needed = rootLast;
    }
    if (m_Forwarders.size() < needed + 1)
        m_Forwarders.resize(needed + 1);
    return m_Forwarders[type->runtimeTypeIndex];
}

void MessageHandler::RegisterMessageCallback(const ClassDescriptor* type, const MessageIdentifier& message,
    MessagePtr handler, const ClassDescriptor* parameterType)
{
    // A message's ID is -1 until BeginRegistration first numbers it, so a registration made
    // earlier is dropped silently.
    if (type->runtimeTypeIndex == ClassDescriptor::kUndefinedRuntimeTypeIndex || message.messageID < 0)
        return;
    MessageForwarder& f = ForwarderFor(type);
    f.Resize(size_t(message.messageID) + 1);
    f.handlers[message.messageID] = handler;
    f.parameterTypes[message.messageID] = parameterType;
}

void MessageHandler::SetScriptMessageForwarder(const ClassDescriptor* type, MessagePtr forwarder,
    CanHandleMessagePtr canHandle)
{
    if (type->runtimeTypeIndex == ClassDescriptor::kUndefinedRuntimeTypeIndex)
        return;
    MessageForwarder& f = ForwarderFor(type);
    f.scriptForwarder = forwarder;
    f.scriptCanHandle = canHandle;
}

void MessageHandler::Initialize()
{
    for (size_t i = 0; i < m_Forwarders.size(); ++i)
    {
        const ClassDescriptor* type = RuntimeTypeIndexToType(uint32_t(i));
        if (!type)
            continue;
        // Walks from the nearest base upwards; because AddBaseMessages fills only gaps, a parent's
        // handler beats a grandparent's. An inherited native handler also comes before the class's
        // own script forwarder, since HandleMessage tries native ones first.
        for (const ClassDescriptor* b = type->base; b; b = b->base)
            if (b->runtimeTypeIndex < m_Forwarders.size())
                m_Forwarders[i].AddBaseMessages(m_Forwarders[b->runtimeTypeIndex]);
    }

    m_ClassCount = int32_t(m_Forwarders.size());
    m_MessageCount = m_Registry ? int32_t(m_Registry->size()) : 0;
    // Clearing first makes resize produce all-false bits rather than keep old ones.
    m_HandlesMatrix.clear();
    m_HandlesMatrix.resize(size_t(m_ClassCount) * size_t(m_MessageCount));
    ++m_ReceiverGeneration;
    m_NativeMasks.clear();
    m_NativeMasks.resize_initialized(size_t(m_ClassCount), 0u);

    for (int32_t t = 0; t < m_ClassCount; ++t)
    {
        const MessageForwarder& f = m_Forwarders[t];
        for (int32_t j = 0; j < m_MessageCount; ++j)
        {
            const MessageIdentifier& message = *(*m_Registry)[j];
            bool handles = (size_t(j) < f.handlers.size() && f.handlers[j]) ||
                (f.scriptForwarder && message.HasOption(MessageIdentifier::kMessageToScripts));
            // A handler registered with a null parameter type skips this check. On a mismatch the
            // bit stays off, so SendMessage won't pass the handler an argument of another type.
            if (handles && size_t(j) < f.parameterTypes.size() && f.parameterTypes[j] &&
                f.parameterTypes[j] != message.parameterType)
            {
                char buffer[4096];
                std::snprintf(buffer, sizeof(buffer),
                    "The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                    message.name, t, f.parameterTypes[j]->className,
                    message.parameterType ? message.parameterType->className : "null");
                constexpr int kParameterMismatchLogLine = 205;
                LogMessageWithMode(buffer, kLogModeError, "Runtime/BaseClasses/MessageHandler",
                    kParameterMismatchLogLine);
                handles = false;
            }
            // The layout has to match WillHandleMessage: with 300 classes, class 12 and message 3
            // use bit 912.
            m_HandlesMatrix[size_t(t) + size_t(m_ClassCount) * size_t(j)] = handles;
            // The ID wraps at 32, so message 35 would set bit 3.
            if (handles && size_t(j) < f.handlers.size() && f.handlers[j] &&
                message.HasOption(MessageIdentifier::kMessageInComponentMask))
                m_NativeMasks[size_t(t)] |= 1u << (uint32_t(j) % 32u);
        }
    }
}

void MessageHandler::Cleanup()
{
    m_Root = nullptr;
    m_HandlesMatrix.clear();
    m_HandlesMatrix.shrink_to_fit();
    m_NativeMasks.clear();
    m_Forwarders.clear();
    m_Forwarders.shrink_to_fit();
    // Zero counts make WillHandleMessage false for every class and message, so SendMessage does
    // nothing until the next Initialize.
    m_ClassCount = 0;
    m_MessageCount = 0;
}

bool MessageHandler::HasMessageCallback(void* receiver, uint32_t typeIndex, const MessageIdentifier& message) const
{
    return typeIndex < m_Forwarders.size() && m_Forwarders[typeIndex].HasHandler(receiver, message);
}

bool MessageHandler::SendMessage(Object* receiver, const MessageIdentifier& message, MessageArgument& argument) const
{
    const uint32_t t = receiver->GetRuntimeTypeIndex();
    if (!WillHandleMessage(t, message.messageID))
        return false;
    HandleMessage(receiver, t, message.messageID, argument);
    return true;
}
