/*
 * Turns a parsed scene description into game objects, components and scripts, and answers lookups
 * by @id afterwards. Build walks the entries in order, and BuildEntry sends each to a registered
 * handler, a component branch or a node branch, then lists an Item that later entries find by id.
 * Faults go through one latch: the first sets m_Ok to false and reports its reason, and value
 * readers still return something, so callers must test m_Ok before using what they read. Finish
 * belongs after the last read, since it reports attributes that nothing used. The folder, the
 * first error and the warnings are shared by all descriptions until they are changed or cleared.
 */
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/WorldEntries.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Game/Scripts/GameLiterals.h"
#include "LudexContentPaths.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/WheelJoint2D.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Tools/ContentBuilder/ScriptFieldContent.h"

#ifndef LUDEX_GAME_CONTENT_DIR
#error "the game's content folder comes from the build"
#endif

namespace GameScenes
{
    namespace
    {
        // Starts as the folder compiled in by the build and is made on the first call, so other
        // static objects can ask for it during start-up.
        std::string& ContentFolderSetting()
        {
            static std::string folder = LUDEX_GAME_CONTENT_DIR;
            return folder;
        }

        std::string& FirstContentError()
        {
            static std::string error;
            return error;
        }

        std::vector<std::string>& Warnings()
        {
            static std::vector<std::string> warnings;
            return warnings;
        }

        // The game's literals a description names with "$": object names the scripts look for.
        struct ContentLiteral
        {
            const char* name;
            const char* value;
        };
        // Resolve compares these names without the leading "$": a description writes
        // $Menus.Picture to get the text of that row. A literal that is not listed here cannot be
        // named.
        const ContentLiteral kContentLiterals[] = {
            {"CanvasObjectName", GameLiterals::kCanvasObjectName},
            {"Scenes.Stage", GameLiterals::Scenes::kStage},
            {"Attempt.CartKey", GameLiterals::Attempt::kVehicleKeys[0]},
            {"Resources.PromoFeed", GameLiterals::Resources::kPromoFeed},
            {"Resources.BootstrapPrefab", GameLiterals::Resources::kBootstrapPrefab},
            {"Menus.BackgroundLayer", GameLiterals::Menus::kBackgroundLayer},
            {"Menus.ActiveLayer", GameLiterals::Menus::kActiveLayer},
            {"Menus.PopupLayer", GameLiterals::Menus::kPopupLayer},
            {"Menus.PromoPanel", GameLiterals::Menus::kPromoPanel},
            {"Menus.PulseObject", GameLiterals::Menus::kPulseObject},
            {"Menus.Picture", GameLiterals::Menus::kPicture},
            {"Menus.CloseButton", GameLiterals::Menus::kCloseButton},
            {"Menus.SpareButton", GameLiterals::Menus::kSpareButton},
            {"Menus.OpenButton", GameLiterals::Menus::kOpenButton},
            {"Promo.PanelChild", GameLiterals::Promo::kPanelChild},
        };

        using ContentText::Entry;
    }

    const std::string& ContentFolder()
    {
        return ContentFolderSetting();
    }

    // Affects the calls of ReadContent that come after it; documents already read stay as they
    // are.
    void SetContentFolder(const std::string& folder)
    {
        ContentFolderSetting() = folder;
    }

    const std::string& ContentError()
    {
        return FirstContentError();
    }

    // Keeps the first error only. Later ones are often results of the first and would hide the
    // cause.
    void ReportContentError(const std::string& error)
    {
        if (FirstContentError().empty())
            FirstContentError() = error;
    }

    void ReportContentWarning(const std::string& warning)
    {
        std::fprintf(stderr, "ludex-content-builder: warning: %s\n", warning.c_str());
        // Printed at once and also kept, so a caller can go through the warnings afterwards.
        Warnings().push_back(warning);
    }

    const std::vector<std::string>& ContentWarnings()
    {
        return Warnings();
    }

    // Must run before a new attempt, or the old error stays and hides the new one. The content
    // folder is left as set.
    void ClearContentError()
    {
        FirstContentError().clear();
        Warnings().clear();
    }

    // The path is relative to the content folder. On failure the parser's reason becomes the
    // content error, and callers need only return.
    bool ReadContent(const char* relative, ContentText::Document& out)
    {
        std::string error;
        if (ContentText::ReadFile(ContentFolder() + "/" + relative, out, error))
            return true;
        ReportContentError(error);
        return false;
    }

    // Returns false in every case, so a caller can write "return Fail(...)". A second fault on the
    // same content adds no report, because m_Ok is already false.
    bool SceneContent::Fail(const Entry& entry, const std::string& reason)
    {
        if (m_Ok)
            ReportContentError(ContentText::Where(m_Document.file, entry.line, reason));
        m_Ok = false;
        return false;
    }

    // Unlike Fail, this leaves m_Ok alone, so building goes on.
    void SceneContent::Warn(const Entry& entry, const std::string& reason)
    {
        ReportContentWarning(ContentText::Where(m_Document.file, entry.line, reason));
    }

    void SceneContent::Refused(const Entry& entry, GameObject& host, const std::string& refusal)
    {
        Fail(entry, "the " + entry.kind + " cannot go on " + host.GetName() + ": " + refusal);
    }

    // A null result has already been reported with the host's name, and callers return without a
    // message of their own.
    Component* SceneContent::AddToByName(const Entry& entry, GameObject& host, const char* name)
    {
        std::string refusal;
        Component* component = m_W.TryAddByName(host, name, refusal);
        if (component == nullptr)
            Refused(entry, host, refusal);
        return component;
    }

