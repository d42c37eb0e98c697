// Mesh effects: the base that finds the graphic and dirties it, Shadow, Outline and PositionAsUV1,
// and the obsolete vertex-effect contracts of old scripts.
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiObsolete.h"

namespace LudexEngine::UI
{
    namespace
    {
        // False for null and for a destroyed object, so the callers below can skip a graphic that
        // has gone.
        bool IsLiveEffectObject(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // Clamping comes before the conversion because a float outside the range of uint8_t has no
        // defined result. The fraction is dropped, not rounded: 0.5 gives 127.5 and is stored as
        // 127.
        Color32 EffectColor32(Color c)
        {
            return Color32{uint8_t(Mathf::Clamp01(c.r) * 255.0f), uint8_t(Mathf::Clamp01(c.g) * 255.0f),
                uint8_t(Mathf::Clamp01(c.b) * 255.0f), uint8_t(Mathf::Clamp01(c.a) * 255.0f)};
        }
    }

    // ---- base ---------------------------------------------------------------------------------

    Graphic* BaseMeshEffect::GetGraphic()
    {
        // Testing for a live object instead of plain null means a cached graphic that was
        // destroyed is looked up again.
        if (!IsLiveEffectObject(m_Graphic))
            m_Graphic = GetComponent<Graphic>();
        return m_Graphic;
    }

    void BaseMeshEffect::OnEnable()
    {
        Graphic* graphic = GetGraphic();
        if (IsLiveEffectObject(graphic))
            graphic->SetVerticesDirty();
    }

    // Dirtying is needed on disable too, so that the mesh is rebuilt without the effect.
    void BaseMeshEffect::OnDisable()
    {
        Graphic* graphic = GetGraphic();
        if (IsLiveEffectObject(graphic))
            graphic->SetVerticesDirty();
    }

    // Animation writes the serialized fields directly and bypasses the setters, so the rebuild
    // they would request is requested here.
    void BaseMeshEffect::OnDidApplyAnimationProperties()
    {
        Graphic* graphic = GetGraphic();
        if (IsLiveEffectObject(graphic))
            graphic->SetVerticesDirty();
    }

    // Adapts a plain Mesh to the VertexHelper form that subclasses implement: load, modify, write
    // back. If the effect throws a managed exception, the helper is disposed and the exception
    // continues; when ModifyMeshHelper is the one that throws, FillMesh has not run.
    void BaseMeshEffect::ModifyMesh(Mesh* mesh)
    {
        auto* vh = ostrel::New<VertexHelper>(mesh);
        try
        {
            ModifyMeshHelper(vh);
            vh->FillMesh(mesh);
        }
        catch (const ostrel::ManagedException&)
        {
            vh->Dispose();
            throw;
        }
        vh->Dispose();
    }

    // ---- shadow -------------------------------------------------------------------------------

    void Shadow::_ctor()
    {
        // Defaults to half-transparent black, one unit right and one unit down.
        m_EffectColor = Color{0.0f, 0.0f, 0.0f, 0.5f};
        m_EffectDistance = Vector2{1.0f, -1.0f};
        m_UseGraphicAlpha = true;
    }

    void Shadow::SetEffectColor(Color value)
    {
        m_EffectColor = value;
        Graphic* graphic = GetGraphic();
        if (IsLiveEffectObject(graphic))
            graphic->SetVerticesDirty();
    }

    void Shadow::SetEffectDistance(Vector2 value)
    {
        // Clamping precedes the comparison, so two different values beyond the same limit count as
        // equal and the second causes no rebuild.
        value.x = Mathf::Clamp(value.x, -kMaxEffectDistance, kMaxEffectDistance);
        value.y = Mathf::Clamp(value.y, -kMaxEffectDistance, kMaxEffectDistance);
        if (Vector2::op_Equality(m_EffectDistance, value))
            return;
        m_EffectDistance = value;
        Graphic* graphic = GetGraphic();
        if (IsLiveEffectObject(graphic))
            graphic->SetVerticesDirty();
    }

    void Shadow::SetUseGraphicAlpha(bool value)
    {
        m_UseGraphicAlpha = value;
        Graphic* graphic = GetGraphic();
        if (IsLiveEffectObject(graphic))
            graphic->SetVerticesDirty();
    }

    // Adds a shifted, tinted copy of the vertices in [start, end). The untouched vertex is
    // appended and the shadow overwrites its old slot, so shadows come earlier in the list and are
    // drawn beneath. With six vertices and range 0 to 6, slots 0 to 5 become shadow and 6 to 11
    // hold the originals.
    void Shadow::ApplyShadowZeroAlloc(List<UIVertex>* verts, Color32 color, int32_t start, int32_t end, float x,
        float y)
    {
        const int32_t needed = verts->get_Count() + end - start;
        if (verts->get_Capacity() < needed)
            verts->set_Capacity(needed);
        for (int32_t i = start; i < end; ++i)
        {
            UIVertex vertex = verts->get_Item(i);
            verts->Add(vertex);
            vertex.position.x += x;
            vertex.position.y += y;
            Color32 shadow = color;
            if (m_UseGraphicAlpha)
                shadow.a = uint8_t(int32_t(shadow.a) * int32_t(verts->get_Item(i).color.a) / 255);
            vertex.color = shadow;
            verts->set_Item(i, vertex);
        }
    }

