/*
 * Turns a component's text into a mesh and hands that mesh to the MeshRenderer on the same game
 * object. Waking on an active object, or changing the text, font or alignment, runs a full
 * rebuild: UTF-8 becomes UTF-16, the shared generator lays it out, and the resulting quads are
 * scaled, flipped in y and copied into the mesh. The component owns the mesh, creates it on first
 * need and refers to it by instance ID, so every use resolves that ID again. The renderer is
 * likewise looked up each time, and text without one still builds its mesh.
 */
#include "Modules/TextRendering/TextMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/UTF8.h"

namespace TextRenderingPrivate
{
    LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(TextMesh, Component, 102, "TextRenderingPrivate", "TextRendering",
        &ProduceObjectOfType<TextMesh>, false, false, &TextMesh::InitializeClass, nullptr, nullptr)
}
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(TextRenderingPrivate::TextMesh)

namespace TextRenderingPrivate
{
    namespace
    {
        // Counts UTF-8 bytes, not characters, so text with multi-byte characters reaches the limit
        // with fewer characters.
        constexpr size_t kMaxTextMeshBytes = 16383;
        constexpr uint32_t kHiddenAndNeverSaved = 61;

        // An instance ID rather than a pointer, so a font that has since been destroyed resolves
        // to null and is looked up again. 0 means none found yet, in which case the next call
        // searches again.
        int32_t s_DefaultFont = 0;

        // Looked up once and remembered.
        TextRendering::Font* TextMeshDefaultFont()
        {
            PPtr<TextRendering::Font> remembered;
            remembered.SetInstanceID(s_DefaultFont);
            if (TextRendering::Font* font = remembered)
                return font;
            TextRendering::Font* font = TextRendering::GetBuiltinDefaultFont();
            s_DefaultFont = font != nullptr ? font->GetInstanceID() : 0;
            return font;
        }

        // Null when the component has no game object or the object has no MeshRenderer; callers
        // must handle both.
        MeshRenderer* RendererOf(const Component& component)
        {
            GameObject* gameObject = component.GetGameObjectPtr();
            return gameObject != nullptr ? gameObject->QueryComponent<MeshRenderer>() : nullptr;
        }

        // Lets a renderer that is added after the text still receive the mesh and a material. The
        // cast holds because the callback is registered with TextMesh as the receiver type.
        void TextMeshOnDidAddComponent(void* receiver, int32_t, MessageArgument&)
        {
            static_cast<TextMesh*>(receiver)->SetupMeshRenderer();
        }

        // Translation (tx, ty, tz), then scale (s, -s, s).
        struct TextMeshTransform
        {
            // Layout y grows downward, so y is subtracted: with ty = 1 and s = 0.5, a point at y =
            // 4 lands at 1 - 4 * 0.5 = -1. The translation is not multiplied by s here, so it must
            // already be in scaled units.
            float tx, ty, tz, s;
            Vector3f Apply(const Vector3f& p) const { return Vector3f(tx + p.x * s, ty - p.y * s, tz + p.z * s); }
        };
    }