    // A missing attribute gives the fallback silently. An unreadable one fails the content, but a
    // number is still returned, so the fault shows only in m_Ok.
    float SceneContent::FloatOf(const Entry& entry, const char* key, float fallback)
    {
        const ContentText::Attribute* attribute = entry.Find(key);
        float value = fallback;
        if (attribute != nullptr && !ContentText::ParseFloat(attribute->value, value))
            Fail(entry,
                std::string("'") + key + "' is " + ContentText::NumberFault(attribute->value) + ": " +
                    attribute->value);
        return value;
    }

    // Accepts a whole number within low and high, both included. Anything else fails the content
    // and gives the fallback.
    int SceneContent::IntOf(const Entry& entry, const char* key, int fallback, int low, int high)
    {
        const ContentText::Attribute* attribute = entry.Find(key);
        if (attribute == nullptr)
            return fallback;
        const std::string& text = attribute->value;
        int value = fallback;
        const size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        // Serves the wording of the message only. With the range -32768 to 32767, "70000" is whole
        // and the message names the range, while "1.5" or a lone "-" is called not a whole number.
        const bool whole = text.size() > sign && text.find_first_not_of("0123456789", sign) == std::string::npos;
        if (ContentText::ParseInt(text, value) && value >= low && value <= high)
            return value;
        Fail(entry,
            std::string("'") + key + "' is " +
                (whole ? "a whole number from " + std::to_string(low) + " to " + std::to_string(high)
                       : std::string("not a whole number")) +
                ": " + text);
        return fallback;
    }

    bool SceneContent::BoolOf(const Entry& entry, const char* key, bool fallback)
    {
        const ContentText::Attribute* attribute = entry.Find(key);
        bool value = fallback;
        if (attribute != nullptr && !ContentText::ParseBool(attribute->value, value))
            Fail(entry, std::string("'") + key + "' is neither true nor false: " + attribute->value);
        return value;
    }

    // The colour is required here: callers for which it is optional look for the attribute first.
    // After a failure the returned colour has no meaning.
    ColorRGBAf SceneContent::ColorOf(const Entry& entry, const char* key)
    {
        const ContentText::Attribute* attribute = entry.Find(key);
        ContentText::Color color;
        if (attribute == nullptr)
            Fail(entry, std::string("a ") + entry.kind + " needs '" + key + "'");
        else if (!ContentText::ParseColor(attribute->value, color))
            Fail(entry,
                std::string("'") + key + "' is not a colour (" + ContentText::kColorForms + "): " + attribute->value +
                    " (" + ContentText::ColorFault(attribute->value) + ")");
        return ColorRGBAf(color.r, color.g, color.b, color.a);
    }

    // A missing attribute and an empty one both give an empty text; a caller that must tell them
    // apart uses Find. A text beginning with "$" is replaced by its literal, and an unknown
    // literal fails the content.
    std::string SceneContent::TextOf(const Entry& entry, const char* key)
    {
        const ContentText::Attribute* attribute = entry.Find(key);
        std::string text = attribute != nullptr ? attribute->value : std::string();
        Resolve(entry, text);
        return text;
    }

    bool SceneContent::Resolve(const Entry& entry, std::string& text)
    {
        if (text.empty() || text[0] != '$')
            return true;
        for (const ContentLiteral& literal : kContentLiterals)
            if (text.compare(1, std::string::npos, literal.name) == 0)
            {
                text = literal.value;
                return true;
            }
        // A leading "$" is thus reserved: an ordinary text cannot begin with it.
        return Fail(entry, "no literal of the game is called " + text);
    }

    // Gives the anchor as fractions of the parent, with 0 at the bottom and 1 at the top; sideways
    // it stays in the middle. No anchor at all means the centre.
    Vector2f SceneContent::AnchorOf(const Entry& entry)
    {
        const std::string anchor = TextOf(entry, "anchor");
        if (anchor.empty() || anchor == "centre")
            return Vector2f(0.5f, 0.5f);
        if (anchor == "top")
            return Vector2f(0.5f, 1.0f);
        if (anchor == "bottom")
            return Vector2f(0.5f, 0.0f);
        Fail(entry, "'anchor' is not centre, top or bottom: " + anchor);
        return Vector2f(0.5f, 0.5f);
    }

    bool SceneContent::NameOf(const Entry& entry, std::string& name)
    {
        // With several words the message shows the likely remedy: the words Big and Wheel produce
        // the hint "Big Wheel" in quotes, built from the first two.
        if (entry.words.size() != 1)
            return Fail(entry,
                "a " + entry.kind + " has one name" +
                    (entry.words.size() > 1
                            ? " (a name with spaces is quoted: \"" + entry.words[0] + " " + entry.words[1] + "\")"
                            : std::string()));
        name = entry.words[0];
        // A name may be a literal too, so an object can carry the very name a script looks for.
        return Resolve(entry, name);
    }

    namespace
    {
        // Kinds of engine components, and of the objects BuildNode makes besides the camera.
        const char* const kNativeKinds[] = {"animator", "audiosource", "collider", "sprite", "rigidbody",
            "circlecollider", "wheeljoint"};
        // BuildNode handles the first three kinds itself and passes the rest to BuildUi, whose
        // last branch takes whatever is left as a button. A new kind in this list needs a branch
        // of its own before that.
        const char* const kNodeKinds[] = {"node", "shape", "canvas", "rect", "fill", "box", "text", "button"};

        // The array's length is deduced from the list, so adding a kind needs no count to be
        // changed.
        template<size_t N>
        bool IsOneOf(const std::string& kind, const char* const (&kinds)[N])
        {
            for (const char* listed : kinds)
                if (kind == listed)
                    return true;
            return false;
        }

