/*
 * Keeps a connection for each registered screen and drives its window, view and rendering surface.
 * The manager registers the screens present at its creation, then follows connect and disconnect
 * notifications and hands the engine a new display list after each. A connection gets its surface
 * record from initRendering; recreateSurface compares the wanted sizes and flags with that record
 * and rebuilds only the buffers affected. A surface is Metal or OpenGL ES, told apart by its api
 * field, and OpenGL ES buffers are built and released on the graphics thread. The free functions
 * serve the engine, and its size queries build a display's surface on first need.
 */
#include "Shell/DisplayManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/Notifications.h"
#include "Platform/UIKit/Output.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"
#include "Shell/FrameDriver.h"
#include "Shell/LudexAppController.h"
#include "Shell/LudexView.h"
#include "Shell/MetalSurface.h"

// These are UIKit's own notification names and must match them exactly, or the observers are never
// called.
const char* const kScreenDidConnectNotification = "UIScreenDidConnectNotification";
const char* const kScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";

namespace
{
    DisplayManager* s_DisplayManager = nullptr;

    // The notification's object is the screen itself. Its const is cast away because registering a
    // screen writes its mode and overscan setting.
    void OnScreenConnectDisplays(const plat::Notification& notification, void* manager)
    {
        static_cast<DisplayManager*>(manager)->screenDidConnect(
            static_cast<plat::Screen*>(const_cast<void*>(notification.object)));
    }

    void OnScreenDisconnectDisplays(const plat::Notification& notification, void* manager)
    {
        static_cast<DisplayManager*>(manager)->screenDidDisconnect(
            static_cast<plat::Screen*>(const_cast<void*>(notification.object)));
    }

    plat::Screen* MainScreenHandle()
    {
        return const_cast<plat::Screen*>(&plat::MainScreen());
    }

    // The engine's display handles are the screen pointers sent by updateDisplayListCacheInLudex.
    // The lookup only compares addresses, so the handle of a screen that has gone gives null and
    // is not dereferenced.
    DisplayConnection* ConnectionOfHandle(void* display)
    {
        return display ? DisplayManager::Instance().display(static_cast<plat::Screen*>(display)) : nullptr;
    }
}

DisplayConnection::DisplayConnection(plat::Screen* screen)
    : _needRecreateSurface(false)
    , _requestedRenderingSize{-1, -1}
    , _screen(screen)
    , _window(nullptr)
    , _view(nullptr)
    , _screenSize{0, 0}
    , _surface(nullptr)
    , m_OwnsWindowAndView(false)
{
    // The mode is chosen first because the initial size is read from it. Once there is a view, its
    // bounds and scale replace that size.
    screen->currentMode = plat::PreferredMode(*screen);
    screen->overscanCompensation = 2;
    _screenSize[0] = screen->currentMode.width;
    _screenSize[1] = screen->currentMode.height;
}

DisplayConnection::~DisplayConnection()
{
    if (_surface)
    {
        if (_surface->api == apiMetal)
        {
            LudexDisplaySurfaceMTL* surface = surfaceMTL();
            ReleaseSystemBuffersMTL(surface);
            ReleaseTargetBuffersMTL(surface);
            ReleaseDepthBufferMTL(surface);
            UnwrapSurfaceBuffersMTL(surface);
            ReleaseSurfaceObjectsMTL(surface);
        }
        else
        {
            LudexDisplaySurfaceGLES* surface = surfaceGLES();
            if (GetShellFunctionsEGL())
            {
                // The buffers are released with this surface's context current on the graphics
                // thread. The record is freed further down, so this relies on LudexRunOnGfxThread
                // returning only after the block has run.
                LudexRunOnGfxThread([surface] {
                    CurrentContextGuardGLES guard(surface);
                    ReleaseSystemBuffersGLES(surface);
                    ReleaseTargetBuffersGLES(surface);
                    ReleaseDepthBufferGLES(surface);
                });
            }
            UnwrapSurfaceBuffersGLES(surface);
            // The layer is a member of this connection, not an allocation, so the pointer is only
            // dropped.
            surface->layer = nullptr;
            ReleaseShellContextEGL(surface->context);
        }
        // The OpenGL ES record was taken as raw memory under this same label in initRendering, so
        // it is freed, not deleted.
        LUDEX_FREE(kMemBootstrap, _surface);
        _surface = nullptr;
    }
    // Set only by createView. A window and view handed to createWithWindowAndView from outside
    // stay with their owner.
    if (m_OwnsWindowAndView)
    {
        LUDEX_DELETE(_view, kMemBootstrap);
        LUDEX_DELETE(_window, kMemBootstrap);
    }
}

