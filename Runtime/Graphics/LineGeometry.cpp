/*
 * Manages the shared look of a ribbon and turns a polyline into strip vertices. BuildLineGeometry
 * works in passes over one array of slots: FillPositions transforms the points, PreparePoints
 * derives lengths and normals, ComputeJoins derives the miters, and a last loop emits vertices
 * through LineEmitter. Each pass reads what the one before it stored, so their order is fixed. The
 * output pointer is passed by reference all the way down and advances with each write, with no
 * bounds check. GetLineVertexCount must therefore stay in step with what the emit functions write,
 * for callers that size a buffer by it.
 */
#include "Runtime/Graphics/LineGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Math/GradientEvaluate4.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Utilities/dynamic_array.h"

LineParameters::LineParameters(MemLabelId memLabel) : label(memLabel), widthCurve(memLabel)
{
    Reset();
}

// The reference count is left out of the list on purpose: an atomic cannot be copied, and its
// member initializer gives the new block a count of 1.
LineParameters::LineParameters(const LineParameters& other)
    : label(other.label)
    , widthMultiplier(other.widthMultiplier)
    , widthCurve(other.label)
    , colorGradient(other.colorGradient)
    , numCornerVertices(other.numCornerVertices)
    , numCapVertices(other.numCapVertices)
    , alignment(other.alignment)
    , textureMode(other.textureMode)
    , shadowBias(other.shadowBias)
    , generateLightingData(other.generateLightingData)
{
    widthCurve = other.widthCurve;
}

void LineParameters::CheckConsistency()
{
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also becomes 0.
    if (!(widthMultiplier > 0.0f))
        widthMultiplier = 0.0f;
    numCornerVertices = std::clamp(numCornerVertices, 0, 90);
    numCapVertices = std::clamp(numCapVertices, 0, 90);
    if (!(shadowBias > 0.0f))
        shadowBias = 0.0f;
}

void LineParameters::ConvertVersion1(SafeBinaryRead& transfer)
{
    float startWidth = 1.0f, endWidth = 1.0f;
    transfer.Transfer(startWidth, "startWidth");
    transfer.Transfer(endWidth, "endWidth");
    const float widest = std::max(startWidth, endWidth);
    // The multiplier is at least 1, which keeps the divisions below well defined and the keys at 1
    // or less. Widths 4 and 2 give multiplier 4 with keys 1 and 0.5; widths 0.5 and 0.25 give
    // multiplier 1 and are stored as they are.
    widthMultiplier = widest > 1.0f ? widest : 1.0f;
    widthCurve = AnimationCurve();
    widthCurve.AddKey(AnimationCurve::Keyframe(0.0f, startWidth / widthMultiplier));
    widthCurve.AddKey(AnimationCurve::Keyframe(1.0f, endWidth / widthMultiplier));
    gradient_transfer::StoredColorRGBA32 colors[2] = {{0xFFFFFFFFu}, {0xFFFFFFFFu}};
    transfer.Transfer(colors[0], "m_StartColor");
    transfer.Transfer(colors[1], "m_EndColor");
    GradientColorKey colorKeys[2];
    GradientAlphaKey alphaKeys[2];
    for (int i = 0; i < 2; ++i)
    {
        const ColorRGBAf c = colors[i].ToFloat();
        // Each old colour is split, as the gradient keeps colour and alpha in separate keys: the
        // colour key gets alpha 1 and the real alpha goes into its own key at the same time, 0 or
        // 1.
        colorKeys[i] = GradientColorKey{ColorRGBAf(c.r, c.g, c.b, 1.0f), float(i)};
        alphaKeys[i] = GradientAlphaKey{c.a, float(i)};
    }
    colorGradient.SetColorKeys(colorKeys, 2);
    colorGradient.SetAlphaKeys(alphaKeys, 2);
}

namespace LineBuilder
{
    // The new block starts with a count of 1, which belongs to the caller and is given back
    // through ReleaseParameters.
    LineParameters* CreateParameters(MemLabelId label)
    {
        return LUDEX_NEW(LineParameters, label)(label);
    }

