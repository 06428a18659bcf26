/*
 * Makes the server-side SSL object over a non-blocking socket and runs one OpenSSL call at a time
 * on it. The header's composed operation calls attempt(), waits on the socket in the direction the
 * Outcome names, then calls it again with the same arguments until no wait is asked for. OpenSSL's
 * return value, its error queue and errno are all folded into that Outcome.
 */
#include "web/TlsSocket.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <cerrno>
#include <climits>
#include <openssl/err.h>
#include <utility>

namespace skyloftball::server
{

TlsSocket::TlsSocket(boost::asio::ip::tcp::socket socket, SSL_CTX* context) : socket_(std::move(socket))
{
    boost::system::error_code ec;
    // On a blocking socket OpenSSL would hold up the I/O thread instead of returning with a wait
    // to make.
    socket_.non_blocking(true, ec);
    ssl_ = ec ? nullptr : SSL_new(context);
    if (ssl_ != nullptr && SSL_set_fd(ssl_, socket_.native_handle()) != 1)
    {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (ssl_ != nullptr)
    {
        SSL_set_accept_state(ssl_);
    }
}

TlsSocket::~TlsSocket()
{
    // The socket BIO does not own the descriptor: the Asio socket closes it.
    SSL_free(ssl_);
}

TlsSocket::Outcome TlsSocket::attempt(Step step, void* data, size_t size)
{
    if (ssl_ == nullptr || !socket_.is_open())
    {
        return Outcome{0, Wait::none, boost::asio::error::bad_descriptor};
    }
    // An empty transfer succeeds at once; passed on, its result of 0 would be taken for a failure
    // below.
    if ((step == Step::read || step == Step::write) && size == 0)
    {
        return Outcome{};
    }
    // OpenSSL takes an int, so a larger size becomes a partial transfer, reported in bytes.
    const int length = static_cast<int>(size > INT_MAX ? INT_MAX : size);
    // SSL_get_error also looks at this thread's error queue, where an entry left by another
    // connection would spoil the result.
    ERR_clear_error();
    // Set here, so that a system error can be told from an end without one.
    errno = 0;
    int r = 0;
    switch (step)
    {
    case Step::handshake:
        r = SSL_do_handshake(ssl_);
        if (r == 1)
        {
            return Outcome{};
        }
        break;
    case Step::shutdown:
        r = SSL_shutdown(ssl_);
        if (r == 0)
        {
            // Ours went out; now the peer's close_notify.
            r = SSL_shutdown(ssl_);
        }
        if (r == 1)
        {
            return Outcome{};
        }
        break;
    case Step::read:
        r = SSL_read(ssl_, data, length);
        if (r > 0)
        {
            return Outcome{static_cast<size_t>(r), Wait::none, {}};
        }
        break;
    case Step::write:
        r = SSL_write(ssl_, data, length);
        if (r > 0)
        {
            return Outcome{static_cast<size_t>(r), Wait::none, {}};
        }
        break;
    }
    const int error = SSL_get_error(ssl_, r);
    switch (error)
    {
    // The wait follows OpenSSL, not the step: a write may need the socket readable first.
    case SSL_ERROR_WANT_READ:
        return Outcome{0, Wait::readable, {}};
    case SSL_ERROR_WANT_WRITE:
        return Outcome{0, Wait::writable, {}};
    case SSL_ERROR_ZERO_RETURN:
        return Outcome{0, Wait::none, boost::asio::error::eof};
    case SSL_ERROR_SYSCALL:
        if (errno != 0 && ERR_peek_error() == 0)
        {
            return Outcome{0, Wait::none, boost::system::error_code(errno, boost::system::system_category())};
        }
        return Outcome{0, Wait::none, boost::asio::ssl::error::stream_truncated};
    default:
    {
        // Takes the oldest queued error, then empties the queue.
        const unsigned long cause = ERR_get_error();
        ERR_clear_error();
        return Outcome{0, Wait::none,
                       cause != 0 ? boost::system::error_code(static_cast<int>(cause),
                                                              boost::asio::error::get_ssl_category())
                                  : boost::system::error_code(boost::asio::error::connection_aborted)};
    }
    }
}

} // namespace skyloftball::server