void DisplayConnection::createWithWindowAndView(plat::Window* window, plat::View* view)
{
    _window = window;
    _view = view;
    const plat::Rect bounds = view->GetBounds();
    const double scale = view->GetContentScaleFactor();
    // Points are rounded before scaling: a view 100.4 points wide at scale 2 gives 200, not 200.8.
    // recreateSurface later stores the product without this rounding.
    _screenSize[0] = scale * std::round(float(bounds.width));
    _screenSize[1] = scale * std::round(float(bounds.height));
}

void DisplayConnection::createView(bool forRendering, bool showRightAway)
{
    if (_screen == MainScreenHandle())
    {
        plat::ReportAssertionFailure(__FILE__, __LINE__,
            "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
        return;
    }
    // An existing view is kept, so repeated calls do not create a second window.
    if (_view == nullptr)
    {
        plat::Window* window = LUDEX_NEW(plat::Window, kMemBootstrap)(_screen->bounds);
        window->SetScreen(_screen);
        plat::View* view = forRendering
            ? LUDEX_NEW(LudexRenderingView, kMemBootstrap)(_screen->bounds)
            : LUDEX_NEW(plat::View, kMemBootstrap)(_screen->bounds);
        view->SetContentScaleFactor(ScreenScaleFactor(*_screen));
        m_OwnsWindowAndView = true;
        createWithWindowAndView(window, view);
        if (showRightAway)
        {
            _window->AddSubview(_view);
            _window->SetHidden(false);
        }
    }
}

void DisplayConnection::shouldShowWindow(bool show)
{
    if (_window)
    {
        // Hiding also takes the window off its screen, so showing has to hand the screen back.
        _window->SetHidden(!show);
        _window->SetScreen(show ? _screen : nullptr);
    }
}

// A surface of the other API is reported and answered with null, so a caller never gets a pointer
// of the wrong type. A missing surface gives null without a report. surfaceMTL mirrors this.
LudexDisplaySurfaceGLES* DisplayConnection::surfaceGLES() const
{
    if (_surface && _surface->api == apiMetal)
        plat::ReportAssertionFailure(__FILE__, __LINE__, "_surface->api != apiMetal");
    return _surface && _surface->api != apiMetal ? static_cast<LudexDisplaySurfaceGLES*>(_surface) : nullptr;
}

LudexDisplaySurfaceMTL* DisplayConnection::surfaceMTL() const
{
    if (_surface && _surface->api != apiMetal)
        plat::ReportAssertionFailure(__FILE__, __LINE__, "_surface->api == apiMetal");
    return _surface && _surface->api == apiMetal ? static_cast<LudexDisplaySurfaceMTL*>(_surface) : nullptr;
}

// Creates the record once; the buffers come later from recreateSurface. If the selected API is
// none of those tested here, _surface stays null and recreateSurface gives up early.
void DisplayConnection::initRendering()
{
    if (_surface)
        return;
    const int api = LudexSelectedRenderingAPI();
    if (api == apiOpenGLES2 || api == apiOpenGLES3)
    {
        void* memory = LUDEX_MALLOC(kMemBootstrap, sizeof(LudexDisplaySurfaceGLES));
        // Zero is a meaningful start: a systemFramebuffer of 0 is how recreateSurface and
        // EnsureDisplayIsInited recognise buffers that were never built.
        std::memset(memory, 0, sizeof(LudexDisplaySurfaceGLES));
        LudexDisplaySurfaceGLES* surface = static_cast<LudexDisplaySurfaceGLES*>(memory);
        surface->layer = &m_Layer;
        surface->api = api;
        surface->context = CreateSharedContextGLES(api);
        _surface = surface;
    }
    else if (api == apiMetal)
        _surface = CreateSurfaceMTL();
}

void DisplayConnection::recreateSurface(RenderingSurfaceParams params)
{
    initRendering();
    if (_surface == nullptr || _view == nullptr)
        return;
    const plat::Rect bounds = _view->GetBounds();
    const float scale = float(_view->GetContentScaleFactor());
    const float width = float(bounds.width) * scale, height = float(bounds.height) * scale;
    _screenSize[0] = width;
    _screenSize[1] = height;

    LudexDisplaySurfaceBase* surface = _surface;
    const bool multisampling = IsMultisamplingSupported();
    // These comparisons need the record's old values, so they must stay ahead of the assignments
    // below. Sizes are cut to whole pixels: 100.5 points at scale 1.5 is 150.75 and counts as 150.
    const bool systemChanged = uint32_t(width) != surface->systemWidth || uint32_t(height) != surface->systemHeight;
    const bool msaaChanged = multisampling && surface->msaaSampleCount != params.sampleCount;
    const int rw = params.renderWidth, rh = params.renderHeight;
    // A render size of zero or less means "follow the system size". With a system width of 1000
    // and a target width of 500, a request for 500 changes nothing, while -1 counts as a change
    // and brings the target back to 1000.
    const bool targetChanged = (rw > 0 && uint32_t(rw) != surface->targetWidth) ||
        (rh > 0 && uint32_t(rh) != surface->targetHeight) ||
        (rw <= 0 && surface->targetWidth != surface->systemWidth) ||
        (rh <= 0 && surface->targetHeight != surface->systemHeight);
    const bool cvCacheChanged = surface->useCVCache != params.useCVCache;
    const bool depthFlagsChanged = surface->noDepthStencil != params.noDepthStencil ||
        surface->memorylessDepth != params.memorylessDepth;

    surface->noDepthStencil = params.noDepthStencil;
    surface->systemWidth = uint32_t(width);
    surface->systemHeight = uint32_t(height);
    surface->targetWidth = rw > 0 ? uint32_t(rw) : surface->systemWidth;
    surface->targetHeight = rh > 0 ? uint32_t(rh) : surface->systemHeight;
    // Without multisampling support the count is stored as 0, and msaaChanged above stays false
    // whatever was asked for.
    surface->msaaSampleCount = multisampling ? params.sampleCount : 0;
    surface->srgb = params.srgb;
    surface->wideColor = params.wideColor;
    surface->useCVCache = params.useCVCache;
    surface->memorylessDepth = params.memorylessDepth;

    if (surface->api == apiMetal)
    {
        LudexDisplaySurfaceMTL* metal = surfaceMTL();
        metal->framebufferOnly = params.framebufferOnly;
        // A missing texture forces the build even when the size is unchanged. A new system size
        // rebuilds all three groups, a new target size or sample count the target and depth
        // buffers, useCVCache only the target buffers, and the depth flags only the depth buffer.
        const bool systemRebuilt = systemChanged || metal->systemColorTexture == nullptr;
        if (systemRebuilt)
            BuildSystemBuffersMTL(metal);
        const bool targetRebuilt = systemChanged || targetChanged || msaaChanged || cvCacheChanged;
        if (targetRebuilt)
            BuildTargetBuffersMTL(metal);
        const bool depthRebuilt = systemChanged || targetChanged || msaaChanged || depthFlagsChanged;
        if (depthRebuilt)
            BuildDepthBufferMTL(metal);
        // The engine's records take the layer's format: a new format alone wraps them again.
        if (depthRebuilt || systemRebuilt || targetRebuilt)
            WrapSurfaceBuffersMTL(metal);
    }
    else if (GetShellFunctionsEGL())
    {
        LudexDisplaySurfaceGLES* gles = surfaceGLES();
        // The record's layer pointer refers to m_Layer, so its pixel size is brought up to date
        // before buffers are built from the record.
        m_Layer.pixelWidth = gles->systemWidth;
        m_Layer.pixelHeight = gles->systemHeight;
        // The block captures locals by reference, so it must finish before LudexRunOnGfxThread
        // returns. Its rebuild conditions match the Metal branch, and a change to one belongs in
        // both.
        LudexRunOnGfxThread([&] {
            CurrentContextGuardGLES guard(gles);
            const bool systemRebuilt = systemChanged || gles->systemFramebuffer == 0;
            if (systemRebuilt)
                BuildSystemBuffersGLES(gles);
            const bool targetRebuilt = systemChanged || targetChanged || msaaChanged || cvCacheChanged;
            if (targetRebuilt)
                BuildTargetBuffersGLES(gles);
            const bool depthRebuilt = systemChanged || targetChanged || msaaChanged || depthFlagsChanged;
            if (depthRebuilt)
                BuildDepthBufferGLES(gles);
            if (depthRebuilt || systemRebuilt || targetRebuilt)
                WrapSurfaceBuffersGLES(gles);
        });
    }
    // Reached even when no buffer was rebuilt, so each call that has a surface and a view marks
    // the display as resized.
    LudexMarkDisplayResized(_screen);
}

// Only records the wish; applyRequestedResolution carries it out later. A second request before
// then replaces the first.
void DisplayConnection::requestRenderingResolution(double width, double height)
{
    _requestedRenderingSize[0] = width;
    _requestedRenderingSize[1] = height;
    _needRecreateSurface = true;
}

void DisplayConnection::present()
{
    if (_surface == nullptr)
        return;
    if (_surface->api == apiMetal)
    {
        PreparePresentMTL(surfaceMTL());
        PresentMTL(surfaceMTL());
    }
    else
    {
        PreparePresentGLES(surfaceGLES());
        PresentGLES(surfaceGLES());
    }
    // The surface record and the screen's size belong to the main thread.
    if (Thread::IsMainThread())
        applyRequestedResolution();
}

void DisplayConnection::applyRequestedResolution()
{
    if (_needRecreateSurface && _surface != nullptr)
    {
        RenderingSurfaceParams params = {_surface->msaaSampleCount, int32_t(_requestedRenderingSize[0]),
            int32_t(_requestedRenderingSize[1]), _surface->srgb, _surface->wideColor, 0, 0, _surface->noDepthStencil,
            _surface->cvCache != nullptr ? 1 : 0};
        recreateSurface(params);
        _needRecreateSurface = false;
        // The request is replaced by the size in use: after a rebuild with a system width of 1000,
        // a request of -1 reads 1000 here.
        _requestedRenderingSize[0] = _surface->targetWidth;
        _requestedRenderingSize[1] = _surface->targetHeight;
    }
}

// Nothing called from here may use Instance(): s_DisplayManager is assigned only after this
// constructor returns, so such a call would start building a second manager. The engine's display
// list is not sent from here either.
DisplayManager::DisplayManager() : m_Connections(kMemBootstrap), _mainDisplay(nullptr)
{
    plat::NotificationCenter& center = plat::NotificationCenter::Default();
    center.AddObserver(kScreenDidConnectNotification, &OnScreenConnectDisplays, this);
    center.AddObserver(kScreenDidDisconnectNotification, &OnScreenDisconnectDisplays, this);
    for (size_t i = 0; i < plat::GetScreenCount(); ++i)
        registerScreen(plat::GetScreen(i));
    // display() searches the registered connections, so the main one can be looked up only after
    // the loop.
    _mainDisplay = display(MainScreenHandle());
}

DisplayManager::~DisplayManager()
{
    plat::NotificationCenter& center = plat::NotificationCenter::Default();
    // The notification center holds a raw pointer to this manager, so both observers are removed
    // before the connections are deleted.
    center.RemoveObserver(&OnScreenConnectDisplays, this);
    center.RemoveObserver(&OnScreenDisconnectDisplays, this);
    for (Entry& entry : m_Connections)
        LUDEX_DELETE(entry.connection, kMemBootstrap);
}

void DisplayManager::Initialize()
{
    // Has to come before the first Instance() call, which creates the manager itself.
    if (s_DisplayManager)
    {
        plat::ReportAssertionFailure(__FILE__, __LINE__, "[DisplayManager Initialize] called after creating handler");
        return;
    }
    s_DisplayManager = LUDEX_NEW(DisplayManager, kMemBootstrap)();
}

DisplayManager& DisplayManager::Instance()
{
    if (s_DisplayManager == nullptr)
        s_DisplayManager = LUDEX_NEW(DisplayManager, kMemBootstrap)();
    return *s_DisplayManager;
}

DisplayManager* DisplayManager::InstanceIfExists()
{
    return s_DisplayManager;
}

DisplayConnection* DisplayManager::display(const plat::Screen* screen) const
{
    for (const Entry& entry : m_Connections)
    {
        if (entry.screen == screen)
            return entry.connection;
    }
    return nullptr;
}

void DisplayManager::registerScreen(plat::Screen* screen)
{
    if (screen == nullptr)
        return;
    DisplayConnection* connection = LUDEX_NEW(DisplayConnection, kMemBootstrap)(screen);
    for (Entry& entry : m_Connections)
    {
        if (entry.screen == screen)
        {
            LUDEX_DELETE(entry.connection, kMemBootstrap);
            entry.connection = connection;
            return;
        }
    }
    m_Connections.push_back(Entry{screen, connection});
}

void DisplayManager::updateDisplayListCacheInLudex()
{
    void* handles[kMaxDisplayRecords];
    int count = 0;
    // The main display goes first to match LudexGetMainDisplayIndex, which answers 0. With nine
    // screens the list holds the main one and the first seven others.
    if (_mainDisplay)
        handles[count++] = _mainDisplay->screen();
    // Screens beyond the eighth do not fit the engine's list and are left out of it.
    for (const Entry& entry : m_Connections)
    {
        if (entry.connection != _mainDisplay && count < kMaxDisplayRecords)
            handles[count++] = entry.screen;
    }
    LudexSetDisplayList(handles, count);
}

void DisplayManager::startFrameRendering()
{
    // The block uses the surface without a null test, so it may run only for connections that
    // already have one. The same holds for endFrameRendering and LudexDestroyDisplayEngineBuffers.
    enumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (connection->surface()->api == apiMetal)
            StartFrameRenderingMTL(connection->surfaceMTL());
        else
            StartFrameRenderingGLES(connection->surfaceGLES());
    });
}