        bool IsNative(const std::string& kind)
        {
            return IsOneOf(kind, kNativeKinds);
        }

        bool IsNode(const std::string& kind)
        {
            return IsOneOf(kind, kNodeKinds);
        }
    }

    // Lists the kinds for the suggestion given on an unknown one. The kinds with branches of their
    // own are written out here and must be kept in step with BuildEntry and BuildNode.
    std::vector<std::string> SceneContent::Kinds() const
    {
        std::vector<std::string> kinds(std::begin(kNodeKinds), std::end(kNodeKinds));
        kinds.insert(kinds.end(), std::begin(kNativeKinds), std::end(kNativeKinds));
        for (const char* kind : {"camera", "in", "script", "ui", "image", "call", "eventsystem", "music"})
            kinds.emplace_back(kind);
        for (const auto& handler : m_Handlers)
            kinds.push_back(handler.first);
        for (const auto& handler : m_ComponentHandlers)
            kinds.push_back(handler.first);
        for (const auto& handler : m_AssetHandlers)
            kinds.push_back(handler.first);
        return kinds;
    }

    // Three stages in a fixed order: the entries, then the references between script fields, then
    // the registered checks. References wait until all objects are made, so a field can name an
    // object further down.
    bool SceneContent::Build()
    {
        for (const Entry& entry : m_Document.entries)
            if (!BuildEntry(entry, nullptr))
                return false;
        if (!SetFieldReferences())
            return false;
        for (const std::function<bool()>& check : m_AfterBuild)
            if (!check() || !m_Ok)
                return false;
        return true;
    }

    // Call it after the last Float, Int, Text or similar lookup: an attribute read later would be
    // reported as unused. Script attributes are asked about first, and one message is reported
    // even if several are unused.
    bool SceneContent::Finish()
    {
        if (!m_Ok)
            return false;
        std::string unused = UnusedScriptAttribute();
        if (unused.empty())
            unused = ContentText::FirstUnused(m_Document);
        if (unused.empty())
            return true;
        ReportContentError(unused);
        m_Ok = false;
        return false;
    }

    // Stops at the first child that fails; the children built before it remain.
    bool SceneContent::BuildChildren(const Entry& entry, const Item& parent)
    {
        for (const Entry& child : entry.children)
            if (!BuildEntry(child, &parent))
                return false;
        return true;
    }

    // The order of the branches decides who gets an entry: "in" first, then the if and unless
    // conditions, then registered handlers, then the built-in kinds. A registered handler
    // therefore takes a kind before a built-in branch of the same name.
    bool SceneContent::BuildEntry(const Entry& entry, const Item* parent)
    {
        if (entry.kind == "in")
        {
            // The empty id is ruled out first because Find would match it with the first item that
            // has no id.
            const Item* reopened = entry.id.empty() ? nullptr : Find(entry.id.c_str(), nullptr);
            if (reopened == nullptr || reopened->object == nullptr)
                return Fail(entry, "'in' names the @id of an object made above");
            // A copy: the children's items grow the list the found one lives in.
            const Item parentItem = *reopened;
            return BuildChildren(entry, parentItem);
        }
        Item item;
        item.entry = &entry;
        GameObject* parentObject = parent != nullptr ? parent->object : nullptr;
        if (!Wanted(entry))
        {
            // Left out with what it holds; its attributes count as read.
            MarkRead(entry);
            return m_Ok;
        }
        bool handled = false;
        // A false result always comes with m_Ok false, so returning m_Ok covers both a failure and
        // an entry that was dealt with.
        if (!BuildHandled(entry, parent, handled) || handled)
            return m_Ok;
        for (const auto& [kind, handler] : m_Handlers)
            if (entry.kind == kind)
            {
                // These handlers get the whole entry and make the children themselves, since
                // BuildChildren is not called for them. The object they hand back is what the @id
                // leads to.
                if (!handler(entry, parentObject, item.object) || !m_Ok)
                    return false;
                // Tested before the item is listed; afterwards the entry would find itself.
                if (!entry.id.empty() && Find(entry.id.c_str(), nullptr) != nullptr)
                    return Fail(entry, "a second @" + entry.id);
                m_Items.push_back(item);
                return true;
            }
        if (entry.kind == "script" || entry.kind == "ui" || entry.kind == "image" || entry.kind == "call" ||
            IsNative(entry.kind))
        {
            // An entry at the top has no parent, and under a text there is no object to hold a
            // component.
            if (parent == nullptr || parentObject == nullptr)
                return Fail(entry, "a " + entry.kind + " sits on the object it is indented under");
            if (!entry.children.empty())
                return Fail(entry, "a " + entry.kind + " has no children");
            if (!BuildComponent(entry, *parent, item))
                return false;
        }
        else if (entry.kind == "eventsystem" || entry.kind == "music")
        {
            // These take no name and no place, since each concerns the scene as a whole.
            if (parent != nullptr || !entry.children.empty() || !entry.words.empty())
                return Fail(entry, "a " + entry.kind + " stands alone at the top of the file");
            if (entry.kind == "eventsystem")
                m_W.EventSystem();
            else if (m_Music)
                return Fail(entry, "a scene has one music: a second would play its loop over the first");
            else
            {
                m_Music = true;
                AddMusic(m_W);
            }
        }
        else if (!BuildNode(entry, parentObject, item))
            return false;
        if (!m_Ok)
            return false;
        if (!entry.id.empty() && Find(entry.id.c_str(), nullptr) != nullptr)
            return Fail(entry, "a second @" + entry.id);
        // Listed before the children are built, so they can refer to their parent by its @id. The
        // children get the local item and not the one in the list, which may move as the list
        // grows.
        m_Items.push_back(item);
        if (!entry.children.empty() && item.object == nullptr)
            return Fail(entry, "a " + entry.kind + " has no children");
        if (!BuildChildren(entry, item))
            return false;
        // Switched off once its children are made.
        const bool active = BoolOf(entry, "active", true);
        // Entries without an object of their own, such as a text, have nothing to switch here.
        if (!active && item.object != nullptr)
            item.object->SetActive(false);
        return m_Ok;
    }

