// Arbitrary bytes read into the classes read from files: rect transforms, behaviours, components,
// the tag manager, the build settings, the render, lightmap and navigation-mesh settings, the
// preload list, the player settings and the initialize-on-load lists. A build settings record too
// old to run on is refused through the fatal action, which the driver replaces while it reads. The first byte picks the class (low 4 bits), the converting reader with a
// generated type tree (bit 4; the second byte then picks the class whose tree describes the data),
// byte-swapped data (bit 5) and persistent references (bit 6). After the read the object is
// written, read back into a fresh object and written again: both writes must be equal.
// Shared by the fuzz target and the mutation test. The object model must be running; include this
// header in one file of an executable (it registers a behaviour class).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Modules/AI/NavMeshSettings.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameCode/RuntimeInitializeOnLoadManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Transform/RectTransform.h"

namespace class_stream_fuzz
{
    // Behaviour is abstract; this one adds nothing to its stored fields.
    class FuzzBehaviour : public Behaviour
    {
        LUDEX_DECLARE_OBJECT(FuzzBehaviour, Behaviour)
    public:
        FuzzBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
        void AttachToManagers() override {}
        void DetachFromManagers() override {}
    };

    // The classes a driver reads; the first byte's low 4 bits pick one (16 at most).
    using ClassTable = std::vector<const ClassDescriptor*>;

    inline const ClassTable& FileClasses()
    {
        static const ClassTable classes = {
            TypeOf<UI::RectTransform>(),
            TypeOf<FuzzBehaviour>(),
            TypeOf<Ludex::Component>(),
            TypeOf<TagManager>(),
            TypeOf<BuildSettings>(),
            TypeOf<RenderSettings>(),
            TypeOf<LightmapSettings>(),
            TypeOf<NavMeshSettings>(),
            TypeOf<PreloadData>(),
            TypeOf<PlayerSettings>(),
            TypeOf<RuntimeInitializeOnLoadManager>(),
        };
        return classes;
    }
    inline const ClassDescriptor* ClassAt(const ClassTable& classes, size_t index)
    {
        return classes[index % classes.size()];
    }
    const size_t kClassCount = 11;

    inline Object* Produce(const ClassDescriptor* type)
    {
        return Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    }

    // Drops what a read may have linked the object to, so that it is destroyed alone.
    inline void Detach(Object& object)
    {
        if (Transform* t = dynamic_ludex_cast<Transform>(&object))
        {
            t->SetParentInternal(nullptr);
            t->GetChildrenInternal().clear();
        }
        if (Ludex::Component* c = dynamic_ludex_cast<Ludex::Component>(&object))
            c->SetGameObjectInternal(nullptr);
    }

    inline std::vector<uint8_t> Write(Object& object, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(flags);
        write.GetCachedWriter().InitWrite(sink);
        object.VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    inline void ReadStreamed(Object& object, const uint8_t* data, size_t size, uint32_t flags)
    {
        dynamic_array<uint8_t> input(kMemTempAlloc);
        input.assign(data, data + size);
        MemoryCacheReader source(input);
        StreamedReadTransfer read(flags, kMemBaseObject);
        read.GetCachedReader().InitRead(source, 0, size);
        object.VirtualTransfer(read);
        read.GetCachedReader().End();
    }

    inline void ReadConverting(Object& object, const TypeTree& tree, const uint8_t* data, size_t size, uint32_t flags)
    {
        dynamic_array<uint8_t> input(kMemTempAlloc);
        input.assign(data, data + size);
        MemoryCacheReader source(input);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(size), flags, kMemBaseObject);
        read.InitRead(source);
        object.VirtualTransfer(read);
    }

    inline void IgnoreFatalEntry(const LogEntry&) {}

    // Reads every name an initialize-on-load call is given, so a name taken from outside the
    // stored tables shows.
    inline size_t g_OnLoadNameBytes = 0;
    inline void TouchOnLoadNames(const char* assembly, const char* namespaze, const char* className, const char* method)
    {
        for (const char* name : {assembly, namespaze, className, method})
            g_OnLoadNameBytes += std::strlen(name);
    }
    inline void RunOnLoadLists(const RuntimeInitializeOnLoadManager& manager)
    {
        RuntimeInitializeOnLoadManager::MethodCaller previous = RuntimeInitializeOnLoadManager::SetMethodCaller(
            &TouchOnLoadNames);
        for (int32_t loadType = 0; loadType < kRuntimeInitializeLoadTypeCount; ++loadType)
            RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(
                const_cast<RuntimeInitializeOnLoadManager*>(&manager), loadType);
        RuntimeInitializeOnLoadManager::SetMethodCaller(previous);
    }

    // While alive, a fatal entry is ignored and the reader that reported it stops.
    struct ScopedFatalEntriesIgnored
    {
        ScopedFatalEntriesIgnored() : previous(GetFatalActionHook()) { SetFatalActionHook(&IgnoreFatalEntry); }
        ~ScopedFatalEntriesIgnored() { SetFatalActionHook(previous); }
        FatalActionHook previous;
    };

