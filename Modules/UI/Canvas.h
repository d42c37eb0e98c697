// The component that roots a tree of UI graphics: it owns the element list its renderers fill and
// the batches its jobs make, drives its rect transform in the screen-space modes, and nests.
#pragma once

#include "Modules/UI/UIStructs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector2.h"

// Splits canvas state between three scopes: some settings are read from the canvas at the top of
// the parent chain, sorting values from whichever canvas GetSortingCanvas picks, and the rest from
// the canvas itself. Canvases know each other through plain pointers, m_ParentCanvas going up and
// m_NestedCanvases going down, so both directions must change together when the hierarchy does.
// UpdateBatches prepares a frame and starts the jobs; SyncBatchJobs has to come before their batch
// data is read for RenderOverlays or EmitBatchesForCamera.
class Camera;
class Material;
class Transform;

namespace UI
{
    class CanvasRenderer;
    class RectTransform;

    // The numbers are spelled out because modes travel as plain ints through SetRenderMode,
    // GetRenderMode and m_RenderMode; renumbering would change what an int already held means.
    enum CanvasRenderMode
    {
        kRenderModeScreenSpaceOverlay = 0,
        kRenderModeScreenSpaceCamera = 1,
        kRenderModeWorldSpace = 2,
    };

    // Something told when a canvas dies (a batch renderer that holds its geometry).
    class CanvasDependent
    {
    public:
        virtual void OnCanvasDestroyed() = 0;

    protected:
        // Protected and non-virtual, so nobody can delete a dependent through this interface: a
        // canvas only notifies its dependents and never owns them.
        ~CanvasDependent() = default;
    };

    class Canvas : public Behaviour
    {
        LUDEX_DECLARE_OBJECT(Canvas, Behaviour)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        Canvas(MemLabelId label, ObjectCreationMode mode);
        ~Canvas() override;

        static void InitializeClass();
        static void CleanupClass();

        void WillDestroy() override;
        void AwakeFromLoad(int32_t awakeMode) override;
        void CheckConsistency() override;
        void WillDestroyComponent() override;
        void AttachToManagers() override;
        void DetachFromManagers() override;
        virtual void ResetBatchData();

        // Script-facing operations.
        void SetRenderMode(int mode);
        int GetRenderMode() const;
        // Returns this canvas's own stored mode without consulting a parent, so on a nested canvas
        // it need not match the mode of the root.
        int GetRawRenderMode() const { return m_RenderMode; }
        void SetScaleFactor(float value);
        // Reads the root's field, so a nested canvas reports the root's factor whatever its own
        // m_ScaleFactor holds.
        float GetScaleFactor() const { return GetRootCanvas().m_ScaleFactor; }
        void SetReferencePixelsPerUnit(float value);
        float GetReferencePixelsPerUnit() const { return GetRootCanvas().m_ReferencePixelsPerUnit; }
        void SetOverrideSorting(bool value);
        // Answers for this canvas alone, unlike the order and layer getters below, which go
        // through GetSortingCanvas and may return another canvas's values.
        bool GetOverrideSorting() const { return m_OverrideSorting; }
        void SetSortingOrder(int order);
        int GetSortingOrder() const { return GetSortingCanvas().m_SortingOrder; }
        void SetSortingLayerID(int id);
        int GetSortingLayerID() const { return GetSortingCanvas().m_SortingLayerID; }
        int GetSortingLayerValue() const { return GetSortingCanvas().m_SortingLayerValue; }
        void SetAdditionalShaderChannels(int bits);
        int GetAdditionalShaderChannels() const { return m_AdditionalShaderChannels; }
        bool GetPixelPerfect() const;
        void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
        int GetTargetDisplay() const { return GetRootCanvas().m_TargetDisplay; }
        // Writes to the root, so calling it on a nested canvas retargets the whole tree. The
        // number is kept in a signed byte, which holds -128 to 127.
        void SetTargetDisplay(int display) { GetRootCanvas().m_TargetDisplay = int8_t(display); }
        bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
        Canvas& GetRootCanvas();
        const Canvas& GetRootCanvas() const;
        const Canvas& GetSortingCanvas() const;
        Canvas* GetParentCanvas() const { return m_ParentCanvas; }
        // This canvas's own reference, which may not resolve to a camera; GetWorldCamera looks at
        // the root's reference instead.
        PPtr<Camera> GetCameraReference() const { return m_Camera; }
        void SetCamera(Camera* camera);
        float GetPlaneDistance() const { return m_PlaneDistance; }
        // Only stores the value and sets no dirty bit, so nothing moves until later code reads the
        // field.
        void SetPlaneDistance(float value) { m_PlaneDistance = value; }
        float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
        void SetSortingBucketNormalizedSize(float value);
        float GetSiblingOrder() const { return m_SiblingOrder; }
        // A reference to the live array: adding or removing a nested canvas while iterating over
        // it can invalidate the loop.
        const dynamic_array<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
        bool IsDestroying() const { return m_Destroying; }

