// Arbitrary bytes as a file of the promotion cache in the data folder, loaded back by a feed
// component. The first byte picks the file (bits 0-1: the list feed, the featured feed, a list
// picture, a featured picture) and what stands at its place (bits 2-3: a regular file of the rest
// of the bytes, a link to such a file, a folder, a FIFO). A picture is named by a fixed feed beside
// it. A load raises nothing but the short-name error of a cached feed it accepted; a refused feed
// leaves the built-in feed in use and in its place; a feed's items are the feed's, within the limit.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/PromoFeedReader.h"
#include "Game/Scripts/Promotion.h"
#include "Managed/Corlib/Corlib.h"
#include "Modules/ImageConversion/ImageConversionCore.h"
#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    namespace PF = GameLiterals::Promo;
    using Game::PromoFeed;

    enum Place
    {
        kRegular,
        kLink,
        kFolder,
        kFifo
    };

    const char* const kBuiltInList = R"({"number": 4, "items": [
        {"title": "Sky", "image": "sky.png", "bundle": "com.other.sky"},
        {"title": "Nowhere", "image": "none.png", "bundle": "com.other.none"}]})";
    const char* const kBuiltInFeatured = R"({"number": 2, "items": [
        {"title": "Dive", "image": "sky.png", "bundle": "com.other.dive", "order": 3}]})";
    // The feed beside a picture: a built-in picture, then the cached one.
    const char* const kPictureFeed = R"({"number": 1, "items": [
        {"title": "Sky", "image": "sky.png", "bundle": "com.other.sky", "order": 1},
        {"title": "Cached", "image": "pic.png", "bundle": "com.other.pic", "order": 2}]})";

    template<class T>
    T* Produce()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    struct Cache
    {
        std::string folder;
        std::string feeds;
        std::string pictures[2];  // list, featured
        PromoFeed* feed = nullptr;
        std::set<int32_t> textures;  // those alive before the first run
        int32_t builtInCounts[2] = {};
    };
    Cache g_Cache;

    // The built-in feed texts and picture, as the game's resources hold them.
    void AddResources()
    {
        ResourceManager* resources = Produce<ResourceManager>();
        SetManagerInContext(kResourceManager, resources);
        for (auto [path, text] : {std::pair{"promo_list", kBuiltInList}, std::pair{"promo_featured", kBuiltInFeatured}})
        {
            TextAsset* asset = Produce<TextAsset>();
            asset->SetText(text);
            asset->SetName(path);
            resources->m_Container.insert({path, PPtr<Object>(asset)});
        }
        Texture2D* sky = Produce<Texture2D>();
        if (!sky->InitTexture(2, 2, kTexFormatRGBA32, 0))
            std::abort();
        sky->SetName("sky");
        resources->m_Container.insert({"PromoImages/sky", PPtr<Object>(sky)});
    }

    // A feed component on a game object, its scripts loaded by a managed-code manager.
    PromoFeed* AddFeed()
    {
        MonoManager* manager = Produce<MonoManager>();
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* assembly : {"LudexEngine.dll", "LudexEngine.CoreModule.dll",
                 "LudexEngine.LudexWebRequestModule.dll", "LudexEngine.LudexWebRequestWWWModule.dll", "Game.dll"})
        {
            types.push_back(names.empty() ? 0 : MonoManager::kAssemblySearchedFromFirst);
            names.push_back(core::string(assembly));
        }
        manager->SetAssemblyList(names, types);
        manager->AwakeFromLoad(0);
        MonoScript* script = CreateMonoScriptForClass(Scripting::FindClass("Game.dll", "Game", "PromoFeed"));
        if (!script)
            std::abort();
        GameObject& go = CreateGameObject("Feed", "Transform", nullptr);
        auto* behaviour = static_cast<::MonoBehaviour*>(AddComponent(go, TypeOf<::MonoBehaviour>()));
        behaviour->SetScript(script);
        return reinterpret_cast<PromoFeed*>(behaviour->GetInstance());
    }

    int32_t ItemCount(PromoFeed* feed, int32_t kind)
    {
        return kind == PromoFeed::kFeaturedKind
            ? feed->featuredItems->get_Count() + feed->pendingFeaturedItems->get_Count()
            : feed->listItems->get_Count() + feed->pendingListItems->get_Count();
    }

    // What an input's loads leave for later, let go before the next input, so that no input leaves memory behind
    // (libFuzzer leak-checks every input that does): the player runs the main-thread jobs each frame, and a
    // request's operation lets the request go in one of them; the operation goes with its managed object, when
    // the collector finalises it. False when a request is still alive after a few seconds.
    bool ReleaseWhatTheInputLeft()
    {
        ScriptingApi::GCCollect();
        System::GC::WaitForPendingFinalizers();
        BackgroundJobQueue* queue = GetBackgroundJobQueue();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;)
        {
            queue->ExecuteMainThreadJobs();
            if (LudexWebRequestManager::Get().GetLiveCount() == 0)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            queue->WaitForMainThreadJobs(std::chrono::milliseconds(1));
        }
    }

    void Start()
    {
        fuzz_engine::StartGameScripting();
        // The cache logs every load; walking the stack for each entry would take a tenth of the run.
        SetForcedStackTraceLogTypeAll(StackTraceLogType_None);
        CreateVirtualFileSystem();
        // The cache is read through the web request module, on the background job queue.
        CreateBackgroundJobQueue();
        WebRequestModuleInitialize();
        // Pictures are RGBA32 textures.
        GetGraphicsCaps().maxTextureSize = 4096;
        for (bool sRGB : {false, true})
            GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(kTexFormatRGBA32, sRGB)] |= 1u << kUsageSample;
        // Memory-backed when the machine has it: every refused feed is replaced and flushed.
        std::string pattern =
            (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : fuzz_support::ScratchPath("")) +
            "/ludex-promo-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        g_Cache.folder = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_Cache.folder, ignored);
        });
        SetUserDataFolder(g_Cache.folder.c_str());
        AddResources();
        g_Cache.feed = AddFeed();
        const std::string root = Game::Text::Utf8(PromoFeed::CacheRoot());
        g_Cache.feeds = root + PF::kFeedFolderSuffix;
        g_Cache.pictures[0] = root + PF::kListImagesSuffix;
        g_Cache.pictures[1] = root + PF::kFeaturedImagesSuffix;
        for (const std::string& folder : {g_Cache.feeds, g_Cache.pictures[0], g_Cache.pictures[1]})
            std::filesystem::create_directories(folder);
        for (int32_t kind : {PromoFeed::kListKind, PromoFeed::kFeaturedKind})
        {
            g_Cache.feed->Load(kind);
            g_Cache.builtInCounts[kind] = ItemCount(g_Cache.feed, kind);
        }
        dynamic_array<Object*> textures(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Texture2D>(), textures);
        for (Object* texture : textures)
            g_Cache.textures.insert(texture->GetInstanceID());
        // Once more before the leak check at exit: the collector scans the stack conservatively, so an input's
        // last managed object may outlive its own collection.
        std::atexit([] { ReleaseWhatTheInputLeft(); });
    }

    void EnsureStarted()
    {
        static bool started = (Start(), true);
        (void)started;
    }

    bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && written;
    }

    std::string ReadFile(const std::string& path)
    {
        std::string bytes;
        if (FILE* file = std::fopen(path.c_str(), "rb"))
        {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
                bytes.append(buffer, n);
            std::fclose(file);
        }
        return bytes;
    }

    // Whatever stands at path, and a link's file.
    void Clear(const std::string& path)
    {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            ::rmdir(path.c_str());
        ::unlink((path + ".target").c_str());
    }

    // What stands at path: the bytes as a file, a link to them, a folder or a FIFO.
    void PutAt(const std::string& path, Place place, const uint8_t* data, size_t size)
    {
        Clear(path);
        bool made = true;
        switch (place)
        {
            case kRegular: made = WriteFile(path, data, size); break;
            case kLink:
                made = WriteFile(path + ".target", data, size) &&
                    ::symlink((path + ".target").c_str(), path.c_str()) == 0;
                break;
            case kFolder: made = ::mkdir(path.c_str(), 0755) == 0; break;
            case kFifo: made = ::mkfifo(path.c_str(), 0644) == 0; break;
        }
        if (!made)
            std::abort();
    }

    bool StillStands(mode_t mode, Place place)
    {
        switch (place)
        {
            case kRegular: return S_ISREG(mode);
            case kLink: return S_ISLNK(mode);
            case kFolder: return S_ISDIR(mode);
            case kFifo: return S_ISFIFO(mode);
        }
        return false;
    }

    const char* CheckFeed(int32_t kind, Place place, const uint8_t* data, size_t size, const std::string& path)
    {
        PromoFeed* feed = g_Cache.feed;
        Game::PromoFeedReader::Feed expected;
        std::string error;
        const bool accepted = (place == kRegular || place == kLink) && size <= PF::kMaxFeedBytes &&
            Game::PromoFeedReader::Read(reinterpret_cast<const char*>(data), size, kind == PromoFeed::kFeaturedKind,
                expected, error);
        try
        {
            feed->Load(kind);
        }
        catch (const ostrel::ManagedException& exception)
        {
            const char* name = static_cast<System::Exception*>(exception.Get())->klass->name;
            // A cached image name shorter than its extension raises as its substring would.
            return accepted && std::strcmp(name, "ArgumentOutOfRangeException") == 0 ? nullptr : name;
        }
        const int32_t items = ItemCount(feed, kind);
        if (size_t(items) > PF::kMaxFeedItems)
            return "more items than the limit";
        if (!accepted)
        {
            if (items != g_Cache.builtInCounts[kind])
                return "a refused feed left items other than the built-in feed's";
            struct stat info;
            if (::lstat(path.c_str(), &info) != 0)
                return "the cached feed's place is empty";
            if (!StillStands(info.st_mode, place))
                return "what stood in place of the cached feed was replaced";
            if (place == kRegular &&
                ReadFile(path) != (kind == PromoFeed::kFeaturedKind ? kBuiltInFeatured : kBuiltInList))
                return "a refused feed was not replaced by the built-in feed";
            return nullptr;
        }
        if (feed->feedNumber != expected.feedNumber)
            return "the feed number is not the cached feed's";
        // The game's own application is left out of the featured items.
        if (kind == PromoFeed::kListKind
                ? size_t(items) != expected.entries.size()
                : size_t(items) > expected.entries.size())
            return "the items are not the cached feed's";
        return nullptr;
    }

    const char* CheckPicture(int32_t kind, Place place)
    {
        PromoFeed* feed = g_Cache.feed;
        try
        {
            feed->Load(kind);
        }
        catch (const ostrel::ManagedException& exception)
        {
            return static_cast<System::Exception*>(exception.Get())->klass->name;
        }
        const bool featured = kind == PromoFeed::kFeaturedKind;
        const int32_t pending = featured
            ? feed->pendingFeaturedItems->get_Count()
            : feed->pendingListItems->get_Count();
        if (ItemCount(feed, kind) != 2 || pending != 0)
            return "the picture's feed did not give its two items";
        // The cached item is the second with a picture, else the one taken from the queue; either way last.
        ostrel::Ref<LudexEngine::Texture2D> image = featured
            ? feed->featuredItems->get_Item(1)->image
            : feed->listItems->get_Item(1)->image;
        if (image && (place == kFolder || place == kFifo))
            return "a picture from what is not a file";
        if (image &&
            (image->get_width() < 1 || image->get_width() > GetGraphicsCaps().maxTextureSize ||
                image->get_height() < 1 || image->get_height() > GetGraphicsCaps().maxTextureSize))
            return "a picture of a size no texture has";
        return nullptr;
    }

    // Textures the run made, the decoded picture and any that did not decode.
    void DestroyMadeTextures()
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Texture2D>(), textures);
        for (Object* texture : textures)
            if (g_Cache.textures.count(texture->GetInstanceID()) == 0)
                Object::DestroyObject(texture);
    }

    fuzz_support::Seeds CacheSeeds()
    {
        EnsureStarted();
        const uint8_t list = 0, featured = 1, listPicture = 2, featuredPicture = 3;
        fuzz_support::Seeds seeds = {fuzz_support::Prefixed(list, fuzz_support::Bytes(R"({"number": 7, "items": [
                {"title": "Caf\u00e9 Run", "image": "sky.png", "bundle": "com.other.cafe"},
                {"title": "Cached", "image": "pic.png", "bundle": "com.other.pic"},
                {"title": "Short", "image": "png", "bundle": "com.other.short"}]})")),
            fuzz_support::Prefixed(featured, fuzz_support::Bytes(R"({"number": "5", "items": [
                {"title": "Deep Dive", "image": "sky.png", "bundle": "com.other.dive", "order": " 9 "},
                {"title": "Escape", "image": "../sky.png", "bundle": "com.other.escape", "order": 1}]})")),
            fuzz_support::Prefixed(uint8_t(list | kLink << 2), fuzz_support::Bytes(kBuiltInList)),
            fuzz_support::Prefixed(uint8_t(featured | kFolder << 2), {}),
            fuzz_support::Prefixed(uint8_t(list | kFifo << 2), {}),
            fuzz_support::Prefixed(featuredPicture, fuzz_support::Bytes("GIF89a not a picture")),
            fuzz_support::Prefixed(uint8_t(listPicture | kFifo << 2), {})};
        uint8_t pixels[5 * 4 * 4];
        for (size_t i = 0; i < sizeof(pixels); ++i)
            pixels[i] = uint8_t(i * 29 + 3);
        for (int jpeg = 0; jpeg < 2; ++jpeg)
        {
            dynamic_array<uint8_t> out(kMemImage);
            if (jpeg ? ImageConversion::WriteJpeg(pixels, 5, 4, 5 * 3, 80, out)
                     : ImageConversion::WritePng(pixels, 5, 4, 5 * 4, 4, out))
                seeds.push_back(fuzz_support::Prefixed(jpeg ? featuredPicture : uint8_t(listPicture | kLink << 2),
                    std::vector<uint8_t>(out.begin(), out.end())));
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(CacheSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureStarted();
    if (size == 0)
        return 0;
    const int file = data[0] & 3;
    const auto place = static_cast<Place>((data[0] >> 2) & 3);
    const int32_t kind = file & 1 ? PromoFeed::kFeaturedKind : PromoFeed::kListKind;
    const std::string feedPath = g_Cache.feeds + "/" +
        (kind == PromoFeed::kFeaturedKind ? PF::kFeaturedFeedFile : PF::kListFeedFile);
    const char* failure = nullptr;
    if (file < 2)
    {
        PutAt(feedPath, place, data + 1, size - 1);
        failure = CheckFeed(kind, place, data + 1, size - 1, feedPath);
    }
    else
    {
        const std::string picture = g_Cache.pictures[kind] + "/pic.png";
        PutAt(feedPath, kRegular, reinterpret_cast<const uint8_t*>(kPictureFeed), std::strlen(kPictureFeed));
        PutAt(picture, place, data + 1, size - 1);
        failure = CheckPicture(kind, place);
        Clear(picture);
    }
    DestroyMadeTextures();
    if (!ReleaseWhatTheInputLeft() && failure == nullptr)
        failure = "a request outlived its input";
    if (failure)
    {
        std::fprintf(stderr, "promotion cache check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
