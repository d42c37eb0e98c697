/*
 * Connects the game view to the engine: size, safe area, touches and keys go in as reports, and
 * changed settings come back as a rebuilt surface on the main display. Layout only reports the new
 * size and sets _shouldRecreateView; the rebuild follows in didRotate or in
 * recreateRenderingSurfaceIfNeeded, which both end in recreateRenderingSurface. A rotation is
 * bracketed by willRotateToOrientation and didRotate, with _viewIsRotating set in between. The
 * free functions at the end work on orientation codes 1 to 4, where 0 stands for no orientation
 * yet, and convert between codes and rotation transforms.
 */
#include "Shell/LudexView.h"

#include <cmath>
#include <cstdlib>

#include "Platform/UIKit/Output.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Shell/DisplayManager.h"
#include "Shell/FrameDriver.h"
#include "Shell/LifeCycleListener.h"
#include "Shell/LudexAppController.h"
#include "Shell/MetalSurface.h"

namespace
{
    // The generation range includes both ends. The rectangle is handed to the engine as it stands,
    // without the content scale that the safe area is multiplied by.
    struct CutoutRow
    {
        int generationLow, generationHigh;
        float x, y, width, height;
    };
    const CutoutRow kCutoutRows[] = {
        {39, 40, 250, 2346, 625, 90},
        {41, 41, 308, 2598, 626, 90},
        {42, 42, 184, 1726, 460, 66},
    };

    // Shared by all views: null until InitializeForAPI picks a class, and null again after a call
    // with an API other than 2, 3 or 4.
    const char* s_LayerClass = nullptr;
}

void LudexRenderingView::InitializeForAPI(int api)
{
    s_LayerClass = api == 2 || api == 3 ? "CAEAGLLayer" : api == 4 ? "CAMetalLayer" : nullptr;
}

const char* LudexRenderingView::layerClass()
{
    return s_LayerClass;
}

double ScreenScaleFactor(const plat::Screen& screen)
{
    // A scale of zero would make each reported pixel size zero, so a missing or NaN native scale
    // counts as 1.
    if (std::isnan(screen.nativeScale) || screen.nativeScale == 0)
        return 1;
    // A target of zero or less means the engine asks for no scale of its own, and the native scale
    // is used.
    const float target = LudexGetTargetScaleForScreen(&screen);
    return target > 0 ? target : screen.nativeScale;
}

LudexView::LudexView(const plat::Rect& frame, double scale)
    : LudexRenderingView(frame)
    , _curOrientation(0)
    , _shouldRecreateView(false)
    , _viewIsRotating(false)
    , _surfaceWidth(0)
    , _surfaceHeight(0)
    , m_SurfaceWidth(0)
    , m_SurfaceHeight(0)
    , m_SurfaceRebuilds(0)
    , m_SizeReportedWithoutOrientation(false)
{
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
    SetContentScaleFactor(scale);
    SetIsAccessibilityElement(true);
    // Direct interaction lets touches reach the view unchanged while VoiceOver is running.
    SetAccessibilityTraits(plat::kAccessibilityTraitAllowsDirectInteraction);
    // Must follow SetContentScaleFactor, since the pixel size is computed from the scale read back
    // from the view. _curOrientation is still 0 here, so this report sets
    // m_SizeReportedWithoutOrientation.
    onUpdateSurfaceSize(frame.width, frame.height);
}

LudexView* LudexView::initFromMainScreen()
{
    const plat::Screen& screen = plat::MainScreen();
    return LUDEX_NEW(LudexView, kMemBootstrap)(screen.bounds, ScreenScaleFactor(screen));
}

// Takes the size in points and reports it in whole pixels, with fractions cut off: 390 x 844 at
// scale 3 is reported as 1170 x 2532.
void LudexView::onUpdateSurfaceSize(double width, double height)
{
    _surfaceWidth = width;
    _surfaceHeight = height;
    const double s = GetContentScaleFactor();
    // Has to be noted before the next statement, which replaces _curOrientation with the engine's
    // answer.
    m_SizeReportedWithoutOrientation = _curOrientation == 0;
    _curOrientation = LudexReportScreenSize(unsigned(width * s), unsigned(height * s), _curOrientation);
    ReportSafeAreaAndCutouts();
    // With Metal the drawables of the view's layer follow its size.
    DisplayConnection* main = DisplayManager::InstanceIfExists() ? DisplayManager::Instance().mainDisplay() : nullptr;
    if (main && main->view() == this && main->surface() && main->surface()->api == apiMetal)
        SetLayerDrawableSizeMTL(main->surfaceMTL(), uint64_t(width * s), uint64_t(height * s));
}

