#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

// 3x3 float matrix, column-major: element (row r, column c) is float r + 3c.
class Matrix3x3f
{
public:
    float m_Data[9];

    struct IdentityTag
    {
    };
    struct ZeroTag
    {
    };

    Matrix3x3f() {}
    constexpr explicit Matrix3x3f(IdentityTag) : m_Data{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    constexpr explicit Matrix3x3f(ZeroTag) : m_Data{0, 0, 0, 0, 0, 0, 0, 0, 0} {}
    Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    explicit Matrix3x3f(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator()(int row, int column) { return m_Data[row + column * 3]; }
    const float& operator()(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int c) const { return Vector3f(m_Data[c * 3], m_Data[c * 3 + 1], m_Data[c * 3 + 2]); }
    void SetColumn(int c, const Vector3f& v)
    {
        m_Data[c * 3] = v.x;
        m_Data[c * 3 + 1] = v.y;
        m_Data[c * 3 + 2] = v.z;
    }
    Vector3f GetRow(int r) const { return Vector3f(m_Data[r], m_Data[r + 3], m_Data[r + 6]); }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    // The upper-left block of a 4x4 matrix.
    Matrix3x3f& operator=(const Matrix4x4f& m);
    Matrix3x3f& SetBasis(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ);
    Matrix3x3f& SetScale(const Vector3f& s);
    // Column i multiplied by component i (this * scale(s)).
    Matrix3x3f& Scale(const Vector3f& s);
    // Rotation by `angle` radians about a unit axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);

    // Rule of Sarrus, in float.
    float GetDeterminant() const;
    Matrix3x3f& Transpose();
    // False (and the output zero) when singular.
    bool Invert();
    bool InvertTranspose();

    Matrix3x3f& operator*=(const Matrix3x3f& m);
    Matrix3x3f& operator*=(float s);

    Vector3f MultiplyVector3(const Vector3f& v) const;
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const;

    static const Matrix3x3f identity;
    static const Matrix3x3f zero;
};

inline constexpr Matrix3x3f Matrix3x3f::identity{Matrix3x3f::IdentityTag{}};
inline constexpr Matrix3x3f Matrix3x3f::zero{Matrix3x3f::ZeroTag{}};

static_assert(sizeof(Matrix3x3f) == 36, "Matrix3x3f is nine floats");

// out = a * b; out may alias either input.
void MultiplyMatrices3x3(const Matrix3x3f& a, const Matrix3x3f& b, Matrix3x3f& out);

bool CompareApproximately(const Matrix3x3f& a, const Matrix3x3f& b, float epsilon = kEpsilon);

// The rotation turning unit vector `from` into unit vector `to`.
void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out);

// Columns right, up', forward. False when the rotation cannot be built (see the .cpp for which
// failures write the identity).
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out);