    // Tries the kinds registered by other code. True with handled still false means that no
    // handler knows the kind and BuildEntry goes on looking; true with handled set means the item
    // is made and listed.
    bool SceneContent::BuildHandled(const Entry& entry, const Item* parent, bool& handled)
    {
        Item item;
        item.entry = &entry;
        for (const auto& [kind, handler] : m_ComponentHandlers)
            if (entry.kind == kind)
            {
                handled = true;
                if (parent == nullptr || parent->object == nullptr)
                    return Fail(entry, "a " + entry.kind + " sits on the object it is indented under");
                if (!entry.children.empty())
                    return Fail(entry, "a " + entry.kind + " has no children");
                // The item carries the host as its object, so looking up the component's @id also
                // leads to the object it sits on.
                item.object = parent->object;
                item.component = handler(entry, *parent->object);
                // If the handler has already failed the entry, its more exact reason stays and
                // this general one is dropped.
                if (item.component == nullptr)
                    return Fail(entry, "a " + entry.kind + " is not made");
            }
        for (const auto& [kind, handler] : m_AssetHandlers)
            if (entry.kind == kind)
            {
                handled = true;
                // An asset belongs to no object, so it cannot be indented under one.
                if (parent != nullptr)
                    return Fail(entry, "a " + entry.kind + " stands at the top of the file");
                item.asset = handler(entry);
                if (item.asset == nullptr)
                    return Fail(entry, "a " + entry.kind + " is not made");
            }
        // Also catches a handler that returned a result but failed the content along the way; such
        // an item is not listed.
        if (!handled || !m_Ok)
            return m_Ok;
        if (!entry.id.empty() && Find(entry.id.c_str(), nullptr) != nullptr)
            return Fail(entry, "a second @" + entry.id);
        m_Items.push_back(item);
        return true;
    }

    ::Object* SceneContent::Asset(const std::string& id, const char* kind)
    {
        // A missing asset gives null without failing the content, so the caller decides whether
        // that is a fault. A null kind accepts an item of any kind, which may hold no asset.
        const Item* item = id.empty() ? nullptr : Find(id.c_str(), kind);
        return item != nullptr ? item->asset : nullptr;
    }

    // Goes down through the children as well; otherwise Finish would report the attributes of a
    // branch that was left out on purpose.
    void SceneContent::MarkRead(const Entry& entry)
    {
        for (const ContentText::Attribute& attribute : entry.attributes)
            attribute.used = true;
        for (const Entry& child : entry.children)
            MarkRead(child);
    }

    // An entry may carry both conditions, and then both must hold.
    bool SceneContent::Wanted(const Entry& entry)
    {
        for (const char* key : {"if", "unless"})
            if (const ContentText::Attribute* attribute = entry.Find(key))
            {
                bool set = false;
                for (const std::string& flag : m_Flags)
                    set = set || flag == attribute->value;
                // The first letter tells the two keys apart: "if" needs the flag set, "unless"
                // needs it not set. With the flag demo set, if=demo gives true against true and
                // stays, while unless=demo gives true against false and is left out.
                if (set != (key[0] == 'i'))
                    return false;
            }
        return true;
    }