    void RetainParameters(LineParameters* parameters)
    {
        // Relaxed order is enough, because a caller can only add a reference while one is already
        // held, so the block cannot vanish meanwhile.
        if (parameters != nullptr)
            parameters->refCount.fetch_add(1, std::memory_order_relaxed);
    }

    void ReleaseParameters(LineParameters* parameters)
    {
        // fetch_sub returns the count before the decrement, so 1 means this was the last
        // reference. The acquire-release order makes the other holders' writes visible before the
        // block is destroyed.
        if (parameters != nullptr && parameters->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            LUDEX_DELETE(parameters, parameters->label);
    }

    LineParameters* UnshareParameters(LineParameters* parameters)
    {
        if (parameters == nullptr || parameters->refCount.load(std::memory_order_acquire) == 1)
            return parameters;
        // The copy is made before the release, since the caller's reference is what keeps the
        // source alive; another holder may drop its own at any moment. With a count of 3, the
        // caller leaves with a new block at 1 and the old one stays at 2.
        LineParameters* copy = LUDEX_NEW(LineParameters, parameters->label)(*parameters);
        ReleaseParameters(parameters);
        return copy;
    }
}

// Label and reference count stay untouched, so resetting a shared block changes the look for its
// other holders too; unshare it first if that is not wanted.
void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    widthCurve = AnimationCurve();
    widthCurve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    colorGradient = Gradient();
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = 0;
    textureMode = 0;
    shadowBias = 0.5f;
    generateLightingData = false;
}

namespace
{
    void PutFloats(uint8_t*& out, const float* values, int count)
    {
        // memcpy puts no alignment demand on the output pointer, which then moves on for the next
        // attribute.
        std::memcpy(out, values, sizeof(float) * size_t(count));
        out += sizeof(float) * size_t(count);
    }

    void PutColor(uint8_t*& out, ColorRGBA32 color)
    {
        // Spelling the bytes out fixes the order r, g, b, a in the buffer, whatever the layout of
        // ColorRGBA32.
        const uint8_t bytes[4] = {color.r, color.g, color.b, color.a};
        std::memcpy(out, bytes, 4);
        out += 4;
    }
}

void WriteLineVertex(uint8_t*& out, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u,
    float v)
{
    const Vector3f p = matrix.MultiplyPoint3(position);
    const float xyz[3] = {p.x, p.y, p.z};
    PutFloats(out, xyz, 3);
    PutColor(out, color);
    const float uv[2] = {u, v};
    PutFloats(out, uv, 2);
}

void WriteLitLineVertex(uint8_t*& out, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u,
    const Vector2f& normal, float v)
{
    const Vector3f p = matrix.MultiplyPoint3(position);
    const Vector3f axis = matrix.GetAxisZ();
    // The quarter turn maps the 2D normal (0, 1) to (1, 0, 0), a direction along the ribbon,
    // before the matrix is applied.
    const Vector3f tangent = matrix.MultiplyVector3(Vector3f(normal.y, -normal.x, 0.0f));
    const float values[10] = {p.x, p.y, p.z, axis.x, axis.y, axis.z, tangent.x, tangent.y, tangent.z, 1.0f};
    PutFloats(out, values, 10);
    PutColor(out, color);
    const float uv[2] = {u, v};
    PutFloats(out, uv, 2);
}

// Each point makes one pair, and each corner step adds another pair at an inner point. Each cap
// makes numCapVertices + 2 pairs, hence 4 * caps + 8 for both. An open line of 4 points with 2
// corner and 3 cap vertices gives 8 + 8 + 20 = 36. In a loop one of the count slots emits no
// corner fan, hence c - 1. The 64-bit arithmetic avoids overflow for large counts.
int64_t GetLineVertexCount(const LineParameters& parameters, int count, bool loop)
{
    const int64_t c = count;
    const int64_t corners = std::max(0, parameters.numCornerVertices);
    if (loop)
        return 2 * c + 2 * corners * (c - 1);
    const int64_t caps = parameters.numCapVertices > 0 ? 4 * int64_t(parameters.numCapVertices) + 8 : 0;
    return 2 * c + 2 * corners * std::max<int64_t>(c - 2, 0) + caps;
}

namespace
{
    const float kPi = 3.14159265f;

