// The runtime shims: classes by name, their declared properties and added methods, protocol method
// descriptions and the running OS version.
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "Platform/Metal/Metal.h"

namespace mtl
{
    namespace
    {
        // Gives the makers one common signature, returning Ref<Object>, so that a single table can
        // hold them whatever kind they create.
        template<typename T>
        Ref<Object> MakeInstance()
        {
            return Make<T>();
        }

        // Descriptor classes the stand-in models get their own kind; the others are plain objects.
        const Class kMetalClasses[] = {
            {"MTLDepthStencilDescriptor", &MakeInstance<DepthStencilDescriptor>},
            {"MTLStencilDescriptor", &MakeInstance<StencilDescriptor>},
            {"MTLRenderPipelineDescriptor", &MakeInstance<RenderPipelineDescriptor>},
            {"MTLComputePipelineDescriptor", &MakeInstance<ComputePipelineDescriptor>},
            {"MTLRenderPipelineColorAttachmentDescriptor", &MakeInstance<RenderPipelineColorAttachmentDescriptor>},
            {"MTLRenderPassDescriptor", &MakeInstance<RenderPassDescriptor>},
            {"MTLRenderPassAttachmentDescriptor", &MakeInstance<RenderPassAttachmentDescriptor>},
            {"MTLRenderPassColorAttachmentDescriptor", &MakeInstance<RenderPassColorAttachmentDescriptor>},
            {"MTLRenderPassDepthAttachmentDescriptor", &MakeInstance<RenderPassDepthAttachmentDescriptor>},
            {"MTLRenderPassStencilAttachmentDescriptor", &MakeInstance<RenderPassStencilAttachmentDescriptor>},
            {"MTLSamplerDescriptor", &MakeInstance<Object>},
            {"MTLVertexDescriptor", &MakeInstance<VertexDescriptor>},
            {"MTLVertexAttributeDescriptor", &MakeInstance<Object>},
            {"MTLVertexBufferLayoutDescriptor", &MakeInstance<Object>},
            {"MTLTextureDescriptor", &MakeInstance<TextureDescriptor>},
            {"MTLCompileOptions", &MakeInstance<CompileOptions>},
            {"MTLStageInputOutputDescriptor", &MakeInstance<StageInputOutputDescriptor>},
            {"MTLHeapDescriptor", &MakeInstance<HeapDescriptor>},
            {"MTLBufferLayoutDescriptor", &MakeInstance<Object>},
            {"MTLAttributeDescriptor", &MakeInstance<Object>},
            {"MTLCaptureManager", &MakeInstance<Object>},
        };

        // Guards the two name sets and the added methods below. It is allocated once and not
        // freed, so it stays usable while other static objects are destroyed at exit. It is not
        // recursive: code that already holds it must not call a function that locks it.
        std::mutex& RuntimeMutex()
        {
            static std::mutex* mutex = new std::mutex();
            return *mutex;
        }

        // Pairs of protocol and selector, filled with the two starting entries on first use.
        // Getting the reference needs no lock, as the language makes that first use thread-safe,
        // but reading or changing the set does.
        std::set<std::pair<std::string, std::string>>& ProtocolMethods()
        {
            static auto* methods = new std::set<std::pair<std::string, std::string>>{
                {"MTLFunction", "setLabel:"},
                {"MTLBlitCommandEncoder", "optimizeContentsForGPUAccess:"},
            };
            return *methods;
        }

        // Pairs of class and property. This set alone decides what classHasProperty answers; the
        // fields of the C++ descriptor classes play no part.
        std::set<std::pair<std::string, std::string>>& ClassProperties()
        {
            static auto* properties = new std::set<std::pair<std::string, std::string>>{
                {"MTLHeapDescriptor", "size"},
                {"MTLHeapDescriptor", "storageMode"},
            };
            return *properties;
        }

        // Maps a class and selector to the type string given to classAddMethod. It starts empty.
        std::map<std::pair<std::string, std::string>, std::string>& AddedMethods()
        {
            static auto* methods = new std::map<std::pair<std::string, std::string>, std::string>();
            return *methods;
        }

        // The setter a declared property brings ("size" -> "setSize:").
        bool IsSetterOfDeclaredProperty(const std::string& className, const std::string& selector)
        {
            // Five characters is the shortest setter: "set", one letter and the colon. This turns
            // away "set:" and ensures property[0] exists below.
            if (selector.size() < 5 || selector.compare(0, 3, "set") != 0 || selector.back() != ':')
                return false;
            // The count drops the three letters of "set" and the colon: "setSize:" has 8
            // characters, so 4 are taken from position 3, giving "Size" and then "size".
            std::string property = selector.substr(3, selector.size() - 4);
            // The cast matters because tolower is undefined for negative values, which a plain
            // char can hold.
            property[0] = char(std::tolower(static_cast<unsigned char>(property[0])));
            // Reads the set without locking, so the caller must hold RuntimeMutex, as
            // classAddMethod does.
            return ClassProperties().count({className, property}) != 0;
        }

