/*
 * Keeps the process's bundle as in-memory tables that setters fill and lookups search linearly.
 * The tables sit in one lazily made object guarded by a single mutex; the data-asset flag is an
 * atomic outside it. Public functions take the lock, and the file-local helpers either take it
 * themselves or count on the caller holding it. Info and image lookups return pointers into the
 * tables, while nib and storyboard lookups copy the loader out and run it after unlocking.
 */
#include "Platform/UIKit/Bundle.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    // One dictionary entry: isArray tells which of text and values is meaningful, and the getter
    // for the other kind returns null.
    struct InfoValue
    {
        core::string key;
        bool isArray;
        core::string text;
        dynamic_array<core::string> values;
    };

    struct NamedImage
    {
        core::string key;  // name or file path
        // Part of the identity: the same key may exist once as a name and once as a path, as two
        // separate images.
        bool byPath;
        plat::Image image;
    };

    template<typename Loader>
    struct NamedLoader
    {
        core::string name;
        Loader loader;
    };

    struct Contents
    {
        // Entries are kept by pointer: a lookup hands out pointers that stay valid while the key
        // is neither replaced nor removed.
        dynamic_array<InfoValue*> info{kMemBootstrap};
        dynamic_array<core::string> resources{kMemBootstrap};  // "name.type"
        dynamic_array<NamedImage*> images{kMemBootstrap};
        dynamic_array<NamedLoader<plat::Bundle::NibLoader>> nibs{kMemBootstrap};
        dynamic_array<NamedLoader<plat::Bundle::StoryboardLoader>> storyboards{kMemBootstrap};
    };

    // Guards s_Contents, its creation included, and everything it holds.
    Mutex s_BundleMutex;
    std::atomic<bool> s_DataAssetClass{true};
    Contents* s_Contents = nullptr;

    // Call with s_BundleMutex held: the first call creates the tables, and the null check has no
    // protection of its own. The object stays for later calls; a reset only empties it.
    Contents& Get()
    {
        if (s_Contents == nullptr)
            s_Contents = LUDEX_NEW(Contents, kMemBootstrap)();
        return *s_Contents;
    }

    // Needs the lock held by the caller. A null key matches nothing.
    InfoValue* FindInfo(const char* key)
    {
        for (InfoValue* value : Get().info)
            if (key && value->key == key)
                return value;
        return nullptr;
    }

    void RemoveInfoLocked(const char* key)
    {
        dynamic_array<InfoValue*>& info = Get().info;
        for (size_t i = 0; i < info.size(); ++i)
            if (key && info[i]->key == key)
            {
                // The array owns its entries through plain pointers, so the entry is deleted
                // before erase drops the pointer.
                LUDEX_DELETE(info[i], kMemBootstrap);
                info.erase(info.begin() + i);
                // Stopping here is enough because ReplaceInfo keeps keys unique, and the erase has
                // shifted the later indices.
                return;
            }
    }

    // Removes the old entry and appends a fresh one, so a key can change between text and array
    // without leftovers. Pointers handed out earlier for this key end here. The caller holds the
    // lock and fills in the value.
    InfoValue& ReplaceInfo(const char* key)
    {
        RemoveInfoLocked(key);
        InfoValue* value = LUDEX_NEW(InfoValue, kMemBootstrap)();
        value->key = key;
        value->isArray = false;
        Get().info.push_back(value);
        return *value;
    }

    // Joins name and type with a dot that is present even when a part is null: "LaunchScreen" with
    // a null type gives "LaunchScreen.". Only the joined text is compared, so "a.b" with "c" and
    // "a" with "b.c" are the same resource.
    core::string ResourceKey(const char* name, const char* type)
    {
        core::string key(name ? name : "");
        key += ".";
        key += type ? type : "";
        return key;
    }

    const plat::Image* FindImage(const char* key, bool byPath)
    {
        if (key == nullptr)
            return nullptr;
        Mutex::AutoLock lock(s_BundleMutex);
        for (const NamedImage* entry : Get().images)
            if (entry->byPath == byPath && entry->key == key)
                return &entry->image;
        return nullptr;
    }

    void AddImage(const char* key, bool byPath, const plat::Image& image)
    {
        Mutex::AutoLock lock(s_BundleMutex);
        for (NamedImage* entry : Get().images)
            if (entry->byPath == byPath && entry->key == key)
            {
                // Overwriting in place keeps the entry's address, so an Image pointer from an
                // earlier lookup stays usable and shows the new name and size.
                entry->image = image;
                return;
            }
        NamedImage* entry = LUDEX_NEW(NamedImage, kMemBootstrap)();
        entry->key = key;
        entry->byPath = byPath;
        entry->image = image;
        Get().images.push_back(entry);
    }

    template<typename Loader>
    void SetLoader(dynamic_array<NamedLoader<Loader>>& loaders, const char* name, Loader loader)
    {
        for (NamedLoader<Loader>& entry : loaders)
            if (entry.name == name)
            {
                entry.loader = std::move(loader);
                return;
            }
        loaders.push_back(NamedLoader<Loader>{core::string(name), std::move(loader)});
    }

    // Returns a copy, since the entries are held by value and may move or be replaced once the
    // lock is gone. An unknown or null name gives an empty loader.
    template<typename Loader>
    Loader FindLoader(const dynamic_array<NamedLoader<Loader>>& loaders, const char* name)
    {
        for (const NamedLoader<Loader>& entry : loaders)
            if (name && entry.name == name)
                return entry.loader;
        return Loader();
    }
}

