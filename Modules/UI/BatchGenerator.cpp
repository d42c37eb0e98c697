/*
 * Groups a sorted run of draw instructions into batches and sub-batches in a single forward pass.
 * An outer loop opens a batch per material and opacity, a middle loop opens sub-batches within it,
 * and an inner loop takes instructions until the state changes or the vertex limit is reached.
 * Each sub-batch gets a property sheet filled from its first instruction, while running vertex and
 * index totals give each geometry item its place in the shared buffers. Instruction order is kept,
 * so equal states that are not adjacent stay apart.
 */
#include "Modules/UI/BatchGenerator.h"

#include <cmath>
#include <mutex>

#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/TextureSettings.h"

namespace BatchGenerator
{
    namespace
    {
        struct PropertyIds
        {
            FastPropertyName mainTex, mainTexTexelSize, alphaTex, textureSampleAdd, useClipRect, clipRect;
        };
        PropertyIds s_Ids;
        std::once_flag s_IdsOnce;

        // Walks four floats starting at x, so it relies on x, y, z and w lying next to each other
        // in that order.
        bool SameClip(const UIDrawInstruction& a, const UIDrawInstruction& b)
        {
            const float* ca = &a.clipRect.x;
            const float* cb = &b.clipRect.x;
            for (int i = 0; i < 4; ++i)
                if (std::fabs(ca[i] - cb[i]) > 1e-6f)
                    return false;
            return true;
        }

        // Whether s may join the sub-batch that q opened.
        bool JoinsSubBatch(const UIDrawInstruction& q, const UIDrawInstruction& s)
        {
            if (s.isNestedCanvas || s.materialID != q.materialID || s.clipEnabled != q.clipEnabled ||
                s.textureID != q.textureID || s.textureSampleAdd != q.textureSampleAdd || s.opaque != q.opaque)
                return false;
            // Without clipping the rectangles are not compared, since FillSheet ignores them too.
            return !q.clipEnabled || SameClip(q, s);
        }

        // Clears the sheet first because sheets are reused between runs. The clip rectangle turns
        // from position and size into two corners: x 10, y 20, width 100, height 50 becomes (10,
        // 20, 110, 70). Without clipping the corners are infinite, so they cut nothing off.
        void FillSheet(ShaderPropertySheet& sheet, const UIDrawInstruction& q)
        {
            sheet.Clear();
            sheet.SetTextureWithId(s_Ids.mainTex.index, uint32_t(q.textureID), kTexDim2D);
            sheet.SetVector(s_Ids.mainTexTexelSize.index, q.texelSizeVector);
            sheet.SetTextureWithId(s_Ids.alphaTex.index, uint32_t(q.alphaTextureID), kTexDim2D);
            const float add = q.textureSampleAdd ? 1.0f : 0.0f;
            sheet.SetVector(s_Ids.textureSampleAdd.index, Vector4f(add, add, add, 0.0f));
            sheet.SetFloat(s_Ids.useClipRect.index, q.clipEnabled ? 1.0f : 0.0f);
            if (q.clipEnabled)
                sheet.SetVector(s_Ids.clipRect.index,
                    Vector4f(q.clipRect.x, q.clipRect.y, q.clipRect.x + q.clipRect.z, q.clipRect.y + q.clipRect.w));
            else
                sheet.SetVector(s_Ids.clipRect.index, Vector4f(-kInfinity, -kInfinity, kInfinity, kInfinity));
        }

    }

    // Alpha is only multiplied, never converted: 0.5 with a group alpha of 0.5 gives 0.25 in
    // either colour space.
    Vector4f GeometryItemColor(const Vector4f& color, float alpha, bool linear)
    {
        Vector4f c = color;
        if (linear)
        {
            c.x = GammaToLinearChannel(c.x);
            c.y = GammaToLinearChannel(c.y);
            c.z = GammaToLinearChannel(c.z);
        }
        c.w = color.w * alpha;
        return c;
    }

    void InitializePropertyIds()
    {
        // The ids are shared by all callers, and call_once lets several threads arrive here at
        // once: one resolves the names, the others wait for it.
        std::call_once(s_IdsOnce, [] {
            s_Ids.mainTex.Init("_MainTex");
            s_Ids.mainTexTexelSize.Init("_MainTex_TexelSize");
            s_Ids.alphaTex.Init("_AlphaTex");
            s_Ids.textureSampleAdd.Init("_TextureSampleAdd");
            s_Ids.useClipRect.Init("_UseClipRect");
            s_Ids.clipRect.Init("_ClipRect");
        });
    }

    int32_t UseClipRectId()
    {
        InitializePropertyIds();
        return s_Ids.useClipRect.index;
    }