        static Material* GetDefaultCanvasMaterial();
        // The default material's instance ID once it exists, else 0 (makes none).
        static int32_t GetDefaultCanvasMaterialID();
        static Material* GetETC1SupportedCanvasMaterial();

        // The root canvas's camera when it resolves to a live one.
        Camera* GetWorldCamera() const;
        Transform* GetTransformPtr() const;

        void UpdateCanvasRectTransform(bool alignWithCamera);
        void AlignWithCamera();
        void UpdateParentCanvas();
        void CalculateCanvasMatrix();
        MinMaxAABB GetBounds();
        int GetSortingBucketSize();
        void AddNestedCanvas(Canvas& child);
        void RemoveNestedCanvas(Canvas& child);
        float GetInheritedGroupAlpha();

        // Per-frame update: sync the renderers, rebuild the element order, start the jobs.
        void UpdateBatches(bool alignRect);
        void UpdateElementOrder();
        void SyncBatchJobs();
        void RenderOverlays();
        // Hands the batches to the camera as batch renderers; counter numbers the batches emitted.
        void EmitBatchesForCamera(Camera* camera, uint16_t& counter, bool force);
        bool BatchUsesClipRect(const CanvasBatch& batch) const;

        CanvasRenderData& GetRenderData() { return m_RenderData; }
        // Does not wait for running jobs, so a caller that needs finished batches calls
        // SyncBatchJobs first.
        CanvasBatchData& GetBatchData() { return m_BatchData; }
        // Adds bits and never clears any: with dirty at 0x1, passing 0x4 leaves 0x5, so earlier
        // requests survive.
        void SetRenderDataDirty(uint16_t bits) { m_RenderData.dirty |= bits; }
        // Sets element-order dirty on this canvas and its ancestors up to the first with elements.
        void MarkElementOrderDirtyUpward();

        // The pointer is kept without ownership, so a dependent that dies before the canvas must
        // call RemoveDependent first, or OnCanvasDestroyed would reach a dead object.
        void AddDependent(CanvasDependent* dependent);
        void RemoveDependent(CanvasDependent* dependent);

        static int32_t GetTRSChangeSystem();
        static int32_t GetSiblingChangeSystem();
        static bool CompareNestedCanvases(const Canvas* a, const Canvas* b);

    private:
        template<class TransferFunction>
        void TransferFields(TransferFunction& transfer);
        void OverrideSortingChanged();
        void RecomputeSortingLayerValue();
        // The counter is passed by reference so that numbering can carry on from one call to the
        // next instead of restarting for each transform.
        void CollectElements(Transform& transform, int& counter);
        void AssignAbsoluteDepths(int& counter);
        void UpdateNestedCanvasMatrices();
        void DrawBatch(const CanvasBatch& batch);
        void EmitBatch(const CanvasBatch& batch, const Matrix4x4f& matrix, int32_t layer, Camera* camera,
            uint16_t index);
        void ReleaseRenderData();

        // A plain integer, so the type itself does not limit it to the three enum values. Scalar
        // fields from here on have no in-class initializer; a new one needs its value from the
        // constructor.
        int32_t m_RenderMode;
        PPtr<Camera> m_Camera;
        Matrix4x4f m_OverlayProjection;
        CanvasRenderData m_RenderData;
        CanvasBatchData m_BatchData;
        // Null marks a root canvas, which is all IsRootCanvas tests; a stale pointer here would
        // misdirect every getter that climbs to the root.
        Canvas* m_ParentCanvas;
        float m_SiblingOrder;
        float m_ScaleFactor;
        float m_ReferencePixelsPerUnit;
        bool m_PixelPerfect;
        bool m_OverridePixelPerfect;
        bool m_ReceivesEvents;
        float m_PlaneDistance;
        int32_t m_SortingLayerID;
        // Narrower than the int taken by SetSortingOrder: only -32768 to 32767 can be held.
        int16_t m_SortingOrder;
        int8_t m_TargetDisplay;
        bool m_OverrideSorting;
        MinMaxAABB m_CachedBounds;
        bool m_BoundsDirty;
        float m_SortingBucketNormalizedSize;
        bool m_Destroying;
        int32_t m_AdditionalShaderChannels;
        float m_PreviousPlaneDistance;
        bool m_PreviousPixelPerfect;
        bool m_PreviousOverrideSorting;
        float m_PreviousBucketSize;
        // Held apart from m_SortingLayerID, so the two have to be kept in step when the layer
        // changes.
        int16_t m_SortingLayerValue;
        dynamic_array<Canvas*> m_NestedCanvases{kMemDynamicArray};
        dynamic_array<CanvasDependent*> m_Dependents{kMemDynamicArray};
    };

    // Width and height of a display: 1 .. display count - 1 are the extra displays, anything else
    // the screen manager's size.
    Vector2f GetTargetDisplaySize(int display);
}
