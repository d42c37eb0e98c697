// The shell's HTTP back end for web requests, on libcurl: every request is one transfer of a single
// shared session (one multi handle whose connections are kept alive and reused) run by the back end's
// own thread, which reports everything to the engine's transport through its callbacks. The session
// never follows a redirect itself: it reports the redirect response and ends the transfer silently.
#pragma once

// Installed when the process starts; these settings apply to requests started afterwards.
// The CA bundle the session trusts (empty: the system's bundle).
void SetURLSessionCABundle(const char* path);
// Total bytes of response headers accepted per response before the transfer fails.
void SetURLSessionMaxHeaderBytes(unsigned long bytes);
