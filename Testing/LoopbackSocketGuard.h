// Test support: every socket a test process binds must be on a loopback address. The guard stands in
// for bind, connect, listen and the send calls (sendto, sendmsg, sendmmsg) of the process (the calls of libraries
// included, and the same calls made through syscall); after each it reads the socket's local address once it has
// one, explicit or chosen by the system on a connect or a first send. A socket on any other address (0.0.0.0 and
// :: included) is reported.
// Linked into every test executable and the network test player, and preloaded into the programs the tests run
// (Testing/ProgramRun.h). With LUDEX_SOCKET_LIST set to a file name, every socket bound is listed there, one line
// a socket ("<pid> <call> <tcp|udp> <address>:<port>").
// The other processes of a test (forked children, the programs it runs) append their reports to the file
// LUDEX_SOCKET_REPORTS names, which the test executable reads after each test and fails it for.
#pragma once

#include <string>

// Receives the text of a report in the process that set it (a forked child's report goes to the file of
// reports alone). The test executables fail the running test; by default the text goes to the standard error
// and the process aborts. Answers the report it replaces.
typedef void (*LoopbackSocketReport)(const char* text);
LoopbackSocketReport SetLoopbackSocketReport(LoopbackSocketReport report);

// Makes path the file of the other processes' reports (LUDEX_SOCKET_REPORTS), unless the process inherited
// one: then its own reports go there too.
void StartOtherProcessSocketReports(const char* path);
// The reports the other processes appended since the last call, one line each (the owner of the file only).
std::string TakeOtherProcessSocketReports();
// Appends the text to the file of reports, which fails the test; in the process that set the report, the text
// goes to that report instead.
void AddOtherProcessSocketReport(const char* text);

// The number of sockets reported since the process started.
int GetNonLoopbackSocketCount();
