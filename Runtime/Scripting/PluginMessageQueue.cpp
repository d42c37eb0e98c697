#include "Runtime/Scripting/PluginMessageQueue.h"

#include <cstring>
#include <new>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    PluginMessageQueue::ScriptMessageSender s_PluginScriptMessageSender = &Scripting::SendMessageToGameObject;
    // Only the draining thread converts arguments.
    int s_PluginArgumentDepth = 0;
    constexpr int kPluginArgumentMaxDepth = 10;

    template<typename T>
    ScriptingObjectPtr BoxPluginValue(ScriptingClassPtr klass, const T& value)
    {
        if (klass == nullptr)
            return nullptr;
        ScriptingObjectPtr boxed = ScriptingApi::NewObject(klass);
        std::memcpy(ScriptingApi::ObjectUnbox(boxed), &value, sizeof(T));
        return boxed;
    }
}

PluginString& PluginString::operator=(const PluginString& other)
{
    if (this != &other)
        Assign(other.chars);
    return *this;
}

void PluginString::Assign(const char* text)
{
    char* copy = nullptr;
    uint32_t size = 0;
    if (text != nullptr)
    {
        size = uint32_t(std::strlen(text));
        copy = new char[size + 1];
        std::memcpy(copy, text, size + 1);
    }
    delete[] chars;
    chars = copy;
    length = size;
}

PluginMessageArgument& PluginMessageArgument::operator=(const PluginMessageArgument& other)
{
    if (this != &other)
    {
        delete[] elements;
        elements = nullptr;
        elementCount = 0;
        CopyFrom(other);
    }
    return *this;
}

void PluginMessageArgument::CopyFrom(const PluginMessageArgument& other)
{
    type = other.type;
    intValue = other.intValue;
    floatValue = other.floatValue;
    text = other.text;
    if (other.elementCount > 0 && other.elements != nullptr)
    {
        elements = new PluginMessageArgument[size_t(other.elementCount)];
        elementCount = other.elementCount;
        for (int32_t i = 0; i < elementCount; ++i)
            elements[i] = other.elements[i];
    }
}

void PluginMessageArgument::ResizeElements(int32_t count)
{
    delete[] elements;
    elements = nullptr;
    elementCount = 0;
    if (count <= 0)
        return;
    elements = new PluginMessageArgument[size_t(count)];
    elementCount = count;
}

ScriptingObjectPtr PluginMessageArgument::ToScriptObject(const PluginMessageArgument& argument)
{
    ScriptingObjectPtr result = nullptr;
    if (++s_PluginArgumentDepth <= kPluginArgumentMaxDepth)
    {
        const CommonScriptingClasses& common = GetCommonScriptingClasses();
        switch (argument.type)
        {
            case kInt: result = BoxPluginValue(common.int32, argument.intValue); break;
            case kFloat: result = BoxPluginValue(common.single, argument.floatValue); break;
            case kString:
                result = reinterpret_cast<ScriptingObjectPtr>(ScriptingApi::NewString(argument.text.CStrOrEmpty()));
                break;
            case kArray:
            {
                if (common.object == nullptr)
                    break;
                ScriptingArrayPtr array = ScriptingApi::NewArray(common.object, sizeof(void*), argument.elementCount);
                for (int32_t i = 0; i < argument.elementCount; ++i)
                    Scripting::SetArrayElement(array, i, ToScriptObject(argument.elements[i]));
                result = reinterpret_cast<ScriptingObjectPtr>(array);
                break;
            }
            default: break;
        }
    }
    --s_PluginArgumentDepth;
    return result;
}

PluginMessageQueue::PluginMessageQueue() : m_Messages(kMemDynamicArray) {}

PluginMessageQueue& PluginMessageQueue::Get()
{
    // Never destroyed: plug-in threads may post until the process ends.
    alignas(PluginMessageQueue) static unsigned char s_Storage[sizeof(PluginMessageQueue)];
    static PluginMessageQueue* s_Queue = new (s_Storage) PluginMessageQueue();
    return *s_Queue;
}

void PluginMessageQueue::Enqueue(int32_t count, const PluginMessage* messages)
{
    Mutex::AutoLock lock(m_Mutex);
    for (int32_t i = 0; i < count; ++i)
        m_Messages.push_back(messages[i]);
    if (count > 0)
        m_Posted.store(true, std::memory_order_release);
}

void PluginMessageQueue::DispatchAll()
{
    // Messages are taken out under the lock and delivered without it, so plug-in threads never wait
    // on a script (nor a script on a blocked plug-in thread); what is posted meanwhile is delivered by
    // the next round of the same drain.
    if (!m_Posted.load(std::memory_order_acquire))
        return;
    dynamic_array<PluginMessage> batch(kMemDynamicArray);
    for (;;)
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            batch.swap(m_Messages);
            m_Posted.store(false, std::memory_order_relaxed);
        }
        if (batch.empty())
            return;
        for (const PluginMessage& message : batch)
        {
            const char* objectName = message.objectName.CStrOrEmpty();
            const char* methodName = message.methodName.CStrOrEmpty();
            Transform* transform = FindTransformWithAbsolutePath(objectName);
            GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr || !gameObject->IsActive())
            {
                ConsolePrintf("SendMessage: object %s not found!\n", objectName);
                continue;
            }
            ScriptingObjectPtr argument = PluginMessageArgument::ToScriptObject(message.argument);
            if (!s_PluginScriptMessageSender(*gameObject, methodName, argument))
                ConsolePrintf("SendMessage: object %s does not have receiver for function %s!\n", objectName,
                    methodName);
        }
        while (!batch.empty())
            batch.pop_back();
    }
}

size_t PluginMessageQueue::GetQueuedCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Messages.size();
}

void PluginMessageQueue::SetScriptMessageSender(ScriptMessageSender sender)
{
    s_PluginScriptMessageSender = sender != nullptr ? sender : &Scripting::SendMessageToGameObject;
}

extern "C" void PostPluginMessage(const char* objectName, const char* methodName, const char* message)
{
    PluginMessage posted;
    posted.objectName.Assign(objectName);
    posted.methodName.Assign(methodName);
    posted.argument.type = PluginMessageArgument::kString;
    posted.argument.intValue = -1;
    posted.argument.floatValue = -1.0f;
    posted.argument.text.Assign(message != nullptr ? message : "");
    PluginMessageQueue::Get().Enqueue(1, &posted);
}

void ProcessPluginMessages()
{
    PluginMessageQueue::Get().DispatchAll();
}
