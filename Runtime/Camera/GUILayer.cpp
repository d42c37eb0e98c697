/*
 * Keeps a process-wide set of GUI element ids and uses it to draw elements and to find the one
 * under a screen point. Attaching or detaching an element only queues a change; a layer draw or an
 * element count applies the queue to the set. Drawing and hit testing then resolve each id to an
 * object, filter by layer mask and order by local z. All layers share the one registry.
 */
#include "Runtime/Camera/GUILayer.h"

#include <algorithm>
#include <set>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_ABSTRACT_CLASS(GUIElement, Behaviour, 133, "")
LUDEX_IMPLEMENT_CLASS_FULL(GUILayer, Behaviour, 92, "", &ProduceObjectOfType<GUILayer>, false, false,
    &GUILayer::InitializeClass, nullptr, &GUILayer::CleanupClass)

namespace
{
    // Holds an id, not a pointer, so a queued change stays usable even if its element is destroyed
    // before the queue is applied.
    struct PendingElement
    {
        bool add;
        int32_t instanceID;
    };
    // The registry: element ids in ascending order, and the changes queued since the last draw.
    struct GUIElementRegistry
    {
        std::set<int32_t> elements;
        std::vector<PendingElement> pending;
    };
    GUIElementRegistry* s_Registry = nullptr;

    // Creates the registry on first use, so an element may queue itself before InitializeClass has
    // run.
    GUIElementRegistry& Registry()
    {
        if (s_Registry == nullptr)
            s_Registry = LUDEX_NEW(GUIElementRegistry, kMemDefault)();
        return *s_Registry;
    }

    void ApplyPending()
    {
        GUIElementRegistry& registry = Registry();
        // Queue order matters: add then remove of one id leaves it out, remove then add leaves it
        // in. A repeated add or a remove of an absent id changes nothing.
        for (const PendingElement& change : registry.pending)
        {
            if (change.add)
                registry.elements.insert(change.instanceID);
            else
                registry.elements.erase(change.instanceID);
        }
        registry.pending.clear();
    }

    GUIElement* Resolve(int32_t instanceID)
    {
        PPtr<GUIElement> element;
        element.SetInstanceID(instanceID);
        return element;
    }

    float LocalZ(const GUIElement& element)
    {
        GameObject* go = element.GetGameObjectPtr();
        const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
        return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
    }

    bool OnLayers(const GUIElement& element, uint32_t mask)
    {
        GameObject* go = element.GetGameObjectPtr();
        // The modulo keeps the shift below the mask's 32 bits; layer 5 tests bit value 32. An
        // element without a game object is on no layer.
        return go != nullptr && (mask & (1u << (go->GetLayer() % 32))) != 0;
    }
}

void GUIElement::AttachToManagers()
{
    Registry().pending.push_back(PendingElement{true, GetInstanceID()});
}

void GUIElement::DetachFromManagers()
{
    Registry().pending.push_back(PendingElement{false, GetInstanceID()});
}

void GUILayer::InitializeClass()
{
    Registry();
}

void GUILayer::CleanupClass()
{
    LUDEX_DELETE(s_Registry, kMemDefault);
    s_Registry = nullptr;
}

void GUILayer::Render(uint32_t cullingMask, ShaderPassContext& context, float x, float y, float width, float height)
{
    ApplyPending();
    GUIElementRegistry& registry = Registry();
    if (registry.elements.empty())
        return;
    std::vector<std::pair<float, GUIElement*>> sorted;
    sorted.reserve(registry.elements.size());
    // Ids that resolve to null are skipped here but stay in the set.
    for (int32_t id : registry.elements)
        if (GUIElement* element = Resolve(id))
            sorted.emplace_back(LocalZ(*element), element);
    std::sort(sorted.begin(), sorted.end(),
        [](const std::pair<float, GUIElement*>& a, const std::pair<float, GUIElement*>& b) {
            return a.first < b.first;
        });
    const Rectf cameraRect(x, y, width, height);
    for (const std::pair<float, GUIElement*>& entry : sorted)
        if (OnLayers(*entry.second, cullingMask))
            entry.second->RenderGUIElement(cameraRect, context);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    GameObject* go = GetGameObjectPtr();
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    ScreenManager& screen = GetScreenManager();
    if (camera == nullptr || !screen.IsRegistered())
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(
        Vector3f(screenPosition.x, screenPosition.y, camera->GetNearClipPlane()));
    // The negated form also rejects NaN coordinates, which fail every comparison.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const float px = viewport.x * float(screen.GetWidth());
    const float py = viewport.y * float(screen.GetHeight());
    const Rectf cameraRect = camera->GetScreenViewportRect();
    // Clears bit 2, so a mask of 0xFF becomes 0xFB.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);
    GUIElement* best = nullptr;
    float bestZ = 0.0f;
    // Reads the set without applying the queue, so an element attached since the last draw or
    // count is not found yet.
    for (int32_t id : Registry().elements)
    {
        GUIElement* element = Resolve(id);
        if (element == nullptr || !OnLayers(*element, mask))
            continue;
        const Rectf rect = element->GetScreenRect(cameraRect);
        // Left and bottom edges are inside, right and top outside: x 100 with width 50 accepts 100
        // up to but not including 150.
        if (!(rect.x <= px && px < rect.x + rect.width && rect.y <= py && py < rect.y + rect.height))
            continue;
        const float z = LocalZ(*element);
        // The null test lets a first hit with negative z win; the strict comparison leaves ties to
        // the lowest id, since the set ascends.
        if (best == nullptr || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

size_t GetGUIElementCount()
{
    ApplyPending();
    return Registry().elements.size();
}
