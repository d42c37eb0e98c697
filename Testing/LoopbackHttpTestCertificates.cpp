// The test certificates of the loopback HTTPS server, made by Tools/TestCerts/make-test-certs when the
// tests build.
#include <fstream>
#include <sstream>

#include "Testing/LoopbackHttpServer.h"
#include "Testing/TestPaths.h"

std::string LoopbackHttpServer::TestCertificatePath(const char* file)
{
    return LudexTestBuildPath((std::string("test-certs/") + file).c_str());
}

std::string LoopbackHttpServer::ReadTestCertificate(const char* file)
{
    std::ifstream in(TestCertificatePath(file), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

LoopbackHttpTls LoopbackHttpServer::TestTls(const char* leaf)
{
    LoopbackHttpTls tls;
    const std::string name(leaf);
    tls.certificateChainPem = ReadTestCertificate((name + ".pem").c_str());
    if (name != "self-signed")
        tls.certificateChainPem += ReadTestCertificate("ca.pem");
    tls.keyPem = ReadTestCertificate((name + "-key.pem").c_str());
    return tls;
}