    // Null when the checks hold, else what failed.
    inline const char* Run(const ClassTable& classes, const uint8_t* data, size_t size)
    {
        if (size == 0)
            return nullptr;
        ScopedFatalEntriesIgnored fatalEntriesIgnored;
        const uint8_t selector = data[0];
        const bool converting = (selector & 0x10) != 0;
        const uint32_t flags = ((selector & 0x40) ? uint32_t(TransferInstructionFlags::PersistentReferences) : 0u) |
            ((selector & 0x20) && converting ? uint32_t(TransferInstructionFlags::SwapByteOrder) : 0u);
        const ClassDescriptor* type = ClassAt(classes, selector & 15);
        size_t skip = 1;

        Object* object = Produce(type);
        if (!object)
            return "the class cannot be produced";
        if (converting)
        {
            const ClassDescriptor* treeType = ClassAt(classes, size > 1 ? data[1] : 0);
            skip = std::min<size_t>(size, 2);
            Object* model = Produce(treeType);
            TypeTree tree;
            const bool generated = model && GenerateTypeTree(model, 0, tree);
            if (model)
                Object::DestroyObject(model);
            if (!generated)
            {
                Object::DestroyObject(object);
                return "no type tree for the class";
            }
            ReadConverting(*object, tree, data + skip, size - skip, flags);
        }
        else
            ReadStreamed(*object, data + skip, size - skip, flags);
        Detach(*object);
        if (RuntimeInitializeOnLoadManager* onLoad = dynamic_ludex_cast<RuntimeInitializeOnLoadManager>(object))
            RunOnLoadLists(*onLoad);

        // What was read is written the way it reads back.
        const uint32_t writeFlags = flags & TransferInstructionFlags::PersistentReferences;
        const std::vector<uint8_t> first = Write(*object, writeFlags);
        Object* copy = Produce(type);
        ReadStreamed(*copy, first.data(), first.size(), writeFlags);
        Detach(*copy);
        const std::vector<uint8_t> second = Write(*copy, writeFlags);
        Object::DestroyObject(copy);
        Object::DestroyObject(object);
        return first == second ? nullptr : "a written object reads back into another one";
    }

    inline const char* Run(const uint8_t* data, size_t size)
    {
        return Run(FileClasses(), data, size);
    }

    // Each class filled in and written, read as stored and through its own type tree.
    inline std::vector<std::vector<uint8_t>> Seeds(const ClassTable& classes = FileClasses())
    {
        std::vector<std::vector<uint8_t>> seeds;
        for (size_t i = 0; i < classes.size(); ++i)
        {
            const uint8_t index = uint8_t(i);
            Object* object = Produce(ClassAt(classes, index));
            if (!object)
                continue;
            if (UI::RectTransform* rect = dynamic_ludex_cast<UI::RectTransform>(object))
            {
                rect->SetAnchorMin(Vector2f(0.25f, 0.0f));
                rect->SetAnchorMax(Vector2f(0.75f, 1.0f));
                rect->SetSizeDelta(Vector2f(40.0f, -8.0f));
                rect->SetPivot(Vector2f(0.5f, 0.5f));
                rect->SetAnchoredPosition(Vector2f(3.0f, 4.0f));
            }
            else if (TagManager* tags = dynamic_ludex_cast<TagManager>(object))
            {
                tags->AddTag(TagManager::kFirstUserTag, "Ragdoll");
                tags->AddTag(TagManager::kFirstUserTag + 1, "Ramp");
                tags->AddLayerName(9, "Props");
            }
            else if (BuildSettings* build = dynamic_ludex_cast<BuildSettings>(object))
            {
                build->SetScenes(
                    {core::string("Assets/Scenes/Garage.scene"), core::string("Assets/Scenes/Bonus.scene")});
                build->SetVersion(core::string("2019.2.18f1"));
                build->SetGraphicsAPIs({16, 11});
            }
            else if (PlayerSettings* player = dynamic_ludex_cast<PlayerSettings>(object))
            {
                player->Reset();
                player->productName = "Ragdoll";
                player->m_StackTraceTypes = {1, 1, 2, 0, 1, 1};
                player->GetSplashScreenSettings().m_SplashScreenLogos.resize(2);
                player->vrSettings.daydream.enableVideoLayer = true;
            }
            else if (RuntimeInitializeOnLoadManager* onLoad = dynamic_ludex_cast<RuntimeInitializeOnLoadManager>(
                         object))
            {
                onLoad->m_AssemblyNames = {core::string("Game.dll")};
                onLoad->m_NamespaceNames = {core::string("Stunts")};
                onLoad->m_ClassInfos.resize(1);
                onLoad->m_ClassInfos[0].m_ClassName = "Launcher";
                onLoad->m_ClassMethodInfos.resize(2);
                onLoad->m_ClassMethodInfos[1].m_MethodName = "Boot";
                onLoad->m_AfterMethodExecutionOrders = {1, 0};
                onLoad->m_BeforeSplashScreenLudexMethodExecutionOrders = {0};
            }
            else if (PreloadData* preload = dynamic_ludex_cast<PreloadData>(object))
            {
                preload->SetName("preload");
                preload->GetAssets().push_back(PPtr<Object>());
                preload->GetDependencies().push_back(ConstantString("sharedassets0.assets", kMemString));
            }
            const std::vector<uint8_t> bytes = Write(*object, 0);
            Object::DestroyObject(object);
            std::vector<uint8_t> streamed(1, index);
            streamed.insert(streamed.end(), bytes.begin(), bytes.end());
            seeds.push_back(streamed);
            std::vector<uint8_t> converted = {uint8_t(index | 0x10), index};
            converted.insert(converted.end(), bytes.begin(), bytes.end());
            seeds.push_back(converted);
        }
        return seeds;
    }
}
