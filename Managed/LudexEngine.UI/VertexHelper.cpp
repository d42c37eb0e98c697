// The vertex helper: vertex streams and triangles in pooled lists, written into a mesh.
#include "Managed/LudexEngine.UI/UiGraphics.h"

namespace LudexEngine::UI
{
    void VertexHelper::_cctor()
    {
        // These defaults serve the AddVert overload that takes just a position, a color and one
        // uv: the normal points along negative z and the tangent along positive x.
        s_DefaultNormal = Vector3{0.0f, 0.0f, -1.0f};
        s_DefaultTangent = Vector4{1.0f, 0.0f, 0.0f, -1.0f};
    }

    // Fetches the lists from the pool on first use. The eight vertex lists run in parallel, so
    // entry i of each describes the same vertex and their lengths have to stay equal; m_Indices
    // holds three entries per triangle and has its own length.
    void VertexHelper::InitializeListIfRequired()
    {
        if (m_ListsInitialized)
            return;
        m_Positions = ListPool::Get<Vector3>();
        m_Colors = ListPool::Get<Color32>();
        m_Uv0S = ListPool::Get<Vector2>();
        m_Uv1S = ListPool::Get<Vector2>();
        m_Uv2S = ListPool::Get<Vector2>();
        m_Uv3S = ListPool::Get<Vector2>();
        m_Normals = ListPool::Get<Vector3>();
        m_Tangents = ListPool::Get<Vector4>();
        m_Indices = ListPool::Get<int32_t>();
        m_ListsInitialized = true;
    }

    // Hands the lists back to the pool. A second call does nothing, and a helper used again
    // afterwards fetches new lists because the flag is reset.
    void VertexHelper::Dispose()
    {
        if (!m_ListsInitialized)
            return;
        ListPool::Release<Vector3>(m_Positions);
        ListPool::Release<Color32>(m_Colors);
        ListPool::Release<Vector2>(m_Uv0S);
        ListPool::Release<Vector2>(m_Uv1S);
        ListPool::Release<Vector2>(m_Uv2S);
        ListPool::Release<Vector2>(m_Uv3S);
        ListPool::Release<Vector3>(m_Normals);
        ListPool::Release<Vector4>(m_Tangents);
        ListPool::Release<int32_t>(m_Indices);
        // The references have to go once the lists are released, since the pool may give the same
        // lists to another user. The count getters also rely on null here to report 0.
        m_Positions = nullptr;
        m_Colors = nullptr;
        m_Uv0S = nullptr;
        m_Uv1S = nullptr;
        m_Uv2S = nullptr;
        m_Uv3S = nullptr;
        m_Normals = nullptr;
        m_Tangents = nullptr;
        m_Indices = nullptr;
        m_ListsInitialized = false;
    }

    // Empties the lists but keeps them, so the helper can be refilled without going back to the
    // pool. Lists that were never fetched need no clearing.
    void VertexHelper::Clear()
    {
        if (!m_ListsInitialized)
            return;
        m_Positions->Clear();
        m_Colors->Clear();
        m_Uv0S->Clear();
        m_Uv1S->Clear();
        m_Uv2S->Clear();
        m_Uv3S->Clear();
        m_Normals->Clear();
        m_Tangents->Clear();
        m_Indices->Clear();
    }

    // Answers 0 before first use and after Dispose without fetching lists from the pool.
    int32_t VertexHelper::GetCurrentVertCount()
    {
        return m_Positions.Get() != nullptr ? m_Positions->get_Count() : 0;
    }

    int32_t VertexHelper::GetCurrentIndexCount()
    {
        return m_Indices.Get() != nullptr ? m_Indices->get_Count() : 0;
    }

    // Copies vertex i out of the streams. Changes to the copy reach the helper through SetUIVertex
    // with the same index; both need an i below the current vertex count.
    void VertexHelper::PopulateUIVertex(UIVertex* vertex, int32_t i)
    {
        InitializeListIfRequired();
        vertex->position = m_Positions->get_Item(i);
        vertex->color = m_Colors->get_Item(i);
        vertex->uv0 = m_Uv0S->get_Item(i);
        vertex->uv1 = m_Uv1S->get_Item(i);
        vertex->uv2 = m_Uv2S->get_Item(i);
        vertex->uv3 = m_Uv3S->get_Item(i);
        vertex->normal = m_Normals->get_Item(i);
        vertex->tangent = m_Tangents->get_Item(i);
    }

