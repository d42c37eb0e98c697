// Which fields of a script class are serialized, which classes may be nested, and the depth limit.
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // Fields at depth 7 may still open a nested level. From depth 8 on, fields that nest are
    // refused while plain ones still pass, so the warning prints 7, the last depth that may nest.
    constexpr int32_t kDepthLimit = 8;
    const char* const kShouldTransferFieldFile =
        "./Runtime/Mono/SerializationBackend_DirectMemoryAccess/ShouldTransferField";
    const char* const kEmitFieldFile =
        "./Runtime/Mono/SerializationBackend_DirectMemoryAccess/EmitSerializationCommandsForField";

    // A class counts as deriving from itself. A null on either side gives false, so a base class
    // that is not available matches nothing.
    bool DerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base)
    {
        return klass && base && (klass == base || ScriptingApi::ClassIsSubclassOf(klass, base));
    }

    // The log context of the depth warning: the loaded script of the declaring class, looked for
    // only on the main thread.
    int32_t DepthWarningContext(const FieldNode& node)
    {
        if (!Thread::IsMainThread())
            return 0;
        const MonoScript* script = GetScriptingManager().FindLoadedScript(ScriptingApi::FieldParent(node.field));
        return script ? script->GetInstanceID() : 0;
    }

    void LogDepthWarning(const FieldNode& node)
    {
        core::string hierarchy;
        int32_t d = kDepthLimit;
        // Goes outward from the refused field through its parents, so the innermost field comes
        // first and the numbers fall: 8, 7, 6 and so on.
        for (const FieldNode* n = &node; n; n = n->parent, --d)
        {
            char line[512];
            std::snprintf(line, sizeof(line), "%i: %s\n", d, FormatFieldDisplayName(*n).c_str());
            hierarchy += line;
        }
        LogFormattedWithMode(kLogModeScriptingWarning, kShouldTransferFieldFile, 128, DepthWarningContext(node),
            "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of "
            "your serialized classes.\n\nSerialization hierarchy:\n%s",
            kDepthLimit - 1, FormatFieldDisplayName(node).c_str(), hierarchy.c_str());
    }
}

// Gives "Game::Player.health" for a field of a class in a namespace and "Player.health" for one
// outside. The class is the one that declares the field, which can be a base of the class being
// walked.
core::string FormatFieldDisplayName(const FieldNode& node)
{
    ScriptingClassPtr declaring = ScriptingApi::FieldParent(node.field);
    const char* ns = declaring ? ScriptingApi::ClassNamespace(declaring) : "";
    const char* cls = declaring ? ScriptingApi::ClassName(declaring) : "";
    char text[1024];
    if (ns && ns[0])
        std::snprintf(text, sizeof(text), "%s::%s.%s", ns, cls, node.name);
    else
        std::snprintf(text, sizeof(text), "%s.%s", cls, node.name);
    return core::string(text);
}

bool ShouldTransferField(SerializationCommandList& list, ScriptingClassPtr walkedClass, int32_t depth, FieldNode& node,
    const SerializationScriptingClasses& classes)
{
    // Cleared before the first return, so a refused field does not keep flags set earlier.
    node.extraMetaFlags = 0;
    if (node.attributeFlags & 0xB0)
        return false;
    if (node.typeClass && Scripting::IsGenericDictionary(node.typeClass))
        return false;
    if (node.typeKind == 0x12)
    {
        if (DerivesFrom(node.typeClass, classes.multicastDelegate))
            return false;
        // A class holding a field of its own type would nest without end. Classes derived from
        // classes.object are exempt, since they are stored as references. Longer cycles, such as A
        // holding B holding A, are left to the depth limit.
        if (node.typeClass == ScriptingApi::FieldParent(node.field) && !DerivesFrom(node.typeClass, classes.object))
            return false;
    }
    const bool nests = node.typeKind == 0x12 || node.typeKind == 0x1D ||
        (node.typeClass && Scripting::IsGenericList(node.typeClass));
    if (depth >= kDepthLimit && nests)
    {
        // One warning per command list: a cycle can reach the limit through many fields, and the
        // later ones are dropped silently.
        if (!list.depthErrorReported)
        {
            LogDepthWarning(node);
            list.depthErrorReported = true;
        }
        return false;
    }
    if (node.name && std::strchr(node.name, '.'))
        return false;
    // The low three bits are compared as one value, not tested bit by bit: flags 0x06 pass, while
    // 0x07 go on to the attribute tests. Flags 0x16 were refused above, as 0x16 & 0xB0 is 0x10.
    if ((node.attributeFlags & 7) == 6)
        return true;
    // Asked of the class being walked, not of the class that declares the field.
    if (classes.serializePrivateVariables &&
        ScriptingApi::ClassHasAttribute(walkedClass, classes.serializePrivateVariables))
        return true;
    if (classes.serializeField && ScriptingApi::FieldHasAttribute(node.field, classes.serializeField))
        return true;
    return classes.serializeReference && ScriptingApi::FieldHasAttribute(node.field, classes.serializeReference);
}

// With flag 0x2000 set, mode 0 refuses abstract classes and interfaces, and other modes let them
// through. Without the flag only an interface in mode 1 passes. Either way the class must also
// come from an assembly the scripting manager knows, and not from corlib.
bool IsSerializableCustomClass(ScriptingClassPtr klass, int mode)
{
    if (!klass)
        return false;
    const uint32_t flags = ScriptingApi::ClassAttributeFlags(klass);
    if (flags & 0x2000)
    {
        // ECMA-335 type attributes: 0x80 abstract.
        if (mode == 0 && ((flags & 0x80) || ScriptingApi::ClassIsInterface(klass)))
            return false;
    }
    else if (mode != 1 || !ScriptingApi::ClassIsInterface(klass))
        return false;

    ScriptingImagePtr image = ScriptingApi::ClassImage(klass);
    if (image == ScriptingApi::CorlibImage())
        return false;
    return GetScriptingManager().FindAssemblyIndex(image) != -1;
}

const ScriptingTraitsEntry* FindScriptingTraitsEntry(const TransferFunctionScriptingTraits& traits,
    ScriptingClassPtr klass, ScriptingFieldPtr field, const SerializationScriptingClasses& classes)
{
    if (!klass)
        return nullptr;
    if (ScriptingApi::ClassIsEnum(klass))
    {
        // An enum is handled as its underlying type, so one based on int gets the int entry. Two
        // underlying kinds have no support; they are logged only when a field is given, so a
        // caller can probe quietly with a null field.
        ScriptingClassPtr underlying = ScriptingApi::ClassElementType(klass);
        const int kind = underlying ? ScriptingApi::TypeKind(ScriptingApi::ClassGetType(underlying)) : 0;
        if (kind == 0x0A || kind == 0x0B)
        {
            if (field)
                LogFormattedWithMode(kLogModeError, kEmitFieldFile, 152, 0, "%s",
                    Scripting::FormatUnsupportedEnumTypeMessage(field).c_str());
            return nullptr;
        }
        klass = underlying;
    }
    for (const ScriptingTraitsEntry& entry : traits.entries)
        if (entry.klass == klass)
            return &entry;
    // Reached only when no entry matches exactly, so a class with an entry of its own keeps it.
    // The pointer returned points into traits and is valid no longer than that table.
    if (!ScriptingApi::ClassIsValueType(klass) && DerivesFrom(klass, classes.object))
        return &traits.objectReference;
    return nullptr;
}
