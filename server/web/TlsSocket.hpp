#pragma once

// A TLS connection of the web service over its TCP socket, as Beast reads and writes any Asio
// stream: OpenSSL reads and writes the non-blocking socket itself, and each record it could not
// finish waits for the socket to become readable or writable.
//
// Why not Asio's ssl::stream: it holds two record buffers of 17 KB of its own and a BIO pair of
// two more for every connection, some 68 KB an idle connection keeps; here an idle connection
// keeps its SSL object only (the context releases OpenSSL's record buffers between records).
//
// An operation whose first try ends it completes through a post, never inside the call that
// started it. A cancel() or close() of next_layer() ends a pending wait with operation_aborted;
// after close() every operation fails without calling OpenSSL.
//
// Threads: the connection's own; at most one read and one write pending at once (as with any
// stream), or a handshake or shutdown alone.

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <openssl/ssl.h>
#include <utility>
#include <vector>

namespace skyloftball::server
{

class TlsSocket
{
public:
    using executor_type = boost::asio::ip::tcp::socket::executor_type;

    // The server side of a connection over `socket`, made from `context` (borrowed; it must
    // outlive the socket). Every operation fails when OpenSSL could not make its SSL object.
    TlsSocket(boost::asio::ip::tcp::socket socket, SSL_CTX* context);
    ~TlsSocket();
    TlsSocket(const TlsSocket&) = delete;
    TlsSocket& operator=(const TlsSocket&) = delete;

    executor_type get_executor() noexcept { return socket_.get_executor(); }
    boost::asio::ip::tcp::socket& next_layer() noexcept { return socket_; }

    // Token: void(error_code).
    template <class Token> auto async_handshake(Token&& token)
    {
        return run<false>(Step::handshake, nullptr, 0, std::forward<Token>(token));
    }
    // Sends close_notify and waits for the peer's. Token: void(error_code).
    template <class Token> auto async_shutdown(Token&& token)
    {
        return run<false>(Step::shutdown, nullptr, 0, std::forward<Token>(token));
    }
    // The first non-empty buffer of `buffers` only, as a read_some may. Token: void(error_code, size_t).
    template <class Buffers, class Token> auto async_read_some(const Buffers& buffers, Token&& token)
    {
        const boost::asio::mutable_buffer first = firstOf<boost::asio::mutable_buffer>(buffers);
        return run<true>(Step::read, first.data(), first.size(), std::forward<Token>(token));
    }
    // A reply's head comes in several small buffers: up to a record's worth of them are copied
    // into one record, rather than a record (and a segment) each.
    template <class Buffers, class Token> auto async_write_some(const Buffers& buffers, Token&& token)
    {
        const boost::asio::const_buffer first = firstOf<boost::asio::const_buffer>(buffers);
        const size_t total = boost::asio::buffer_size(buffers);
        if (first.size() >= total || first.size() >= RECORD_BYTES)
        {
            return run<true>(Step::write, const_cast<void*>(first.data()), first.size(),
                             std::forward<Token>(token));
        }
        // The size is taken before the bytes are moved into the call.
        const size_t size = std::min(total, RECORD_BYTES);
        std::vector<char> gathered(size);
        boost::asio::buffer_copy(boost::asio::buffer(gathered), buffers);
        return run<true>(Step::write, nullptr, size, std::forward<Token>(token), std::move(gathered));
    }

private:
    static constexpr size_t RECORD_BYTES = 16 * 1024;
    enum class Step
    {
        handshake,
        shutdown,
        read,
        write,
    };
    enum class Wait
    {
        none,
        readable,
        writable,
    };
    // One try of OpenSSL: the bytes it moved, the wait it needs before the next try, or the error
    // that ended it.
    struct Outcome
    {
        size_t bytes = 0;
        Wait wait = Wait::none;
        boost::system::error_code error;
    };
    Outcome attempt(Step step, void* data, size_t size);

    template <class Buffer, class Buffers> static Buffer firstOf(const Buffers& buffers)
    {
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             it != boost::asio::buffer_sequence_end(buffers); ++it)
        {
            Buffer b(*it);
            if (b.size() != 0)
            {
                return b;
            }
        }
        return Buffer();
    }

    // `gathered`, when given, holds the bytes to write (moved with the operation, its bytes stay
    // where they are for OpenSSL's retries).
    template <bool Counted, class Token>
    auto run(Step step, void* data, size_t size, Token&& token, std::vector<char> gathered = {})
    {
        if constexpr (Counted)
        {
            if (!gathered.empty())
            {
                data = gathered.data();
            }
            return boost::asio::async_compose<Token, void(boost::system::error_code, size_t)>(
                Op<true>{this, step, data, size, std::move(gathered)}, token, socket_);
        }
        else
        {
            // Handshake and shutdown give no count.
            return boost::asio::async_compose<Token, void(boost::system::error_code)>(
                Op<false>{this, step, data, size, {}}, token, socket_);
        }
    }

    // The composed operation: try, wait for the socket as OpenSSL asks, try again.
    template <bool Counted> struct Op
    {
        TlsSocket* tls;
        Step step;
        void* data;
        size_t size;
        std::vector<char> gathered;
        bool started = false;
        bool posted = false;
        Outcome result{};

        template <class Self> void operator()(Self& self, boost::system::error_code waited = {})
        {
            if (!posted)
            {
                if (waited)
                {
                    result = Outcome{0, Wait::none, waited};
                }
                else
                {
                    result = tls->attempt(step, data, size);
                }
                if (result.wait != Wait::none)
                {
                    started = true;
                    tls->socket_.async_wait(result.wait == Wait::readable
                                                ? boost::asio::socket_base::wait_read
                                                : boost::asio::socket_base::wait_write,
                                            std::move(self));
                    return;
                }
                if (!started)
                {
                    // Ended at its first try: the handler runs later, not inside the call.
                    posted = true;
                    boost::asio::post(tls->socket_.get_executor(), std::move(self));
                    return;
                }
            }
            finish(self);
        }

        template <class Self> void finish(Self& self)
        {
            if constexpr (Counted)
            {
                self.complete(result.error, result.bytes);
            }
            else
            {
                self.complete(result.error);
            }
        }
    };

    boost::asio::ip::tcp::socket socket_;
    SSL* ssl_ = nullptr;
};

} // namespace skyloftball::server