    void VertexHelper::SetUIVertex(UIVertex vertex, int32_t i)
    {
        InitializeListIfRequired();
        m_Positions->set_Item(i, vertex.position);
        m_Colors->set_Item(i, vertex.color);
        m_Uv0S->set_Item(i, vertex.uv0);
        m_Uv1S->set_Item(i, vertex.uv1);
        m_Uv2S->set_Item(i, vertex.uv2);
        m_Uv3S->set_Item(i, vertex.uv3);
        m_Normals->set_Item(i, vertex.normal);
        m_Tangents->set_Item(i, vertex.tangent);
    }

    // Copies the streams into the mesh and leaves the helper's own lists as they are, so the
    // caller still has to clear or dispose them.
    void VertexHelper::FillMesh(Mesh* mesh)
    {
        InitializeListIfRequired();
        // The mesh is emptied before the size check, so when the exception is thrown the mesh has
        // already lost its old contents. The largest vertex count that passes is 64999.
        mesh->Clear();
        if (m_Positions->get_Count() >= 65000)
            ostrel::ThrowNew("System", "ArgumentException", "Mesh can not have more than 65000 vertices");
        mesh->SetVertices(m_Positions);
        mesh->SetColors(m_Colors);
        mesh->SetUVs(0, m_Uv0S);
        mesh->SetUVs(1, m_Uv1S);
        mesh->SetUVs(2, m_Uv2S);
        mesh->SetUVs(3, m_Uv3S);
        mesh->SetNormals(m_Normals);
        mesh->SetTangents(m_Tangents);
        // The triangles refer to vertices by index, so they are set after the vertex streams, and
        // the bounds are computed last from the finished data.
        mesh->SetTriangles(m_Indices, 0);
        mesh->RecalculateBounds();
    }

