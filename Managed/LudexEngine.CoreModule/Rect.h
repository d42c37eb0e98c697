// LudexEngine.Rect, LudexEngine.Bounds, LudexEngine.Plane and LudexEngine.Ray, and the small
// companions IntSpan, FloatRangeAttribute and DrivenTransformTracker.
#pragma once

#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    // Forward declarations are enough, because DrivenTransformTracker::Add takes these types only
    // by pointer and never looks inside.
    struct Object;
    struct RectTransform;

    // xMin = x, xMax = x + width; width and height may be negative.
    struct Rect
    {
        // The order of the fields matters: get_zero and other brace initialisation fill them by
        // position.
        float x, y, width, height;

        void _ctor(float x_, float y_, float width_, float height_)
        {
            x = x_;
            y = y_;
            width = width_;
            height = height_;
        }
        void _ctor(Vector2 position, Vector2 size) { _ctor(position.x, position.y, size.x, size.y); }
        static Rect get_zero() { return Rect{0.0f, 0.0f, 0.0f, 0.0f}; }

        float get_x() const { return x; }
        // Moves the whole rectangle: width stays, so the right edge shifts along. set_xMin is the
        // setter that holds the right edge still.
        void set_x(float value) { x = value; }
        float get_y() const { return y; }
        void set_y(float value) { y = value; }
        float get_width() const { return width; }
        void set_width(float value) { width = value; }
        float get_height() const { return height; }
        void set_height(float value) { height = value; }
        float get_xMin() const { return x; }
        float get_yMin() const { return y; }
        // Edges are computed on each call and not stored, so they follow changes to x or width at
        // once. With a negative width xMax is smaller than xMin.
        float get_xMax() const { return x + width; }
        float get_yMax() const { return y + height; }
        // Keeps the far edge.
        void set_xMin(float value)
        {
            // Must run before x is overwritten, since the old x is needed to find the far edge.
            // With x = 2 and width = 3, a value of 4 gives width (3 + 2) - 4 = 1, then x = 4, and
            // xMax is still 5.
            width = (width + x) - value;
            x = value;
        }
        void set_yMin(float value)
        {
            height = (height + y) - value;
            y = value;
        }
        // Keeps x and changes only the width; a value left of x makes it negative, so x = 5 and
        // value 3 give width -2.
        void set_xMax(float value) { width = value - x; }
        void set_yMax(float value) { height = value - y; }
        Vector2 get_position() const { return Vector2{x, y}; }
        Vector2 get_min() const { return Vector2{x, y}; }
        Vector2 get_max() const { return Vector2{width + x, height + y}; }
        Vector2 get_size() const { return Vector2{width, height}; }
        // Holds for negative sizes too: x = 4 with width -2 gives a centre of 3.
        Vector2 get_center() const { return Vector2{x + width * 0.5f, y + height * 0.5f}; }

        // Half-open: the left and bottom edges are inside, the right and top edges outside.
        bool Contains(Vector2 point) const
        {
            // A zero or negative width or height contains no point, as nothing can be at or above
            // x and also below x + width.
            return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
        }
        // z is ignored; the test is made in the xy plane alone.
        bool Contains(Vector3 point) const { return Contains(Vector2{point.x, point.y}); }
        // Touching edges do not overlap.
        bool Overlaps(Rect other) const
        {
            // Assumes both rectangles have ordered edges. The comparisons are strict, so spans 0
            // to 2 and 2 to 4 fail on 2 > 2. A zero-sized rectangle strictly inside the other
            // still counts as overlapping.
            return other.get_xMax() > get_xMin() && other.get_xMin() < get_xMax() && other.get_yMax() > get_yMin() &&
                other.get_yMin() < get_yMax();
        }
        bool Overlaps(Rect other, bool allowInverse) const
        {
            if (!allowInverse)
                return Overlaps(other);
            // Both sides are flipped to positive sizes as copies, so neither this rectangle nor
            // the caller's is changed.
            return OrderMinMax(*this).Overlaps(OrderMinMax(other));
        }
        // Returns the same area with non-negative width and height, treating each axis on its own.
        // For x = 5 and width = -3 the edges are 5 and 2, so x becomes 2 and width 5 - 2 = 3.
        static Rect OrderMinMax(Rect rect)
        {
            if (rect.x > rect.x + rect.width)
            {
                // The old x is kept because the next line replaces it, while the width computation
                // still needs it together with the old width.
                const float oldX = rect.x;
                rect.x = oldX + rect.width;
                rect.width = oldX - (oldX + rect.width);
            }
            if (rect.y > rect.y + rect.height)
            {
                const float oldY = rect.y;
                rect.y = oldY + rect.height;
                rect.height = oldY - (oldY + rect.height);
            }
            return rect;
        }

        static bool op_Equality(Rect lhs, Rect rhs)
        {
            // Exact comparison without tolerance; a rectangle holding a NaN is not equal even to
            // itself.
            return lhs.x == rhs.x && lhs.y == rhs.y && lhs.width == rhs.width && lhs.height == rhs.height;
        }
        static bool op_Inequality(Rect lhs, Rect rhs) { return !op_Equality(lhs, rhs); }
        // Covers the same four fields as Equals, so the two must be changed together. The order x,
        // width, y, height is part of the resulting value.
        int32_t GetHashCodeImpl() const
        {
            return ValueHash::Combine4(ValueHash::Float(x), ValueHash::Float(width), ValueHash::Float(y),
                ValueHash::Float(height));
        }
        // NaN equals NaN here, unlike ==.
        bool Equals(const Rect& other) const
        {
            return ValueHash::FloatEquals(x, other.x) && ValueHash::FloatEquals(y, other.y) &&
                ValueHash::FloatEquals(width, other.width) && ValueHash::FloatEquals(height, other.height);
        }
        bool EqualsImpl(System::Object* other) const;
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
    };

    inline bool operator==(Rect a, Rect b)
    {
        return Rect::op_Equality(a, b);
    }
    inline bool operator!=(Rect a, Rect b)
    {
        return Rect::op_Inequality(a, b);
    }

    struct Bounds
    {
        // extents is half the size, measured from the centre to a face; min and max are derived
        // from the two and not stored.
        Vector3 center, extents;

        void _ctor(Vector3 center_, Vector3 size)
        {
            center = center_;
            // Size (4, 2, 6) is kept as extents (2, 1, 3). A negative size is not corrected and
            // leaves min above max on that axis.
            extents = size * 0.5f;
        }
        Vector3 get_center() const { return center; }
        void set_center(Vector3 value) { center = value; }
        Vector3 get_extents() const { return extents; }
        void set_extents(Vector3 value) { extents = value; }
        Vector3 get_size() const { return extents * 2.0f; }
        void set_size(Vector3 value) { extents = value * 0.5f; }
        Vector3 get_min() const { return center - extents; }
        Vector3 get_max() const { return center + extents; }
        void SetMinMax(Vector3 min, Vector3 max)
        {
            // The extents come first because the centre is built from them. On one axis, min 2 and
            // max 8 give extents 3 and then centre 5.
            extents = (max - min) * 0.5f;
            center = min + extents;
        }
        // The opposite corner is read before SetMinMax writes anything, so it stays in place while
        // both centre and extents change.
        void set_min(Vector3 value) { SetMinMax(value, get_max()); }
        void set_max(Vector3 value) { SetMinMax(get_min(), value); }
        // Grows the box just enough to reach the point: 0 to 2 with a point at 5 becomes 0 to 5. A
        // box left at all zeros counts as a point at the origin, so the origin stays included.
        void Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point)); }
        // Two opposite corners are enough because the box is aligned to the axes. The argument is
        // a copy, so passing the box itself is harmless.
        void Encapsulate(Bounds bounds)
        {
            Encapsulate(bounds.center - bounds.extents);
            Encapsulate(bounds.center + bounds.extents);
        }

        static bool op_Equality(Bounds lhs, Bounds rhs)
        {
            return lhs.center == rhs.center && lhs.extents == rhs.extents;
        }
        static bool op_Inequality(Bounds lhs, Bounds rhs) { return !op_Equality(lhs, rhs); }
        int32_t GetHashCodeImpl() const
        {
            // The shift keeps equal centre and extents hashes from cancelling to zero under the
            // XOR. It is done unsigned so that a negative hash is shifted with defined behaviour.
            return center.GetHashCodeImpl() ^ int32_t(uint32_t(extents.GetHashCodeImpl()) << 2);
        }
        bool Equals(const Bounds& other) const { return center.Equals(other.center) && extents.Equals(other.extents); }
        bool EqualsImpl(System::Object* other) const;
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
    };

    inline bool operator==(Bounds a, Bounds b)
    {
        return Bounds::op_Equality(a, b);
    }
    inline bool operator!=(Bounds a, Bounds b)
    {
        return Bounds::op_Inequality(a, b);
    }

    // origin + t * direction; the constructor normalises the direction.
    struct Ray
    {
        Vector3 origin, direction;

        void _ctor(Vector3 origin_, Vector3 direction_)
        {
            origin = origin_;
            // Unit length makes the parameter of GetPoint and the result of Plane::Raycast true
            // distances. Filling the fields directly bypasses this step.
            direction = direction_.get_normalized();
        }
        Vector3 get_origin() const { return origin; }
        Vector3 get_direction() const { return direction; }
        // From the origin along a given direction of (0, 0, 2), a distance of 3 yields (0, 0, 3),
        // not (0, 0, 6). Negative distances lie behind the origin.
        Vector3 GetPoint(float distance) const { return origin + direction * distance; }
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
    };

    // The points p with Dot(normal, p) + distance = 0.
    struct Plane
    {
        Vector3 normal;
        float distance;

        void _ctor(Vector3 inNormal, Vector3 inPoint)
        {
            normal = Vector3::Normalize(inNormal);
            // Uses the normalised member, not inNormal, so it must follow the line above. Normal
            // (0, 2, 0) through (0, 3, 0) becomes (0, 1, 0) with distance -3.
            distance = -Vector3::Dot(normal, inPoint);
        }
        void _ctor(Vector3 inNormal, float d)
        {
            normal = Vector3::Normalize(inNormal);
            // Taken as given and not rescaled by the length of inNormal: (0, 2, 0) with d = -6
            // describes the plane y = 6.
            distance = d;
        }
        void _ctor(Vector3 a, Vector3 b, Vector3 c)
        {
            // The order of the points picks the side: (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0,
            // 1), and swapping b and c reverses it. Points on one line have a zero cross product
            // and define no plane.
            normal = Vector3::Normalize(Vector3::Cross(b - a, c - a));
            distance = -Vector3::Dot(normal, a);
        }
        Vector3 get_normal() const { return normal; }
        float get_distance() const { return distance; }
        // enter is the distance along the ray, 0 when parallel; true only for a hit in front.
        bool Raycast(Ray ray, float& enter) const
        {
            // Putting origin + t * direction into the plane equation gives t = ndot / vdot. A ray
            // from (0, 10, 0) along (0, -1, 0) against y = 0 has vdot = -1 and ndot = -10, so
            // enter is 10.
            const float vdot = Vector3::Dot(ray.direction, normal);
            const float ndot = -Vector3::Dot(ray.origin, normal) - distance;
            // Catches a ray nearly parallel to the plane before the division, even when the ray
            // lies within the plane.
            if (Mathf::Approximately(vdot, 0.0f))
            {
                enter = 0.0f;
                return false;
            }
            enter = ndot / vdot;
            // For a plane behind the origin the result is false but enter keeps its negative
            // distance. An origin exactly on the plane gives 0 and also false.
            return enter > 0.0f;
        }
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
    };

    struct IntSpan
    {
        int32_t start, length;

        void _ctor(int32_t start_, int32_t length_)
        {
            start = start_;
            length = length_;
        }
        // One past the last index: start 2 and length 3 give 5. Adding as unsigned makes an
        // overflowing sum wrap, where signed overflow would be undefined.
        int32_t get_end() const { return int32_t(uint32_t(start) + uint32_t(length)); }
    };

    // The engine's boot configuration handed to managed code; holds only the engine's pointer.
    struct BootConfigData : System::Object
    {
        // The pointer is only stored; this type declares no finalizer or other member that would
        // free it.
        System::IntPtr m_Ptr;

        // ArgumentException for a zero handle.
        void _ctor(System::IntPtr nativeHandle);
        // Called by the engine by name.
        static BootConfigData* WrapBootConfigData(System::IntPtr nativeHandle);
    };

    // Data for editing tools; no effect at run time.
    struct FloatRangeAttribute : System::Attribute
    {
        float min, max;

        void _ctor(float min_, float max_)
        {
            // The base part is constructed before the own fields are set.
            Attribute::_ctor();
            min = min_;
            max = max_;
        }
    };

    // Which rectangle properties a layout driver sets: this program keeps no record of them.
    struct DrivenTransformTracker
    {
        uint8_t m_Unused;

        // Both calls do nothing and ignore their arguments, so null pointers are accepted and the
        // calls need no pairing.
        void Add(Object*, RectTransform*, int32_t) {}
        void Clear() {}
    };
}
