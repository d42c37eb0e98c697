// Displays: one connection per connected screen (the main screen with the application's window
// and game view; external screens get a window and view of their own when first asked), each
// owning its display surface and deciding in recreateSurface which buffers must be rebuilt; the
// manager follows screen connects and disconnects, hands the engine its display list and runs the
// per-display frame steps and present. Main thread.
#pragma once

#include <cstdint>

#include "Platform/UIKit/View.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Shell/DisplaySurface.h"

// Posted with the screen as object when a screen connects or disconnects.
extern const char* const kScreenDidConnectNotification;
extern const char* const kScreenDidDisconnectNotification;

class DisplayConnection
{
public:
    explicit DisplayConnection(plat::Screen* screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // The main screen's window and view stay the application's.
    void createWithWindowAndView(plat::Window* window, plat::View* view);
    void createView(bool forRendering, bool showRightAway = true);
    void shouldShowWindow(bool show);
    void initRendering();
    void recreateSurface(RenderingSurfaceParams params);
    void requestRenderingResolution(double width, double height);
    // Presents; a requested resolution is applied after it, here on the main thread, else by
    // applyRequestedResolution before the next frame.
    void present();
    void applyRequestedResolution();

    plat::Screen* screen() const { return _screen; }
    plat::Window* window() const { return _window; }
    plat::View* view() const { return _view; }
    double screenWidth() const { return _screenSize[0]; }
    double screenHeight() const { return _screenSize[1]; }
    LudexDisplaySurfaceBase* surface() const { return _surface; }
    LudexDisplaySurfaceGLES* surfaceGLES() const;
    LudexDisplaySurfaceMTL* surfaceMTL() const;
    DrawableLayerEGL& layer() { return m_Layer; }
    bool needRecreateSurface() const { return _needRecreateSurface; }

private:
    bool _needRecreateSurface;
    double _requestedRenderingSize[2];
    plat::Screen* _screen;
    plat::Window* _window;
    plat::View* _view;
    double _screenSize[2];
    LudexDisplaySurfaceBase* _surface;
    DrawableLayerEGL m_Layer;
    bool m_OwnsWindowAndView;
};

class DisplayManager
{
public:
    // Creates the shared instance; a second call reports a programming error and keeps the first.
    static void Initialize();
    static DisplayManager& Instance();
    // Null before the first use.
    static DisplayManager* InstanceIfExists();

    DisplayConnection* mainDisplay() const { return _mainDisplay; }
    size_t displayCount() const { return m_Connections.size(); }
    DisplayConnection* display(const plat::Screen* screen) const;
    bool displayAvailable(const plat::Screen* screen) const { return display(screen) != nullptr; }
    void registerScreen(plat::Screen* screen);
    // The main screen first, then the others in connection order; at most 8.
    void updateDisplayListCacheInLudex();

    template<typename Function>
    void enumerateDisplaysWithBlock(Function function)
    {
        for (const Entry& entry : m_Connections)
        {
            if (entry.connection->surface())
                function(entry.connection);
        }
    }
    template<typename Function>
    void enumerateNonMainDisplaysWithBlock(Function function)
    {
        for (const Entry& entry : m_Connections)
        {
            if (entry.connection->surface() && entry.connection != _mainDisplay)
                function(entry.connection);
        }
    }
    void startFrameRendering();
    void endFrameRendering();
    void present();
    // Applies the resolutions requested while the render thread presents (main thread).
    void applyRequestedResolutions();
    void screenDidConnect(plat::Screen* screen);
    void screenDidDisconnect(plat::Screen* screen);

    // Through Initialize and Instance only.
    DisplayManager();
    ~DisplayManager();

private:
    struct Entry
    {
        plat::Screen* screen;
        DisplayConnection* connection;
    };
    dynamic_array<Entry> m_Connections;
    DisplayConnection* _mainDisplay;
};

// The connection's surface is made and sized when it has none yet (external screens get their
// window and view first).
void EnsureDisplayIsInited(DisplayConnection* connection);

// Plain functions for the engine; display handles are screen pointers, and a null handle leaves
// the outputs alone.
int LudexGetDisplayCount();
int LudexGetMainDisplayIndex();
void LudexGetDisplaySystemSize(void* display, int* width, int* height);
void LudexGetDisplayRenderingSize(void* display, int* width, int* height);
// The screen's maximum frames per second.
void LudexGetDisplayRefreshRate(void* display, int* rate);
void LudexInitMainDisplayRendering();
void LudexStartFrameRendering();
void LudexEndFrameRendering();
void LudexDestroyDisplayEngineBuffers();
ShellContextEGL* LudexGetMainDisplayContextGLES();
ShellContextEGL* LudexGetContextGLES();
// The screen's brightness is kept by the screen manager (LudexSetBrightness, LudexGetBrightness).
int LudexGetMaxFramesPerSecond();

// Destroys the shared manager and its connections (tests, and the end of the process).
void DestroyDisplayManager();