        // Adds or removes an entry of one of the runtime's name sets.
        void SetNamePair(std::set<std::pair<std::string, std::string>>& names, const char* owner, const char* member,
            bool present)
        {
            // Callers pass the set by reference before the lock is taken, and it is touched only
            // from here on. Adding a pair twice or removing one that is absent has no effect. Both
            // names must be non-null, since strings are built from them.
            std::lock_guard<std::mutex> lock(RuntimeMutex());
            if (present)
                names.insert({owner, member});
            else
                names.erase({owner, member});
        }

        // Packed as major * 10000 + minor * 100 + patch, so it starts at 12.0.0. Being atomic, it
        // needs no mutex.
        std::atomic<int> s_OSVersionNumber{120000};
    }

    // The match is exact and case-sensitive. The result points into a constant table, so it stays
    // valid for the whole run, and the same name gives the same pointer. A null or unknown name
    // gives null.
    const Class* classNamed(const char* name)
    {
        if (name == nullptr)
            return nullptr;
        for (const Class& metalClass : kMetalClasses)
        {
            if (std::strcmp(metalClass.name, name) == 0)
                return &metalClass;
        }
        return nullptr;
    }

    bool protocolDeclaresRequiredInstanceMethod(const char* protocol, const char* selector)
    {
        // Null must be turned away before the lookup, which builds strings from both names.
        if (protocol == nullptr || selector == nullptr)
            return false;
        std::lock_guard<std::mutex> lock(RuntimeMutex());
        return ProtocolMethods().count({protocol, selector}) != 0;
    }

    void SetProtocolMethod(const char* protocol, const char* selector, bool declared)
    {
        SetNamePair(ProtocolMethods(), protocol, selector, declared);
    }

    // At the start this is true only for size and storageMode of MTLHeapDescriptor;
    // SetClassProperty changes the answer.
    bool classHasProperty(const Class* metalClass, const char* property)
    {
        if (metalClass == nullptr || property == nullptr)
            return false;
        std::lock_guard<std::mutex> lock(RuntimeMutex());
        return ClassProperties().count({metalClass->name, property}) != 0;
    }

    // Returns true only when the method is new. While "size" is declared on MTLHeapDescriptor,
    // adding "setSize:" to it fails, because the property already brings that setter.
    bool classAddMethod(const Class* metalClass, const char* selector, const char* types)
    {
        if (metalClass == nullptr || selector == nullptr || types == nullptr)
            return false;
        std::lock_guard<std::mutex> lock(RuntimeMutex());
        if (IsSetterOfDeclaredProperty(metalClass->name, selector))
            return false;
        // emplace leaves an existing entry alone, so a second add of the same selector returns
        // false and the first type string stays.
        return AddedMethods()
            .emplace(std::make_pair(std::string(metalClass->name), std::string(selector)), types)
            .second;
    }

    // The pointer refers to the string stored in the map and is used after the lock is gone. Later
    // adds do not move it, as map entries stay in place, but RemoveAddedMethods makes it invalid.
    const char* classAddedMethodTypes(const Class* metalClass, const char* selector)
    {
        if (metalClass == nullptr || selector == nullptr)
            return nullptr;
        std::lock_guard<std::mutex> lock(RuntimeMutex());
        const auto it = AddedMethods().find({metalClass->name, selector});
        return it != AddedMethods().end() ? it->second.c_str() : nullptr;
    }

    // Affects later calls only: declaring a property does not remove a setter that classAddMethod
    // has already recorded.
    void SetClassProperty(const char* className, const char* property, bool declared)
    {
        SetNamePair(ClassProperties(), className, property, declared);
    }

    // Clears the added methods alone; changes made to protocol methods and class properties
    // remain.
    void RemoveAddedMethods()
    {
        std::lock_guard<std::mutex> lock(RuntimeMutex());
        AddedMethods().clear();
    }

    // Version 12.4.1 becomes 120401. Minor and patch must stay below 100, or they spill into the
    // next part: 12.100 would equal 13.0.
    void SetOSVersion(int major, int minor, int patch)
    {
        s_OSVersionNumber.store(major * 10000 + minor * 100 + patch);
    }

    // The patch number cannot make the test fail: 12.4.1 is 120401 and passes for 12.4 (120400),
    // while 12.3.9 is 120309 and does not.
    bool IsOSVersionAtLeast(int major, int minor)
    {
        return s_OSVersionNumber.load() >= major * 10000 + minor * 100;
    }

    int GetOSVersionNumber()
    {
        return s_OSVersionNumber.load();
    }
}
