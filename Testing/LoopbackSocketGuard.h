// Test support: every socket a test process binds must be on a loopback address. The guard stands in
// for bind, connect, listen and the send calls (sendto, sendmsg, sendmmsg) of the process (the calls of libraries included); after
// each it reads the socket's local address once it has one, explicit or chosen by the system on a
// connect or a first send. A socket on any other address (0.0.0.0 and :: included) is reported.
// Linked into every test executable and the network test player. With LUDEX_SOCKET_LIST set to a file
// name, every socket bound is listed there, one line a socket ("<pid> <call> <tcp|udp> <address>:<port>").
#pragma once

// Receives the text of a report. The test executables fail the running test; by default the text goes
// to the standard error and the process aborts.
typedef void (*LoopbackSocketReport)(const char* text);
void SetLoopbackSocketReport(LoopbackSocketReport report);

// The number of sockets reported since the process started.
int GetNonLoopbackSocketCount();