void LudexView::ReportSafeAreaAndCutouts()
{
    const plat::Rect bounds = GetBounds();
    const plat::EdgeInsets insets = LudexIsIOS11OrNewer() ? GetSafeAreaInsets() : plat::EdgeInsets{0, 0, 0, 0};
    const float scale = float(GetContentScaleFactor());
    // The origin is the left and bottom inset, so y counts up from the lower edge. For 390 x 844
    // points at scale 3 with insets of 47 at the top and 34 at the bottom, the report is x 0, y
    // 102, width 1170, height 2289.
    LudexReportSafeArea(float(unsigned(insets.left * scale)), float(unsigned(insets.bottom * scale)),
        float(unsigned((bounds.width - (insets.right + insets.left)) * scale)),
        float(unsigned((bounds.height - (insets.bottom + insets.top)) * scale)));
    const int generation = LudexGetDeviceGeneration();
    for (const CutoutRow& row : kCutoutRows)
    {
        if (generation >= row.generationLow && generation <= row.generationHigh)
        {
            // The first matching row wins. With a count of one, the address of each single float
            // serves as an array.
            LudexReportCutouts(&row.x, &row.y, &row.width, &row.height, 1);
            return;
        }
    }
    LudexReportCutouts(nullptr, nullptr, nullptr, nullptr, 0);
}

void LudexView::LayoutSubviews()
{
    const plat::Rect bounds = GetBounds();
    // Compared before onUpdateSurfaceSize, which overwrites the stored size; afterwards the two
    // would always be equal and no rebuild would be requested.
    if (_surfaceWidth != bounds.width || _surfaceHeight != bounds.height)
        _shouldRecreateView = true;
    onUpdateSurfaceSize(bounds.width, bounds.height);
    // A responder may add or remove subviews: walk a copy.
    dynamic_array<plat::View*> subviews(GetSubviews());
    for (plat::View* subview : subviews)
    {
        if (LudexViewLayoutResponder* responder = dynamic_cast<LudexViewLayoutResponder*>(subview))
            responder->onLudexUpdateViewLayout();
    }
    LudexRenderingView::LayoutSubviews();
}

void LudexView::recreateRenderingSurfaceIfNeeded()
{
    unsigned width = 0, height = 0;
    LudexGetRenderingResolution(&width, &height);
    // m_SurfaceWidth and m_SurfaceHeight hold the engine resolution used at the last rebuild, in
    // contrast to _surfaceWidth and _surfaceHeight, which hold the view's size in points.
    bool current = !_shouldRecreateView && m_SurfaceWidth == width && m_SurfaceHeight == height;
    DisplayConnection* main = DisplayManager::InstanceIfExists() ? DisplayManager::Instance().mainDisplay() : nullptr;
    if (const LudexDisplaySurfaceBase* surface = main ? main->surface() : nullptr)
    {
        // One differing setting is enough for a rebuild. The sample count is left out where
        // multisampling is unsupported, as a request the surface cannot meet would otherwise force
        // a rebuild on every call. Without a main surface, only the flag and the size decide.
        current = current && surface->targetWidth == width && surface->targetHeight == height &&
            surface->noDepthStencil == LudexGetDisableDepthAndStencil() &&
            (!IsMultisamplingSupported() || surface->msaaSampleCount == LudexGetDesiredMSAASampleCount(1)) &&
            surface->srgb == LudexGetSRGBRequested() && surface->wideColor == LudexGetWideColorRequested() &&
            surface->memorylessDepth == LudexGetMetalMemorylessDepth();
    }
    if (!current)
        recreateRenderingSurface();
}