    // The other AddVert overloads all end up here. One entry goes to each of the eight vertex
    // lists, which is what keeps them the same length.
    void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector2 uv2, Vector2 uv3,
        Vector3 normal, Vector4 tangent)
    {
        InitializeListIfRequired();
        m_Positions->Add(position);
        m_Colors->Add(color);
        m_Uv0S->Add(uv0);
        m_Uv1S->Add(uv1);
        m_Uv2S->Add(uv2);
        m_Uv3S->Add(uv3);
        m_Normals->Add(normal);
        m_Tangents->Add(tangent);
    }

    void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal,
        Vector4 tangent)
    {
        AddVert(position, color, uv0, uv1, Vector2{0.0f, 0.0f}, Vector2{0.0f, 0.0f}, normal, tangent);
    }

    void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0)
    {
        AddVert(position, color, uv0, Vector2{0.0f, 0.0f}, s_DefaultNormal, s_DefaultTangent);
    }

    void VertexHelper::AddVert(UIVertex v)
    {
        AddVert(v.position, v.color, v.uv0, v.uv1, v.uv2, v.uv3, v.normal, v.tangent);
    }

    void VertexHelper::AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2)
    {
        InitializeListIfRequired();
        m_Indices->Add(idx0);
        m_Indices->Add(idx1);
        m_Indices->Add(idx2);
    }

    // Adds the first four entries as two triangles that share the diagonal from the first corner
    // to the third. With 8 vertices already present the indices are 8, 9, 10 and 10, 11, 8. The
    // corners therefore have to come in order around the quad.
    void VertexHelper::AddUIVertexQuad(ostrel::Array<UIVertex>* verts)
    {
        const int32_t start = GetCurrentVertCount();
        for (int32_t i = 0; i < 4; ++i)
        {
            // A null array throws before anything is added. An array shorter than four throws at
            // the first absent corner, after the earlier corners were added but before any
            // triangle. Entries past the fourth are ignored.
            if (verts == nullptr)
                ostrel_aot_throw_null_reference();
            if (i >= verts->Length())
                ostrel::ThrowNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
            const UIVertex& v = (*verts)[i];
            // This overload writes zero for uv2 and uv3, so those two channels of the input
            // corners are not carried over.
            AddVert(v.position, v.color, v.uv0, v.uv1, v.normal, v.tangent);
        }
        AddTriangle(start, start + 1, start + 2);
        AddTriangle(start + 2, start + 3, start);
    }

    // Either argument may be null, and that half is then skipped.
    void VertexHelper::AddUIVertexStream(List<UIVertex>* verts, List<int32_t>* indices)
    {
        InitializeListIfRequired();
        if (verts != nullptr)
            CanvasRenderer::AddUIVertexStream(verts, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Uv2S, m_Uv3S, m_Normals,
                m_Tangents);
        if (indices == nullptr)
            return;
        // The indices are appended unchanged, with no offset for vertices already in the helper,
        // so the caller has to number them against the helper's full vertex list.
        const int32_t count = indices->get_Count();
        for (int32_t i = 0; i < count; ++i)
            m_Indices->Add(indices->get_Item(i));
    }

    // Unlike AddUIVertexStream, this takes no index list: the split call fills m_Indices as well
    // as the vertex lists.
    void VertexHelper::AddUIVertexTriangleStream(List<UIVertex>* verts)
    {
        if (verts == nullptr)
            return;
        InitializeListIfRequired();
        CanvasRenderer::SplitUIVertexStreams(verts, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Uv2S, m_Uv3S, m_Normals,
            m_Tangents, m_Indices);
    }

    // The opposite direction: the helper's lists are the source and the stream passed in is the
    // destination.
    void VertexHelper::GetUIVertexStream(List<UIVertex>* stream)
    {
        if (stream == nullptr)
            return;
        InitializeListIfRequired();
        CanvasRenderer::CreateUIVertexStream(stream, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Uv2S, m_Uv3S, m_Normals,
            m_Tangents, m_Indices);
    }
}

// clang-format off

OSTREL_CLASS(LudexEngine::UI::VertexHelper, System::Object, Sealed)
{
    // AddVert is overloaded, so it is registered once per signature, while the other methods can
    // be listed by name.
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_FIELD(s_DefaultNormal, Private | ReadOnly)
    OSTREL_FIELD(s_DefaultTangent, Private | ReadOnly)
    OSTREL_FIELD(m_Positions, Private)
    OSTREL_FIELD(m_Colors, Private)
    OSTREL_FIELD(m_Uv0S, Private)
    OSTREL_FIELD(m_Uv1S, Private)
    OSTREL_FIELD(m_Uv2S, Private)
    OSTREL_FIELD(m_Uv3S, Private)
    OSTREL_FIELD(m_Normals, Private)
    OSTREL_FIELD(m_Tangents, Private)
    OSTREL_FIELD(m_Indices, Private)
    OSTREL_FIELD(m_ListsInitialized, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_METHODS(Dispose, Clear, GetCurrentVertCount, GetCurrentIndexCount, PopulateUIVertex, SetUIVertex,
        FillMesh, AddTriangle, AddUIVertexQuad, AddUIVertexStream, AddUIVertexTriangleStream, GetUIVertexStream,
        InitializeListIfRequired)
    OSTREL_OVERLOAD(AddVert, void(LudexEngine::Vector3, LudexEngine::Color32, LudexEngine::Vector2,
        LudexEngine::Vector2, LudexEngine::Vector2, LudexEngine::Vector2, LudexEngine::Vector3, LudexEngine::Vector4))
    OSTREL_OVERLOAD(AddVert, void(LudexEngine::Vector3, LudexEngine::Color32, LudexEngine::Vector2,
        LudexEngine::Vector2, LudexEngine::Vector3, LudexEngine::Vector4))
    OSTREL_OVERLOAD(AddVert, void(LudexEngine::Vector3, LudexEngine::Color32, LudexEngine::Vector2))
    OSTREL_OVERLOAD(AddVert, void(LudexEngine::UI::UIVertex))
}
