// The test certificates of the loopback HTTPS server, made by Tools/TestCerts/make-test-certs when the
// tests build.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Testing/LoopbackHttpServer.h"
#include "Testing/TestPaths.h"

#include <gtest/gtest.h>

std::string LoopbackHttpServer::TestCertificatePath(const char* file)
{
    return LudexTestBuildPath((std::string("test-certs/") + file).c_str());
}

// Gives an empty string when the file cannot be opened.
std::string LoopbackHttpServer::ReadTestCertificate(const char* file)
{
    std::ifstream in(TestCertificatePath(file), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A server sends its own certificate first and the issuer after it, so the order of the two reads
// matters. For "leaf" the chain is leaf.pem then ca.pem, with the key from leaf-key.pem. A
// self-signed certificate is its own issuer and gets no CA appended.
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
    // A file of this process and call: test programs running side by side convert the same certificates.
    static std::atomic<int> s_Calls{0};
    const std::string der = ::testing::TempDir() + "loopback-" + std::to_string(getpid()) + "-" +
        std::to_string(s_Calls++) + "-" + file + ".der";
    // The shell runs this line; the single quotes keep a path with spaces as one argument.
    const std::string command = "openssl x509 -in '" + TestCertificatePath(file) + "' -outform DER -out '" + der + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(der, std::ios::binary);
        // Stream buffer iterators take the raw bytes, where formatted reading would skip those
        // that look like white space.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The inner block has closed the file by now.
    std::remove(der.c_str());
    return bytes;
}
