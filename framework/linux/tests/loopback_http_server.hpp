// A tiny HTTP/1.1 server on 127.0.0.1 for the updater tests: canned responses by path, one
// connection at a time, each closed after its response.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../core/unique_fd.hpp"

namespace facility_test {

struct CannedResponse {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // Not explicit, so a route can be given a bare status such as 404 or a braced status and body.
    CannedResponse(int status_code = 200, std::string body_bytes = {},  // NOLINT
                   Headers extra_headers = {})
        : status(status_code), body(std::move(body_bytes)), headers(std::move(extra_headers)) {}

    int status;
    std::string body;
    Headers headers;
    bool send_length = true;  // without Content-Length the body ends when the connection closes
    // A larger value than the body's size makes the client see a download that breaks off.
    std::optional<std::size_t> announced_length;  // a Content-Length other than the body's size
    // A slow server: the body goes out trickle_bytes at a time with trickle_pause between.
    std::size_t trickle_bytes = 0;
    // Slept before each piece, the first included, and unused while trickle_bytes is 0. A 10-byte
    // body at 4 bytes a time goes out as 4, 4 and 2.
    std::chrono::milliseconds trickle_pause{0};
};

// The constructor opens the socket and starts one thread, which accepts a client, reads the
// request head, looks up the path and sends the answer. Tests may add routes and read the request
// log meanwhile, as both sit behind mutex_.
class LoopbackHttpServer {
  public:
    LoopbackHttpServer() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the address is 0, so the system picks a free one and getsockname reads it
        // back. If a step fails, port_ stays 0.
        if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(socket_.get(), 8) == 0 &&
            ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        // Started last, so port_ is set before the thread exists and needs no lock.
        thread_ = std::thread([this] { serve(); });
    }
    // An idle thread notices the flag within the 50 ms poll. The socket closes only after the
    // join, when the thread no longer uses it.
    ~LoopbackHttpServer() {
        stopping_ = true;
        thread_.join();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Replaces an earlier response for the path; an answer already being sent keeps its own copy.
    void route(const std::string& path, CannedResponse response) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(response);
    }

    // A copy in order of arrival, including paths that were answered with 404.
    std::vector<std::string> requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }

  private:
    void serve() {
        while (!stopping_) {
            pollfd waiting{socket_.get(), POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            deskview::UniqueFd client(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (client) answer(client.get());
        }
    }

    void answer(int client) {
        std::string request;
        char buffer[4096];
        // Searches all the bytes so far, since the blank line may be split between two reads.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // The path lies between the first two spaces: "GET /a?b=1 HTTP/1.1" gives "/a?b=1", so a
        // route must include the query.
        const std::size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        CannedResponse response{404, "not found"};
        {
            std::lock_guard lock(mutex_);
            requested_.push_back(path);
            // Copied so that the lock is not held during a slow send.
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
            // Checking the flag here lets the destructor cut a slow body short.
            for (std::size_t at = 0; at < response.body.size() && !stopping_;
                 at += response.trickle_bytes) {
                std::this_thread::sleep_for(response.trickle_pause);
                if (!send_all(client, response.body.substr(at, response.trickle_bytes))) return;
            }
        }
        ::shutdown(client, SHUT_WR);
    }

    // False when the client went away.
    static bool send_all(int client, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t put =
                ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
            // connection into an error here, where SIGPIPE would end the test process.
            if (put <= 0) return false;
            sent += static_cast<std::size_t>(put);
        }
        return true;
    }

    deskview::UniqueFd socket_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, CannedResponse> routes_;
    std::vector<std::string> requested_;
    std::thread thread_;
};

}  // namespace facility_test