    // Each branch reads and checks its attributes before it adds the component, so a faulty entry
    // leaves nothing half set up on the host.
    bool SceneContent::BuildNative(const Entry& entry, GameObject& host, Item& item)
    {
        if (!entry.words.empty())
            return Fail(entry, "a " + entry.kind + " has no name");
        // Each makes one shape in the scene's 2D physics world, which takes a bounded number.
        if ((entry.kind == "collider" || entry.kind == "circlecollider") &&
            ++m_ColliderShapes > PhysicsScene2D::kMaxColliderShapes)
            return Fail(entry,
                "a scene's 2D physics world takes at most " + std::to_string(PhysicsScene2D::kMaxColliderShapes) +
                    " collider shapes (collider and circlecollider entries): this one would be one more");
        if (entry.kind == "collider")
        {
            const float width = FloatOf(entry, "w", 1), height = FloatOf(entry, "h", 1);
            const bool trigger = BoolOf(entry, "trigger", false);
            // The size is judged only while m_Ok holds, so an unreadable number keeps its own
            // message. Find gives an attribute here because the default of 1 is above 0: a value
            // of 0 or less must have been written.
            for (const auto& [key, value] : {std::pair<const char*, float>{"w", width}, {"h", height}})
                if (m_Ok && value <= 0)
                    return Fail(entry, std::string("a collider's '") + key + "' is above 0: " + entry.Find(key)->value);
            if (!m_Ok)
                return false;
            ::BoxCollider2D* box = AddTo<::BoxCollider2D>(entry, host);
            if (box == nullptr)
                return false;
            box->SetSize(Vector2f(width, height));
            if (trigger)
                box->SetIsTrigger(true);
            item.component = box;
        }
        else if (entry.kind == "rigidbody")
        {
            const bool kinematic = BoolOf(entry, "kinematic", false);
            if (!m_Ok)
                return false;
            Rigidbody2D* body = AddTo<Rigidbody2D>(entry, host);
            if (body == nullptr)
                return false;
            if (kinematic)
                body->SetBodyType(kRigidbodyType2DKinematic);
            item.component = body;
        }
        else if (entry.kind == "circlecollider")
        {
            const float radius = FloatOf(entry, "radius", 0.5f);
            // The same reasoning as for the box: the default of 0.5 passes, so a refused radius
            // was written in the entry.
            if (m_Ok && radius <= 0)
                return Fail(entry, "a circle collider's 'radius' is above 0: " + entry.Find("radius")->value);
            if (!m_Ok)
                return false;
            ::CircleCollider2D* circle = AddTo<::CircleCollider2D>(entry, host);
            if (circle == nullptr)
                return false;
            circle->SetRadius(radius);
            item.component = circle;
        }
        else if (entry.kind == "wheeljoint")
        {
            // At the anchor, joined to the body of the wheel's id.
            const float x = FloatOf(entry, "x", 0), y = FloatOf(entry, "y", 0);
            const std::string wheel = TextOf(entry, "wheel");
            // Asking for the kind "rigidbody" makes sure the item holds a component, which is used
            // below without another test. The wheel's body must come earlier in the file, as items
            // are listed while they are built.
            const Item* found = wheel.empty() ? nullptr : Find(wheel.c_str(), "rigidbody");
            if (found == nullptr)
                return Fail(entry, "a wheel joint's 'wheel' names the @id of a rigidbody made above");
            if (!m_Ok)
                return false;
            WheelJoint2D* joint = AddTo<WheelJoint2D>(entry, host);
            if (joint == nullptr)
                return false;
            joint->SetAnchor(Vector2f(x, y));
            joint->SetConnectedBody(found->component->GetInstanceID());
            item.component = joint;
        }
        else if (entry.kind == "sprite")
        {
            ::Sprite* shown = SpriteOf(entry);
            const ColorRGBAf color = ColorOf(entry, "color");
            // The range is that of int16_t, so the cast below keeps the value.
            const int order = IntOf(entry, "order", 0, INT16_MIN, INT16_MAX);
            // SpriteOf gives null without a message when the attribute is missing, and this line
            // supplies one. For a bad colour or sprite name the earlier reason stands.
            if (!m_Ok || shown == nullptr)
                return Fail(entry, "a sprite needs 'sprite'");
            SpriteRenderer* renderer = AddTo<SpriteRenderer>(entry, host);
            if (renderer == nullptr)
                return false;
            item.component = &m_W.SetUpSprite(*renderer, shown, color, int16_t(order));
        }
        else if (entry.kind == "audiosource")
        {
            const bool playOnAwake = BoolOf(entry, "playOnAwake", true);
            if (!m_Ok)
                return false;
            auto* source = static_cast<AudioSource*>(AddToByName(entry, host, "AudioSource"));
            if (source == nullptr)
                return false;
            source->SetPlayOnAwake(playOnAwake);
            item.component = source;
        }
        else
        {
            // The one native kind left is the animator. A new kind in kNativeKinds needs its
            // branch above, or it would be built as an animator.
            const std::string name = TextOf(entry, "controller");
            // With no lookup function set, any name is refused.
            AnimatorController* controller = m_AnimatorControllers ? m_AnimatorControllers(name) : nullptr;
            if (controller == nullptr)
                return Fail(entry, "no animator controller is called '" + name + "'");
            const bool unscaled = BoolOf(entry, "unscaled", false);
            if (!m_Ok)
                return false;
            auto* animator = static_cast<Animator*>(AddToByName(entry, host, "Animator"));
            if (animator == nullptr)
                return false;
            // The controller was looked up before the component was added, so an unknown name adds
            // no animator.
            animator->SetRuntimeAnimatorController(controller);
            if (unscaled)
                animator->SetUpdateMode(kUpdateUnscaled);
            item.component = animator;
        }
        return m_Ok;
    }

    ::Sprite* SceneContent::SpriteOf(const Entry& entry)
    {
        // A missing attribute gives null and no fault, which lets an image go without a sprite; an
        // unknown name fails the content.
        const std::string sprite = TextOf(entry, "sprite");
        if (sprite == "white" || sprite == "disc" || sprite == "panel")
            return sprite == "white" ? m_W.a.white : (sprite == "disc" ? m_W.a.disc : m_W.a.panel);
        if (!sprite.empty())
            Fail(entry, "'sprite' is not white, disc or panel: " + sprite);
        return nullptr;
    }

