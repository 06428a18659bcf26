#include "DtlsTestClient.hpp"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace skyloftball::server::test
{

using Clock = std::chrono::steady_clock;

SSL_CTX* makeClientContext(const ClientCredentials& c)
{
    SSL_CTX* ctx = SSL_CTX_new(DTLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, DTLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, DTLS1_2_VERSION);
    SSL_CTX_set_cipher_list(ctx, "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                 "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384");
    SSL_CTX_set1_sigalgs_list(ctx, "rsa_pss_rsae_sha256");
    if (SSL_CTX_load_verify_locations(ctx, c.caFile.string().c_str(), nullptr) != 1)
    {
        SSL_CTX_free(ctx);
        throw std::runtime_error("cannot read " + c.caFile.string());
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (c.keyStore.empty())
    {
        return ctx;
    }
    FILE* f = std::fopen(c.keyStore.string().c_str(), "rb");
    if (f == nullptr)
    {
        SSL_CTX_free(ctx);
        throw std::runtime_error("cannot open " + c.keyStore.string());
    }
    PKCS12* p12 = d2i_PKCS12_fp(f, nullptr);
    std::fclose(f);
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (p12 == nullptr || PKCS12_parse(p12, c.password.c_str(), &key, &cert, &chain) != 1)
    {
        PKCS12_free(p12);
        SSL_CTX_free(ctx);
        throw std::runtime_error("cannot read the key store " + c.keyStore.string());
    }
    PKCS12_free(p12);
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    for (int i = 0; chain != nullptr && i < sk_X509_num(chain); ++i)
    {
        SSL_CTX_add1_chain_cert(ctx, sk_X509_value(chain, i));
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    sk_X509_pop_free(chain, X509_free);
    return ctx;
}

DtlsTestClient::DtlsTestClient(const ClientCredentials& c, std::string source)
    : source_(std::move(source)), ctx_(makeClientContext(c))
{
}

DtlsTestClient::DtlsTestClient(SSL_CTX* shared, std::string source) : source_(std::move(source)), ctx_(shared)
{
    SSL_CTX_up_ref(ctx_);
}

DtlsTestClient::~DtlsTestClient()
{
    if (ssl_ != nullptr)
    {
        SSL_free(ssl_);
    }
    if (fd_ >= 0)
    {
        ::close(fd_);
    }
    SSL_CTX_free(ctx_);
}

void DtlsTestClient::open(int port)
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (fd_ < 0 || inet_pton(AF_INET, source_.c_str(), &from.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
    {
        throw std::runtime_error("cannot bind the test client's socket to " + source_);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    {
        throw std::runtime_error("cannot open the test client's socket");
    }
    // Room for a few frames of datagrams should the reading thread be held up.
    const int room = 256 * 1024;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    ssl_ = SSL_new(ctx_);
    BIO* bio = BIO_new_dgram(fd_, BIO_NOCLOSE);
    BIO_ADDR* peer = BIO_ADDR_new();
    BIO_ADDR_rawmake(peer, AF_INET, &to.sin_addr, sizeof to.sin_addr, to.sin_port);
    BIO_ctrl_set_connected(bio, peer);
    BIO_ADDR_free(peer);
    SSL_set_bio(ssl_, bio, bio);
    SSL_set_options(ssl_, SSL_OP_NO_QUERY_MTU);
    DTLS_set_link_mtu(ssl_, 1500);
}

bool DtlsTestClient::connect(int port, std::chrono::milliseconds deadline)
{
    open(port);
    const auto end = Clock::now() + deadline;
    while (Clock::now() < end)
    {
        ERR_clear_error();
        int r = SSL_connect(ssl_);
        if (r == 1)
        {
            return true;
        }
        int e = SSL_get_error(ssl_, r);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
        {
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, 50);
        DTLSv1_handle_timeout(ssl_);
    }
    return false;
}

bool DtlsTestClient::startAndVanish(int port, std::chrono::milliseconds wait)
{
    // The records go through memory, so the client says exactly its two hellos and then nothing,
    // however fast the server answers.
    open(port);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(in, -1);
    SSL_set_bio(ssl_, in, out);
    auto flush = [&]
    {
        char* data = nullptr;
        long length = BIO_get_mem_data(out, &data);
        if (length > 0)
        {
            ::send(fd_, data, static_cast<size_t>(length), 0);
        }
        (void)BIO_reset(out);
    };
    SSL_connect(ssl_);
    flush(); // the first hello
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) != 1)
    {
        return false;
    }
    char datagram[2048];
    ssize_t n = ::recv(fd_, datagram, sizeof datagram, 0);
    if (n <= 0)
    {
        return false;
    }
    BIO_write(in, datagram, static_cast<int>(n));
    SSL_connect(ssl_);
    flush(); // the hello with the cookie
    return true;
}

void DtlsTestClient::close()
{
    if (ssl_ != nullptr)
    {
        ERR_clear_error();
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (fd_ >= 0)
    {
        ::close(fd_);
    }
    fd_ = -1;
}

bool DtlsTestClient::send(const std::string& text)
{
    ERR_clear_error();
    return SSL_write(ssl_, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
}

std::optional<std::string> DtlsTestClient::receive(std::chrono::milliseconds wait)
{
    const auto end = Clock::now() + wait;
    char buffer[4096];
    for (;;)
    {
        ERR_clear_error();
        int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n > 0)
        {
            return std::string(buffer, static_cast<size_t>(n));
        }
        int e = SSL_get_error(ssl_, n);
        if (e == SSL_ERROR_ZERO_RETURN)
        {
            closedByPeer = true;
            return std::nullopt;
        }
        if (e != SSL_ERROR_WANT_READ)
        {
            return std::nullopt;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
        {
            return std::nullopt;
        }
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

bool DtlsTestClient::receiveExactly(const std::string& text, std::chrono::milliseconds wait)
{
    const auto end = Clock::now() + wait;
    while (Clock::now() < end)
    {
        auto got = receive(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
        if (got && *got == text)
        {
            return true;
        }
        if (closedByPeer)
        {
            return false;
        }
    }
    return false;
}

size_t DtlsTestClient::receiveWaiting(std::span<char> buffer)
{
    ERR_clear_error();
    const int n = SSL_read(ssl_, buffer.data(), static_cast<int>(buffer.size()));
    if (n > 0)
    {
        return static_cast<size_t>(n);
    }
    if (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN)
    {
        closedByPeer = true;
    }
    return 0;
}

} // namespace skyloftball::server::test
