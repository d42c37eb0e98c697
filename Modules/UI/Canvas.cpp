/*
 * Implements the canvas component: its place among other canvases, its rect and scale, its sorting
 * and the collection of what it draws. Canvases form a tree through m_ParentCanvas, and many
 * settings are read from the root or from the nearest canvas that overrides sorting. Hierarchy
 * messages and transform events lead to UpdateParentCanvas, which keeps a canvas either in the
 * manager's list or in its parent's nested list. Changes mostly just set dirty flags;
 * UpdateElementOrder later walks the transforms, sorts the nested canvases, numbers the elements
 * and asks for new geometry.
 */
#include "Modules/UI/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Modules/UI/BatchGenerator.h"
#include "Modules/UI/CanvasBatchIntermediateRenderer.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIJobs.h"
#include "Modules/UI/UIMessages.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderConstantBufferAnalysis.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace UI
{
    LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(Canvas, Behaviour, 223, "UI", "UI", &ProduceObjectOfType<Canvas>, false, false,
        &Canvas::InitializeClass, nullptr, &Canvas::CleanupClass)
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Canvas)

    namespace
    {
        // Ids of the change systems, -1 until InitializeClass registers them. UpdateElementOrder
        // tests the sibling id before it uses it.
        int32_t s_CanvasTRSSystem = -1;
        int32_t s_CanvasSiblingSystem = -1;
        int32_t s_CanvasParentSystem = -1;
        Material* s_DefaultMaterial = nullptr;
        Material* s_ETC1Material = nullptr;

        // Gives null for a null transform, a transform without a game object, or an object without
        // a canvas, so the upward searches need no checks of their own.
        Canvas* CanvasOf(Transform* transform)
        {
            GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
            return go ? go->QueryComponent<Canvas>() : nullptr;
        }

        // The nearest canvas at or above the transform that can be a parent: on an active object (a disabled
        // canvas keeps what is nested in it, undrawn) or still added, and not being destroyed.
        Canvas* FindParentCanvas(Transform* from, const Canvas* skip)
        {
            for (Transform* t = from; t != nullptr; t = t->GetParent())
            {
                Canvas* canvas = CanvasOf(t);
                if (canvas != nullptr && canvas != skip && !canvas->IsDestroying() &&
                    (canvas->GetGameObject().IsActive() || canvas->IsAddedToManagers()))
                    return canvas;
            }
            return nullptr;
        }

        // The nearest canvas at or above the transform, enabled or not: a renderer below a disabled canvas
        // belongs to it and is not drawn.
        Canvas* FindOwnerCanvas(Transform* from)
        {
            for (Transform* t = from; t != nullptr; t = t->GetParent())
                if (Canvas* canvas = CanvasOf(t))
                    return canvas;
            return nullptr;
        }

        // Element order is marked even for a canvas that is not added, but its parent and matrix
        // are left alone. For an added one the parent must be found before the matrix is
        // calculated, because the matrix comes from the root reached through the parent chain.
        void OnCanvasHierarchyChangedForCanvas(void* receiver, int32_t, MessageArgument&)
        {
            Canvas& canvas = *static_cast<Canvas*>(receiver);
            canvas.SetRenderDataDirty(kCanvasRebuildElementOrder);
            if (!canvas.IsAddedToManagers())
                return;
            canvas.UpdateParentCanvas();
            canvas.CalculateCanvasMatrix();
            canvas.SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
        }

        void OnCanvasParentChanged(const TransformAccess* accesses, uint32_t count)
        {
            // Checks each component of the moved object and skips canvases that are not added. The
            // manager sorts once after the whole list rather than once per canvas.
            for (uint32_t i = 0; i < count; ++i)
            {
                Transform* t = accesses[i].hierarchy->owners[accesses[i].index];
                GameObject* go = t ? t->GetGameObjectPtr() : nullptr;
                if (go == nullptr)
                    continue;
                for (int c = 0; c < go->GetComponentCount(); ++c)
                    if (Canvas* canvas = dynamic_ludex_cast<Canvas>(go->GetComponentAtIndex(c)))
                        if (canvas->IsAddedToManagers())
                            canvas->UpdateParentCanvas();
            }
            if (CanvasManager* manager = CanvasManager::Get())
                manager->SortCanvases();
        }

        // The render pipeline's material when it gives one, else the one made once and kept.
        Material* CanvasMaterial(Material*& made, int builtinIndex, const char* shaderName, const char* materialName)
        {
            if (Material* builtin = GetBuiltinDefaultMaterial(builtinIndex))
                return builtin;
            // made refers to the caller's static pointer, so the material is created once. If
            // creation fails it stays null and the next call tries again.
            if (made == nullptr)
            {
                Shader* shader = ScriptMapper::FindShader(shaderName);
                if (shader == nullptr)
                    shader = Shader::GetDefault();
                made = Material::CreateMaterial(shader, 61);
                if (made != nullptr)
                    made->SetName(materialName);
            }
            return made;
        }
    }

    Vector2f GetTargetDisplaySize(int display)
    {
        // Displays past the first have sizes of their own; the first, and one that is not there, the screen's.
        ScreenManager& screen = GetScreenManager();
        int32_t width = 0, height = 0;
        if (display < 1 || !screen.GetDisplaySize(display, width, height))
        {
            width = screen.GetWidth();
            height = screen.GetHeight();
        }
        return Vector2f(float(width), float(height));
    }

    // The m_Previous fields start equal to the fields they shadow, so AwakeFromLoad sees no change
    // on a canvas that was not edited.
    Canvas::Canvas(MemLabelId label, ObjectCreationMode mode)
        : Behaviour(label, mode)
        , m_RenderMode(kRenderModeWorldSpace)
        , m_OverlayProjection(Matrix4x4f::identity)
        , m_ParentCanvas(nullptr)
        , m_SiblingOrder(0.0f)
        , m_ScaleFactor(1.0f)
        , m_ReferencePixelsPerUnit(100.0f)
        , m_PixelPerfect(false)
        , m_OverridePixelPerfect(false)
        , m_ReceivesEvents(true)
        , m_PlaneDistance(100.0f)
        , m_SortingLayerID(0)
        , m_SortingOrder(0)
        , m_TargetDisplay(0)
        , m_OverrideSorting(false)
        , m_BoundsDirty(true)
        , m_SortingBucketNormalizedSize(0.0f)
        , m_Destroying(false)
        , m_AdditionalShaderChannels(0)
        , m_PreviousPlaneDistance(100.0f)
        , m_PreviousPixelPerfect(false)
        , m_PreviousOverrideSorting(false)
        , m_PreviousBucketSize(0.0f)
        , m_SortingLayerValue(0)
    {
    }

    Canvas::~Canvas() = default;

    template<class TransferFunction>
    void Canvas::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(3);
        TransferFields(transfer);
    }

    // The order of these calls and the Align after the small fields fix the layout for transfers
    // that work through the data in sequence, so fields cannot be reordered freely. m_ScaleFactor
    // and m_ReferencePixelsPerUnit are not part of the data.
    template<class TransferFunction>
    void Canvas::TransferFields(TransferFunction& transfer)
    {
        // The mode passes through a local int32_t: when writing it carries the field's value out,
        // and when reading it is copied back below.
        int32_t renderMode = m_RenderMode;
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(m_Camera, "m_Camera");
        transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
        transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
        transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
        transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
        transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
        transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
        transfer.Transfer(m_AdditionalShaderChannels, "m_AdditionalShaderChannelsFlag");
        transfer.Align();
        transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 0x800001);
        transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
        transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", 1);
        if constexpr (TransferFunction::kIsReading)
        {
            m_RenderMode = renderMode;
            // Tests at compile time whether this transfer type has DidReadLastProperty. Only such
            // types compile the version check, and there data of version 2 ends with 25 as its
            // channel bits, whatever was read above.
            constexpr bool kLooksUpFields = requires
            {
                transfer.DidReadLastProperty();
            };
            if constexpr (kLooksUpFields)
                if (transfer.IsOldVersion(2))
                    m_AdditionalShaderChannels = 25;
        }
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Canvas)

    void Canvas::InitializeClass()
    {
        GetMessageHandler().RegisterMessageCallback(TypeOf<Canvas>(), kOnCanvasHierarchyChanged,
            &OnCanvasHierarchyChangedForCanvas, nullptr);
        CanvasManager::Initialize();
        // The test for a negative id keeps a second call from registering the same system twice.
        if (s_CanvasTRSSystem < 0)
            s_CanvasTRSSystem = GetTransformChangeDispatch().RegisterSystemForClass("gTransformGlobalTRSChangeSystem",
                TypeOf<Canvas>(), 7);
        if (s_CanvasSiblingSystem < 0)
            s_CanvasSiblingSystem = GetTransformChangeDispatch().RegisterSystemForClass("gSiblingHierarchyChangeSystem",
                TypeOf<Canvas>(), 32);
        if (s_CanvasParentSystem < 0)
            s_CanvasParentSystem = GetTransformHierarchyChangeDispatch().RegisterSystemForClass(
                "gParentHierarchyChangeSystem", TypeOf<Canvas>(), kHierarchyEventParentChanged, &OnCanvasParentChanged);
    }

    void Canvas::CleanupClass()
    {
        GetTransformChangeDispatch().UnregisterSystem(s_CanvasTRSSystem);
        GetTransformChangeDispatch().UnregisterSystem(s_CanvasSiblingSystem);
        GetTransformHierarchyChangeDispatch().UnregisterSystem(s_CanvasParentSystem);
        CanvasManager::Cleanup();
    }

    int32_t Canvas::GetTRSChangeSystem()
    {
        return s_CanvasTRSSystem;
    }

    int32_t Canvas::GetSiblingChangeSystem()
    {
        return s_CanvasSiblingSystem;
    }

    // Follows the parent chain to its end; a canvas without a parent is its own root. Overriding
    // sorting does not stop this walk, unlike the one in GetSortingCanvas.
    Canvas& Canvas::GetRootCanvas()
    {
        Canvas* c = this;
        while (c->m_ParentCanvas != nullptr)
            c = c->m_ParentCanvas;
        return *c;
    }

    const Canvas& Canvas::GetRootCanvas() const
    {
        const Canvas* c = this;
        while (c->m_ParentCanvas != nullptr)
            c = c->m_ParentCanvas;
        return *c;
    }

    // Stops at the first canvas that overrides sorting, or at the root. With A above B above C and
    // B overriding, C sorts with B while its root is still A.
    const Canvas& Canvas::GetSortingCanvas() const
    {
        const Canvas* c = this;
        while (c->m_ParentCanvas != nullptr && !c->m_OverrideSorting)
            c = c->m_ParentCanvas;
        return *c;
    }

    // Uses the root's camera reference, so one stored on a nested canvas has no effect while it is
    // nested. Null when the id leads to no object or to one that is not a camera.
    Camera* Canvas::GetWorldCamera() const
    {
        return dynamic_ludex_cast<Camera>(
            Object::IDToPointerThreadSafe(GetRootCanvas().m_Camera.GetInstanceID(), false));
    }

    void Canvas::SetCamera(Camera* camera)
    {
        m_Camera = PPtr<Camera>(camera);
    }

    int Canvas::GetRenderMode() const
    {
        const Canvas& root = GetRootCanvas();
        // Camera mode without a camera that can be found counts as overlay. Code that gets camera
        // mode from here may therefore take the root's camera as present, as
        // UpdateCanvasRectTransform does.
        if (root.m_RenderMode == kRenderModeScreenSpaceCamera && root.GetWorldCamera() == nullptr)
            return kRenderModeScreenSpaceOverlay;
        return root.m_RenderMode;
    }

    // The value comes from the nearest canvas that overrides it, or from the root when none on the
    // way does.
    bool Canvas::GetPixelPerfect() const
    {
        const Canvas* c = this;
        while (c->m_ParentCanvas != nullptr && !c->m_OverridePixelPerfect)
            c = c->m_ParentCanvas;
        return c->m_PixelPerfect;
    }

    Transform* Canvas::GetTransformPtr() const
    {
        GameObject* go = GetGameObjectPtr();
        return go ? go->QueryComponent<Transform>() : nullptr;
    }

    // Works on the root and compares with its stored mode, not with the overlay fallback that
    // GetRenderMode may report.
    void Canvas::SetRenderMode(int mode)
    {
        Canvas& root = GetRootCanvas();
        if (mode == root.m_RenderMode)
            return;
        root.m_RenderMode = mode;
        root.UpdateCanvasRectTransform(true);
    }

    void Canvas::SetScaleFactor(float value)
    {
        Canvas& root = GetRootCanvas();
        // NaN has to be turned away first: std::max(NaN, 0.0001f) returns NaN, and it would end up
        // in the divisions of UpdateCanvasRectTransform. Zero and negative values become 0.0001.
        if (value != value)
            return;
        value = std::max(value, 0.0001f);
        if (value == root.m_ScaleFactor)
            return;
        root.m_ScaleFactor = value;
        root.UpdateCanvasRectTransform(true);
        if (GameObject* go = root.GetGameObjectPtr())
            SendMessageToHierarchy(*go, kOnRectTransformDimensionsChange);
    }

    void Canvas::SetReferencePixelsPerUnit(float value)
    {
        Canvas& root = GetRootCanvas();
        // The negated comparison catches NaN as well as values that are too small, because every
        // ordered comparison with NaN is false.
        if (!(value >= 0.0001f))
            value = 0.0001f;
        if (value == root.m_ReferencePixelsPerUnit)
            return;
        root.m_ReferencePixelsPerUnit = value;
        if (GameObject* go = root.GetGameObjectPtr())
            SendMessageToHierarchy(*go, kOnRectTransformDimensionsChange);
    }

    // Does nothing on a root canvas, which has no parent to sort apart from.
    void Canvas::SetOverrideSorting(bool value)
    {
        if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
            return;
        m_OverrideSorting = value;
        OverrideSortingChanged();
    }

    void Canvas::OverrideSortingChanged()
    {
        m_PreviousOverrideSorting = m_OverrideSorting;
        CanvasManager* manager = CanvasManager::Get();
        if (m_ParentCanvas != nullptr)
        {
            // A canvas that overrides sorting leaves its parent's nested list for the manager's
            // list, though m_ParentCanvas stays set; one that stops overriding goes the other way.
            // Both lists are updated before SortCanvases runs.
            if (m_OverrideSorting)
            {
                m_ParentCanvas->RemoveNestedCanvas(*this);
                if (manager)
                    manager->AddCanvas(*this);
            }
            else
            {
                if (manager)
                    manager->RemoveCanvas(*this);
                m_ParentCanvas->AddNestedCanvas(*this);
            }
            m_ParentCanvas->SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
            if (manager)
                manager->SortCanvases();
        }
        // What lies below finds its sorting canvas again: stencil depths and rect masks stop at one that
        // overrides sorting.
        if (GameObject* go = GetGameObjectPtr())
            SendMessageToHierarchy(*go, kOnCanvasHierarchyChanged);
        CalculateCanvasMatrix();
        SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
    }

    void Canvas::SetSortingOrder(int order)
    {
        // A nested canvas that does not override takes its order from its sorting canvas, so a
        // value set here is ignored.
        if (m_ParentCanvas != nullptr && !m_OverrideSorting)
            return;
        // Narrowed to 16 bits, which gives orders a range of -32768 to 32767.
        m_SortingOrder = int16_t(order);
        if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
            if (CanvasManager* manager = CanvasManager::Get())
                manager->SortCanvases();
    }

    void Canvas::SetSortingLayerID(int id)
    {
        const int mode = GetRenderMode();
        // Overlay canvases ignore sorting layers, as CompareNestedCanvases does, so the id is not
        // stored in that mode.
        if (mode == kRenderModeScreenSpaceOverlay || (m_ParentCanvas != nullptr && !m_OverrideSorting))
            return;
        TagManager* tags = GetTagManagerPtr();
        // An id the tag manager does not know falls back to layer 0, also when there is no tag
        // manager.
        if (tags == nullptr || !tags->HasSortingLayerUniqueID(uint32_t(id)))
            id = 0;
        if (id == m_SortingLayerID)
            return;
        m_SortingLayerID = id;
        RecomputeSortingLayerValue();
    }

    // Caches the layer's index, which is what gets compared when sorting; the id identifies a
    // layer but says nothing about its position. Must run again whenever m_SortingLayerID changes.
    void Canvas::RecomputeSortingLayerValue()
    {
        TagManager* tags = GetTagManagerPtr();
        m_SortingLayerValue = tags ? int16_t(tags->GetSortingLayerIndexFromUniqueID(uint32_t(m_SortingLayerID))) : 0;
    }

    void Canvas::SetAdditionalShaderChannels(int bits)
    {
        if (bits == m_AdditionalShaderChannels)
            return;
        m_AdditionalShaderChannels = bits;
        SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
    }

    void Canvas::SetSortingBucketNormalizedSize(float value)
    {
        m_SortingBucketNormalizedSize = std::clamp(value, 0.0f, 1.0f);
        SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
    }

    Material* Canvas::GetDefaultCanvasMaterial()
    {
        return CanvasMaterial(s_DefaultMaterial, 4, "UI/Default", "Default UI Material");
    }

    // Looks up without creating anything: 0 means there is no built-in material and
    // GetDefaultCanvasMaterial has not made one yet.
    int32_t Canvas::GetDefaultCanvasMaterialID()
    {
        const Material* material = GetBuiltinDefaultMaterial(4);
        if (material == nullptr)
            material = s_DefaultMaterial;
        return material != nullptr ? material->GetInstanceID() : 0;
    }

    Material* Canvas::GetETC1SupportedCanvasMaterial()
    {
        return CanvasMaterial(s_ETC1Material, 6, "UI/DefaultETC1", "ETC1 Supported UI Material");
    }

    void Canvas::UpdateCanvasRectTransform(bool alignWithCamera)
    {
        GameObject* go = GetGameObjectPtr();
        RectTransform* rt = go ? dynamic_ludex_cast<RectTransform>(go->QueryComponent<Transform>()) : nullptr;
        // Only a root canvas in a screen space mode drives its own rect. World space canvases,
        // nested canvases and objects without a RectTransform keep theirs.
        if (m_RenderMode != kRenderModeWorldSpace && m_ParentCanvas == nullptr && rt != nullptr)
        {
            rt->SetAnchorMin(Vector2f(0.0f, 0.0f));
            rt->SetAnchorMax(Vector2f(0.0f, 0.0f));
            rt->SetPivot(Vector2f(0.5f, 0.5f));
            const int mode = GetRenderMode();
            Vector2f size(0.0f, 0.0f);
            float scale = m_ScaleFactor;
            if (mode == kRenderModeScreenSpaceCamera)
            {
                // Not null here: GetRenderMode reports camera mode only after it has found the
                // root's camera, and this canvas is the root.
                Camera* camera = GetWorldCamera();
                const Rectf viewport = camera->GetScreenViewportRect();
                float unitsPerPixel = 1.0f;
                // A viewport height of zero or NaN cannot be divided by, so the viewport size is
                // used as it is and one unit counts as one pixel.
                if (viewport.height == 0.0f || viewport.height != viewport.height)
                    size = Vector2f(viewport.width, viewport.height);
                else
                {
                    const Vector2f frustum = camera->CalculateFrustumSizeAtDistance(m_PlaneDistance);
                    // World units covered by one pixel at the plane distance. A frustum of 19.2 by
                    // 10.8 over a viewport 1080 high gives 0.01, and a size of 1920 by 1080. With
                    // a scale factor of 2 the local scale becomes 0.02 and the rect 960 by 540,
                    // which still fills the view.
                    unitsPerPixel = frustum.y / viewport.height;
                    if (unitsPerPixel != 0.0f)
                        size = Vector2f(frustum.x / unitsPerPixel, frustum.y / unitsPerPixel);
                }
                scale = unitsPerPixel * m_ScaleFactor;
            }
            else
                size = GetTargetDisplaySize(m_TargetDisplay);
            const Vector2f sizeDelta(size.x / m_ScaleFactor, size.y / m_ScaleFactor);
            if (rt->GetSizeDelta().x != sizeDelta.x || rt->GetSizeDelta().y != sizeDelta.y)
                rt->SetSizeDelta(sizeDelta);
            if (mode == kRenderModeScreenSpaceOverlay)
            {
                const Vector3f centre(size.x * 0.5f, size.y * 0.5f, 0.0f);
                const Vector2f anchored = rt->GetAnchoredPosition();
                const float dx = anchored.x - centre.x, dy = anchored.y - centre.y;
                // The squared distance is compared, so 1e-8 leaves offsets of up to 0.0001 as they
                // are.
                if (dx * dx + dy * dy > 1e-8f)
                    rt->SetAnchoredPosition(Vector2f(centre.x, centre.y));
                rt->SetLocalPosition(centre);
                rt->SetLocalRotation(Quaternionf::identity);
                rt->SetLocalScale(Vector3f(scale, scale, scale));
            }
            else
            {
                rt->SetLocalScale(Vector3f(scale, scale, scale));
                if (alignWithCamera)
                    AlignWithCamera();
            }
        }
        // A nested canvas has a parent and skips the block above, so for it the call only passes
        // further down the tree.
        for (Canvas* nested : m_NestedCanvases)
            nested->UpdateCanvasRectTransform(true);
    }

    void Canvas::AlignWithCamera()
    {
        if (m_ParentCanvas != nullptr || m_RenderMode != kRenderModeScreenSpaceCamera)
            return;
        Camera* camera = GetWorldCamera();
        Transform* rt = GetTransformPtr();
        if (camera == nullptr || rt == nullptr)
            return;
        GameObject* cameraObject = camera->GetGameObjectPtr();
        Transform* cameraTransform = cameraObject ? cameraObject->QueryComponent<Transform>() : nullptr;
        // A canvas below the camera already moves with it, so its position and rotation are left
        // as they were set.
        if (cameraTransform == nullptr || rt->IsChildOf(*cameraTransform))
            return;
        const Vector3f shift = camera->GetLensShiftOffset();
        // The lens shift grows with distance: a shift of (0.1, 0) at plane distance 100 gives the
        // offset (10, 0, 100) in camera space. It is then rotated and added to the camera's
        // position.
        const Vector3f offset(shift.x * m_PlaneDistance, shift.y * m_PlaneDistance, m_PlaneDistance);
        const Vector3f target = cameraTransform->GetPosition() +
            RotateVectorByQuat(cameraTransform->GetRotation(), offset);
        const Vector3f current = rt->GetPosition();
        const Vector3f d = current - target;
        // Squared again: the canvas is moved only when it is more than 0.00001 units away, so
        // rounding noise does not set its position anew each time.
        if (d.x * d.x + d.y * d.y + d.z * d.z > 1e-10f)
            rt->SetPosition(target);
        const Quaternionf rotation = cameraTransform->GetRotation();
        const Quaternionf own = rt->GetRotation();
        if (own.x != rotation.x || own.y != rotation.y || own.z != rotation.z || own.w != rotation.w)
            rt->SetRotation(rotation);
    }

    // Uses the root's matrix, not this canvas's own, so elements of all canvases in one tree are
    // expressed in the same space. It has to be recalculated after the parent chain changes.
    void Canvas::CalculateCanvasMatrix()
    {
        Transform* rootTransform = GetRootCanvas().GetTransformPtr();
        m_RenderData.canvasMatrix = rootTransform ? rootTransform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    }

    // Finds the parent again and moves the canvas into the list it belongs to. A root or a canvas
    // that overrides sorting goes to the manager, any other one into its parent's nested list.
    // While it is being destroyed it finds no parent.
    void Canvas::UpdateParentCanvas()
    {
        Transform* t = GetTransformPtr();
        Canvas* parent = (t && !m_Destroying) ? FindParentCanvas(t->GetParent(), this) : nullptr;
        CanvasManager* manager = CanvasManager::Get();
        if (parent != m_ParentCanvas)
        {
            // Both chains' bounds change with this canvas's place.
            for (Canvas* c : {this, m_ParentCanvas, parent})
                for (; c != nullptr; c = c->m_ParentCanvas)
                    c->m_BoundsDirty = true;
            if (m_ParentCanvas != nullptr)
            {
                m_ParentCanvas->RemoveNestedCanvas(*this);
                m_ParentCanvas->MarkElementOrderDirtyUpward();
            }
            // Assigned only after the marking loop and the removal above, since both still need
            // the old parent.
            m_ParentCanvas = parent;
        }
        // A canvas that is not added records its parent but enters neither list.
        if (!IsAddedToManagers())
            return;
        if (parent == nullptr || m_OverrideSorting)
        {
            if (manager)
                manager->AddCanvas(*this);
        }
        else if (manager)
            manager->RemoveCanvas(*this);
        if (parent != nullptr && !m_OverrideSorting)
            parent->AddNestedCanvas(*this);
        if (parent != nullptr)
            parent->MarkElementOrderDirtyUpward();
    }

    // Joins the canvas's own batch bounds with those of its nested canvases, recursively, and
    // keeps the result until m_BoundsDirty is set. Since parents cache their children's bounds, a
    // change has to mark the whole chain above it, as UpdateParentCanvas does.
    MinMaxAABB Canvas::GetBounds()
    {
        if (m_BoundsDirty)
        {
            m_BatchData.Sync();
            MinMaxAABB bounds(m_BatchData.boundsMin, m_BatchData.boundsMax);
            for (Canvas* nested : m_NestedCanvases)
            {
                const MinMaxAABB n = nested->GetBounds();
                bounds = MinMaxAABB(min(bounds.GetMin(), n.GetMin()), max(bounds.GetMax(), n.GetMax()));
            }
            m_CachedBounds = bounds;
            m_BoundsDirty = false;
        }
        return m_CachedBounds;
    }

    // The longer side of the rect times the root's normalized size, and at least 1. A setting of 0
    // stands for 0.1, so a rect of 1920 by 1080 gives 192.
    int Canvas::GetSortingBucketSize()
    {
        GameObject* go = GetGameObjectPtr();
        RectTransform* rt = go ? dynamic_ludex_cast<RectTransform>(go->QueryComponent<Transform>()) : nullptr;
        if (rt == nullptr)
            return 120;
        const Rectf& rect = rt->GetRect();
        float normalized = GetRootCanvas().m_SortingBucketNormalizedSize;
        if (normalized == 0.0f)
            normalized = 0.1f;
        float value = std::fabs(std::max(rect.width, rect.height) * normalized);
        if (!(value == value))
            value = 0.0f;
        // 2147483520 is the largest float below 2^31, so the conversion to int cannot overflow,
        // even from infinity. NaN was already turned into 0, which ends as 1.
        value = std::min(value, 2147483520.0f);
        const int size = int(value);
        return size < 2 ? 1 : size;
    }

    // Adding a canvas twice leaves one entry, which lets UpdateParentCanvas call this each time
    // without checking first.
    void Canvas::AddNestedCanvas(Canvas& child)
    {
        if (std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), &child) == m_NestedCanvases.end())
            m_NestedCanvases.push_back(&child);
        SetRenderDataDirty(kCanvasRebuildElementOrder);
    }

    void Canvas::RemoveNestedCanvas(Canvas& child)
    {
        auto found = std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), &child);
        if (found != m_NestedCanvases.end())
            m_NestedCanvases.erase(found);
        // The order is marked dirty even when the child was not listed. The child also leaves the
        // manager's dirty list.
        SetRenderDataDirty(kCanvasRebuildElementOrder);
        if (CanvasManager* manager = CanvasManager::Get())
            manager->RemoveDirtyCanvas(&child);
    }

    // Goes up until it has marked a canvas that holds elements, and includes that one. Empty
    // canvases on the way are marked and passed.
    void Canvas::MarkElementOrderDirtyUpward()
    {
        for (Canvas* c = this; c != nullptr; c = c->m_ParentCanvas)
        {
            c->SetRenderDataDirty(kCanvasRebuildElementOrder);
            if (!c->m_RenderData.elements.empty())
                break;
        }
    }

    // Works down from the root: each canvas starts from its parent's result, or from 1 when it has
    // no parent, and passes it on together with both transforms.
    float Canvas::GetInheritedGroupAlpha()
    {
        const float inherited = m_ParentCanvas ? m_ParentCanvas->GetInheritedGroupAlpha() : 1.0f;
        return CalculateGroupAlpha(GetTransformPtr(), m_ParentCanvas ? m_ParentCanvas->GetTransformPtr() : nullptr,
            inherited);
    }

    // Compares by layer, then order, then place in the hierarchy. Layer and order come from each
    // one's sorting canvas, and overlay mode skips the layer.
    bool Canvas::CompareNestedCanvases(const Canvas* a, const Canvas* b)
    {
        const Canvas& sa = a->GetSortingCanvas();
        const Canvas& sb = b->GetSortingCanvas();
        if (a->GetRenderMode() != kRenderModeScreenSpaceOverlay && sa.m_SortingLayerValue != sb.m_SortingLayerValue)
            return sa.m_SortingLayerValue < sb.m_SortingLayerValue;
        if (sa.m_SortingOrder != sb.m_SortingOrder)
            return sa.m_SortingOrder < sb.m_SortingOrder;
        // -1 marks a canvas the collection did not reach, and it goes last. Two of them compare
        // false both ways and so count as equal, which the sort needs for a consistent order.
        if (a->m_SiblingOrder == -1.0f)
            return false;
        if (b->m_SiblingOrder == -1.0f)
            return true;
        return a->m_SiblingOrder < b->m_SiblingOrder;
    }

    void Canvas::AddDependent(CanvasDependent* dependent)
    {
        if (std::find(m_Dependents.begin(), m_Dependents.end(), dependent) == m_Dependents.end())
            m_Dependents.push_back(dependent);
    }

    void Canvas::RemoveDependent(CanvasDependent* dependent)
    {
        auto found = std::find(m_Dependents.begin(), m_Dependents.end(), dependent);
        if (found != m_Dependents.end())
            m_Dependents.erase(found);
    }

    void Canvas::ResetBatchData()
    {
        m_BatchData.Clear();
        SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
    }

    void Canvas::ReleaseRenderData()
    {
        m_BatchData.Sync();
        m_RenderData.Release();
    }

    void Canvas::AttachToManagers()
    {
        if (CanvasManager* manager = CanvasManager::Get())
            manager->AddCanvas(*this);
        // Must be cleared before the message: while it is set, UpdateParentCanvas finds no parent
        // and other canvases pass over this one when they look for theirs.
        m_Destroying = false;
        if (GameObject* go = GetGameObjectPtr())
            SendMessageToHierarchy(*go, kOnCanvasHierarchyChanged);
        UpdateCanvasRectTransform(true);
        CalculateCanvasMatrix();
        SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
        // m_ParentCanvas can have been set by the hierarchy callback during the message above, so
        // it is read only now.
        if (m_ParentCanvas != nullptr)
            m_ParentCanvas->SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
    }

    void Canvas::DetachFromManagers()
    {
        CanvasManager* manager = CanvasManager::Get();
        if (m_ParentCanvas != nullptr)
        {
            m_ParentCanvas->RemoveNestedCanvas(*this);
            m_ParentCanvas->MarkElementOrderDirtyUpward();
        }
        if (manager)
            manager->RemoveCanvas(*this);
        if (GameObject* go = GetGameObjectPtr())
            SendMessageToHierarchy(*go, kOnCanvasHierarchyChanged);
        // Cleared after the message, so a parent that the hierarchy callback sets while the
        // message goes out does not remain.
        m_ParentCanvas = nullptr;
        ReleaseRenderData();
        // Nested canvases below find their new parent through the message above.
    }

    void Canvas::WillDestroyComponent()
    {
        Super::WillDestroyComponent();
        // Set before the message, so canvases that search for a parent during it already skip this
        // one.
        m_Destroying = true;
        if (GameObject* go = GetGameObjectPtr())
            SendMessageToHierarchy(*go, kOnCanvasHierarchyChanged);
    }

    void Canvas::WillDestroy()
    {
        m_BatchData.Sync();
        m_RenderData.Clear();
        m_BatchData.Clear();
        // Each dependent is taken off the list before it is told. It may then call
        // RemoveDependent, which finds nothing, and changes to the list do not upset the loop.
        while (!m_Dependents.empty())
        {
            CanvasDependent* dependent = m_Dependents.back();
            m_Dependents.pop_back();
            dependent->OnCanvasDestroyed();
        }
        // Only canvases that still point here are cut loose; one that has found another parent
        // keeps it.
        for (Canvas* nested : m_NestedCanvases)
            if (nested->m_ParentCanvas == this)
                nested->m_ParentCanvas = nullptr;
        m_NestedCanvases.clear();
        if (CanvasManager* manager = CanvasManager::Get())
        {
            manager->RemoveCanvas(*this);
            manager->RemoveDirtyCanvas(this);
        }
        // Together with the manager calls above, this takes the canvas out of the lists that hold
        // a plain pointer to it. An entry that is already gone is no problem for
        // RemoveNestedCanvas.
        if (m_ParentCanvas != nullptr)
            m_ParentCanvas->RemoveNestedCanvas(*this);
        m_ParentCanvas = nullptr;
        Super::WillDestroy();
    }

    void Canvas::AwakeFromLoad(int32_t awakeMode)
    {
        Super::AwakeFromLoad(awakeMode);
        SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
        if ((awakeMode & (1 | 4)) != 0 && IsAddedToManagers())
        {
            UpdateCanvasRectTransform(true);
            if (GameObject* go = GetGameObjectPtr())
                SendMessageToHierarchy(*go, kOnRectTransformDimensionsChange);
        }
        if ((awakeMode & (1 | 4 | 8)) != 0)
            RecomputeSortingLayerValue();
        // The current values become the baseline, so the comparisons under bit 16 report only what
        // is changed later.
        if ((awakeMode & (1 | 2)) != 0)
        {
            m_PreviousPlaneDistance = m_PlaneDistance;
            m_PreviousPixelPerfect = m_PixelPerfect;
            m_PreviousOverrideSorting = m_OverrideSorting;
            m_PreviousBucketSize = m_SortingBucketNormalizedSize;
        }
        if ((awakeMode & 16) != 0)
        {
            if (m_PlaneDistance != m_PreviousPlaneDistance)
            {
                m_PreviousPlaneDistance = m_PlaneDistance;
                // Only a canvas without a parent has the manager sort again for a new plane
                // distance; geometry is rebuilt in either case.
                if (m_ParentCanvas == nullptr)
                    if (CanvasManager* manager = CanvasManager::Get())
                        manager->SortCanvases();
                SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
            }
            if (m_PixelPerfect != m_PreviousPixelPerfect)
            {
                m_PreviousPixelPerfect = m_PixelPerfect;
                if (GameObject* go = GetGameObjectPtr())
                    SendMessageToHierarchy(*go, kOnRectTransformDimensionsChange);
            }
            if (m_OverrideSorting != m_PreviousOverrideSorting)
                OverrideSortingChanged();
            if (m_SortingBucketNormalizedSize != m_PreviousBucketSize)
            {
                // Clamped before the second comparison: when 1.5 is entered over a previous 1 it
                // becomes 1 again, and nothing is rebuilt.
                m_SortingBucketNormalizedSize = std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
                if (m_SortingBucketNormalizedSize != m_PreviousBucketSize)
                {
                    m_PreviousBucketSize = m_SortingBucketNormalizedSize;
                    SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
                }
            }
        }
    }

    void Canvas::CheckConsistency()
    {
        Super::CheckConsistency();
        // The comparison with itself catches NaN. Scale factor and pixels per unit end up above
        // zero, as the divisions elsewhere need.
        if (m_ScaleFactor < 0.001f || m_ScaleFactor != m_ScaleFactor)
            m_ScaleFactor = 0.001f;
        if (!(m_ReferencePixelsPerUnit >= 0.0001f))
            m_ReferencePixelsPerUnit = 0.0001f;
        if (m_ParentCanvas != nullptr)
        {
            const bool listed =
                std::find(m_ParentCanvas->m_NestedCanvases.begin(), m_ParentCanvas->m_NestedCanvases.end(), this) !=
                m_ParentCanvas->m_NestedCanvases.end();
            // Being listed by the parent and overriding sorting exclude each other. Equal values
            // mean the list no longer matches the flag, for instance a listed canvas whose flag
            // was set by loading, and OverrideSortingChanged moves it.
            if (listed == m_OverrideSorting)
                OverrideSortingChanged();
        }
        if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
            if (CanvasManager* manager = CanvasManager::Get())
                manager->SortCanvases();
        // The rect and bucket size code looks for a RectTransform and does little without one, so
        // it is added when the object has a different transform.
        if (GameObject* go = GetGameObjectPtr())
            if (dynamic_ludex_cast<RectTransform>(go->QueryComponent<Transform>()) == nullptr)
                AddComponent(*go, TypeOf<RectTransform>());
        SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
    }

    void Canvas::UpdateElementOrder()
    {
        // Sibling changes are fetched for all canvases at once, not just this one, and mark the
        // parents of those that moved. This has to come before the dirty test, since this canvas
        // may be one of the parents.
        if (s_CanvasSiblingSystem >= 0)
        {
            dynamic_array<TransformAccess> changed(kMemTempAlloc);
            GetTransformChangeDispatch().GetChangedTransforms(s_CanvasSiblingSystem, changed);
            for (const TransformAccess& access : changed)
                if (Canvas* canvas = CanvasOf(access.hierarchy->owners[access.index]))
                    if (canvas->m_ParentCanvas != nullptr)
                        canvas->m_ParentCanvas->SetRenderDataDirty(kCanvasRebuildElementOrder);
        }
        if ((m_RenderData.dirty & kCanvasRebuildElementOrder) == 0)
            return;
        m_BatchData.Sync();
        m_RenderData.Clear();
        // -1 means not yet reached. CollectElements gives each nested canvas it meets the next
        // number and uses the -1 to add its marker only once.
        for (Canvas* nested : m_NestedCanvases)
            nested->m_SiblingOrder = -1.0f;
        int counter = 0;
        if (Transform* t = GetTransformPtr())
            CollectElements(*t, counter);
        std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), &Canvas::CompareNestedCanvases);
        int n = 0;
        // Numbering starts from the sorting canvas rather than from here, because canvases that
        // sort together share one run of depths and a change in one shifts those after it.
        const_cast<Canvas&>(GetSortingCanvas()).AssignAbsoluteDepths(n);
        // The order flag is cleared only now that the elements are rebuilt, and geometry is
        // requested because the batches still follow the old order.
        m_RenderData.dirty = uint16_t((m_RenderData.dirty & ~kCanvasRebuildElementOrder) | kCanvasRebuildGeometry);
    }

    void Canvas::CollectElements(Transform& transform, int& counter)
    {
        GameObject& go = transform.GetGameObject();
        // An inactive object ends the walk here, so nothing below it is collected either.
        if (!go.IsActive())
            return;
        CanvasRenderer* renderer = go.QueryComponent<CanvasRenderer>();
        bool registered = false;
        if (renderer != nullptr)
        {
            Canvas* owner = FindOwnerCanvas(&transform);
            if (owner == this)
            {
                renderer->RegisterElement(*this, false);
                registered = true;
            }
            else
            {
                // Climbs from the owner to the nested canvas directly below this one. When the
                // chain does not lead here, as with a disabled canvas that has no parent, c
                // becomes null and nothing is added.
                Canvas* c = owner;
                while (c != nullptr && c->m_ParentCanvas != this)
                    c = c->m_ParentCanvas;
                // The marker is added at the first renderer found inside the nested canvas, which
                // need not be on the canvas's own object. Later renderers find the sibling order
                // already set. A canvas that overrides sorting gets no marker, as it is not drawn
                // in this order.
                if (c != nullptr && !c->m_OverrideSorting && c->m_SiblingOrder == -1.0f)
                {
                    c->UpdateNestedCanvasMatrices();
                    CanvasElement& e = m_RenderData.AddElement(nullptr);
                    e.isNestedCanvas = true;
                    RectTransform* rt = dynamic_ludex_cast<RectTransform>(c->GetTransformPtr());
                    if (rt != nullptr)
                    {
                        // Takes the nested rect from its own space through world space into the
                        // root's space, where the bounds of other elements can be compared with
                        // it.
                        MultiplyMatrices3x4(c->m_RenderData.canvasMatrix, rt->GetLocalToWorldMatrix(), e.matrix);
                        const Rectf& r = rt->GetRect();
                        e.localBounds = MinMaxAABB(Vector3f(r.x, r.y, 0.0f),
                            Vector3f(r.x + r.width, r.y + r.height, 0.0f));
                        TransformMinMaxAABB(e.localBounds, e.matrix, e.canvasBounds);
                        const Vector3f mn = e.canvasBounds.GetMin(), mx = e.canvasBounds.GetMax();
                        // The negated corners let one component-wise comparison of rectMin with
                        // another element's rectMax test overlap on both axes. Bounds from (0, 0)
                        // to (10, 5) give (0, 0, -10, -5) and (10, 5, 0, 0).
                        e.rectMin = Vector4f(mn.x, mn.y, -mx.x, -mx.y);
                        e.rectMax = Vector4f(mx.x, mx.y, -mn.x, -mn.y);
                    }
                    c->m_SiblingOrder = float(counter++);
                }
                // Everything below belongs to another canvas, which collects it on its own, so the
                // children are not visited.
                return;
            }
        }
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            CollectElements(transform.GetChild(i), counter);
        // The second entry comes after all the children, so whatever the first one began covers
        // them before it is popped.
        if (registered && renderer->GetHasPopInstruction() && go.IsActive())
            renderer->RegisterElement(*this, true);
    }

    // Hands out consecutive depths through the shared counter n. With a renderer, a nested canvas
    // holding two renderers and another renderer, the depths are 0, then 1 and 2, then 3.
    void Canvas::AssignAbsoluteDepths(int& n)
    {
        size_t nested = 0;
        for (size_t i = 0; i < m_RenderData.elements.size(); ++i)
        {
            if (m_RenderData.elements[i].isNestedCanvas)
            {
                // The first marker takes the first canvas of the sorted list, not necessarily the
                // one it was added for. If A comes before B in the hierarchy but B has the lower
                // sorting order, B is numbered at A's place.
                if (nested < m_NestedCanvases.size())
                    m_NestedCanvases[nested++]->AssignAbsoluteDepths(n);
                continue;
            }
            if (CanvasElementSlot* slot = m_RenderData.slots[i])
                slot->absoluteDepth = n++;
        }
        // Canvases that got no marker, which kept -1 and were sorted behind their equals, are
        // numbered after all elements, so that their depths are set as well.
        for (; nested < m_NestedCanvases.size(); ++nested)
            m_NestedCanvases[nested]->AssignAbsoluteDepths(n);
    }
}
