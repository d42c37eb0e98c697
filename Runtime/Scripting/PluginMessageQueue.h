// Messages that native plug-ins post to the scripts of a named game object, from any thread. The
// main thread delivers them once a frame, in posting order.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;

// A NUL-terminated heap copy; a null source gives length 0 and no characters.
struct PluginString
{
    uint32_t length = 0;
    char* chars = nullptr;

    PluginString() = default;
    explicit PluginString(const char* text) { Assign(text); }
    PluginString(const PluginString& other) { Assign(other.chars); }
    PluginString& operator=(const PluginString& other);
    ~PluginString() { delete[] chars; }

    void Assign(const char* text);
    const char* CStrOrEmpty() const { return chars ? chars : ""; }
};

struct PluginMessageArgument
{
    enum Type : int32_t
    {
        kNone = 0,
        kNull = 1,
        kInt = 2,
        kFloat = 3,
        kString = 4,
        kArray = 5,
    };

    int32_t type = kNull;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    PluginString text;
    int32_t elementCount = 0;
    PluginMessageArgument* elements = nullptr;

    PluginMessageArgument() = default;
    PluginMessageArgument(const PluginMessageArgument& other) { CopyFrom(other); }
    PluginMessageArgument& operator=(const PluginMessageArgument& other);
    ~PluginMessageArgument() { delete[] elements; }

    // Replaces the elements by count new ones of type 1 with no text and no elements.
    void ResizeElements(int32_t count);
    // Null for types 0 and 1, a boxed int or float, a string (absent text: empty), an object array
    // converted element by element. Nesting deeper than 10 levels gives null. Draining thread only.
    static ScriptingObjectPtr ToScriptObject(const PluginMessageArgument& argument);

private:
    void CopyFrom(const PluginMessageArgument& other);
};
static_assert(sizeof(PluginMessageArgument) == 48, "the argument record is 48 bytes");

struct PluginMessage
{
    PluginString objectName;
    PluginString methodName;
    PluginMessageArgument argument;
};

class PluginMessageQueue
{
public:
    // Created on the first call, from whichever thread comes first; lives until exit.
    static PluginMessageQueue& Get();

    // Appends deep copies of count consecutive messages. Any thread.
    void Enqueue(int32_t count, const PluginMessage* messages);
    // Delivers everything queued, including what is posted while it runs, then empties the queue.
    // Main thread only. Scripts run without the queue's lock held, so a plug-in thread may post
    // while a script waits for it.
    void DispatchAll();
    // Messages posted and not dispatched yet. Any thread.
    size_t GetQueuedCount();

    // Delivers one message to the game object's scripts; true when one had the method. The engine's
    // script messages by default; tests record instead.
    typedef bool (*ScriptMessageSender)(GameObject& gameObject, const char* method, ScriptingObjectPtr argument);
    static void SetScriptMessageSender(ScriptMessageSender sender);

private:
    PluginMessageQueue();

    Mutex m_Mutex;
    dynamic_array<PluginMessage> m_Messages;
    // Whether m_Messages may hold messages, written under the lock: a drain with nothing posted
    // reads it and returns without locking.
    std::atomic<bool> m_Posted{false};
};

// The entry native plug-ins call: the text is handed to the method as a string (null: empty).
extern "C" void PostPluginMessage(const char* objectName, const char* methodName, const char* message);

// The player loop's "ProcessWebSendMessages" step.
void ProcessPluginMessages();