void DisplayManager::endFrameRendering()
{
    enumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (connection->surface()->api == apiMetal)
            EndFrameRenderingMTL(connection->surfaceMTL());
        else
            EndFrameRenderingGLES(connection->surfaceGLES());
    });
}

void DisplayManager::present()
{
    enumerateDisplaysWithBlock([](DisplayConnection* connection) { connection->present(); });
}

void DisplayManager::applyRequestedResolutions()
{
    enumerateDisplaysWithBlock([](DisplayConnection* connection) { connection->applyRequestedResolution(); });
}

void DisplayManager::screenDidConnect(plat::Screen* screen)
{
    registerScreen(screen);
    updateDisplayListCacheInLudex();
}

void DisplayManager::screenDidDisconnect(plat::Screen* screen)
{
    for (size_t i = 0; i < m_Connections.size(); ++i)
    {
        // The main display's connection is never removed here, which keeps _mainDisplay valid.
        if (m_Connections[i].screen != screen || m_Connections[i].connection == _mainDisplay)
            continue;
        DisplayConnection* connection = m_Connections[i].connection;
        // Cameras may still render into this display's buffers, so they are detached while the
        // surface exists. The entry then leaves the list before the connection is deleted, so no
        // lookup can return a deleted one.
        if (LudexDisplaySurfaceBase* surface = connection->surface())
            LudexReleaseDisplayFromCameras(surface->engineColorBuffer, surface->engineDepthBuffer);
        m_Connections.erase(m_Connections.begin() + i);
        LUDEX_DELETE(connection, kMemBootstrap);
        break;
    }
    updateDisplayListCacheInLudex();
}

