// The test certificates of the loopback HTTPS server, made by Tools/TestCerts/make-test-certs when the
// tests build.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Testing/LoopbackHttpServer.h"
#include "Testing/TestPaths.h"

#include <gtest/gtest.h>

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

std::vector<uint8_t> LoopbackHttpServer::TestCertificateDer(const char* file)
{
    const std::string der = ::testing::TempDir() + "loopback-" + file + ".der";
    const std::string command = "openssl x509 -in '" + TestCertificatePath(file) + "' -outform DER -out '" + der + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(der, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
