// Per-class tables of message handlers, inherited along the class hierarchy, and the
// class-by-message bit matrix that answers "does this receiver handle this message" in one test.
#pragma once

#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

class Object;

typedef void (*MessagePtr)(void* receiver, int32_t messageID, MessageArgument& argument);
typedef bool (*CanHandleMessagePtr)(void* receiver, int32_t messageID, MessageArgument& argument);

struct MessageForwarder
{
    std::vector<MessagePtr, stl_allocator<MessagePtr, kMemPermanentId>> handlers;
    dynamic_array<const ClassDescriptor*> parameterTypes{kMemPermanent};
    MessagePtr scriptForwarder = nullptr;
    CanHandleMessagePtr scriptCanHandle = nullptr;

    // Calls the native handler of the message, else the script forwarder.
    void HandleMessage(void* receiver, int32_t messageID, MessageArgument& argument) const;
    bool HasHandler(void* receiver, const MessageIdentifier& message) const;
    // Takes over the base's entries for messages this class has no handler for.
    void AddBaseMessages(const MessageForwarder& base);
    void Resize(size_t count);
};

class MessageHandler
{
public:
    typedef boost::dynamic_bitset<uint32_t, stl_allocator<uint32_t, kMemPermanentId>> HandlesMatrix;

    MessageHandler();

    // Stores the root class and numbers the registry (the global one unless given).
    void BeginRegistration(const ClassDescriptor* root, MessageIdentifierArray* registry = nullptr);
    void RegisterMessageCallback(const ClassDescriptor* type, const MessageIdentifier& message, MessagePtr handler,
        const ClassDescriptor* parameterType);
    void SetScriptMessageForwarder(const ClassDescriptor* type, MessagePtr forwarder, CanHandleMessagePtr canHandle);
    // Applies inheritance and builds the matrix.
    void Initialize();
    void Cleanup();

    bool HasMessageCallback(void* receiver, uint32_t typeIndex, const MessageIdentifier& message) const;
    const MessageIdentifier& GetMessageForID(int32_t messageID) const { return *(*m_Registry)[messageID]; }

    // The senders' test: bit (type index + class count * message ID).
    bool WillHandleMessage(uint32_t typeIndex, int32_t messageID) const
    {
        const size_t bit = size_t(typeIndex) + size_t(m_ClassCount) * size_t(messageID);
        return typeIndex < uint32_t(m_ClassCount) && messageID >= 0 && messageID < m_MessageCount &&
            m_HandlesMatrix.test(bit);
    }
    void HandleMessage(void* receiver, uint32_t typeIndex, int32_t messageID, MessageArgument& argument) const
    {
        m_Forwarders[typeIndex].HandleMessage(receiver, messageID, argument);
    }
    // The component-mask bits (1 << message ID % 32) of the messages in the mask that the class
    // handles with a native handler; script messages are the behaviours' own to tell.
    uint32_t GetNativeMessageMask(uint32_t typeIndex) const
    {
        return typeIndex < m_NativeMasks.size() ? m_NativeMasks[typeIndex] : 0u;
    }
    // A number that changes whenever the set of objects that handle some message may have changed
    // (a game object's message mask, or the handler tables): senders keep per-receiver answers
    // while it stays the same.
    uint32_t GetReceiverGeneration() const { return m_ReceiverGeneration; }
    void NoteReceiversChanged() { ++m_ReceiverGeneration; }
    // Calls the receiver's handler when its class handles the message; returns whether it did.
    bool SendMessage(Object* receiver, const MessageIdentifier& message, MessageArgument& argument) const;

    int32_t GetClassCount() const { return m_ClassCount; }
    int32_t GetMessageCount() const { return m_MessageCount; }
    const MessageForwarder& GetForwarder(uint32_t typeIndex) const { return m_Forwarders[typeIndex]; }
    size_t GetForwarderCount() const { return m_Forwarders.size(); }

private:
    MessageForwarder& ForwarderFor(const ClassDescriptor* type);

    const ClassDescriptor* m_Root;
    MessageIdentifierArray* m_Registry;
    HandlesMatrix m_HandlesMatrix;
    dynamic_array<uint32_t> m_NativeMasks{kMemPermanent};
    std::vector<MessageForwarder, stl_allocator<MessageForwarder, kMemPermanentId>> m_Forwarders;
    int32_t m_ClassCount;
    int32_t m_MessageCount;
    uint32_t m_ReceiverGeneration = 0;
};

MessageHandler& GetMessageHandler();
