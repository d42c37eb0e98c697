// A scene or prefab described in content text (docs/content-text.md), built through a scene writer entry by entry,
// in the file's order (which is the order of the objects' local IDs). The scene's code then finds what it wires
// together by @id, and reads the tuning values of its scripts' entries.
#pragma once

#include <string>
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
    // Reads "<content folder>/<relative>"; false (the error reported) when it cannot be read.
    bool ReadContent(const char* relative, ContentText::Document& out);

    class SceneContent
    {
    public:
        SceneContent(SceneWriter& writer, const ContentText::Document& document) : m_W(writer), m_Document(document) {}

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
        // The managed instance of a "script" or "ui" entry of the class (the one of the id when given).
        template<typename T>
        T* Script(const char* className, const char* id = nullptr)
        {
            return reinterpret_cast<T*>(FindScript(className, id));
        }
        // A tuning value of the entry of the id (of the script entry of the class when the id is null).
        float Float(const char* className, const char* id, const char* key);

    private:
        struct Item
        {
            const ContentText::Entry* entry = nullptr;
            GameObject* object = nullptr;
            void* managed = nullptr;
        };

        bool BuildEntry(const ContentText::Entry& entry, const Item* parent);
        bool BuildChildren(const ContentText::Entry& entry, const Item& parent);
        bool BuildComponent(const ContentText::Entry& entry, const Item& parent, Item& item);
        bool BuildNode(const ContentText::Entry& entry, GameObject* parent, Item& item);
        bool BuildUi(const ContentText::Entry& entry, GameObject* parent, Item& item);
        const Item* Find(const char* id, const char* kind);
        void* FindScript(const char* className, const char* id);
        const Item* FindScriptItem(const char* className, const char* id);
        bool Fail(const ContentText::Entry& entry, const std::string& reason);

        // Attribute values; a bad one fails the build.
        float FloatOf(const ContentText::Entry& entry, const char* key, float fallback);
        int IntOf(const ContentText::Entry& entry, const char* key, int fallback);
        bool BoolOf(const ContentText::Entry& entry, const char* key, bool fallback);
        ColorRGBAf ColorOf(const ContentText::Entry& entry, const char* key);
        std::string TextOf(const ContentText::Entry& entry, const char* key);
        Vector2f AnchorOf(const ContentText::Entry& entry);
        // A "$" literal of the game in its place.
        bool Resolve(const ContentText::Entry& entry, std::string& text);
        // The entry's one word, a "$" literal of the game resolved.
        bool NameOf(const ContentText::Entry& entry, std::string& name);

        SceneWriter& m_W;
        const ContentText::Document& m_Document;
        std::vector<Item> m_Items;
        bool m_Ok = true;
    };
}