    bool SceneContent::BuildComponent(const Entry& entry, const Item& parent, Item& item)
    {
        GameObject& host = *parent.object;
        // A component's item shares its host's object, so scripts and images can be found by @id
        // as objects too. The call branch below takes this back.
        item.object = &host;
        if (IsNative(entry.kind))
            return BuildNative(entry, host, item);
        if (entry.kind == "image")
        {
            if (!entry.words.empty())
                return Fail(entry, "an image has no name");
            ::Sprite* shown = SpriteOf(entry);
            const ColorRGBAf color = ColorOf(entry, "color");
            const std::string fill = TextOf(entry, "fill");
            if (!fill.empty() && fill != "horizontal")
                return Fail(entry, "'fill' is not horizontal: " + fill);
            if (!m_Ok)
                return false;
            UIN::Image* image = m_W.Image(host, color, shown);
            // The setting is touched only when the attribute is written; otherwise the image keeps
            // what it was made with.
            if (entry.Find("raycast") != nullptr)
                image->m_RaycastTarget = BoolOf(entry, "raycast", true);
            // Filled from the left, empty to start with.
            if (!fill.empty())
            {
                image->SetImageType(UIN::ImageType::Filled);
                image->SetFillMethod(UIN::FillMethod::Horizontal);
                image->SetFillAmount(0);
            }
            item.managed = image;
            return m_Ok;
        }
        // From here on the one word is the method of a call or the class of a script.
        // FindScriptItem relies on it when it reads the first word of such items.
        if (entry.words.size() != 1)
            return Fail(entry, "a " + entry.kind + " names its " + (entry.kind == "call" ? "method" : "class"));
        if (entry.kind == "call")
        {
            // This test is what allows the cast of the parent's managed pointer to a button below.
            if (parent.entry == nullptr || parent.entry->kind != "button")
                return Fail(entry, "a call is indented under its button");
            const std::string target = TextOf(entry, "target");
            // The script must stand above the button's call in the file, as later entries are not
            // listed yet.
            const Item* called = target.empty() ? nullptr : Find(target.c_str(), nullptr);
            if (called == nullptr || called->managed == nullptr)
                return Fail(entry, "a call's 'target' names the @id of a script made above");
            auto* button = static_cast<UIN::Button*>(parent.managed);
            auto* object = static_cast<LudexEngine::Object*>(called->managed);
            Ev::PersistentCall* call = nullptr;
            // The attribute's presence picks the form of the call, so int=0 still makes a call
            // with a number.
            if (entry.Find("int") != nullptr)
                call = m_W.AddIntCall(*button, object, entry.words[0].c_str(), IntOf(entry, "int", 0));
            else
            {
                const std::string argument = TextOf(entry, "string");
                // An empty string that was written is passed on as an empty argument, while a
                // missing attribute passes null for no argument. The pointer is valid only until
                // the end of this block.
                call = m_W.AddCall(*button, object, entry.words[0].c_str(),
                    entry.Find("string") != nullptr ? argument.c_str() : nullptr);
            }
            // The button's object is taken out again, so neither an active attribute nor an object
            // lookup on the call can reach the button.
            item.object = nullptr;
            return m_Ok && CheckCall(entry, *button, *call);
        }
        const char* className = entry.words[0].c_str();
        // The order is read for scripts alone.
        LudexEngine::Object* instance = entry.kind == "script"
            ? m_W.Script<LudexEngine::Object>(host, className, IntOf(entry, "order", 0))
            : m_W.Ui<LudexEngine::Object>(host, className);
        // A name that belongs to an engine class gets the message for that case, before the
        // general one about unknown script classes.
        if (instance == nullptr && !EngineClassNamed(className).empty())
            return Fail(entry, EngineClassNamed(className));
        if (instance == nullptr)
            return Fail(entry, std::string("no script class is called ") + className + ": " + kScriptsHint);
        item.managed = instance;
        // Fields are set from the attributes of a script; a ui entry is finished once its instance
        // exists.
        return entry.kind != "script" || SetScriptFields(entry, item);
    }

    // Makes the entries that bring an object of their own. It is the last branch of BuildEntry, so
    // a kind that nobody knows ends here.
    bool SceneContent::BuildNode(const Entry& entry, GameObject* parent, Item& item)
    {
        if (entry.kind == "camera")
        {
            if (!entry.words.empty() || parent != nullptr)
                return Fail(entry, "the camera stands at the top of the file, with no name");
            // A field of view makes it a perspective camera, placed and turned in 3D.
            if (entry.Find("fov") != nullptr)
            {
                item.object = PerspectiveCamera(*this, m_W, entry);
                return item.object != nullptr;
            }
            // The size is half the view's height: the default of 5 shows ten units from bottom to
            // top. A bad colour still makes a camera, and BuildEntry then stops on m_Ok.
            item.object = &MainCamera(m_W, ColorOf(entry, "sky"), FloatOf(entry, "size", 5.0f));
            return true;
        }
        // The suggestion is looked for among all kinds, those of registered handlers included.
        if (!IsNode(entry.kind))
            return Fail(entry, "no entry is a " + entry.kind + Suggestion(entry.kind, Kinds()));
        std::string name;
        if (!NameOf(entry, name))
            return false;
        const float x = FloatOf(entry, "x", 0), y = FloatOf(entry, "y", 0);
        if (entry.kind == "node")
        {
            item.object = &m_W.Node(name.c_str(), parent, x, y);
            // The place in the world comes before the tag and layer, and a failure in the first
            // skips the second.
            return PlaceInWorld(*this, entry, *item.object) && SetTagAndLayer(entry, *item.object);
        }
        else if (entry.kind == "shape")
        {
            const float width = FloatOf(entry, "w", 1), height = FloatOf(entry, "h", 1);
            const ColorRGBAf color = ColorOf(entry, "color");
            // Limited to what int16_t holds, as for a sprite, so that the cast changes nothing.
            const int order = IntOf(entry, "order", 0, INT16_MIN, INT16_MAX);
            item.object = &m_W.Shape(name.c_str(), parent, x, y, width, height, color, int16_t(order),
                BoolOf(entry, "round", false));
            // Turned about the view axis, in radians.
            if (entry.Find("rotate") != nullptr)
                item.object->QueryTransform()->SetLocalRotation(
                    AxisAngleToQuaternion(Vector3f(0, 0, 1), FloatOf(entry, "rotate", 0)));
        }
        else if (entry.kind == "canvas")
        {
            if (parent != nullptr)
                return Fail(entry, "a canvas stands at the top of the file");
            item.object = &m_W.Canvas(name.c_str(), IntOf(entry, "order", 0));
            // Drawn by the camera of the id, at the distance, when given.
            const std::string camera = TextOf(entry, "camera");
            if (!camera.empty())
            {
                // Both ways of making a camera fill in the item's object, so it can be used
                // without a test. The camera must stand above the canvas in the file.
                const Item* found = Find(camera.c_str(), "camera");
                if (found == nullptr)
                    return Fail(entry, "'camera' names the @id of a camera made above");
                UI::Canvas& canvas = *item.object->QueryComponent<UI::Canvas>();
                canvas.SetCamera(found->object->QueryComponent<Camera>());
                canvas.SetPlaneDistance(FloatOf(entry, "planeDistance", 0));
            }
        }
        else if (!BuildUi(entry, parent, item))
            return false;
        return true;
    }