// Gives a display a usable surface on first need and returns early when there is one. A record
// alone is not enough: after initRendering an OpenGL ES surface still has framebuffer 0 and counts
// as missing.
void EnsureDisplayIsInited(DisplayConnection* connection)
{
    if (connection->view() == nullptr && connection->screen() != MainScreenHandle())
        connection->createView(true);
    LudexDisplaySurfaceBase* surface = connection->surface();
    const bool missing = surface == nullptr ||
        (surface->api != apiMetal && static_cast<LudexDisplaySurfaceGLES*>(surface)->systemFramebuffer == 0) ||
        (surface->api == apiMetal && static_cast<LudexDisplaySurfaceMTL*>(surface)->layer == nullptr);
    if (!missing)
        return;
    // The two -1 values make the rendering size follow the system size.
    RenderingSurfaceParams params = {LudexGetDesiredMSAASampleCount(1), -1, -1, LudexGetSRGBRequested(), 0,
        LudexGetMetalFramebufferOnly(), LudexGetMetalMemorylessDepth(), LudexGetDisableDepthAndStencil(), 0};
    connection->recreateSurface(params);
    DisplayConnection* main = DisplayManager::Instance().mainDisplay();
    // Whichever display was just built, the main one is made active again: Metal starts a frame on
    // it, OpenGL ES makes its context current on the graphics thread.
    if (main && main->surface())
    {
        if (main->surface()->api == apiMetal)
            StartFrameRenderingMTL(main->surfaceMTL());
        else
        {
            ShellContextEGL* context = main->surfaceGLES()->context;
            LudexRunOnGfxThread([context] { SetCurrentShellContextEGL(context); });
        }
    }
}