    Vector2f Normalize2D(const Vector2f& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        // A zero vector is returned unchanged instead of being divided by 0.
        return length > 0.0f ? Vector2f(v.x / length, v.y / length) : v;
    }

    Vector2f Rotate(const Vector2f& v, float angle)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        return Vector2f(v.x * c - v.y * s, v.x * s + v.y * c);
    }

    // Keeps the sign but enforces a magnitude of at least 0.01: -0.003 becomes -0.01 and 0 becomes
    // 0.01.
    float AwayFromZero(float value)
    {
        if (std::fabs(value) >= 0.01f)
            return value;
        return value < 0.0f ? -0.01f : 0.01f;
    }

    // The work data of one point slot; a line allocates all its slots at once.
    struct LineSlot
    {
        Vector3f position;
        // The part of the length that counts towards totalLength; it stays 0 for the helper
        // segments of a loop.
        float segmentLength = 0.0f;
        // Distance to the previous slot; slot 0 has none and takes the value of slot 1.
        float length = 0.0f;
        // Length in the x-y plane divided by twice the width multiplier; short segments are
        // smoothed and their miters limited by it.
        float relativeLength = 0.0f;
        // Unit normal of the segment that ends at this slot, so the segment leaving slot i has its
        // normal in slot i + 1.
        Vector2f normal;
        Vector2f miter;  // the join at the slot after this one (slots 0 .. n - 3)
    };

    struct LineWork
    {
        int n = 0;
        dynamic_array<LineSlot> slots{kMemTempJobAlloc};
        float totalLength = 0.0f;
    };

    void FillPositions(LineWork& w, const Matrix4x4f& toBuildSpace, const Vector3f* points, int count, bool loop)
    {
        // A loop gets a neighbour in front and one behind, so that each emitted slot is an
        // interior one with a join. Points A, B, C (count 4) become the six slots C, A, B, C, A,
        // B, of which slots 1 to 4 are emitted. Only count - 1 points are read.
        w.n = loop ? count + 2 : count;
        w.slots.resize_initialized(size_t(w.n));
        if (!loop)
        {
            for (int i = 0; i < count; ++i)
                w.slots[i].position = toBuildSpace.MultiplyPoint3(points[i]);
            return;
        }
        const int real = count - 1;
        w.slots[0].position = toBuildSpace.MultiplyPoint3(points[real - 1]);
        for (int i = 0; i < real; ++i)
            w.slots[i + 1].position = toBuildSpace.MultiplyPoint3(points[i]);
        w.slots[count].position = toBuildSpace.MultiplyPoint3(points[0]);
        w.slots[count + 1].position = toBuildSpace.MultiplyPoint3(points[real > 1 ? 1 : 0]);
    }

    // Returns the unnormalized direction from slot k back to the one before it. A segment shorter
    // than 0.001 has no usable direction, so the next segment is tried, then the last good one,
    // then the x axis. Duplicate points thus still get a normal.
    Vector3f SegmentDirection(const LineWork& w, int k, Vector3f& lastDirection, bool& haveLast)
    {
        const int cur = std::max(k, 1);
        const Vector3f d = w.slots[cur - 1].position - w.slots[cur].position;
        if (d.x * d.x + d.y * d.y + d.z * d.z >= 0.000001f)
        {
            lastDirection = d;
            haveLast = true;
            return d;
        }
        if (cur + 1 < w.n)
        {
            const Vector3f next = w.slots[cur].position - w.slots[cur + 1].position;
            if (next.x * next.x + next.y * next.y + next.z * next.z >= 0.000001f)
                return next;
        }
        return haveLast ? lastDirection : Vector3f(1.0f, 0.0f, 0.0f);
    }

    void PreparePoints(LineWork& w, const LineParameters& parameters, bool loop)
    {
        const int n = w.n;
        const float doubleWidth = 2.0f * parameters.widthMultiplier;
        Vector3f lastDirection(1.0f, 0.0f, 0.0f);
        bool haveLast = false;
        for (int k = 0; k < n; ++k)
        {
            const int cur = std::max(k, 1);
            const Vector3f d = w.slots[cur - 1].position - w.slots[cur].position;
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            w.slots[k].length = len;
            // For a loop this skips the helper segments at both ends. With slots C, A, B, C, A, B
            // it counts k = 2, 3 and 4, which are AB, BC and CA, exactly one turn.
            const bool counted = loop ? (k >= 2 && k < n - 1) : k >= 1;
            if (counted)
            {
                w.slots[k].segmentLength = len;
                w.totalLength += len;
            }
            w.slots[k].relativeLength = doubleWidth > 0.0f ? std::sqrt(d.x * d.x + d.y * d.y) / doubleWidth : 1.0f;
            const Vector3f dir = SegmentDirection(w, k, lastDirection, haveLast);
            if (parameters.alignment == 0)
            {
                const Vector3f& p = w.slots[k].position;
                const Vector3f v(AwayFromZero(p.x), AwayFromZero(p.y), AwayFromZero(p.z));
                // These are the x and y parts of the cross product of position and direction,
                // which turns the ribbon towards the origin of build space. AwayFromZero keeps a
                // point near an axis or the origin from collapsing the product. The result flips
                // with the sign of z, which is why the cap and corner code tests it.
                w.slots[k].normal = Normalize2D(Vector2f(v.y * dir.z - v.z * dir.y, v.z * dir.x - v.x * dir.z));
            }
            else
                w.slots[k].normal = Normalize2D(Vector2f(dir.y, -dir.x));
        }
        for (int k = 1; k < (loop ? n - 2 : n); ++k)
        {
            if (!(w.slots[k].length < doubleWidth))
                continue;
            const Vector2f avg((w.slots[k - 1].normal.x + w.slots[k].normal.x) * 0.5f,
                (w.slots[k - 1].normal.y + w.slots[k].normal.y) * 0.5f);
            // Short segments pull the normals at both ends towards their average to avoid folds.
            // At a relative length of 0.5 or less t is 0 and both become the average; at 0.75 t is
            // 0.5 and they move halfway. The changed normal of slot k feeds the next step, so the
            // order of the loop matters.
            const float t = std::max(w.slots[k].relativeLength - 0.5f, 0.0f) * 2.0f;
            const Vector2f a(avg.x + (w.slots[k - 1].normal.x - avg.x) * t,
                avg.y + (w.slots[k - 1].normal.y - avg.y) * t);
            const Vector2f b(avg.x + (w.slots[k].normal.x - avg.x) * t, avg.y + (w.slots[k].normal.y - avg.y) * t);
            // Opposite normals average to about zero; the old normal is then kept, as there is no
            // direction to normalize.
            if (a.x * a.x + a.y * a.y > 1e-30f)
                w.slots[k - 1].normal = Normalize2D(a);
            if (b.x * b.x + b.y * b.y > 1e-30f)
                w.slots[k].normal = Normalize2D(b);
        }
        // BuildLineGeometry divides by this, so a line whose points coincide must not leave it at
        // 0.
        w.totalLength = std::max(w.totalLength, 0.000001f);
    }

    float Clamp(float v, float lo, float hi)
    {
        return std::min(std::max(v, lo), hi);
    }

    void ComputeJoins(LineWork& w)
    {
        const int joins = std::max(w.n - 2, 0);
        for (int k = 0; k < joins; ++k)
        {
            const Vector2f a = w.slots[k + 1].normal;
            const Vector2f b = w.slots[k + 2].normal;
            // Slope of the ribbon edge, which runs at right angles to the normal. The clamp stands
            // in for a vertical edge, where a.y is 0 and the quotient infinite.
            const float sA = Clamp(-a.x / a.y, -100000.0f, 100000.0f);
            const float sB = Clamp(-b.x / b.y, -100000.0f, 100000.0f);
            Vector2f join(-a.x, -a.y);
            if (!(std::fabs(sA - sB) < 0.00001f))
            {
                const float cA = -a.y + sA * a.x;
                const float cB = -b.y + sB * b.x;
                // Intersects the edge through -a with the edge through -b, at half width 1. For a
                // = (0, 1) and b = (1, 0) the edges are y = -1 and, nearly, x = -1, so the join is
                // about (-1, -1).
                const float x = (cB - cA) / (sA - sB);
                const float y = cA + sA * x;
                const float dx = b.x - a.x, dy = b.y - a.y, sx = a.x + b.x, sy = a.y + b.y;
                // Fades the intersection out towards -a when the normals are almost equal or
                // almost opposite, since nearly parallel edges meet at an unstable or far-off
                // point.
                const float weight = std::min(Clamp(50.0f * (dx * dx + dy * dy), 0.0f, 1.0f),
                    Clamp(50.0f * (sx * sx + sy * sy), 0.0f, 1.0f));
                join = Vector2f(-a.x + (x + a.x) * weight, -a.y + (y + a.y) * weight);
            }
            // Caps the spike of a sharp join at 1 to 3 half widths: a relative length of 0.5
            // allows 1.5, and anything up to a third allows 1.
            const float limit = std::max(3.0f * Clamp(w.slots[k].relativeLength, 0.0f, 1.0f), 1.0f);
            const float len = std::sqrt(join.x * join.x + join.y * join.y);
            if (len > limit)
                join = Vector2f(join.x * limit / len, join.y * limit / len);
            w.slots[k].miter = join;
        }
    }

    struct LineEmitter
    {
        // A reference to the caller's pointer, so Put moves it directly. Colour, u and normal are
        // set once per point, and Put adds only the offset and v.
        uint8_t*& out;
        const Matrix4x4f& toOutput;
        bool lit;
        ColorRGBA32 color;
        float u;
        Vector2f normal;

        void Put(const Vector3f& base, const Vector2f& offset, float v)
        {
            const Vector3f p(base.x + offset.x, base.y + offset.y, base.z);
            if (lit)
                WriteLitLineVertex(out, toOutput, p, color, u, normal, v);
            else
                WriteLineVertex(out, toOutput, p, color, u, v);
        }
    };

    void EmitCap(LineEmitter& e, const Vector3f& position, const Vector2f& n, float halfWidth, int caps, bool end)
    {
        // The sweep direction and the order within each pair swap together, depending on the end
        // and the side of z = 0, to match the flipped normals. With caps = 1 the rim is placed at
        // 0, 90 and 180 degrees with v 0, 0.5 and 1, each paired with the centre.
        const bool forward = end == (position.z > 0.0f);
        const float step = forward ? kPi / float(caps + 1) : -kPi / float(caps + 1);
        for (int j = 0; j <= caps + 1; ++j)
        {
            const Vector2f r = Rotate(n, float(j) * step);
            const Vector2f rim(r.x * halfWidth, r.y * halfWidth);
            const float v = float(j) / float(caps + 1);
            if (forward)
            {
                e.Put(position, rim, v);
                e.Put(position, Vector2f(0.0f, 0.0f), 0.5f);
            }
            else
            {
                e.Put(position, Vector2f(0.0f, 0.0f), 0.5f);
                e.Put(position, rim, v);
            }
        }
    }

    void EmitCorner(LineEmitter& e, const LineWork& w, int i, float halfWidth, int corners, bool onlyLast)
    {
        const Vector3f& position = w.slots[i].position;
        const Vector2f& from = w.slots[i].normal;
        const Vector2f& to = w.slots[i + 1].normal;
        float delta = std::atan2(to.y, to.x) - std::atan2(from.y, from.x);
        // Wraps the angle so that the fan takes the short way round: from 170 to -170 degrees the
        // raw difference is -340, which becomes 20.
        if (delta < -kPi)
            delta += 2.0f * kPi;
        else if (delta > kPi)
            delta -= 2.0f * kPi;
        const float step = delta / float(corners);
        float side = delta >= 0.0f ? -1.0f : 1.0f;
        if (position.z > 0.0f)
            side = -side;
        const Vector2f& miter = w.slots[i - 1].miter;
        // The inner vertex stays fixed at the miter while the outer one swings around it at full
        // width, from the old normal to the new. The caller must pass at least 1 corner, because
        // the step divides by it.
        const Vector2f inner(side * halfWidth * miter.x, side * halfWidth * miter.y);
        const float reach = 2.0f * halfWidth * side;
        for (int j = onlyLast ? corners : 0; j <= corners; ++j)
        {
            const Vector2f r = Rotate(from, float(j) * step);
            const Vector2f outer(inner.x + r.x * reach, inner.y + r.y * reach);
            if (reach >= 0.0f)
            {
                e.Put(position, inner, 1.0f);
                e.Put(position, outer, 0.0f);
            }
            else
            {
                e.Put(position, outer, 1.0f);
                e.Put(position, inner, 0.0f);
            }
        }
    }
}

