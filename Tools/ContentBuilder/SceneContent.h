// A scene or prefab described in content text (docs/content-text.md), built through a scene writer entry by entry,
// in the file's order (which is the order of the objects' local IDs). The scene's code then finds what it wires
// together by @id, and reads the tuning values of its scripts' entries.
#pragma once

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Tools/ContentBuilder/SceneWriter.h"
#include "Tools/ContentText/ContentText.h"

namespace GameScenes
{
    // The content folder the scenes are read from (the game's own unless set).
    const std::string& ContentFolder();
    void SetContentFolder(const std::string& folder);
    // The first content error of the process ("file:line: reason"), empty while there was none.
    const std::string& ContentError();
    void ReportContentError(const std::string& error);
    // A warning of the content ("file:line: reason"): the build goes on. Printed on the standard error as the
    // builder's warning and kept, in order, until ClearContentError.
    void ReportContentWarning(const std::string& warning);
    const std::vector<std::string>& ContentWarnings();
    // Forgets the error and the warnings, for a process that builds content again.
    void ClearContentError();
    // Reads "<content folder>/<relative>"; false (the error reported) when it cannot be read.
    bool ReadContent(const char* relative, ContentText::Document& out);

    // Where a game's scripts must be for the player and the builder to have them.
    inline constexpr const char* kScriptsHint =
        "a game's scripts are compiled into the player and the builder only from a folder under Examples/ of the "
        "engine's checkout, built again after they are added (docs/scripting-guide.md)";

    // Why a script entry's class is none of the game's when it names a class of the engine ("Transform is a
    // component of the engine, not a script of the game: every node has one, ..."); empty when it does not.
    std::string EngineClassNamed(const char* className);

    class SceneContent
    {
    public:
        SceneContent(SceneWriter& writer, const ContentText::Document& document) : m_W(writer), m_Document(document) {}

        // Entries of a kind the scene's code builds itself, under the object they are indented under (null at the
        // top of the file; their children are theirs to read), setting made to the object they make for their
        // @id; false when the entry is bad (the error reported with Fail).
        typedef std::function<bool(const ContentText::Entry& entry, GameObject* parent, GameObject*& made)> Handler;
        void Handle(const char* kind, Handler handler) { m_Handlers.emplace_back(kind, std::move(handler)); }
        // Kinds of components on the object the entry is indented under, and of assets at the top of the file that
        // other entries name by their @id (the 3D kinds of a user's scenes); null when the entry is bad (reported
        // with Fail).
        typedef std::function<Component*(const ContentText::Entry& entry, GameObject& host)> ComponentHandler;
        typedef std::function<::Object*(const ContentText::Entry& entry)> AssetHandler;
        void HandleComponent(const char* kind, ComponentHandler handler)
        {
            m_ComponentHandlers.emplace_back(kind, std::move(handler));
        }
        void HandleAsset(const char* kind, AssetHandler handler)
        {
            m_AssetHandlers.emplace_back(kind, std::move(handler));
        }

        // Entries with "if=FLAG" are built only when the flag is set, with "unless=FLAG" only when it is not.
        void SetFlag(const char* flag) { m_Flags.emplace_back(flag); }
        // The animator controllers "animator" entries name.
        void SetAnimatorControllers(std::function<AnimatorController*(const std::string& name)> find)
        {
            m_AnimatorControllers = std::move(find);
        }

        // Builds the entries in order; false (the error reported) on the first bad one.
        bool Build();
        // Reports attributes nobody read; false when there was one (or an earlier error).
        bool Finish();
        bool Ok() const { return m_Ok; }

        // What the entry of the id made; null (an error reported) when there is no such entry or it made
        // another kind of thing.
        GameObject* Object(const char* id);
        UIN::Text* Text(const char* id);
        UIN::Button* Button(const char* id);
        UIN::Image* Image(const char* id);
        // The component an "animator", "audiosource", "collider" or "sprite" entry added.
        Component* AddedComponent(const char* id);
        // The managed instance of a "script" or "ui" entry of the class (the one of the id when given).
        template<typename T>
        T* Script(const char* className, const char* id = nullptr)
        {
            return reinterpret_cast<T*>(FindScript(className, id));
        }
        // The asset an entry of the kind made for the id; null (nothing reported) when there is none.
        ::Object* Asset(const std::string& id, const char* kind);
        // The object of the first entry.
        GameObject* Root();
        // A tuning value of the script entry of the class (the one of the id when given); it must be there.
        float Float(const char* className, const char* id, const char* key);
        int Int(const char* className, const char* id, const char* key);
        bool Bool(const char* className, const char* id, const char* key);
        std::string String(const char* className, const char* id, const char* key);