    void Shadow::ModifyMeshHelperImpl(VertexHelper* vh)
    {
        if (!IsActive())
            return;
        PooledList<UIVertex> output;
        vh->GetUIVertexStream(output.list);
        ApplyShadowZeroAlloc(output.list, EffectColor32(m_EffectColor), 0, output.list->get_Count(), m_EffectDistance.x,
            m_EffectDistance.y);
        // The stream already includes the original triangles, so the helper is emptied first to
        // avoid drawing them twice.
        vh->Clear();
        vh->AddUIVertexTriangleStream(output.list);
    }

    // ---- outline ------------------------------------------------------------------------------

    void Outline::ModifyMeshHelperImpl(VertexHelper* vh)
    {
        if (!IsActive())
            return;
        PooledList<UIVertex> output;
        List<UIVertex>* verts = output.list;
        vh->GetUIVertexStream(verts);
        const int32_t n = verts->get_Count();
        // Four shadow passes plus the original make five blocks. Reserving them together spares
        // the passes from growing the list one after another.
        if (verts->get_Capacity() < n * 5)
            verts->set_Capacity(n * 5);
        const Color32 color = EffectColor32(m_EffectColor);
        const float dx = m_EffectDistance.x;
        const float dy = m_EffectDistance.y;
        // Each pass takes the block appended by the one before, which holds the untouched
        // originals, so offsets and alpha do not accumulate. For n = 6 the shadows fill slots 0 to
        // 23, one diagonal per block, and the originals end in 24 to 29, drawn on top.
        ApplyShadowZeroAlloc(verts, color, 0, n, dx, dy);
        ApplyShadowZeroAlloc(verts, color, n, n * 2, dx, -dy);
        ApplyShadowZeroAlloc(verts, color, n * 2, n * 3, -dx, dy);
        ApplyShadowZeroAlloc(verts, color, n * 3, n * 4, -dx, -dy);
        vh->Clear();
        vh->AddUIVertexTriangleStream(verts);
    }

    // ---- position as uv1 ----------------------------------------------------------------------

    void PositionAsUV1::ModifyMeshHelperImpl(VertexHelper* vh)
    {
        UIVertex vertex{};
        for (int32_t i = 0; i < vh->GetCurrentVertCount(); ++i)
        {
            vh->PopulateUIVertex(&vertex, i);
            vertex.uv1 = Vector2{vertex.position.x, vertex.position.y};
            vh->SetUIVertex(vertex, i);
        }
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::BaseMeshEffect, LudexEngine::EventSystems::UiBehaviour, Abstract)
{
    // ModifyMesh is registered twice under one managed name: the Mesh overload, implemented here,
    // and the abstract VertexHelper overload, which C++ calls ModifyMeshHelper. An effect
    // overrides the second.
    OSTREL_IMPLEMENTS(LudexEngine::UI::IMeshModifier)
    OSTREL_FIELD(m_Graphic, Private | NotSerialized)
    OSTREL_METHOD(GetGraphic, Protected)
    OSTREL_METHODS(OnEnable, OnDisable, OnDidApplyAnimationProperties, ModifyMesh)
    ostrel_b.template Abstract<&Self::OstrelDispatches_ModifyMeshHelper, decltype(&Self::ModifyMeshHelperImpl)>(
        "ModifyMesh");
}

OSTREL_CLASS(LudexEngine::UI::Shadow, LudexEngine::UI::BaseMeshEffect)
{
    OSTREL_FIELD(m_EffectColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_EffectDistance, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_UseGraphicAlpha, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(GetEffectColor, SetEffectColor, GetEffectDistance, SetEffectDistance, GetUseGraphicAlpha,
        SetUseGraphicAlpha, ApplyShadowZeroAlloc, ApplyShadow)
    ostrel_b.template Override<&Self::ModifyMeshHelperImpl>("ModifyMesh");
}

OSTREL_CLASS(LudexEngine::UI::Outline, LudexEngine::UI::Shadow)
{
    // Colour, distance and the alpha switch are inherited from Shadow, so its setters also rebuild
    // an outline.
    OSTREL_CTOR()
    ostrel_b.template Override<&Self::ModifyMeshHelperImpl>("ModifyMesh");
}

OSTREL_CLASS(LudexEngine::UI::PositionAsUV1, LudexEngine::UI::BaseMeshEffect)
{
    OSTREL_CTOR()
    ostrel_b.template Override<&Self::ModifyMeshHelperImpl>("ModifyMesh");
}

OSTREL_CLASS(LudexEngine::UI::BaseVertexEffect, LudexEngine::EventSystems::UiBehaviour, Abstract)
{
    // An obsolete marker applies to what precedes it: this one to the class, the last one to
    // ModifyVertices.
    UI_OBSOLETE("Use BaseMeshEffect instead")
    OSTREL_CTOR()
    OSTREL_ABSTRACT(ModifyVertices)
    UI_OBSOLETE("Use BaseMeshEffect.ModifyMeshes instead")
}

OSTREL_INTERFACE(LudexEngine::UI::IVertexModifier)
{
    UI_OBSOLETE("Use IMeshModifier instead")
    OSTREL_ABSTRACT(ModifyVertices)
    UI_OBSOLETE("use IMeshModifier.ModifyMesh (VertexHelper verts)  instead")
}