void BuildLineGeometry(uint8_t*& out, const LineParameters& parameters, const Matrix4x4f& toBuildSpace,
    const Matrix4x4f& toOutput, const Vector3f* points, const float* widths, int count, bool loop, float depthOffset)
{
    // Too few points leave the output pointer where it was. A loop needs 3 because its count is
    // one above its point count.
    if (points == nullptr || count < (loop ? 3 : 2))
        return;
    LineWork w;
    FillPositions(w, toBuildSpace, points, count, loop);
    PreparePoints(w, parameters, loop);
    ComputeJoins(w);

    const int n = w.n;
    const int first = loop ? 1 : 0;
    const int last = loop ? n - 2 : count - 1;
    const int corners = parameters.numCornerVertices;
    const int caps = parameters.numCapVertices;
    float running = 0.0f;
    for (int k = 0; k < first; ++k)
        running += w.slots[k].segmentLength;
    LineEmitter e{out, toOutput, parameters.generateLightingData, ColorRGBA32(), 0.0f, Vector2f(0.0f, 0.0f)};
    for (int i = first; i <= last; ++i)
    {
        running += w.slots[i].segmentLength;
        const bool perSegment = parameters.textureMode == 2 || parameters.textureMode == 3;
        const float t = perSegment ? float(i) / float(n - 1) : running / w.totalLength;
        const float tc = Clamp(t, 0.0f, 1.0f);
        // An open line with segments of length 1 and 3 gets u 0, 0.25, 1 in mode 0, 0, 1, 4 in
        // mode 1, 0, 0.5, 1 in mode 2 and 0, 1, 2 in mode 3. Width and colour follow t as well, so
        // modes 2 and 3 also space those per segment.
        e.u = parameters.textureMode == 1 ? t * w.totalLength : (parameters.textureMode == 3 ? t * float(n - 1) : t);
        const float times[4] = {tc, tc, tc, tc};
        ColorRGBA32 colors[4];
        EvaluateGradient4ToColor32(parameters.colorGradient, times, colors);
        e.color = colors[0];
        // The closing slot of a loop, i = count, wraps to index 0 and takes the first point's
        // width, so both ends of the seam match.
        const int pointIndex = loop ? (i - 1) % (count - 1) : i;
        const float factor = widths != nullptr ? widths[pointIndex] : 1.0f;
        const float width = parameters.widthCurve.EvaluateWithoutCache(tc) * parameters.widthMultiplier * factor;
        // The shift comes after lengths, normals and joins were computed, so it moves the vertices
        // in depth without changing the outline.
        w.slots[i].position.z += width * depthOffset;
        const float halfWidth = width * 0.5f;
        const Vector2f& ni = w.slots[std::min(i + 1, n - 1)].normal;
        e.normal = ni;
        const Vector3f& position = w.slots[i].position;
        if (i > 0 && i < n - 1)
        {
            // The first slot of a loop emits just the final pair of its corner; the closing slot
            // at the same point emits the whole fan and so meets it.
            if (corners > 0)
                EmitCorner(e, w, i, halfWidth, corners, loop && i == 1);
            else
            {
                const Vector2f& miter = w.slots[i - 1].miter;
                e.Put(position, Vector2f(halfWidth * miter.x, halfWidth * miter.y), 1.0f);
                e.Put(position, Vector2f(-halfWidth * miter.x, -halfWidth * miter.y), 0.0f);
            }
            continue;
        }
        // The start cap goes before the first pair and the end cap after the last one, keeping
        // everything in one continuous strip. Loop slots are all interior and never get here.
        if (i == 0 && caps > 0)
            EmitCap(e, position, ni, halfWidth, caps, false);
        e.Put(position, Vector2f(-halfWidth * ni.x, -halfWidth * ni.y), 1.0f);
        e.Put(position, Vector2f(halfWidth * ni.x, halfWidth * ni.y), 0.0f);
        if (i == n - 1 && caps > 0)
            EmitCap(e, position, ni, halfWidth, caps, true);
    }
}