    float GammaToLinearChannel(float c)
    {
        // The standard sRGB curve, linear near black: 0.5 gives about 0.214. Values above 1 follow
        // a plain 2.2 power instead, so 2 gives about 4.59.
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        if (c == 1.0f)
            return 1.0f;
        return std::pow(c, 2.2f);
    }

    void GenerateBatches(CanvasBatchData& batchData, const UIDrawInstruction* instructions, UIGeometryItem* items,
        int count)
    {
        InitializePropertyIds();
        MinMaxAABB bounds;
        const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
        uint32_t V = 0, I = 0;
        int p = 0;
        while (p < count)
        {
            CanvasBatch& batch = batchData.batches.push_back();
            batch = CanvasBatch{0, 0, 0, 0, 0};
            const UIDrawInstruction& first = instructions[p];
            // A nested canvas takes a batch of its own with kind 1 and no sub-batches. It ends the
            // batch before it, so what follows it cannot merge with what came earlier.
            if (first.isNestedCanvas)
            {
                batch.kind = 1;
                items[p].valid = 0;
                ++p;
                continue;
            }
            batch.materialID = first.materialID;
            batch.opaque = first.opaque ? 1 : 0;
            batch.firstSubBatch = batchData.usedSubBatches;
            int q = p;
            while (q < count &&
                (q == p ||
                    (!instructions[q].isNestedCanvas && instructions[q].materialID == first.materialID &&
                        instructions[q].opaque == first.opaque)))
            {
                // Sub-batches left from earlier runs are taken up again with their sheets; the
                // array grows only when all of them are in use.
                if (batchData.usedSubBatches == int32_t(batchData.subBatches.size()))
                    batchData.subBatches.push_back(CanvasSubBatch());
                CanvasSubBatch& sub = batchData.subBatches[batchData.usedSubBatches++];
                // A count of 2 or more means something else still holds the sheet. Refilling it
                // would change that holder's values, so this reference is given up and a new sheet
                // made.
                if (sub.properties == nullptr || sub.properties->refCount.load(std::memory_order_acquire) >= 2)
                {
                    if (sub.properties != nullptr)
                        sub.properties->Release();
                    sub.properties = UIPropertySheet::Create();
                }
                const UIDrawInstruction& head = instructions[q];
                FillSheet(sub.properties->sheet, head);
                // Indices take 2 bytes each: after 300 vertices and 450 indices the next sub-batch
                // starts at index byte 900 and base vertex 300.
                sub.range = DrawBuffersRange{0, 2 * I, 0, V, 0, 0, 0, 0};
                uint32_t T = 0;
                int s = q;
                for (; s < count; ++s)
                {
                    const UIDrawInstruction& next = instructions[s];
                    if (s != q && !JoinsSubBatch(head, next))
                        break;
                    if (next.valid)
                    {
                        // T counts this sub-batch's vertices only. With 60000 taken, an
                        // instruction of 6000 would make 66000, so the loop stops and that
                        // instruction opens the next sub-batch.
                        if (T + next.subMesh.vertexCount > 65535)
                        {
                            // Too large for any sub-batch on its own: it is left out.
                            if (T == 0)
                            {
                                items[s].valid = 0;
                                continue;
                            }
                            break;
                        }
                        UIGeometryItem& item = items[s];
                        item.meshData = next.mesh;
                        item.firstVertex = next.subMesh.firstVertex;
                        item.vertexCount = next.subMesh.vertexCount;
                        item.firstIndexByte = next.subMesh.firstByte;
                        item.indexCount = next.subMesh.indexCount;
                        item.matrix = next.matrix;
                        item.color = GeometryItemColor(next.color, next.alpha, linear);
                        item.baseVertex = int32_t(sub.range.baseVertex);
                        item.valid = 1;
                        item.opaque = next.opaque ? 1 : 0;
                        item.elementIndex = next.elementIndex;
                        item.subMeshIndex = next.subMeshIndex;
                        T += next.subMesh.vertexCount;
                        V += next.subMesh.vertexCount;
                        I += next.subMesh.indexCount;
                        if (next.canvasBounds.IsValid())
                        {
                            bounds.Encapsulate(next.canvasBounds.GetMin());
                            bounds.Encapsulate(next.canvasBounds.GetMax());
                        }
                    }
                    else
                        items[s].valid = 0;
                }
                sub.range.vertexCount = V - sub.range.baseVertex;
                sub.range.indexCount = I - sub.range.firstIndexByte / 2;
                ++batch.subBatchCount;
                // Always moves forward: the first instruction is either taken or left out before
                // any break can be reached, so s is at least q + 1.
                q = s;
            }
            p = q;
        }
        batchData.boundsMin = bounds.GetMin();
        batchData.boundsMax = bounds.GetMax();
    }
}