    // Reads the name, place, size and anchor that the kinds have in common, then makes the object
    // by kind. Rect and fill may stand without a parent, while box, text and button need one.
    bool SceneContent::BuildUi(const Entry& entry, GameObject* parent, Item& item)
    {
        std::string name;
        // The result can be ignored: BuildNode has read the same name before calling this and
        // returned if it was wrong.
        NameOf(entry, name);
        const float x = FloatOf(entry, "x", 0), y = FloatOf(entry, "y", 0);
        const float width = FloatOf(entry, "w", 0), height = FloatOf(entry, "h", 0);
        const Vector2f anchor = AnchorOf(entry);
        if (entry.kind == "rect")
        {
            item.object = &m_W.Rect(name.c_str(), parent, x, y, width, height, anchor);
            return m_Ok;
        }
        if (entry.kind == "fill")
        {
            item.object = &m_W.Fill(name.c_str(), parent);
            return m_Ok;
        }
        // The calls below take the parent by reference, so it must exist from this point on.
        if (parent == nullptr)
            return Fail(entry, "a " + entry.kind + " is indented under its parent");
        if (entry.kind == "box")
        {
            item.object = &m_W.Box(name.c_str(), *parent, x, y, width, height, ColorOf(entry, "color"), anchor);
            return m_Ok;
        }
        if (entry.kind == "text")
        {
            if (!entry.children.empty())
                return Fail(entry, "a text has no children");
            const std::string align = TextOf(entry, "align");
            // Left gives 3, right gives 5, and anything else gives 4, the centre. A misspelt word
            // also gets 4 for a moment, but the next test refuses it before the text is made.
            const int32_t alignment = align == "left" ? 3 : (align == "right" ? 5 : 4);
            if (!align.empty() && align != "left" && align != "right" && align != "centre")
                return Fail(entry, "'align' is not left, centre or right: " + align);
            const int size = IntOf(entry, "size", 0);
            // The default of 0 makes the size compulsory: leaving it out fails in the same way as
            // writing 0.
            if (size <= 0)
                return Fail(entry, "a text needs a 'size' above 0");
            const ColorRGBAf color = entry.Find("color") != nullptr ? ColorOf(entry, "color") : Hex(0xffffff);
            if (!m_Ok)
                return false;
            // Only the managed pointer is set. A text is therefore found through Text and not
            // through Object, and it cannot hold components.
            item.managed = m_W.Text(name.c_str(), *parent, x, y, width, height, TextOf(entry, "text").c_str(), size,
                color, alignment, anchor);
            return true;
        }
        const std::string label = TextOf(entry, "label");
        const int labelSize = IntOf(entry, "labelSize", 0);
        // A button without a label needs no size. One with a label must have it, since the default
        // of 0 is refused.
        if (!label.empty() && labelSize <= 0)
            return Fail(entry, "a labelled button needs a 'labelSize' above 0");
        const ColorRGBAf color = ColorOf(entry, "color");
        if (!m_Ok)
            return false;
        // An empty label becomes null, meaning no label. The last argument receives the button's
        // object, which children are then placed under.
        item.managed = m_W.Button(name.c_str(), *parent, x, y, width, height, color,
            label.empty() ? nullptr : label.c_str(), labelSize, nullptr, nullptr, nullptr, &item.object);
        return true;
    }

    // Searches the items listed so far, which is why messages speak of things "made above".
    // Callers must rule out an empty id, which would match an entry without one. The pointer leads
    // into m_Items, so it must not be kept while more entries are built.
    const SceneContent::Item* SceneContent::Find(const char* id, const char* kind)
    {
        for (const Item& item : m_Items)
            if (item.entry->id == id)
            {
                // An id belongs to one item, so a wrong kind ends the search at once.
                if (kind != nullptr && item.entry->kind != kind)
                    break;
                return &item;
            }
        return nullptr;
    }

    // For code that runs after the build and needs an object by its @id. A missing one fails the
    // content, so several lookups can be made in a row and checked once.
    GameObject* SceneContent::Object(const char* id)
    {
        const Item* item = Find(id, nullptr);
        if (item != nullptr && item->object != nullptr)
            return item->object;
        // The id comes from the calling code and not from an entry, so the report names the file
        // without a line.
        if (m_Ok)
            ReportContentError(m_Document.file + ": no object is @" + id);
        m_Ok = false;
        return nullptr;
    }

    // Asking for the kind "text" is what makes the cast right, since managed pointers carry no
    // type. Button and Image work in the same way.
    UIN::Text* SceneContent::Text(const char* id)
    {
        if (const Item* item = Find(id, "text"))
            return static_cast<UIN::Text*>(item->managed);
        if (m_Ok)
            ReportContentError(m_Document.file + ": no text is @" + id);
        m_Ok = false;
        return nullptr;
    }

    UIN::Button* SceneContent::Button(const char* id)
    {
        if (const Item* item = Find(id, "button"))
            return static_cast<UIN::Button*>(item->managed);
        if (m_Ok)
            ReportContentError(m_Document.file + ": no button is @" + id);
        m_Ok = false;
        return nullptr;
    }

