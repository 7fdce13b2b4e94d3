// watch's /metrics server (cpp-httplib). metrics_start/metrics_stop are
// called from the main thread; the server listens on a thread of its own and
// answers on two worker threads of its own, which call take() one at a time.
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "cli/watch/metrics.h"

namespace {

struct MetricsServer {
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    std::atomic<bool> listener_done;
    MetricsSnapshot (*take)(void* ctx);
    void* ctx;
    std::mutex take_lock;  // one scrape takes the snapshot at a time
    int port;
};
MetricsServer metrics_server;

constexpr const char* CONTENT_TYPE = "text/plain; version=0.0.4";

// Without SO_REUSEPORT (the library's default sets it): a second process
// on the same port must fail to bind, not silently share the scrapes.
void listen_socket_options(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

int metrics_start(const char* address, int port, MetricsSnapshot (*take)(void* ctx), void* ctx) {
    if (metrics_server.server) {
        std::fprintf(stderr, "dosilink-cli: --metrics is already being served\n");
        return 1;
    }
    auto server = std::make_unique<httplib::Server>();
    server->set_socket_options(listen_socket_options);
    // Two workers: a client slow to send its request leaves one for the
    // scraper; nothing here needs more.
    server->new_task_queue = [] { return new httplib::ThreadPool(2); };
    // One request per connection: the library waits for a kept-alive
    // connection's next request by looking every 10 ms, which would cost an
    // idle watch more than all its polls; a scraper reconnects at no cost.
    server->set_keep_alive_max_count(1);
    server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if ((req.method == "GET" || req.method == "HEAD") && req.path == "/metrics")
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 404;
        res.set_content("Not found: only GET /metrics is served here\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    server->Get("/metrics", [](const httplib::Request&, httplib::Response& res) {
        MetricsSnapshot snapshot;
        {
            std::lock_guard<std::mutex> hold(metrics_server.take_lock);
            snapshot = metrics_server.take(metrics_server.ctx);
        }
        res.set_content(metrics_page(snapshot), CONTENT_TYPE);
    });

    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port(address);
    } else if (!server->bind_to_port(address, port)) {
        bound = -1;
    }
    if (bound <= 0) {
        std::fprintf(stderr, "dosilink-cli: --metrics cannot listen on %s port %d (in use, or not an address of this machine)\n",
                     address, port);
        return 1;
    }
    metrics_server.take = take;
    metrics_server.ctx = ctx;
    metrics_server.port = bound;
    httplib::Server* raw = server.get();
    metrics_server.server = std::move(server);
    metrics_server.listener_done = false;
    metrics_server.listener = std::thread([raw] {
        raw->listen_after_bind();
        metrics_server.listener_done = true;
    });
    return 0;
}

void metrics_stop() {
    if (!metrics_server.server) return;
    // A stop before the listener has started would be lost, and the join
    // would wait for good.
    while (!metrics_server.server->is_running() && !metrics_server.listener_done)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    metrics_server.server->stop();
    if (metrics_server.listener.joinable()) metrics_server.listener.join();
    metrics_server.server.reset();
    metrics_server.port = 0;
}

int metrics_port() { return metrics_server.server ? metrics_server.port : 0; }
