// The static description of one message (name, options, parameter type) and the registry that
// numbers every message at start-up: the component-mask messages first, each group in name order.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/dynamic_array.h"

// The value handed to every message handler: three 64-bit words.
struct MessageArgument
{
    const ClassDescriptor* parameterType = nullptr;
    uint64_t value = 0;
    ScriptingObjectPtr scriptObject = nullptr;

    MessageArgument() = default;
    template<class T>
    MessageArgument(T data, const ClassDescriptor* type) : parameterType(type)
    {
        SetData(data);
    }

    template<class T>
    void SetData(T data)
    {
        static_assert(sizeof(T) <= sizeof(value), "message values are at most 64 bits");
        value = 0;
        __builtin_memcpy(&value, &data, sizeof(T));
    }
    template<class T>
    T GetData() const
    {
        T data;
        __builtin_memcpy(&data, &value, sizeof(T));
        return data;
    }
};

class MessageIdentifier;
typedef dynamic_array<MessageIdentifier*> MessageIdentifierArray;

class MessageIdentifier
{
public:
    enum Options
    {
        kNoMessageOptions = 0,
        kMessageToScripts = 1,
        kMessageSkipsDisabled = 4,
        kMessageInComponentMask = 8,
    };

    MessageIdentifier(const char* name, int32_t options = kNoMessageOptions,
        const ClassDescriptor* parameterType = nullptr, const char* scriptParameterTypeName = nullptr);
    ~MessageIdentifier();
    MessageIdentifier(const MessageIdentifier&) = delete;
    MessageIdentifier& operator=(const MessageIdentifier&) = delete;

    const char* name;
    const char* scriptParameterTypeName;
    const ClassDescriptor* parameterType;
    int32_t options;
    int32_t messageID;

    bool HasOption(int32_t option) const { return (options & option) != 0; }

    // The registry; after BuildRegistry element i is the identifier whose ID is i.
    static MessageIdentifierArray& GetRegisteredMessages();
    static int32_t GetMaskedMessageCount();
    static void BuildRegistry();
    // Checks, sorts and numbers the given identifiers; returns the masked-message count.
    static int32_t BuildRegistry(MessageIdentifierArray& registry);

private:
    InitCleanupRegistration m_Registration;
};

// Registers the message parameter pseudo-types ("int", "bool", "float" ...) with the type registry.
void RegisterMessageParameterTypes();
