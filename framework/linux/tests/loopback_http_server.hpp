// A tiny HTTP/1.1 server for the updater tests: canned responses by path, one connection at a
// time, each closed after its response. On 127.0.0.1 unless told another IPv4 address of this
// machine, and over TLS when given a certificate and its key.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../core/unique_fd.hpp"

namespace facility_test {

// What the server sends for one path. The constructor is implicit, so a route can be given as a
// bare status or a braced list.
struct CannedResponse {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    CannedResponse(int status_code = 200, std::string body_bytes = {},  // NOLINT
                   Headers extra_headers = {})
        : status(status_code), body(std::move(body_bytes)), headers(std::move(extra_headers)) {}

    int status;
    std::string body;
    Headers headers;
    bool send_length = true;  // without Content-Length the body ends when the connection closes
    // Used only while send_length is true. Announcing 100 bytes for a body of 40 makes the client
    // see the connection end too early.
    std::optional<std::size_t> announced_length;  // a Content-Length other than the body's size
    // A slow server: the body goes out trickle_bytes at a time with trickle_pause between.
    std::size_t trickle_bytes = 0;
    // The pause comes before each piece, the first included: 10 bytes at 4 a time go out as 4, 4
    // and 2 after three pauses.
    std::chrono::milliseconds trickle_pause{0};
};

// PEM files of a server certificate and its private key.
struct TlsFiles {
    std::string certificate;
    std::string key;
};

// One thread accepts and answers while the test's thread adds routes and reads the log. The mutex
// guards routes_ and requested_; the counter and the stop flag are atomic.
class LoopbackHttpServer {
  public:
    explicit LoopbackHttpServer(std::string host = "127.0.0.1",
                                const std::optional<TlsFiles>& tls = std::nullopt)
        : host_(std::move(host)), socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // If either file cannot be loaded, the context is dropped again and the bind below is
        // skipped, so a server meant for TLS does not fall back to plain HTTP.
        if (tls) {
            tls_.reset(SSL_CTX_new(TLS_server_method()));
            if (SSL_CTX_use_certificate_file(tls_.get(), tls->certificate.c_str(),
                                             SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_use_PrivateKey_file(tls_.get(), tls->key.c_str(), SSL_FILETYPE_PEM) != 1)
                tls_.reset();
        }
        // The port stays zero, which lets the kernel choose a free one; getsockname then reads it
        // back. If a step fails, port() remains 0.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, host_.c_str(), &address.sin_addr);
        socklen_t length = sizeof address;
        if ((!tls || tls_) &&
            ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(socket_.get(), 8) == 0 &&
            ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        // Started last, once the socket and the context it reads are in place.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttpServer() {
        // The flag has to be set before the join. The thread sees it within one 50 ms poll, or
        // after the connection it is answering.
        stopping_ = true;
        thread_.join();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string url(const std::string& path) const {
        return std::string(tls_ ? "https" : "http") + "://" + host_ + ":" + std::to_string(port_) +
               path;
    }

    int port() const { return port_; }

    // How many connections it accepted, answered or not.
    std::size_t connections() const { return connections_; }

    // May be called while the server runs; a later call for the same path replaces the response
    // from the next request on.
    void route(const std::string& path, CannedResponse response) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(response);
    }

    std::vector<std::string> requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }

  private:
    void serve() {
        while (!stopping_) {
            pollfd waiting{socket_.get(), POLLIN, 0};
            // Waits at most 50 ms, so that stopping_ is looked at even when no client comes.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            deskview::UniqueFd client(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client) continue;
            // Counted before the handshake, so a client that refuses the certificate shows up here
            // but not in requested().
            ++connections_;
            // Declared after client, so the TLS session is freed before its socket is closed, also
            // on the continue below.
            Connection connection{client.get(), nullptr};
            if (tls_) {
                connection.tls.reset(SSL_new(tls_.get()));
                SSL_set_fd(connection.tls.get(), client.get());
                if (SSL_accept(connection.tls.get()) != 1) continue;
            }
            answer(connection);
            if (connection.tls) SSL_shutdown(connection.tls.get());
        }
    }

    struct SslDeleter {
        void operator()(SSL* ssl) const { SSL_free(ssl); }
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };

    // A client's socket, and its TLS session on a TLS server.
    struct Connection {
        int fd;
        std::unique_ptr<SSL, SslDeleter> tls;

        ssize_t receive(char* buffer, std::size_t size) const {
            if (!tls) return ::recv(fd, buffer, size, 0);
            return SSL_read(tls.get(), buffer, static_cast<int>(size));
        }
        ssize_t send(const char* bytes, std::size_t size) const {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test process.
            if (!tls) return ::send(fd, bytes, size, MSG_NOSIGNAL);
            return SSL_write(tls.get(), bytes, static_cast<int>(size));
        }
    };

    void answer(const Connection& client) {
        std::string request;
        char buffer[4096];
        // Reads up to the blank line that ends the headers. A client that closes before that gets
        // no answer and no entry in requested_.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = client.receive(buffer, sizeof buffer);
            if (got <= 0) return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // For "GET /a HTTP/1.1" the path starts at 4 and the next space is at 6, which gives "/a".
        // A query string stays part of the path.
        const std::size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        CannedResponse response{404, "not found"};
        {
            // The response is copied under the lock and sent after it is released, so a slow body
            // does not hold up route() or requested().
            std::lock_guard lock(mutex_);
            requested_.push_back(path);
            if (auto it = routes_.find(path); it != routes_.end()) response = it->second;
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Canned\r\n";
        if (response.send_length) {
            head += "Content-Length: " +
                    std::to_string(response.announced_length.value_or(response.body.size())) +
                    "\r\n";
        }
        for (const auto& [name, value] : response.headers) {
            head += name;
            head += ": ";
            head += value;
            head += "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        if (response.trickle_bytes == 0) {
            send_all(client, head + response.body);
        } else if (send_all(client, head)) {
            // The flag is checked before each piece, so a long trickle does not delay the
            // destructor until its end.
            for (std::size_t at = 0; at < response.body.size() && !stopping_;
                 at += response.trickle_bytes) {
                std::this_thread::sleep_for(response.trickle_pause);
                if (!send_all(client, response.body.substr(at, response.trickle_bytes))) return;
            }
        }
        // Tells a plain client that the body is over, which it needs when no length was sent. On
        // TLS, serve() calls SSL_shutdown instead.
        if (!client.tls) ::shutdown(client.fd, SHUT_WR);
    }

    // False when the client went away.
    static bool send_all(const Connection& client, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // A send may take only part of the bytes, so the loop goes on from where it stopped.
            const ssize_t put = client.send(bytes.data() + sent, bytes.size() - sent);
            if (put <= 0) return false;
            sent += static_cast<std::size_t>(put);
        }
        return true;
    }

    std::string host_;
    std::unique_ptr<SSL_CTX, SslDeleter> tls_;
    deskview::UniqueFd socket_;
    int port_ = 0;
    std::atomic<std::size_t> connections_{0};
    std::atomic<bool> stopping_{false};
    // Mutable so that requested() can lock it although it is const.
    mutable std::mutex mutex_;
    std::map<std::string, CannedResponse> routes_;
    std::vector<std::string> requested_;
    std::thread thread_;
};

}  // namespace facility_test