int LudexGetDisplayCount()
{
    return int(DisplayManager::Instance().displayCount());
}

int LudexGetMainDisplayIndex()
{
    return 0;
}

// An unknown display leaves width and height untouched, so the caller must set them beforehand.
// The first query for a secondary screen may create its window, view and surface.
void LudexGetDisplaySystemSize(void* display, int* width, int* height)
{
    DisplayConnection* connection = ConnectionOfHandle(display);
    if (connection == nullptr)
        return;
    EnsureDisplayIsInited(connection);
    if (const LudexDisplaySurfaceBase* surface = connection->surface())
    {
        *width = int(surface->systemWidth);
        *height = int(surface->systemHeight);
    }
}

// Unlike the system size query, this also answers for a known display without a surface: 640 by
// 360 points at scale 2 give 1280 by 720.
void LudexGetDisplayRenderingSize(void* display, int* width, int* height)
{
    DisplayConnection* connection = ConnectionOfHandle(display);
    if (connection == nullptr)
        return;
    EnsureDisplayIsInited(connection);
    if (const LudexDisplaySurfaceBase* surface = connection->surface())
    {
        *width = int(surface->targetWidth);
        *height = int(surface->targetHeight);
    }
    else
    {
        // Without a surface (no rendering interface) the screen's pixels are the rendering size.
        const plat::Screen& screen = *connection->screen();
        *width = int(screen.bounds.width * screen.scale);
        *height = int(screen.bounds.height * screen.scale);
    }
}

