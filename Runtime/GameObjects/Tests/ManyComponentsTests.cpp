// Game objects with many components: what adding one reads of the list does not grow with its length, and a
// long list keeps the order, messages, refusals, supported messages and repairs of a short one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Testing/LogCapture.h"

namespace ManyComponentsTests
{
    std::vector<std::string> g_Log;
    std::string g_NextLabel;
    uint32_t g_NextBits = 0;

    // Hears layer changes, on cue changing the list while it hears them, and reports message bits of its own.
    class ListedProbe : public Component
    {
        LUDEX_DECLARE_OBJECT(ListedProbe, Component)
    public:
        ListedProbe(MemLabelId label, ObjectCreationMode mode)
            : Component(label, mode), name(g_NextLabel), bits(g_NextBits)
        {
        }
        uint32_t GetSupportedMessages(int32_t) override { return bits; }
        void SupportedMessagesDidChange(uint32_t mask) override
        {
            char text[64];
            std::snprintf(text, sizeof(text), "told %s %x", name.c_str(), mask);
            g_Log.push_back(text);
        }
        static void InitializeClass()
        {
            GetMessageHandler().RegisterMessageCallback(TypeOf<ListedProbe>(), kOnLayersChanged, &OnLayersChanged,
                nullptr);
        }

        std::string name;
        uint32_t bits;
        Component* destroyOnLayers = nullptr;
        const char* addOnLayers = nullptr;

    private:
        static void OnLayersChanged(void* receiver, int32_t, MessageArgument&);
    };
    LUDEX_IMPLEMENT_CLASS_FULL(ListedProbe, Component, 941301, "", &ProduceObjectOfType<ListedProbe>, false, false,
        &ListedProbe::InitializeClass, nullptr, nullptr)

    // Hears nothing and has no message bits.
    class Filler : public Component
    {
        LUDEX_DECLARE_OBJECT(Filler, Component)
    public:
        Filler(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    };
    LUDEX_IMPLEMENT_CLASS(Filler, Component, 941302, "")

    ListedProbe* AddProbe(GameObject& go, const char* name, uint32_t bits = 0)
    {
        g_NextLabel = name;
        g_NextBits = bits;
        return static_cast<ListedProbe*>(CreateAndAttachComponentForClass(go, TypeOf<ListedProbe>(), nullptr, nullptr));
    }

    void AddFillers(GameObject& go, int count)
    {
        for (int i = 0; i < count; ++i)
            CreateAndAttachComponentForClass(go, TypeOf<Filler>(), nullptr, nullptr);
    }

    void ListedProbe::OnLayersChanged(void* receiver, int32_t, MessageArgument&)
    {
        ListedProbe* self = static_cast<ListedProbe*>(receiver);
        g_Log.push_back("layers " + self->name);
        if (Component* doomed = std::exchange(self->destroyOnLayers, nullptr))
            DestroyObjectHighLevel(doomed);
        if (const char* added = std::exchange(self->addOnLayers, nullptr))
            AddProbe(self->GetGameObject(), added);
    }