void LudexView::recreateRenderingSurface()
{
    if (GetLudexEngineState() == kEngineRunning || IsGraphicsInited())
    {
        unsigned width = 0, height = 0;
        LudexGetRenderingResolution(&width, &height);
        m_SurfaceWidth = width;
        m_SurfaceHeight = height;
        ++m_SurfaceRebuilds;
        DisplayConnection* main = DisplayManager::Instance().mainDisplay();
        if (IsGraphicsInited() && main)
        {
            RenderingSurfaceParams params = {LudexGetDesiredMSAASampleCount(1), int32_t(width), int32_t(height),
                LudexGetSRGBRequested(), LudexGetWideColorRequested(), LudexGetMetalFramebufferOnly(),
                LudexGetMetalMemorylessDepth(), LudexGetDisableDepthAndStencil(), 0};
            LudexAppController* controller = GetAppController();
            RenderPluginDelegate* plugin = controller != nullptr ? controller->renderDelegate() : nullptr;
            // Stays 0 without a plug-in, so the bit tests below also guard the pointer.
            const uint32_t answered = plugin != nullptr ? plugin->AnsweredRenderPluginCalls() : 0;
            if ((answered & kRenderPluginBeforeSurfaceRecreate) != 0)
                plugin->onBeforeMainDisplaySurfaceRecreate(&params);  // it may change them
            main->recreateSurface(params);
            // The rebuild may have replaced the buffers, so the engine is given the surface's
            // present ones before the plug-in hears that it is done.
            if (const LudexDisplaySurfaceBase* surface = main->surface())
                LudexCreateMetalRenderSurface(surface->engineColorBuffer, surface->engineDepthBuffer);
            if ((answered & kRenderPluginAfterSurfaceRecreate) != 0)
                plugin->onAfterMainDisplaySurfaceRecreate();
        }
        if (AppReadyFlag)
        {
            // Set only around the frames driven here, which fill the new surface at once. A paused
            // player draws none, and a rotation in progress draws two.
            FirstFramePresentSuppressed = true;
            if (!LudexIsPaused())
            {
                DriveOneFrame();
                if (_viewIsRotating)
                    DriveOneFrame();
            }
            FirstFramePresentSuppressed = false;
        }
    }
    // Cleared even when the engine was not ready and nothing was rebuilt. The recorded size is
    // then untouched, so a differing engine resolution still makes
    // recreateRenderingSurfaceIfNeeded act.
    _shouldRecreateView = false;
}

void LudexView::willRotateToOrientation(int32_t to, int32_t from)
{
    int32_t next = SanitizeOrientation(to);
    // With a known start, the turn is applied to the current content orientation, which need not
    // equal from. Going from 1 to 3 is a turn of 90 degrees: content at 1 becomes 3, but content
    // at 4 becomes 1. With from 0, the target is taken directly.
    if (from != 0)
        next = OrientationAfterTransform(_curOrientation,
            TransformBetweenOrientations(SanitizeOrientation(from), next));
    _curOrientation = next;
    _viewIsRotating = true;
}

void LudexView::didRotate()
{
    // The view's first report had no orientation, which the engine ignores: report once it has one.
    if (m_SizeReportedWithoutOrientation && _curOrientation != 0)
        onUpdateSurfaceSize(_surfaceWidth, _surfaceHeight);
    if (_shouldRecreateView)
        recreateRenderingSurface();
    // Cleared last, because recreateRenderingSurface reads it to decide on the second frame.
    _viewIsRotating = false;
}

void LudexView::TouchesBegan(const plat::TouchSet& touches, const plat::TouchEvent& event)
{
    LudexTouchesBegan(touches, event);
}

void LudexView::TouchesMoved(const plat::TouchSet& touches, const plat::TouchEvent& event)
{
    LudexTouchesMoved(touches, event);
}

void LudexView::TouchesEnded(const plat::TouchSet& touches, const plat::TouchEvent& event)
{
    LudexTouchesEnded(touches, event);
}

void LudexView::TouchesCancelled(const plat::TouchSet& touches, const plat::TouchEvent& event)
{
    LudexTouchesCancelled(touches, event);
}

void LudexView::PressKey(const char* name, bool down)
{
    const int key = LudexStringToKey(name);
    // Key code 0 marks a name without a key, which is ignored.
    if (key != 0)
        LudexSetHardwareKeyState(key, down ? 1 : 0);
}