void LudexGetDisplayRefreshRate(void* display, int* rate)
{
    if (DisplayConnection* connection = ConnectionOfHandle(display))
        *rate = connection->screen()->maximumFramesPerSecond;
}

void LudexInitMainDisplayRendering()
{
    if (DisplayConnection* main = DisplayManager::Instance().mainDisplay())
        main->initRendering();
}

void LudexStartFrameRendering()
{
    DisplayManager::Instance().startFrameRendering();
}

void LudexEndFrameRendering()
{
    DisplayManager::Instance().endFrameRendering();
}

// Undoes only the engine's wrapping; the surfaces and connections stay. The connection's
// destructor unwraps again, so unwrapping has to tolerate a second call. InstanceIfExists keeps
// this from creating a manager just to tear it down.
void LudexDestroyDisplayEngineBuffers()
{
    DisplayManager* manager = DisplayManager::InstanceIfExists();
    if (manager == nullptr)
        return;
    manager->enumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (connection->surface()->api == apiMetal)
            UnwrapSurfaceBuffersMTL(connection->surfaceMTL());
        else
            UnwrapSurfaceBuffersGLES(connection->surfaceGLES());
    });
}

// Null when there is no manager, main display or surface, and also when the surface is Metal, so
// callers must test the result.
ShellContextEGL* LudexGetMainDisplayContextGLES()
{
    DisplayManager* manager = DisplayManager::InstanceIfExists();
    DisplayConnection* main = manager ? manager->mainDisplay() : nullptr;
    LudexDisplaySurfaceBase* surface = main ? main->surface() : nullptr;
    return surface && surface->api != apiMetal ? static_cast<LudexDisplaySurfaceGLES*>(surface)->context : nullptr;
}

ShellContextEGL* LudexGetContextGLES()
{
    return LudexGetMainDisplayContextGLES();
}

int LudexGetMaxFramesPerSecond()
{
    // UIKit reports a screen's maximum frame rate from iOS 10.3 on; lower versions get 30 without
    // asking.
    if (!IsVersionNotLower(plat::Device::GetProfile().systemVersion.c_str(), "10.3"))
        return 30;
    return plat::DisplayLink::GetScreenMaximumFramesPerSecond();
}

void DestroyDisplayManager()
{
    LUDEX_DELETE(s_DisplayManager, kMemBootstrap);
    // InstanceIfExists now answers null, but a later Instance() call would build a new manager and
    // register the screens again.
    s_DisplayManager = nullptr;
}