    std::string Mask(const GameObject& go)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "mask %x", go.GetSupportedMessages());
        return text;
    }

    class ManyComponentsTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override { g_Log.clear(); }
        void TearDown() override { m_Scene.DestroyAll(); }

        GameObject& NewActiveObject(const char* name)
        {
            GameObject& go = m_Scene.Add(name);
            go.Activate();
            return go;
        }

        // Probes among `fillers` inert components: adds, a message whose handlers destroy a later probe and add
        // ones (which hear it too), removals, refusals, queries; what each step shows, in order.
        std::vector<std::string> Play(int fillers)
        {
            g_Log.clear();
            GameObject& go = NewActiveObject("node");
            ListedProbe* a = AddProbe(go, "a", 0x1);
            AddFillers(go, fillers / 2);
            ListedProbe* b = AddProbe(go, "b");
            ListedProbe* c = AddProbe(go, "c", 0x4);
            AddFillers(go, fillers - fillers / 2);
            ListedProbe* d = AddProbe(go, "d");
            g_Log.push_back(Mask(go));
            // A component's own messages change, as a script's do when it gets its script.
            for (uint32_t bits : {0x8u, 0x0u})
            {
                b->bits = bits;
                go.UpdateSupportedMessagesOf(*b);
                g_Log.push_back(Mask(go));
            }

            b->destroyOnLayers = c;
            b->addOnLayers = "e";
            d->addOnLayers = "f";
            go.SetLayer(1);
            g_Log.push_back(Mask(go));
            DestroyObjectHighLevel(d);
            g_Log.push_back(Mask(go));
            DestroyObjectHighLevel(a);
            g_Log.push_back(Mask(go));

            for (const ClassDescriptor* type :
                {TypeOf<MeshRenderer>(), TypeOf<MeshFilter>(), TypeOf<SpriteRenderer>(), TypeOf<MeshFilter>()})
            {
                core::string error;
                if (AddComponent(go, type, nullptr, &error) == nullptr)
                    g_Log.push_back(error.c_str());
            }
            std::string order = "probes";
            for (int i = 0; i < go.GetComponentCount(); ++i)
                if (ListedProbe* probe = dynamic_ludex_cast<ListedProbe>(go.GetComponentAtIndex(i)))
                    order += " " + probe->name + "@" + std::to_string(go.GetComponentIndex(probe) == i) +
                        std::to_string(go.HoldsComponent(probe));
            g_Log.push_back(order);
            g_Log.push_back("first " + static_cast<ListedProbe*>(go.QueryComponent<ListedProbe>())->name);
            Component* renderer = go.QueryComponent<Renderer>();
            g_Log.push_back(std::string("renderer ") + renderer->GetType()->GetName() +
                (renderer == go.QueryComponentExactType(TypeOf<MeshRenderer>()) ? " exactly" : ""));
            return g_Log;
        }

        SceneTests::SceneBuilder m_Scene;
    };

    // Adding a component (its checks, its message, the supported messages, as a script's again once it has its
    // script) to a node of 5,000 components reads no more of the list than adding it to a node of 50: it looks up
    // classes instead of walking the list.
    TEST_F(ManyComponentsTest, AddingOneReadsNoMoreOfALongListThanOfAShortOne)
    {
        auto entriesReadByAdds = [&](int count) {
            GameObject& go = NewActiveObject("many");
            AddFillers(go, count);
            // A message receiver after the fillers: the added component is announced to it and the Transform.
            core::string error;
            EXPECT_NE(nullptr, AddComponent(go, TypeOf<MeshFilter>(), nullptr, &error)) << error.c_str();
            const uint64_t before = GameObject::GetComponentListVisits();
            AddFillers(go, 1);
            // No new message bits: a mask that changes is told to every component.
            ListedProbe* probe = AddProbe(go, "p");
            go.UpdateSupportedMessagesOf(*probe);
            EXPECT_NE(nullptr, AddComponent(go, TypeOf<MeshRenderer>(), nullptr, &error)) << error.c_str();
            EXPECT_EQ(nullptr, AddComponent(go, TypeOf<SpriteRenderer>(), nullptr, &error));
            return GameObject::GetComponentListVisits() - before;
        };
        const uint64_t few = entriesReadByAdds(50);
        const uint64_t many = entriesReadByAdds(5000);
        EXPECT_LE(many, few)
            << "list entries read by the same adds to 50 and 5,000 components: " << few << ", " << many;
    }

    // The same steps on a node of a few components and on one with 40 inert components among them show the same.
    TEST_F(ManyComponentsTest, ALongListKeepsTheOrderMessagesAndRefusalsOfAShortOne)
    {
        const std::vector<std::string> few = Play(0);
        const std::vector<std::string> many = Play(40);
        EXPECT_EQ(few, many);
        const std::vector<std::string> expected = {
            "told a 1",
            "told a 5",
            "told b 5",
            "told c 5",
            "mask 5",
            "told a d",
            "told b d",
            "told c d",
            "told d d",
            "mask d",
            "told a 5",
            "told b 5",
            "told c 5",
            "told d 5",
            "mask 5",
            "layers a",
            "layers b",
            "told a 1",
            "told b 1",
            "told d 1",
            "layers d",
            "layers e",
            "layers f",
            "mask 1",
            "mask 1",
            "told b 0",
            "told e 0",
            "told f 0",
            "mask 0",
            std::string("Can't add component 'SpriteRenderer' to node because it conflicts with the existing ") +
                "'MeshRenderer' derived component!",
            "Can't add component 'MeshFilter' to node because such a component is already added to the game object!",
            "probes b@11 e@11 f@11",
            "first b",
        };
        ASSERT_GE(many.size(), expected.size());
        EXPECT_EQ(expected, std::vector<std::string>(many.begin(), many.begin() + long(expected.size())));
    }

    // Repeated entries go after the first of each, told in the order of the first ones, with or without a long list.
    TEST_F(ManyComponentsTest, RepeatedEntriesAreToldInTheOrderOfTheirFirstEntry)
    {
        for (int fillers : {0, 40})
        {
            GameObject* go = static_cast<GameObject*>(
                Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
            go->SetName("loaded");
            Transform* transform = static_cast<Transform*>(
                Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
            g_NextLabel = "p";
            Component* probe = static_cast<Component*>(
                Object::Produce(TypeOf<ListedProbe>(), TypeOf<ListedProbe>(), 0, kMemBaseObject, kCreateObjectDefault));
            for (Component* entry : {static_cast<Component*>(transform), probe, static_cast<Component*>(transform),
                     probe, static_cast<Component*>(transform)})
                go->AppendComponentNoAwake(entry);
            for (int i = 0; i < fillers; ++i)
                go->AppendComponentNoAwake(static_cast<Component*>(
                    Object::Produce(TypeOf<Filler>(), TypeOf<Filler>(), 0, kMemBaseObject, kCreateObjectDefault)));
            LogCapture capture;
            go->CheckConsistency();
            const char* const transformText =
                "Object GameObject (named 'loaded') has multiple entries of the same Transform component. Removing it!";
            EXPECT_EQ(
                (std::vector<std::string>{transformText, transformText,
                    "Object GameObject (named 'loaded') has multiple entries of the same ListedProbe component. "
                    "Removing it!"}),
                capture.Messages())
                << fillers << " fillers";
            ASSERT_EQ(2 + fillers, go->GetComponentCount());
            EXPECT_EQ(transform, go->GetComponentAtIndex(0));
            EXPECT_EQ(probe, go->GetComponentAtIndex(1));
            EXPECT_EQ(probe, go->QueryComponent<ListedProbe>());
            EXPECT_TRUE(go->HoldsComponent(probe));
            go->AwakeFromLoad(3);
            DestroyObjectHighLevel(go);
        }
    }

    // A component whose game object does not list it joins the list by its own check, and the game object's
    // mask takes its messages, in a short list as in a long one.
    TEST_F(ManyComponentsTest, AComponentRepairedIntoItsListJoinsTheMask)
    {
        for (int fillers : {0, 20})
        {
            GameObject& go = NewActiveObject("node");
            AddFillers(go, fillers);
            AddProbe(go, "a", 0x1);
            g_NextLabel = "stray";
            g_NextBits = 0x4;
            ListedProbe* stray = static_cast<ListedProbe*>(
                Object::Produce(TypeOf<ListedProbe>(), TypeOf<ListedProbe>(), 0, kMemBaseObject, kCreateObjectDefault));
            stray->SetGameObjectInternal(&go);
            g_Log.clear();
            LogCapture capture;
            stray->CheckConsistency();
            EXPECT_EQ(
                (std::vector<std::string>{
                    "CheckConsistency: GameObject does not reference component ListedProbe. "
                    "Fixing."}),
                capture.Messages());
            EXPECT_EQ(go.GetComponentCount() - 1, go.GetComponentIndex(stray)) << fillers << " fillers";
            EXPECT_EQ("mask 5", Mask(go)) << fillers << " fillers";
            EXPECT_TRUE(std::find(g_Log.begin(), g_Log.end(), "told stray 5") != g_Log.end()) << fillers << " fillers";
        }
    }
}