        // Attribute values; a bad one fails the build (the fallback returned).
        float FloatOf(const ContentText::Entry& entry, const char* key, float fallback);
        // A whole number from low to high.
        int IntOf(const ContentText::Entry& entry, const char* key, int fallback, int low = INT_MIN,
            int high = INT_MAX);
        bool BoolOf(const ContentText::Entry& entry, const char* key, bool fallback);
        ColorRGBAf ColorOf(const ContentText::Entry& entry, const char* key);
        // Empty when absent; a "$" literal of the game resolved.
        std::string TextOf(const ContentText::Entry& entry, const char* key);
        // Reports "file:line: reason" for the entry (the first error only); false.
        bool Fail(const ContentText::Entry& entry, const std::string& reason);
        // Reports "file:line: reason" for the entry as a warning.
        void Warn(const ContentText::Entry& entry, const std::string& reason);
        // Runs once every entry is built (and the scripts' references are set); false (reported) fails the build.
        void AfterBuild(std::function<bool()> check) { m_AfterBuild.push_back(std::move(check)); }

        // The entry's component added to its node; null (reported with the engine's reason) when the node refuses it.
        // As an asset, it joins no manager (SceneWriter::TryAddAsAsset).
        template<typename T>
        T* AddTo(const ContentText::Entry& entry, GameObject& host, bool asAsset = false)
        {
            std::string refusal;
            T* component = asAsset ? m_W.TryAddAsAsset<T>(host, refusal) : m_W.TryAdd<T>(host, refusal);
            if (component == nullptr)
                Refused(entry, host, refusal);
            return component;
        }
        Component* AddToByName(const ContentText::Entry& entry, GameObject& host, const char* name);

    private:
        void Refused(const ContentText::Entry& entry, GameObject& host, const std::string& refusal);
        // Every kind an entry may have here, for suggestions.
        std::vector<std::string> Kinds() const;

        struct Item
        {
            const ContentText::Entry* entry = nullptr;
            GameObject* object = nullptr;
            void* managed = nullptr;
            Component* component = nullptr;
            ::Object* asset = nullptr;
        };

        bool BuildEntry(const ContentText::Entry& entry, const Item* parent);
        // A kind of a component or asset handler; false when the entry is none.
        bool BuildHandled(const ContentText::Entry& entry, const Item* parent, bool& handled);
        bool BuildChildren(const ContentText::Entry& entry, const Item& parent);
        bool BuildComponent(const ContentText::Entry& entry, const Item& parent, Item& item);
        bool BuildNative(const ContentText::Entry& entry, GameObject& host, Item& item);
        bool SetTagAndLayer(const ContentText::Entry& entry, GameObject& go);
        ::Sprite* SpriteOf(const ContentText::Entry& entry);
        // False when the entry's "if" or "unless" leaves it out.
        bool Wanted(const ContentText::Entry& entry);
        static void MarkRead(const ContentText::Entry& entry);
        bool BuildNode(const ContentText::Entry& entry, GameObject* parent, Item& item);
        bool BuildUi(const ContentText::Entry& entry, GameObject* parent, Item& item);
        const Item* Find(const char* id, const char* kind);
        void* FindScript(const char* className, const char* id);
        const Item* FindScriptItem(const char* className, const char* id);
        const ContentText::Entry* Tuning(const char* className, const char* id, const char* key);
        Vector2f AnchorOf(const ContentText::Entry& entry);
        // A "$" literal of the game in its place.
        bool Resolve(const ContentText::Entry& entry, std::string& text);
        // The script's serialized fields its entry names, set on its instance; references ("@id") are set once the
        // whole file is built (SceneContentScripts.cpp).
        bool SetScriptFields(const ContentText::Entry& entry, const Item& item);
        bool SetFieldReferences();
        // Fails when no method of the call's target takes the call (as the button's event looks it up).
        bool CheckCall(const ContentText::Entry& entry, UIN::Button& button, Ev::PersistentCall& call);
        // The error of an attribute of a script entry that neither names a field nor was read as tuning; empty
        // when the first attribute nobody read is not a script's.
        std::string UnusedScriptAttribute();
        // The entry's one word, a "$" literal of the game resolved.
        bool NameOf(const ContentText::Entry& entry, std::string& name);

        SceneWriter& m_W;
        const ContentText::Document& m_Document;
        std::vector<Item> m_Items;
        std::vector<std::pair<std::string, Handler>> m_Handlers;
        std::vector<std::pair<std::string, ComponentHandler>> m_ComponentHandlers;
        std::vector<std::pair<std::string, AssetHandler>> m_AssetHandlers;
        std::vector<std::string> m_Flags;
        std::function<AnimatorController*(const std::string&)> m_AnimatorControllers;
        std::vector<std::function<bool()>> m_FieldReferences;
        std::vector<std::function<bool()>> m_AfterBuild;
        // The 2D collider shapes the file has made.
        int m_ColliderShapes = 0;
        bool m_Ok = true;
        bool m_Music = false;
    };
}
