/*
 * Collects message definitions into one list and gives each an ID. Constructing a
 * MessageIdentifier only registers a callback; when the runtime initializers run, the callback
 * adds it to the list, and BuildRegistry later sorts the list and writes the IDs. MessageHandler
 * uses those IDs as table indices. RegisterMessageParameterTypes separately registers the types
 * that messages carry.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    MessageIdentifierArray* g_Registry = nullptr;
    int32_t g_MaskedMessageCount = 0;

    void CreateRegistry(void*)
    {
        // May be called repeatedly: AddToRegistry and GetRegisteredMessages also come here, so the
        // list exists whichever runs first.
        if (!g_Registry)
            g_Registry = LUDEX_NEW(MessageIdentifierArray, kMemPermanent)(kMemDynamicArray);
    }

    void DestroyRegistry(void*)
    {
        LUDEX_DELETE(g_Registry, kMemPermanent);
        g_Registry = nullptr;
        g_MaskedMessageCount = 0;
    }

    RegisterRuntimeInitializeAndCleanup s_RegistryRegistration(CreateRegistry, DestroyRegistry, -1);

    void AddToRegistry(void* userData)
    {
        CreateRegistry(nullptr);
        // Stores the pointer, not a copy, so BuildRegistry can write the ID into the definition
        // itself.
        g_Registry->push_back(static_cast<MessageIdentifier*>(userData));
    }

    const char* const kMessageIdentifierSource = "Runtime/BaseClasses/MessageIdentifier";
}

MessageIdentifier::MessageIdentifier(const char* name_, int32_t options_, const ClassDescriptor* parameterType_,
    const char* scriptParameterTypeName_)
    : name(name_)
    , scriptParameterTypeName(scriptParameterTypeName_)
    , parameterType(parameterType_)
    , options(options_)
    , messageID(-1)
{
    // Passes this as the callback's data, so the identifier has to stay at its address while
    // registered; the destructor withdraws it.
    InitCleanupRegistration::Register(&m_Registration, AddToRegistry, nullptr, 0, this);
}

MessageIdentifier::~MessageIdentifier()
{
    InitCleanupRegistration::Unregister(&m_Registration);
}

MessageIdentifierArray& MessageIdentifier::GetRegisteredMessages()
{
    CreateRegistry(nullptr);
    return *g_Registry;
}

int32_t MessageIdentifier::GetMaskedMessageCount()
{
    return g_MaskedMessageCount;
}

void MessageIdentifier::BuildRegistry()
{
    // Only this overload updates the global masked count; building a caller's own registry leaves
    // it alone.
    g_MaskedMessageCount = BuildRegistry(GetRegisteredMessages());
}

int32_t MessageIdentifier::BuildRegistry(MessageIdentifierArray& registry)
{
    std::map<std::string_view, MessageIdentifier*> byName;
    for (MessageIdentifier* m : registry)
    {
        // The first definition of a name is the reference for later ones. Conflicts are logged but
        // don't stop the build, and duplicates stay in the list with an ID each.
        auto inserted = byName.emplace(std::string_view(m->name), m);
        if (inserted.second)
            continue;
        const MessageIdentifier* first = inserted.first->second;
        constexpr int kParameterConflictLogLine = 76;
        constexpr int kScriptParameterConflictLogLine = 84;
        constexpr int kOptionsConflictLogLine = 91;
        if (first->parameterType != m->parameterType)
            LUDEX_LOG_AT(kLogModeError, kMessageIdentifierSource, kParameterConflictLogLine,
                "There are conflicting definitions of the message: %s. The parameter of one message has to be the same across all definitions of that message.",
                m->name);
        if (first->scriptParameterTypeName != m->scriptParameterTypeName)
            LUDEX_LOG_AT(kLogModeError, kMessageIdentifierSource, kScriptParameterConflictLogLine,
                "There are conflicting definitions of the message: %s. The parameter of one message has to be the same across all definitions of that message.",
                m->name);
        if (first->options != m->options)
            LUDEX_LOG_AT(kLogModeError, kMessageIdentifierSource, kOptionsConflictLogLine,
                "There are conflicting options of the message: %s", m->name);
    }

    // Messages with kMessageInComponentMask come first, each group in strcmp order. Masked B and D
    // with unmasked A become B 0, D 1, A 2, and the function returns 2. Low IDs matter because
    // MessageHandler's native masks use the ID modulo 32: up to 32 masked messages each get a bit
    // of their own.
    std::sort(registry.begin(), registry.end(), [](const MessageIdentifier* a, const MessageIdentifier* b) {
        const bool am = a->HasOption(kMessageInComponentMask), bm = b->HasOption(kMessageInComponentMask);
        if (am != bm)
            return am;
        return std::strcmp(a->name, b->name) < 0;
    });

    int32_t masked = 0;
    for (size_t i = 0; i < registry.size(); ++i)
    {
        // IDs are positions in the sorted list, so adding a message can shift others; handler
        // tables filled under the old numbers no longer match.
        registry[i]->messageID = int32_t(i);
        if (registry[i]->HasOption(kMessageInComponentMask))
            ++masked;
    }
    return masked;
}

void RegisterMessageParameterTypes()
{
    TypeManager& tm = TypeManager::Get();
    // The IDs 100000 to 100011 are each used once, though not in order; a new type needs a free
    // one.
    tm.RegisterPseudoType(100000, &TypeContainer<int>::rtti, "int", "");
    tm.RegisterPseudoType(100001, &TypeContainer<bool>::rtti, "bool", "");
    tm.RegisterPseudoType(100002, &TypeContainer<float>::rtti, "float", "");
    tm.RegisterPseudoType(100011, &TypeContainer<void>::rtti, "void", "");
    tm.RegisterPseudoType(100010, &TypeContainer<Polygon2D>::rtti, "Polygon2D", "");
    tm.RegisterPseudoType(100005, &TypeContainer<Vector3f>::rtti, "Vector3f", "");
    tm.RegisterPseudoType(100009, &TypeContainer<AudioMixerLiveUpdateBool>::rtti, "AudioMixerLiveUpdateBool", "");
    tm.RegisterPseudoType(100008, &TypeContainer<AudioMixerLiveUpdateFloat>::rtti, "AudioMixerLiveUpdateFloat", "");
    tm.RegisterPseudoType(100004, &TypeContainer<Collision>::rtti, "Collision", "");
    tm.RegisterPseudoType(100007, &TypeContainer<Collision2D>::rtti, "Collision2D", "");
    tm.RegisterPseudoType(100003, &TypeContainer<MonoObject>::rtti, "MonoObject", "");
    tm.RegisterPseudoType(100006, &TypeContainer<RootMotionData>::rtti, "RootMotionData", "");
}
