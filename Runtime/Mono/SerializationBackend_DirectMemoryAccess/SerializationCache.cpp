/*
 * Turns a script class into flat lists of commands, one per transfer kind, caches them by class
 * and runs them over an object's fields. A kind's table maps field classes to executors; emission
 * walks the class and its bases and places a nested class's commands right after their head. A
 * transfer fetches or builds the list and runs it through a cursor, and a registry finishes the
 * work when the list has by-reference fields. Tables must be registered before lists are built
 * from them. Lists hold class, field and method pointers, so they are dropped when the domain
 * unloads or the classes are refilled.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"

#include <cstring>
#include <set>
#include <string>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // ---- the classes record and the executor tables ---------------------------------------------

    SerializationScriptingClasses g_Classes = {};
    // Indexed by the kind number, with null where no table is registered. The array owns its
    // tables: they are deleted when another table replaces them, when the classes are cleared and
    // at shutdown.
    dynamic_array<TransferFunctionScriptingTraits*>* g_TraitsCache = nullptr;

    ScriptingClassPtr EngineClass(const char* name, const char* namespaze = "LudexEngine")
    {
        return Scripting::FindClass("LudexEngine.dll", namespaze, name);
    }

    // A wrapper over a native value keeps the value's address in its first field; a class without
    // room for it (a generated stub) serves no field.
    ScriptingClassPtr NativeValueWrapperClass(const char* name)
    {
        // A null result ends up in the classes record, and AddScriptingTraitsEntry then adds no
        // row for it, so the type is not handled as a table entry.
        ScriptingClassPtr klass = EngineClass(name);
        return klass && ScriptingApi::ClassInstanceSize(klass) >= int32_t(kScriptingObjectHeaderSize + sizeof(void*))
            ? klass
            : nullptr;
    }

    ScriptingClassPtr CorlibClass(const char* name)
    {
        return ScriptingApi::FindClassInImage(ScriptingApi::CorlibImage(), "System", name);
    }

    void FillClasses(SerializationScriptingClasses& c)
    {
        // Starts from an empty record because some members are set only under a condition. Without
        // the reset, onBeforeSerialize or formerlySerializedAsOldName could keep a pointer from an
        // earlier fill when its class is no longer found.
        c = SerializationScriptingClasses();
        c.object = EngineClass("Object");
        c.monoBehaviour = EngineClass("MonoBehaviour");
        c.scriptableObject = EngineClass("ScriptableObject");
        c.iSerializationCallbackReceiver = EngineClass("ISerializationCallbackReceiver");
        if (c.iSerializationCallbackReceiver)
        {
            c.onBeforeSerialize = ScriptingApi::ClassFindMethod(c.iSerializationCallbackReceiver, "OnBeforeSerialize");
            c.onAfterDeserialize = ScriptingApi::ClassFindMethod(c.iSerializationCallbackReceiver,
                "OnAfterDeserialize");
        }
        c.serializeField = EngineClass("SerializeField");
        c.serializeReference = EngineClass("SerializeReference");
        c.serializePrivateVariables = EngineClass("SerializePrivateVariables");
        c.formerlySerializedAs = EngineClass("FormerlySerializedAsAttribute", "LudexEngine.Serialization");
        if (c.formerlySerializedAs)
            c.formerlySerializedAsOldName = ScriptingApi::ClassFindField(c.formerlySerializedAs, "m_oldName");
        // The suffix `1 is the metadata name of a generic class with one type parameter, so this
        // is the open generic. EmitClassField compares it with a field's class by name.
        c.exposedReference = EngineClass("ExposedReference`1");
        c.vector2 = EngineClass("Vector2");
        c.vector2Int = EngineClass("Vector2Int");
        c.vector3 = EngineClass("Vector3");
        c.vector3Int = EngineClass("Vector3Int");
        c.vector4 = EngineClass("Vector4");
        c.quaternion = EngineClass("Quaternion");
        c.color = EngineClass("Color");
        c.color32 = EngineClass("Color32");
        c.rect = EngineClass("Rect");
        c.rectInt = EngineClass("RectInt");
        c.bounds = EngineClass("Bounds");
        c.boundsInt = EngineClass("BoundsInt");
        c.matrix4x4 = EngineClass("Matrix4x4");
        c.layerMask = EngineClass("LayerMask");
        c.propertyName = EngineClass("PropertyName");
        c.sphericalHarmonicsL2 = EngineClass("SphericalHarmonicsL2", "LudexEngine.Rendering");
        c.animationCurve = NativeValueWrapperClass("AnimationCurve");
        c.gradient = NativeValueWrapperClass("Gradient");
        c.rectOffset = NativeValueWrapperClass("RectOffset");
        c.multicastDelegate = CorlibClass("MulticastDelegate");
        c.fixedBufferAttribute = ScriptingApi::FindClassInImage(ScriptingApi::CorlibImage(),
            "System.Runtime.CompilerServices", "FixedBufferAttribute");
        c.int32 = CorlibClass("Int32");
        c.boolean = CorlibClass("Boolean");
        c.single = CorlibClass("Single");
        c.string = CorlibClass("String");
        c.byte = CorlibClass("Byte");
        c.int16 = CorlibClass("Int16");
        c.int64 = CorlibClass("Int64");
        c.char_ = CorlibClass("Char");
        c.sByte = CorlibClass("SByte");
        c.uInt16 = CorlibClass("UInt16");
        c.uInt32 = CorlibClass("UInt32");
        c.uInt64 = CorlibClass("UInt64");
        c.double_ = CorlibClass("Double");
    }

    // Deletes the tables but keeps the array and its length. The slots become null, so
    // GetTransferFunctionScriptingTraits answers null for a kind until it is registered again.
    void FreeTraitsTables()
    {
        if (!g_TraitsCache)
            return;
        for (TransferFunctionScriptingTraits*& t : *g_TraitsCache)
        {
            if (t)
                LUDEX_DELETE(t, kMemSerialization);
            t = nullptr;
        }
    }

    // After the assemblies load: the classes, then the standard tables at 1, 3, 6 (the converting
    // read and the remapper register theirs at 5 and 7).
    void BuildStandardTables()
    {
        // Cached lists carry class, field and method pointers found through the previous record,
        // so they go before the record and the tables are replaced. A list kept past this point
        // would run with pointers of the earlier load.
        SerializationCache::Clear();
        FreeTraitsTables();
        FillClasses(g_Classes);
        // Without these two classes the standard kinds get no table, and a transfer of such a kind
        // returns without touching the object.
        if (!g_Classes.int32 || !g_Classes.object)
            return;
        RegisterTransferFunctionScriptingTraits(kTransferKindStreamedRead,
            CreateStreamedReadScriptingTraits(g_Classes));
        RegisterTransferFunctionScriptingTraits(kTransferKindStreamedWrite,
            CreateStreamedWriteScriptingTraits(g_Classes));
        RegisterTransferFunctionScriptingTraits(kTransferKindTypeTree, CreateTypeTreeScriptingTraits(g_Classes));
        RegisterTransferFunctionScriptingTraits(kTransferKindSafeRead, CreateSafeReadScriptingTraits(g_Classes));
        RegisterTransferFunctionScriptingTraits(kTransferKindRemapPPtr, CreateRemapPPtrScriptingTraits(g_Classes));
    }

    void ClearStandardTables()
    {
        SerializationCache::Clear();
        FreeTraitsTables();
        g_Classes = SerializationScriptingClasses();
    }

    // ---- the cache of command lists ---------------------------------------------------------------

    struct CommandsHashMapHasher
    {
        // Keeps the low 32 bits of the 64-bit hash. Two keys may share a hash; equal_to then tells
        // them apart by the whole key.
        uint32_t operator()(uint64_t key) const
        {
            return uint32_t(CityHash64(reinterpret_cast<const char*>(&key), sizeof(key)));
        }
    };
    typedef GfxDoubleCache<uint64_t, ClassCommandSets*, CommandsHashMapHasher, std::equal_to<uint64_t>,
        GfxDoubleCacheConcurrencyPolicy::LocklessGet, kMemSerializationCacheId>
        CommandsCache;

    CommandsCache* g_Cache = nullptr;
    // Extra builders that BuildSets runs after the standard kinds. Null until the first
    // registration, then sorted by address and without duplicates.
    dynamic_array<CommandListBuilder>* g_Builders = nullptr;

    void DestroySets(ClassCommandSets* sets)
    {
        if (sets)
            LUDEX_DELETE(sets, kMemMono);
    }

    void ClearOnDomainUnload()
    {
        SerializationCache::Clear();
    }

    // Runs at start-up, or earlier when GetCacheEntry or RegisterTransferFunctionScriptingTraits
    // is called first. A non-null g_Cache marks it as done, so later calls neither replace the
    // containers nor register the callbacks twice.
    void CreateSerializationCache(void*)
    {
        if (g_Cache)
            return;
        g_Cache = LUDEX_NEW(CommandsCache, kMemSerializationCache)(kMemSerializationCache, true);
        g_TraitsCache = LUDEX_NEW(dynamic_array<TransferFunctionScriptingTraits*>, kMemSerialization)(
            kMemSerialization);
        GlobalCallbacks::Get().beforeDomainUnload.Register(ClearOnDomainUnload);
        RegisterScriptingClassesCallbacks(BuildStandardTables, ClearStandardTables);
    }

    void DestroySerializationCache(void*)
    {
        if (!g_Cache)
            return;
        // The order matters: the unload callback goes first so that it is not called for a cache
        // being torn down, and Clear runs while g_Cache is still set, because it returns at once
        // on null and the command sets would then not be freed.
        GlobalCallbacks::Get().beforeDomainUnload.Unregister(ClearOnDomainUnload);
        SerializationCache::Clear();
        LUDEX_DELETE(g_Cache, kMemSerializationCache);
        g_Cache = nullptr;
        FreeTraitsTables();
        LUDEX_DELETE(g_TraitsCache, kMemSerialization);
        g_TraitsCache = nullptr;
        if (g_Builders)
            LUDEX_DELETE(g_Builders, kMemSerialization);
        g_Builders = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_SerializationCacheRegistration(CreateSerializationCache,
        DestroySerializationCache, -999);

    // The complement is one to one, so different classes keep different keys: a class at 0x1000
    // gets 0xFFFFFFFFFFFFEFFF. Lookups and inserts must both go through this function.
    uint64_t KeyOf(ScriptingClassPtr klass)
    {
        return ~reinterpret_cast<uint64_t>(klass);
    }

    ClassCommandSets* BuildSets(ScriptingClassPtr klass)
    {
        ClassCommandSets* sets = LUDEX_NEW(ClassCommandSets, kMemMono)();
        // One mark is passed through all the builds of the class. Once a list reports a depth
        // error, the lists built after it start with depthErrorReported set.
        bool mark = false;
        // The second number is the variant. A table is found by the kind alone, so the remapper's
        // two entries share one table and still give two separate lists. A kind without a table
        // takes no slot.
        static const TransferKindId kStandard[] = {{kTransferKindStreamedRead, 0}, {kTransferKindStreamedWrite, 0},
            {kTransferKindTypeTree, 0}, {kTransferKindRemapPPtr, 1}, {kTransferKindRemapPPtr, 0},
            {kTransferKindSafeRead, 0}};
        for (const TransferKindId& kind : kStandard)
            SerializationCache::BuildCommandsForTransferKind(kind, klass, sets, &mark);
        if (g_Builders)
            for (CommandListBuilder builder : *g_Builders)
                builder(klass, sets, &mark);
        return sets;
    }

    // ---- emission -------------------------------------------------------------------------------

    SerializationCommand FillFieldAccessInfo(const FieldNode& node)
    {
        // Zeroed first, so the by-reference flag, the nested count and the former names start
        // empty. The executor stays null here and each caller sets it.
        SerializationCommand c = {};
        c.field = node.field;
        c.fieldName = node.name;
        c.typeClass = node.typeClass;
        c.typeName = node.typeClass ? ScriptingApi::ClassName(node.typeClass) : "";
        c.typeKind = node.typeKind;
        c.offset = ScriptingApi::FieldOffset(node.field);
        c.classIsValueType = node.typeClass && ScriptingApi::ClassIsValueType(node.typeClass) ? 1 : 0;
        c.metaFlags = node.extraMetaFlags;
        // A single field names its own class as the element, because executors such as
        // WrappedSingle read elementClass for single values too. MakeArrayCommand overwrites both
        // members with those of the real element.
        c.elementClass = node.typeClass;
        c.elementKind = node.typeKind;
        c.elementSize = 0;
        return c;
    }

    int32_t KindOfClass(ScriptingClassPtr klass)
    {
        return klass ? ScriptingApi::TypeKind(ScriptingApi::ClassGetType(klass)) : 0;
    }

    bool IsValueOrClassKind(int32_t kind)
    {
        return kind == 0x11 || kind == 0x12;
    }

    // The implementing method is looked up once, while the list is built, and stored in the
    // command. Nothing is added when the class does not implement the interface, when the
    // interface method was not found or when the kind has no callback executor.
    void EmitCallbackCommand(const CommandBuildContext& context, SerializationCommandList& list, bool before)
    {
        const SerializationScriptingClasses& c = *context.classes;
        if (!c.iSerializationCallbackReceiver ||
            !ScriptingApi::ClassIsSubclassOf(context.klass, c.iSerializationCallbackReceiver))
            return;
        ScriptingMethodPtr interfaceMethod = before ? c.onBeforeSerialize : c.onAfterDeserialize;
        if (!interfaceMethod || !context.traits->callbackExecutor)
            return;
        // A throw-away instance (no constructor) answers which method implements the interface's.
        ScriptingObjectPtr probe = ScriptingApi::NewObject(context.klass);
        ScriptingMethodPtr method = probe ? ScriptingApi::ObjectVirtualMethod(probe, interfaceMethod) : nullptr;
        if (!method)
            return;
        SerializationCommand cmd = {};
        cmd.execute = context.traits->callbackExecutor;
        cmd.method = method;
        // Both commands share one executor, which tells them apart by these flags. The read
        // executors' Callback, for example, returns at once for the before command.
        cmd.isBeforeSerialize = before ? 1 : 0;
        cmd.isAfterDeserialize = before ? 0 : 1;
        list.commands.push_back(cmd);
    }

    // The nested commands of a class, emitted into a new list that inherits the depth mark.
    void EmitNested(const CommandBuildContext& context, ScriptingClassPtr klass, const FieldNode& parent,
        SerializationCommandList& nested, const SerializationCommandList& list)
    {
        nested.depthErrorReported = list.depthErrorReported;
        // The class starts one level deeper. The parent node handed on below becomes node.parent
        // of the class's own fields, which is what IsFixedBufferField tests to tell a nested field
        // from a top-level one.
        CommandBuildContext inner = {klass, klass, context.classes, context.depth + 1, context.kind, context.traits};
        EmitSerializationCommandsForClass(inner, nested, &parent, false);
    }

    // The head's nestedCommandCount must equal the size of the nested list, deeper levels
    // included. A class with fields a and b, where b is a class with one field c, gives the nested
    // list a, b, c, so the head counts 3 and b counts 1. A wrong count would make the executor
    // take commands of the fields that follow.
    void AppendRun(SerializationCommandList& list, const SerializationCommand& head,
        const SerializationCommandList& nested)
    {
        list.commands.push_back(head);
        for (const SerializationCommand& c : nested.commands)
            list.commands.push_back(c);
        list.depthErrorReported = list.depthErrorReported || nested.depthErrorReported;
    }
}

const SerializationScriptingClasses& GetSerializationScriptingClasses()
{
    return g_Classes;
}

// Takes ownership of the table. A different table already registered for the kind is deleted, so
// pointers to it must not be kept; registering the same table again changes nothing.
void RegisterTransferFunctionScriptingTraits(uint8_t kind, TransferFunctionScriptingTraits* traits)
{
    if (!g_TraitsCache)
        CreateSerializationCache(nullptr);
    // Grows the array just far enough: kind 6 on an empty array gives seven slots, of which 0 to 5
    // stay null.
    if (g_TraitsCache->size() <= kind)
        g_TraitsCache->resize_initialized(size_t(kind) + 1, nullptr);
    if ((*g_TraitsCache)[kind] && (*g_TraitsCache)[kind] != traits)
        LUDEX_DELETE((*g_TraitsCache)[kind], kMemSerialization);
    (*g_TraitsCache)[kind] = traits;
}

const TransferFunctionScriptingTraits* GetTransferFunctionScriptingTraits(TransferKindId kind)
{
    // Only the kind number selects the table. The variant is left to the emission, which filters
    // the fields by it.
    if (!g_TraitsCache || g_TraitsCache->size() <= kind.kind)
        return nullptr;
    return (*g_TraitsCache)[kind.kind];
}

namespace SerializationCache
{
    // The cache keeps ownership of the sets, and the pointer holds only until Clear. A null class
    // gives null. The first request for a class builds its lists for the registered kinds at once,
    // so later transfers only look them up.
    ClassCommandSets* GetCacheEntry(ScriptingClassPtr klass)
    {
        if (!klass)
            return nullptr;
        if (!g_Cache)
            CreateSerializationCache(nullptr);
        const uint64_t key = KeyOf(klass);
        for (;;)
        {
            if (ClassCommandSets* const* found = g_Cache->Find(key))
                return *found;
            // Built outside the lock; a racing thread may publish first, then ours is discarded.
            ClassCommandSets* built = BuildSets(klass);
            ClassCommandSets* published = g_Cache->GetOrCreate(key, [built](uint64_t) { return built; });
            if (published == built)
                return built;
            // The losing set was not handed to anyone, so it can be deleted here. The next round
            // finds the published one.
            DestroySets(built);
        }
    }

    bool ListHasManagedReferences(const SerializationCommandList& list)
    {
        // No recursion is needed: the commands of nested classes lie in the same flat list, so a
        // by-reference field is found at whatever depth it sits.
        for (const SerializationCommand& c : list.commands)
            if (c.isManagedReference)
                return true;
        return false;
    }

    SerializationCommandList* FindCommandList(ClassCommandSets* sets, TransferKindId kind)
    {
        if (!sets)
            return nullptr;
        // Only the first count slots are filled. Null means that no list was stored for the kind,
        // and TransferScriptFieldsWithKind then emits one for that single transfer.
        for (int32_t i = 0; i < sets->count; ++i)
            if (sets->slots[i].kind == kind)
                return &sets->slots[i].commands;
        return nullptr;
    }

    void BuildCommandsForTransferKind(TransferKindId kind, ScriptingClassPtr klass, ClassCommandSets* sets,
        bool* depthErrorMark)
    {
        const TransferFunctionScriptingTraits* traits = GetTransferFunctionScriptingTraits(kind);
        if (!traits || !sets)
            return;
        // A class that runs out of slots still transfers with this kind, but through a temporary
        // list that is emitted again at each transfer.
        if (sets->count >= ClassCommandSets::kSlotCount)
        {
            LUDEX_LOG_ERROR("No command list slot is left for transfer kind %d of class '%s'", int(kind.kind),
                ScriptingApi::ClassName(klass));
            return;
        }
        SerializationCommandList list;
        list.depthErrorReported = *depthErrorMark;
        CommandBuildContext context = {klass, klass, &g_Classes, 0, kind, traits};
        EmitSerializationCommandsForClass(context, list, nullptr, false);

        // The slot is filled completely before count goes up, and FindCommandList looks no further
        // than count. The flag for by-reference fields is computed here once, so a transfer need
        // not scan the list.
        ClassCommandSets::Slot& slot = sets->slots[sets->count];
        slot.commands.commands.reserve(list.commands.size(), true);
        slot.commands.commands.assign(list.commands.begin(), list.commands.end());
        slot.commands.depthErrorReported = list.depthErrorReported;
        slot.commands.mayHaveManagedReferences = ListHasManagedReferences(list);
        slot.kind = kind;
        ++sets->count;
        *depthErrorMark = *depthErrorMark || list.depthErrorReported;
    }

    // Applies to classes whose sets are built from now on; sets already in the cache stay as they
    // are until Clear. A builder that is already registered is ignored.
    void RegisterSerializationCacheBuilder(CommandListBuilder builder)
    {
        if (!g_Builders)
            g_Builders = LUDEX_NEW(dynamic_array<CommandListBuilder>, kMemSerialization)(kMemSerialization);
        for (CommandListBuilder b : *g_Builders)
            if (b == builder)
                return;
        // Ordered by address.
        size_t at = 0;
        // std::less gives a total order over unrelated pointers, which the plain < operator does
        // not promise.
        while (at < g_Builders->size() &&
            std::less<void*>()(reinterpret_cast<void*>((*g_Builders)[at]), reinterpret_cast<void*>(builder)))
            ++at;
        g_Builders->insert(g_Builders->begin() + at, builder);
    }

    // Registration keeps builders unique, so the first match is the only one. An unknown builder
    // is ignored, and lists already made by the removed builder stay in the cache.
    void UnregisterSerializationCacheBuilder(CommandListBuilder builder)
    {
        if (!g_Builders)
            return;
        for (size_t i = 0; i < g_Builders->size(); ++i)
            if ((*g_Builders)[i] == builder)
            {
                g_Builders->erase(g_Builders->begin() + i);
                return;
            }
    }

    void Clear()
    {
        if (!g_Cache)
            return;
        // The cache holds plain pointers, so the sets are deleted one by one before the entries
        // are dropped. Pointers obtained from GetCacheEntry, including those a caller keeps in its
        // own slot, are dead after this.
        g_Cache->ForEach([](uint64_t, ClassCommandSets*& sets) {
            DestroySets(sets);
            sets = nullptr;
        });
        g_Cache->Clear();
    }
}

namespace
{
    // ---- former keys ----------------------------------------------------------------------------

    // One copy of each list of former keys for the whole run: commands keep pointers into it, and
    // lists are built on any thread.
    const char* InternFormerNames(const std::string& names)
    {
        // A std::set does not move its strings when others are added, so the returned pointers
        // stay valid while the set grows. Equal lists share one string. The comparison covers the
        // full length, so lists with zeros between their names are told apart correctly.
        static Mutex s_Mutex;
        static std::set<std::string> s_Lists;
        Mutex::AutoLock lock(s_Mutex);
        return s_Lists.insert(names).first->c_str();
    }

    void SafeReadUnderFormerNames(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeBinaryRead& t = ctx.GetTransfer<SafeBinaryRead>();
        // The names apply to this one field. They are reset after the stored executor has run,
        // because the next field read through the same transfer would otherwise be looked up under
        // them as well.
        t.SetFormerNames(c.formerNames);
        c.executeUnderFormerNames(c, ctx);
        t.SetFormerNames(nullptr);
    }

    // The keys of the field's FormerlySerializedAs attributes, in declaration order, go with the
    // field's first command.
    void AttachFormerNames(SerializationCommand& head, ScriptingFieldPtr field,
        const SerializationScriptingClasses& classes)
    {
        if (!classes.formerlySerializedAs || !classes.formerlySerializedAsOldName ||
            !ScriptingApi::FieldHasAttribute(field, classes.formerlySerializedAs))
            return;
        ScriptingCustomAttrsPtr attrs = ScriptingApi::CustomAttrsOfField(field);
        ScriptingArrayPtr all = attrs ? ScriptingApi::CustomAttrsToArray(attrs) : nullptr;
        std::string names;
        const intptr_t count = all ? ScriptingApi::ArrayLength(all) : 0;
        for (intptr_t i = 0; i < count; ++i)
        {
            ScriptingObjectPtr attribute = *static_cast<ScriptingObjectPtr*>(
                ScriptingArrayElementPtr(all, int32_t(sizeof(void*)), i));
            // The array holds the field's attributes of all classes, so those of another class are
            // passed over.
            if (attribute == nullptr || ScriptingApi::ObjectClass(attribute) != classes.formerlySerializedAs)
                continue;
            // The managed string reference is read straight from the attribute object's memory at
            // the field's offset. A null reference counts as an empty name and is skipped below.
            ScriptingObjectPtr oldName = nullptr;
            std::memcpy(&oldName,
                reinterpret_cast<const char*>(attribute) +
                    ScriptingApi::FieldOffset(classes.formerlySerializedAsOldName),
                sizeof(oldName));
            const core::string text = oldName
                ? ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(oldName))
                : core::string();
            if (text.empty())
                continue;
            // Each name ends with a zero, and c_str() adds one more, so the list ends with an
            // empty name. The names "hp" and "life" become hp\0life\0 followed by the closing
            // zero.
            names.append(text.c_str(), text.size());
            names.push_back('\0');
        }
        if (attrs)
            ScriptingApi::CustomAttrsFree(attrs);
        // The field keeps its plain executor when no usable name was found. A head without an
        // executor is left alone, since the wrapper would have nothing to call.
        if (names.empty() || head.execute == nullptr)
            return;
        head.formerNames = InternFormerNames(names);
        // The executor must be saved before it is overwritten in the next step;
        // SafeReadUnderFormerNames calls the saved one.
        head.executeUnderFormerNames = head.execute;
        head.execute = &SafeReadUnderFormerNames;
    }
}

// Emits in the order in which the list later runs: the before callback, the fields of the base
// classes from the topmost down, the class's own fields, then the after callback. Base classes
// recurse with isBaseClass set, so a callback appears once per object and not once per level.
void EmitSerializationCommandsForClass(const CommandBuildContext& context, SerializationCommandList& list,
    const FieldNode* parentNode, bool isBaseClass)
{
    const SerializationScriptingClasses& classes = *context.classes;
    if (!isBaseClass)
        EmitCallbackCommand(context, list, true);

    ScriptingClassPtr parent = ScriptingApi::ClassParent(context.klass);
    // The walk up stops at the engine's own base classes and at a generic dictionary, so their
    // fields do not enter the list.
    if (parent && parent != classes.monoBehaviour && parent != classes.scriptableObject && parent != classes.object &&
        !Scripting::IsGenericDictionary(parent))
    {
        CommandBuildContext base = context;
        base.klass = parent;
        EmitSerializationCommandsForClass(base, list, nullptr, true);
    }

    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingApi::ClassGetFields(context.klass, fields);
    for (ScriptingFieldPtr field : fields)
    {
        FieldNode node = {};
        node.field = field;
        node.type = ScriptingApi::FieldType(field);
        node.typeClass = ScriptingApi::TypeClass(node.type);
        node.typeKind = ScriptingApi::TypeKind(node.type);
        node.attributeFlags = int32_t(ScriptingApi::FieldFlags(field));
        node.name = ScriptingApi::FieldName(field);
        node.kind = context.kind;
        node.depth = context.depth;
        node.classes = context.classes;
        node.parent = parentNode;
        if (!ShouldTransferField(list, context.klass, context.depth, node, classes))
            continue;
        // Remembers an index and not a pointer, because adding commands can move the storage. If
        // the field emitted nothing, the size still equals head and there is no command to attach
        // names to. Only the converting read gets the names, as the wrapper casts the transfer to
        // SafeBinaryRead.
        const size_t head = list.commands.size();
        EmitSerializationCommandsForField(context, node, list);
        if (context.kind.kind == kTransferKindSafeRead && list.commands.size() > head)
            AttachFormerNames(list.commands[head], field, classes);
    }

    // The remapper's list of variant 0 gets the before callback but no after callback; the other
    // lists get both.
    if (!isBaseClass && !(context.kind.kind == kTransferKindRemapPPtr && context.kind.variant == 0))
        EmitCallbackCommand(context, list, false);
}

namespace
{
    // The element class of an array or a corlib list; null when it has none.
    ScriptingClassPtr ArrayElementClass(const FieldNode& node, bool isList)
    {
        if (isList)
        {
            // A list is stored as an array in its items field, so the element class comes from
            // that array's type.
            ScriptingFieldPtr items = Scripting::GetListItemsField(node.typeClass);
            ScriptingClassPtr itemsClass = items ? ScriptingApi::TypeClass(ScriptingApi::FieldType(items)) : nullptr;
            return itemsClass ? ScriptingApi::ClassElementClass(itemsClass) : nullptr;
        }
        // An array field whose class reports no element class falls back to the class itself, so
        // null comes back here only when the node has no class.
        ScriptingClassPtr element = node.typeClass ? ScriptingApi::ClassElementClass(node.typeClass) : nullptr;
        return element ? element : node.typeClass;
    }

    // The array command's head: the field, its executor and its element.
    SerializationCommand MakeArrayCommand(const TransferFunctionScriptingTraits& traits, const FieldNode& node,
        const FieldNode& elementNode)
    {
        SerializationCommand c = FillFieldAccessInfo(node);
        // Two executors work together: this one handles the array field as a whole, while the
        // elementExecutor, which the callers set along with the element size, handles the
        // contents.
        c.execute = traits.arrayFieldExecutor;
        c.elementClass = elementNode.elementClass;
        c.elementKind = elementNode.elementKind;
        return c;
    }

    // An array of a serializable class: the array command, then the element's commands.
    void EmitNestedArrayField(const CommandBuildContext& context, const FieldNode& node, const FieldNode& elementNode,
        SerializationCommandList& list)
    {
        const ScriptingClassPtr element = elementNode.elementClass;
        if (!IsSerializableCustomClass(element, 0))
            return;
        SerializationCommandList nested;
        EmitNested(context, element, elementNode, nested, list);
        // In a variant list an element class without commands leaves nothing to do, so the whole
        // field is dropped. The depth mark must still be passed on, since AppendRun, which
        // normally merges it, is not reached.
        if (node.kind.variant != 0 && nested.commands.empty())
        {
            list.depthErrorReported = list.depthErrorReported || nested.depthErrorReported;
            return;
        }
        SerializationCommand c = MakeArrayCommand(*context.traits, node, elementNode);
        c.elementTypeName = ScriptingApi::ClassName(element);
        c.elementExecutor = context.traits->nestedClass.array;
        // The element's commands are stored once, however long the array is. NestedArray takes the
        // run off the cursor and replays it with a fresh cursor for each element.
        c.nestedCommandCount = int32_t(nested.commands.size());
        // Value types lie inline in the array, so the step is their full size. Elements of a class
        // are references, so the step is one pointer.
        c.elementSize = ScriptingApi::ClassIsValueType(element)
            ? ScriptingApi::ClassValueSize(element)
            : int32_t(sizeof(void*));
        AppendRun(list, c, nested);
    }

    // Arrays and corlib lists: of a table entry, by reference, or of a serializable class.
    void EmitArrayField(const CommandBuildContext& context, const FieldNode& node, bool isList, bool byReference,
        SerializationCommandList& list)
    {
        const TransferFunctionScriptingTraits& traits = *context.traits;
        const bool variant = node.kind.variant != 0;
        ScriptingClassPtr element = ArrayElementClass(node, isList);
        if (!element)
            return;
        FieldNode elementNode = node;
        elementNode.depth = node.depth + 1;
        elementNode.elementClass = element;
        elementNode.elementKind = KindOfClass(element);

        // The table is asked before the by-reference attribute is looked at, so an array of a
        // table type is stored by value even when the field carries that attribute.
        const ScriptingTraitsEntry* entry = FindScriptingTraitsEntry(traits, element, node.field, *context.classes);
        if (entry && entry->array)
        {
            if (variant && !entry->emitInVariant)
                return;
            SerializationCommand c = MakeArrayCommand(traits, node, elementNode);
            c.metaFlags |= entry->metaFlags;
            c.elementExecutor = entry->array;
            c.elementSize = ScriptingApi::ClassValueSize(element);
            list.commands.push_back(c);
            return;
        }
        // What has no entry must be a value or a class to go on. An enum is turned away here
        // because it would otherwise be taken for a nested value type.
        if (!IsValueOrClassKind(elementNode.elementKind) || ScriptingApi::ClassIsEnum(element))
            return;
        if (!byReference)
        {
            EmitNestedArrayField(context, node, elementNode, list);
            return;
        }
        if (variant || !IsSerializableCustomClass(element, 1))
            return;
        // No element commands follow the head. The element executor only handles the references,
        // and the registry deals with the objects after the list has run.
        SerializationCommand c = MakeArrayCommand(traits, node, elementNode);
        c.isManagedReference = 1;
        c.elementTypeName = ScriptingApi::ClassName(element);
        c.elementExecutor = traits.managedReference.array;
        c.elementSize = int32_t(sizeof(void*));
        list.commands.push_back(c);
    }

    bool IsFixedBufferField(const SerializationScriptingClasses& classes, const FieldNode& node)
    {
        return node.typeKind == 0x11 && node.parent && classes.fixedBufferAttribute &&
            ScriptingApi::FieldHasAttribute(node.field, classes.fixedBufferAttribute);
    }

    // A fixed buffer: a value-type field of a nested value marked with FixedBufferAttribute.
    void EmitFixedBufferField(const TransferFunctionScriptingTraits& traits, const FieldNode& node,
        SerializationCommandList& list)
    {
        // The C# compiler turns a fixed buffer into a generated struct whose single field
        // FixedElementField has the type of the elements. The struct's own size gives the
        // capacity, as in FixedBuffer: 16 bytes of a 4-byte type hold 4 elements.
        ScriptingFieldPtr elementField = ScriptingApi::ClassFindField(node.typeClass, "FixedElementField");
        ScriptingClassPtr element = elementField
            ? ScriptingApi::TypeClass(ScriptingApi::FieldType(elementField))
            : nullptr;
        for (const ScriptingTraitsEntry& entry : traits.entries)
        {
            if (entry.klass != element || !element)
                continue;
            // A type whose row has no fixed buffer executor emits no command, and the search ends
            // at the first matching entry either way.
            if (entry.fixedBuffer)
            {
                SerializationCommand c = FillFieldAccessInfo(node);
                c.execute = entry.fixedBuffer;
                c.metaFlags = node.extraMetaFlags | entry.metaFlags | 0x8000000;
                c.elementSize = ScriptingApi::ClassValueSize(element);
                list.commands.push_back(c);
            }
            break;
        }
    }

    // By-reference fields and nested serializable classes.
    void EmitClassField(const CommandBuildContext& context, const FieldNode& node, bool byReference,
        SerializationCommandList& list)
    {
        const SerializationScriptingClasses& classes = *context.classes;
        const TransferFunctionScriptingTraits& traits = *context.traits;
        // The field's class is a closed instance of the generic and so differs from the open class
        // in the record. That is why the names are compared and not the class pointers.
        const bool exposed = node.typeKind == 0x15 && classes.exposedReference && node.typeClass &&
            std::strcmp(ScriptingApi::ClassName(node.typeClass), ScriptingApi::ClassName(classes.exposedReference)) ==
                0;
        if (!IsValueOrClassKind(node.typeKind) && !exposed)
            return;
        if (byReference)
        {
            // Stands alone, without nested commands. When reading, ManagedReferenceSingle records
            // the id with the field's offset and class, and the registry resolves it afterwards.
            SerializationCommand c = FillFieldAccessInfo(node);
            c.execute = traits.managedReference.single;
            c.isManagedReference = 1;
            list.commands.push_back(c);
            return;
        }
        if (!node.typeClass || !IsSerializableCustomClass(node.typeClass, 0))
            return;
        SerializationCommandList nested;
        EmitNested(context, node.typeClass, node, nested, list);
        if (node.kind.variant != 0 && nested.commands.empty())
        {
            list.depthErrorReported = list.depthErrorReported || nested.depthErrorReported;
            return;
        }
        SerializationCommand c = FillFieldAccessInfo(node);
        c.execute = traits.nestedClass.single;
        c.nestedCommandCount = int32_t(nested.commands.size());
        AppendRun(list, c, nested);
    }
}

// The order of the tests decides. A list is itself a class, so it must be caught before the nested
// case, and a fixed buffer is a value type that would otherwise go on to the table lookup and the
// nested case.
void EmitSerializationCommandsForField(const CommandBuildContext& context, const FieldNode& node,
    SerializationCommandList& list)
{
    const SerializationScriptingClasses& classes = *context.classes;
    const TransferFunctionScriptingTraits& traits = *context.traits;
    const bool byReference = classes.serializeReference &&
        ScriptingApi::FieldHasAttribute(node.field, classes.serializeReference);

    const bool isList = node.typeClass && Scripting::IsGenericList(node.typeClass);
    if (node.typeKind == 0x1D || isList)
    {
        EmitArrayField(context, node, isList, byReference, list);
        return;
    }
    if (IsFixedBufferField(classes, node))
    {
        EmitFixedBufferField(traits, node, list);
        return;
    }
    // Single values of a table entry.
    if (const ScriptingTraitsEntry* entry = FindScriptingTraitsEntry(traits, node.typeClass, node.field, classes))
    {
        // In a variant list only entries marked emitInVariant give a command. Returning here also
        // keeps a table type from being emitted as a nested class.
        if (!entry->single || (node.kind.variant != 0 && !entry->emitInVariant))
            return;
        SerializationCommand c = FillFieldAccessInfo(node);
        c.execute = entry->single;
        c.metaFlags |= entry->metaFlags;
        list.commands.push_back(c);
        return;
    }
    // An enum without an entry (64-bit) is not a nested class.
    if (node.typeClass && ScriptingApi::ClassIsEnum(node.typeClass))
        return;
    EmitClassField(context, node, byReference, list);
}

namespace
{
    // Runs the context's cursor to its end; executors may take runs off it and change the context.
    void RunCommandsOfContext(CommandExecutionContext& context)
    {
        CommandCursor& cursor = *context.cursor;
        while (cursor.current != cursor.end)
        {
            // The cursor moves past the command before the executor runs, so Take starts at the
            // first nested command. With head(2), a, b, d the head takes a and b, and the loop
            // goes on at d.
            const SerializationCommand* c = cursor.current++;
            c->execute(*c, context);
        }
    }
}

void RunSerializationCommands(CommandCursor& cursor, void* transfer, const CommandExecutionContext& target)
{
    // Works on a copy, so what executors change in the context does not reach the caller's target.
    // The cursor is shared and stands at its end afterwards, which is why a run to be repeated
    // needs a new cursor each time.
    CommandExecutionContext context = target;
    context.cursor = &cursor;
    context.transfer = transfer;
    RunCommandsOfContext(context);
}

void TransferScriptFieldsWithKind(void* transfer, TransferKindId kind, ScriptingObjectPtr object,
    ScriptingClassPtr klass, ClassCommandSets** slot)
{
    if (!klass)
        return;
    ClassCommandSets* local = nullptr;
    // The caller's slot saves the cache lookup on later calls. It holds a borrowed pointer, so the
    // caller must reset it whenever the cache is cleared; without a slot the cache is asked each
    // time.
    ClassCommandSets** cacheSlot = slot ? slot : &local;
    if (!*cacheSlot)
        *cacheSlot = SerializationCache::GetCacheEntry(klass);

    SerializationCommandList* list = SerializationCache::FindCommandList(*cacheSlot, kind);
    // Declared outside the branch because list and the cursor point into it until the commands and
    // the registry are done.
    SerializationCommandList temporary;
    if (!list)
    {
        const TransferFunctionScriptingTraits* traits = GetTransferFunctionScriptingTraits(kind);
        if (!traits)
            return;
        CommandBuildContext context = {klass, klass, &g_Classes, 0, kind, traits};
        EmitSerializationCommandsForClass(context, temporary, nullptr, false);
        temporary.mayHaveManagedReferences = SerializationCache::ListHasManagedReferences(temporary);
        list = &temporary;
    }

    // Built in place: a copy of a freshly stored context stalls on its store forwarding.
    CommandCursor cursor(list->commands.begin(), list->commands.end());
    CommandExecutionContext context = {true, object, klass, -1, &cursor, transfer, nullptr};
    // A list without by-reference fields records nothing in a registry: making and ending one took
    // a tenth of a small object's read.
    if (!list->mayHaveManagedReferences)
    {
        RunCommandsOfContext(context);
        return;
    }
    // A void pointer must first be cast back to the transfer's exact type; only then can the
    // compiler find the TransferBase part. A direct cast would be wrong if that part did not start
    // at the same address. Other kinds leave base null.
    TransferBase* base = nullptr;
    if (kind.kind == kTransferKindStreamedRead)
        base = static_cast<StreamedReadTransfer*>(transfer);
    else if (kind.kind == kTransferKindStreamedWrite)
        base = static_cast<StreamedWriteTransfer*>(transfer);
    else if (kind.kind == kTransferKindTypeTree)
        base = static_cast<TypeTreeBuilder*>(transfer);
    else if (kind.kind == kTransferKindSafeRead)
        base = static_cast<SafeBinaryRead*>(transfer);
    else if (kind.kind == kTransferKindRemapPPtr)
        base = static_cast<PPtrRemapTransfer*>(transfer);
    // Has to exist before the commands run, since by-reference executors record their uses while
    // the list executes.
    ManagedReferencesRegistry references(base);
    RunCommandsOfContext(context);

    // Comes after the whole list, when the uses of all fields are known. The objects behind the
    // references are therefore handled after the plain fields, and a shared object can be handled
    // together with its uses.
    if (kind.kind == kTransferKindStreamedRead)
        references.StreamedRead(*static_cast<StreamedReadTransfer*>(transfer));
    else if (kind.kind == kTransferKindStreamedWrite)
        references.StreamedWrite(*static_cast<StreamedWriteTransfer*>(transfer));
    else if (kind.kind == kTransferKindSafeRead)
        references.SafeRead(*static_cast<SafeBinaryRead*>(transfer));
    else if (kind.kind == kTransferKindTypeTree)
        references.BuildTypeTree(*static_cast<TypeTreeBuilder*>(transfer));
    else if (kind.kind == kTransferKindRemapPPtr)
        references.RemapVisit(*static_cast<PPtrRemapTransfer*>(transfer));
}