int LudexGetViewContentOrientation()
{
    LudexAppController* controller = GetAppController();
    LudexView* view = controller ? controller->gameView() : nullptr;
    return view ? view->contentOrientation() : 0;
}

int SanitizeOrientation(int orientation)
{
    // Only the upper end is limited: 5 and above become 1, while 0 passes through.
    return orientation < 5 ? orientation : 1;
}

int OrientationOfViewController(const plat::ViewController*)
{
    // The controller's view is in the main screen: its coordinate space against the fixed one.
    const plat::Point origin = plat::ScreenOriginInFixedCoordinateSpace();
    // The tolerance absorbs rounding in the converted origin. Which coordinates are zero decides
    // the code: (0, 0) gives 1, (0, 844) gives 4, (390, 0) gives 3 and (390, 844) gives 2.
    const double e = 1.1920928955078125e-7;
    const bool xZero = std::fabs(origin.x) < e, yZero = std::fabs(origin.y) < e;
    if (xZero && yZero)
        return 1;
    if (xZero)
        return 4;
    if (yZero)
        return 3;
    return 2;
}

plat::AffineTransform RotationTransformForOrientation(int orientation)
{
    const double pi = 3.14159265358979323846;
    switch (orientation)
    {
        case 2: return plat::AffineTransformMakeRotation(pi);
        case 3: return plat::AffineTransformMakeRotation(pi / 2);
        case 4: return plat::AffineTransformMakeRotation(-pi / 2);
        // Covers orientation 1 and every code outside 2 to 4, including 0.
        default: return plat::AffineTransformIdentity();
    }
}

plat::AffineTransform TransformBetweenOrientations(int from, int to)
{
    // Undoes the first rotation, then applies the second: from 3 to 4 is -90 and another -90, a
    // half turn.
    return plat::AffineTransformConcat(plat::AffineTransformInvert(RotationTransformForOrientation(from)),
        RotationTransformForOrientation(to));
}

void ApplyRotationToView(const plat::ViewController* controller, plat::View* view, int orientation)
{
    if (view == nullptr)
        return;
    const plat::AffineTransform t = TransformBetweenOrientations(OrientationOfViewController(controller), orientation);
    // The turn relative to the transform the view has now. A repeated call with the same
    // orientation gives no change and leaves the size alone.
    const plat::AffineTransform change = plat::AffineTransformConcat(plat::AffineTransformInvert(view->GetTransform()),
        t);
    const plat::Rect bounds = view->GetBounds();
    view->SetTransform(t);
    // A quarter turn swaps the sides: with a and d near 0, b 1 and c -1, bounds of 390 x 844
    // become 844 x 390. The absolute values drop the signs that the rotation brings in.
    view->SetBoundsSize(std::fabs(bounds.width * change.a + bounds.height * change.c),
        std::fabs(bounds.width * change.b + bounds.height * change.d));
}

int OrientationAfterTransform(int orientation, const plat::AffineTransform& transform)
{
    // Rounding to whole degrees lets the exact comparisons below work despite the small errors of
    // sine and cosine.
    const float degrees = std::round(std::atan2(float(transform.b), float(transform.a)) * 57.29577951308232f);
    const int rotation = int(degrees);
    if (rotation == 0)
        return orientation;
    // Indexed by orientation minus 1. Repeated turns of 90 degrees run 1, 3, 2, 4 and back to 1;
    // the -90 table runs the same ring backwards.
    static const int kAfter90[4] = {3, 4, 2, 1};
    static const int kAfterMinus90[4] = {4, 3, 1, 2};
    static const int kAfter180[4] = {2, 1, 4, 3};
    const int* table = rotation == 90 ? kAfter90
        : rotation == -90             ? kAfterMinus90
        : rotation == 180 || rotation == -180
        ? kAfter180
        : nullptr;
    if (table == nullptr)
    {
        plat::ReportAssertionFailure(__FILE__, __LINE__,
            "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
        return orientation;
    }
    // Keeps the index inside the tables: orientation 0 would read before their start. The
    // orientation is returned unchanged.
    if (orientation < 1 || orientation > 4)
    {
        plat::Printf("rotation unhandled: %d\n", rotation);
        return orientation;
    }
    return table[orientation - 1];
}
