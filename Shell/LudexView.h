// The game view: it reports its size, safe area and cutouts to the engine, tracks the interface
// orientation its content is drawn for, rebuilds the main surface when the size or the engine's
// settings changed, and forwards touches and keys. Shown by one of five root controllers: an
// autorotating one and four locked to one orientation. Main thread only.
#pragma once

#include <cstdint>

#include "Platform/UIKit/View.h"

// The view class whose layer follows the rendering interface chosen at launch.
class LudexRenderingView : public plat::View
{
public:
    explicit LudexRenderingView(const plat::Rect& frame) : plat::View(frame) {}
    // Called once at launch with the selected interface: 2 or 3 give "CAEAGLLayer", 4 gives
    // "CAMetalLayer", any other value no layer class.
    static void InitializeForAPI(int api);
    // The layer class's name; null before InitializeForAPI and for an interface without one.
    static const char* layerClass();
};

// A subview of the game view that is told after each of the game view's layouts.
class LudexViewLayoutResponder
{
public:
    virtual void onLudexUpdateViewLayout() = 0;

protected:
    ~LudexViewLayoutResponder() {}
};

class LudexView : public LudexRenderingView
{
public:
    LudexView(const plat::Rect& frame, double scale);
    // Frame = the main screen's bounds, scale = ScreenScaleFactor of the main screen.
    static LudexView* initFromMainScreen();

    void onUpdateSurfaceSize(double width, double height);
    void LayoutSubviews() override;
    void SafeAreaInsetsDidChange() override { ReportSafeAreaAndCutouts(); }
    void recreateRenderingSurfaceIfNeeded();
    void recreateRenderingSurface();
    // The older names of the two above.
    void recreateGLESSurfaceIfNeeded() { recreateRenderingSurfaceIfNeeded(); }
    void recreateGLESSurface() { recreateRenderingSurface(); }
    int32_t contentOrientation() const { return _curOrientation; }
    void willRotateToOrientation(int32_t to, int32_t from);
    void didRotate();
    bool isRotating() const { return _viewIsRotating; }
    bool shouldRecreateView() const { return _shouldRecreateView; }
    // The surface the engine renders into: its size in pixels and how often it was rebuilt.
    uint32_t surfaceWidth() const { return m_SurfaceWidth; }
    uint32_t surfaceHeight() const { return m_SurfaceHeight; }
    int surfaceRebuildCount() const { return m_SurfaceRebuilds; }
    void ReportSafeAreaAndCutouts();

    void TouchesBegan(const plat::TouchSet& touches, const plat::TouchEvent& event) override;
    void TouchesMoved(const plat::TouchSet& touches, const plat::TouchEvent& event) override;
    void TouchesEnded(const plat::TouchSet& touches, const plat::TouchEvent& event) override;
    void TouchesCancelled(const plat::TouchSet& touches, const plat::TouchEvent& event) override;
    // Keys of the player's keyboard: down and up through the engine's hardware key entry.
    void PressKey(const char* name, bool down) override;

    // Hardware keyboard commands (single events without a release): see LudexViewKeyboard.cpp.
    struct KeyCommand
    {
        char input[8];  // UTF-8
        unsigned modifierFlags;
    };
    enum KeyModifier : unsigned
    {
        kModifierCapsLock = 1u << 16,
        kModifierShift = 1u << 17,
        kModifierControl = 1u << 18,
        kModifierAlternate = 1u << 19,
        kModifierCommand = 1u << 20,
        kModifierNumericPad = 1u << 21,
    };
    // Null while the on-screen keyboard has never left its first status.
    const KeyCommand* keyCommands(int* count);
    static void createKeyboard();
    static bool isValidCodeForButton(int code) { return code >= 1 && code <= 127; }
    void handleCommand(const KeyCommand& command);
    void processKeyboard();

private:
    int32_t _curOrientation;
    bool _shouldRecreateView;
    bool _viewIsRotating;
    double _surfaceWidth;
    double _surfaceHeight;
    uint32_t m_SurfaceWidth;
    uint32_t m_SurfaceHeight;
    int m_SurfaceRebuilds;
    bool m_SizeReportedWithoutOrientation;
};

// The scale a screen renders at.
double ScreenScaleFactor(const plat::Screen& screen);
// The game view's content orientation, 0 without a game view.
int LudexGetViewContentOrientation();

// Orientation arithmetic shared by the views and the splash screen.
int SanitizeOrientation(int orientation);
int OrientationOfViewController(const plat::ViewController* controller);
plat::AffineTransform RotationTransformForOrientation(int orientation);
plat::AffineTransform TransformBetweenOrientations(int from, int to);
int OrientationAfterTransform(int orientation, const plat::AffineTransform& transform);
// Turns the view from the controller's orientation to the given one: its transform becomes the
// rotation between them and its bounds the old size seen through the change.
void ApplyRotationToView(const plat::ViewController* controller, plat::View* view, int orientation);

// Forgets the hardware keys held down (the shell's shutdown).
void ForgetHardwareKeys();