    TextMesh::TextMesh(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

    TextMesh::~TextMesh() = default;

    void TextMesh::InitializeClass()
    {
        GetMessageHandler().RegisterMessageCallback(TypeOf<TextMesh>(), kOnDidAddComponent, &TextMeshOnDidAddComponent,
            TypeOf<Component>());
    }

    void TextMesh::Reset()
    {
        Super::Reset();
        m_OffsetZ = 0.0f;
        m_Alignment = 0;
        m_Anchor = 0;
        m_CharacterSize = 1.0f;
        m_LineSpacing = 1.0f;
        m_TabSize = 4.0f;
    }

    void TextMesh::WillDestroy()
    {
        // The mesh belongs to this component, so it is destroyed along with it.
        if (Mesh* mesh = GetMesh())
            Object::DestroyObject(mesh);
        m_Mesh = 0;
        Super::WillDestroy();
    }

    Mesh* TextMesh::GetMesh() const
    {
        PPtr<Mesh> mesh;
        mesh.SetInstanceID(m_Mesh);
        return mesh;
    }

    // Makes a new mesh when none exists or the old one no longer resolves. The instance ID can
    // therefore change between calls, and a renderer has to be given the current one again.
    Mesh& TextMesh::GetOrMakeMesh()
    {
        if (Mesh* mesh = GetMesh())
            return *mesh;
        auto* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->Reset();
        mesh->AwakeFromLoad(4);
        mesh->SetHideFlags(kHiddenAndNeverSaved);
        m_Mesh = mesh->GetInstanceID();
        return *mesh;
    }

    // Falls back to the built-in font when none is set or the set one no longer resolves. Can
    // still be null if there is no built-in font.
    TextRendering::Font* TextMesh::GetFont() const
    {
        if (TextRendering::Font* font = m_Font)
            return font;
        return TextMeshDefaultFont();
    }

    void TextMesh::AwakeFromLoad(int32_t awakeMode)
    {
        Super::AwakeFromLoad(awakeMode);
        GameObject* gameObject = GetGameObjectPtr();
        // Nothing is built here while the object is inactive. The setters make no such check and
        // rebuild regardless.
        if (gameObject == nullptr || !gameObject->IsActive())
            return;
        SetupMeshRenderer();
        ApplyToMesh();
    }

    void TextMesh::SetupMeshRenderer()
    {
        MeshRenderer* renderer = RendererOf(*this);
        if (renderer == nullptr)
            return;
        renderer->SetMeshFromFilter(GetOrMakeMesh().GetInstanceID());
        if (renderer->GetMaterialCount() < 1)
            return;
        PPtr<Object> first;
        first.SetInstanceID(renderer->GetMaterial(0));
        // Slot 0 is filled only when its material resolves to nothing, so an assigned material is
        // kept.
        if (static_cast<Object*>(first) == nullptr)
            if (TextRendering::Font* font = GetFont())
                renderer->SetMaterial(font->GetDefaultMaterialInstanceID(), 0);
    }

    void TextMesh::SetText(const core::string& text)
    {
        if (text.view() == m_Text.view())
            return;
        m_Text = text;
        ApplyToMesh();
    }

    void TextMesh::SetFont(TextRendering::Font* font)
    {
        const int32_t id = font != nullptr ? font->GetInstanceID() : 0;
        // Compares stored IDs, not resolved fonts: passing null when no font is set counts as no
        // change, even though the default font is the one drawn.
        if (id == m_Font.GetInstanceID())
            return;
        m_Font.SetInstanceID(id);
        ApplyToMesh();
    }

    void TextMesh::SetAlignment(int16_t alignment)
    {
        if (alignment == m_Alignment)
            return;
        m_Alignment = alignment;
        ApplyToMesh();
    }

    void TextMesh::ApplyToMesh()
    {
        Mesh& mesh = GetOrMakeMesh();
        TextRendering::Font* font = GetFont();
        ++m_RebuildCount;
        size_t bytes = m_Text.size();
        if (bytes > kMaxTextMeshBytes)
        {
            constexpr int kTooLongLogLine = 181;
            LUDEX_LOG_AT(kLogModeError, "Modules/TextRendering/Public/TextMesh", kTooLongLogLine,
                "String too long for TextMesh (length %zu). Cutting off characters.", bytes);
            bytes = kMaxTextMeshBytes;
        }
        // UTF-16 never needs more units than UTF-8 has bytes: one to three bytes give one unit,
        // four bytes give two. The extra element keeps the buffer non-empty for empty text.
        std::vector<uint16_t> units(bytes + 1);
        size_t count = 0;
        ConvertUTF8ToUTF16(m_Text.c_str(), bytes, units.data(), &count);

        TextMeshGeneratorSettings settings;
        settings.font = font;
        settings.anchor = m_Anchor;
        settings.alignment = m_Alignment;
        settings.richText = m_RichText;
        settings.flags = 0;
        settings.color = m_Color;
        settings.fontSize = m_FontSize;
        settings.tabSize = m_TabSize;
        settings.lineSpacing = m_LineSpacing;
        settings.fontStyle = m_FontStyle;
        settings.lifetime = 5;
        // None too when the layout's scripts destroyed the font: nothing of it is read then.
        TextMeshGenerator* generator = GetTextMeshGenerator(units.data(), int32_t(count), settings);
        // Cleared before the checks, so a failed layout leaves an empty mesh instead of the
        // previous text.
        mesh.Clear(false);
        if (generator == nullptr || font == nullptr)
            return;

        const Rectf bounds = generator->GetBounds();
        Vector2f origin = generator->GetTextOffset(Rectf(0.0f, 0.0f, -bounds.width, 2.0f * bounds.height));
        // Shifts the origin by the alignment, still in layout units: for bounds 10 wide, alignment
        // 1 adds 5 and alignment 2 adds 10.
        if (m_Alignment == 1)
            origin.x += bounds.width / 2.0f;
        else if (m_Alignment == 2)
            origin.x += bounds.width;
        const float s = m_CharacterSize * (font->GetImpl() != nullptr ? font->GetImpl()->m_PixelScale : 1.0f);
        // The origin is scaled by s as well, so x becomes (origin.x + p.x) * s and y becomes
        // (origin.y - p.y) * s. The z offset is used as it stands, independent of character size.
        const TextMeshTransform m{origin.x * s, origin.y * s, m_OffsetZ, s};

        const dynamic_array<TextVertex>& source = generator->GetVertices();
        // The mesh takes separate arrays, so the interleaved vertices are split up with their
        // order kept.
        std::vector<Vector3f> positions(source.size());
        std::vector<ColorRGBA32> colors(source.size());
        std::vector<Vector2f> uvs(source.size());
        for (size_t i = 0; i < source.size(); ++i)
        {
            positions[i] = m.Apply(source[i].position);
            colors[i] = source[i].color;
            uvs[i] = source[i].uv;
        }
        const uint32_t vertexCount = uint32_t(source.size());
        mesh.SetVertices(positions.data(), vertexCount);
        mesh.SetColors(colors.data(), vertexCount);
        mesh.SetUVs(0, uvs.data(), vertexCount);
        // Without indices the vertices are of no use, so the mesh is emptied again.
        if (!generator->BuildMeshIndices(mesh, 0))
            mesh.Clear(false);

        // Maps two opposite corners of the layout bounds. The y flip puts b below a, hence the
        // absolute values for the half sizes: y = 0, height 4, s = 0.5 and ty = 1 give a.y = 1 and
        // b.y = -1, so center 0 and half height 1.
        const Vector3f a = m.Apply(Vector3f(bounds.x, bounds.y, 0.0f));
        const Vector3f b = m.Apply(Vector3f(bounds.x + bounds.width, bounds.y + bounds.height, 0.0f));
        const Vector3f center((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, m_OffsetZ);
        mesh.SetBounds(AABB(center, Vector3f(std::fabs(b.x - a.x) / 2.0f, std::fabs(b.y - a.y) / 2.0f, 0.0f)));
        // The mesh may have been created during this call, so the renderer is given its ID again.
        if (MeshRenderer* renderer = RendererOf(*this))
            renderer->SetMeshFromFilter(mesh.GetInstanceID());
    }

    template<class TransferFunction>
    void TextMesh::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Text, "m_Text");
        // The text has variable length, so the stream is realigned before the fixed-size fields
        // that follow.
        transfer.Align();
        transfer.Transfer(m_OffsetZ, "m_OffsetZ");
        transfer.Transfer(m_CharacterSize, "m_CharacterSize");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_TabSize, "m_TabSize");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle", 0x800000);
        transfer.Transfer(m_RichText, "m_RichText");
        transfer.Transfer(m_Font, "m_Font");
        StoredColor32 color{m_Color};
        transfer.Transfer(color, "m_Color");
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(TextMesh)
}
