// A library that is not an XR plug-in: it lacks the "loadPlugin" entry point.
extern "C" __attribute__((visibility("default"))) int XRTestProviderNoEntryMarker()
{
    return 1;
}