    // Finds entries of the kind "image"; the picture a box or button may draw is not listed as
    // one.
    UIN::Image* SceneContent::Image(const char* id)
    {
        if (const Item* item = Find(id, "image"))
            return static_cast<UIN::Image*>(item->managed);
        if (m_Ok)
            ReportContentError(m_Document.file + ": no image is @" + id);
        m_Ok = false;
        return nullptr;
    }

    // Finds a script by class, and by @id when several objects carry the same class. Without an id
    // the first one in building order is taken.
    const SceneContent::Item* SceneContent::FindScriptItem(const char* className, const char* id)
    {
        // Reading the first word needs no test of its own: BuildComponent lists these kinds only
        // when they have exactly one.
        for (const Item& item : m_Items)
            if ((item.entry->kind == "script" || item.entry->kind == "ui") && item.entry->words[0] == className &&
                (id == nullptr || item.entry->id == id))
                return &item;
        if (m_Ok)
            ReportContentError(m_Document.file + ": no script " + className +
                (id != nullptr ? std::string(" is @") + id : std::string()));
        m_Ok = false;
        return nullptr;
    }

    // The pointer comes back without a type, so the caller must cast it to the class it asked for.
    void* SceneContent::FindScript(const char* className, const char* id)
    {
        const Item* item = FindScriptItem(className, id);
        return item != nullptr ? item->managed : nullptr;
    }

    // A missing tag or layer leaves the object's own value as it was.
    bool SceneContent::SetTagAndLayer(const Entry& entry, GameObject& go)
    {
        // The game's tags and layers as the managers number them (Authoring::SetUpManagers).
        static const char* const kTags[] = {"ground", "hazard", "vehicle", "prop"};
        struct NamedLayer
        {
            const char* name;
            int index;
        };
        static const NamedLayer kLayers[] = {{"ragdoll", GameLiterals::Layers::kRagdollIndex},
            {"ground", GameLiterals::Layers::kGroundIndex}, {"vehicle", GameLiterals::Layers::kVehicleIndex},
            {"props", GameLiterals::Layers::kPropsIndex}};
        const std::string tag = TextOf(entry, "tag");
        if (!tag.empty())
        {
            uint32_t id = TagManager::kFirstUserTag;
            // The count is tested before the name, so the list is never read past its end. A
            // difference of 4 after the loop means that no name matched.
            while (id - TagManager::kFirstUserTag < 4 && tag != kTags[id - TagManager::kFirstUserTag])
                ++id;
            if (id - TagManager::kFirstUserTag == 4)
                return Fail(entry, "'tag' is not ground, hazard, vehicle or prop: " + tag);
            go.SetTag(uint16_t(id));
        }
        const std::string layer = TextOf(entry, "layer");
        if (!layer.empty())
        {
            const NamedLayer* found = nullptr;
            for (const NamedLayer& named : kLayers)
                if (layer == named.name)
                    found = &named;
            if (found == nullptr)
                return Fail(entry, "'layer' is not ragdoll, ground, vehicle or props: " + layer);
            go.SetLayer(found->index);
        }
        return m_Ok;
    }

    // Finds what the native kinds and the component handlers made. Scripts and images are kept as
    // managed pointers instead, so their ids are refused here.
    Component* SceneContent::AddedComponent(const char* id)
    {
        const Item* item = Find(id, nullptr);
        if (item != nullptr && item->component != nullptr)
            return item->component;
        if (m_Ok)
            ReportContentError(m_Document.file + ": no component is @" + id);
        m_Ok = false;
        return nullptr;
    }

    // A parent is listed before its children, so the first item is the top object of a description
    // that builds a single tree. A first entry that makes no object, such as an asset, fails.
    GameObject* SceneContent::Root()
    {
        if (!m_Items.empty() && m_Items[0].object != nullptr)
            return m_Items[0].object;
        if (m_Ok)
            ReportContentError(m_Document.file + ": the first entry makes no object");
        m_Ok = false;
        return nullptr;
    }

    // Finds the entry of a script and insists that the attribute is there. The typed readers below
    // use it so that a missing value is reported at the script's line and does not pass for 0,
    // false or an empty text.
    const Entry* SceneContent::Tuning(const char* className, const char* id, const char* key)
    {
        const Item* item = FindScriptItem(className, id);
        if (item == nullptr)
            return nullptr;
        if (item->entry->Find(key) == nullptr)
        {
            Fail(*item->entry, std::string("the ") + className + " needs '" + key + "'");
            return nullptr;
        }
        return item->entry;
    }

    // Gives 0 on a failure, which looks like a real value; callers must check the content's state
    // before they rely on it. The other readers behave alike.
    float SceneContent::Float(const char* className, const char* id, const char* key)
    {
        const Entry* entry = Tuning(className, id, key);
        return entry != nullptr ? FloatOf(*entry, key, 0.0f) : 0.0f;
    }

    int SceneContent::Int(const char* className, const char* id, const char* key)
    {
        const Entry* entry = Tuning(className, id, key);
        return entry != nullptr ? IntOf(*entry, key, 0) : 0;
    }

    bool SceneContent::Bool(const char* className, const char* id, const char* key)
    {
        const Entry* entry = Tuning(className, id, key);
        return entry != nullptr ? BoolOf(*entry, key, false) : false;
    }

    std::string SceneContent::String(const char* className, const char* id, const char* key)
    {
        const Entry* entry = Tuning(className, id, key);
        // Read through TextOf, so a "$" literal is replaced here too. An attribute that is written
        // but empty is accepted.
        return entry != nullptr ? TextOf(*entry, key) : std::string();
    }
}