namespace plat
{
    const core::string* Bundle::GetInfoString(const char* key)
    {
        Mutex::AutoLock lock(s_BundleMutex);
        const InfoValue* value = FindInfo(key);
        // An array under this key counts as absent here, just as a text does for GetInfoArray.
        return value && !value->isArray ? &value->text : nullptr;
    }

    const dynamic_array<core::string>* Bundle::GetInfoArray(const char* key)
    {
        Mutex::AutoLock lock(s_BundleMutex);
        const InfoValue* value = FindInfo(key);
        return value && value->isArray ? &value->values : nullptr;
    }

    void Bundle::SetInfoString(const char* key, const char* value)
    {
        Mutex::AutoLock lock(s_BundleMutex);
        ReplaceInfo(key).text = value ? value : "";
    }

    void Bundle::SetInfoArray(const char* key, const dynamic_array<core::string>& values)
    {
        Mutex::AutoLock lock(s_BundleMutex);
        InfoValue& entry = ReplaceInfo(key);
        entry.isArray = true;
        entry.values = values;
    }

    void Bundle::RemoveInfoValue(const char* key)
    {
        Mutex::AutoLock lock(s_BundleMutex);
        RemoveInfoLocked(key);
    }

    bool Bundle::HasResource(const char* name, const char* type)
    {
        Mutex::AutoLock lock(s_BundleMutex);
        const core::string key = ResourceKey(name, type);
        for (const core::string& resource : Get().resources)
            if (resource == key)
                return true;
        return false;
    }

    void Bundle::AddResource(const char* name, const char* type)
    {
        // HasResource takes the mutex itself, so it is called before the lock below.
        if (HasResource(name, type))
            return;
        Mutex::AutoLock lock(s_BundleMutex);
        Get().resources.push_back(ResourceKey(name, type));
    }

    core::string Bundle::PathForResource(const char* name, const char* type)
    {
        if (!HasResource(name, type))
            return core::string();
        return "<bundle>/" + ResourceKey(name, type);
    }

    void Bundle::AddNamedImage(const Image& image)
    {
        AddImage(image.name.c_str(), false, image);
    }

    void Bundle::AddImageFile(const char* path, const Image& image)
    {
        // Filed under the path rather than image.name, so ImageNamed does not find it.
        AddImage(path, true, image);
    }

    const Image* Bundle::ImageNamed(const char* name)
    {
        return FindImage(name, false);
    }

    const Image* Bundle::ImageWithContentsOfFile(const char* path)
    {
        return FindImage(path, true);
    }

    void Bundle::SetNibLoader(const char* name, NibLoader loader)
    {
        Mutex::AutoLock lock(s_BundleMutex);
        SetLoader(Get().nibs, name, std::move(loader));
    }

    View* Bundle::LoadNibFirstObject(const char* name)
    {
        NibLoader loader;
        {
            Mutex::AutoLock lock(s_BundleMutex);
            loader = FindLoader(Get().nibs, name);
        }
        // Runs outside the lock, so a loader may itself call Bundle functions, such as ImageNamed,
        // that take the mutex. An empty loader gives null, whether none was set or an empty one
        // was.
        return loader ? loader() : nullptr;
    }

    void Bundle::SetStoryboardLoader(const char* name, StoryboardLoader loader)
    {
        Mutex::AutoLock lock(s_BundleMutex);
        SetLoader(Get().storyboards, name, std::move(loader));
    }

    ViewController* Bundle::InstantiateInitialViewController(const char* name)
    {
        StoryboardLoader loader;
        {
            Mutex::AutoLock lock(s_BundleMutex);
            loader = FindLoader(Get().storyboards, name);
        }
        return loader ? loader() : nullptr;
    }

    bool Bundle::HasDataAssetClass()
    {
        // Relaxed order suffices because the flag stands alone and publishes no other data.
        return s_DataAssetClass.load(std::memory_order_relaxed);
    }

    void Bundle::SetDataAssetClassPresent(bool present)
    {
        s_DataAssetClass.store(present, std::memory_order_relaxed);
    }

    // Ends the life of every info and image pointer handed out before, so views still holding such
    // an image must not read it afterwards.
    void Bundle::ResetContents()
    {
        s_DataAssetClass.store(true, std::memory_order_relaxed);
        Mutex::AutoLock lock(s_BundleMutex);
        Contents& contents = Get();
        // Info values and images are deleted one by one because clear() would drop only their
        // pointers; the other tables hold their elements by value.
        for (InfoValue* value : contents.info)
            LUDEX_DELETE(value, kMemBootstrap);
        for (NamedImage* image : contents.images)
            LUDEX_DELETE(image, kMemBootstrap);
        contents.info.clear();
        contents.images.clear();
        contents.resources.clear();
        contents.nibs.clear();
        contents.storyboards.clear();
    }
}
