// The live service's transport on Asio, with Beast reading the request
// head: connections, limits, writes, the history's chunks and the event
// streams, over TLS and behind passwords when --web-config asks (http_tls,
// web_access). One thread of its own runs every connection; the front end's
// thread only publishes snapshots and history points under live_lock (see
// http_server.h). Every answer closes its connection, except the event
// streams. Who gets a place is http_make_room's choice, which Host is
// answered http_host_check's (http_rules.h), what a target is answered
// live_route_answer's (live_routes.h).
//
// Threads: start/stop on the main thread; publish/remember on the front
// end's; everything else on the server's thread, which alone touches the
// connections.
#include <utility>  // first: Asio's awaitable.hpp uses std::exchange without it

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "live/http_rules.h"
#include "live/http_server.h"
#include "platform/http_socket.h"
#include "live/http_tls.h"
#include "live/live_routes.h"
#include "live/web_access.h"

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

// Points copied out of the ring per chunk of a history answer.
constexpr size_t HISTORY_CHUNK_POINTS = 2048;
// After an answer, what the client still sends is read and dropped for at
// most this long (and this much), so the close does not reset the answer away.
constexpr int LINGER_MS = 1000;
constexpr size_t LINGER_BYTES = 64 * 1024;
// A failed accept (no descriptor left) is tried again after this pause.
constexpr int ACCEPT_RETRY_MS = 200;

struct Connection {
    explicit Connection(tcp::socket s) : socket(std::move(s)), timer(socket.get_executor()) {}
    tcp::socket socket;
    std::shared_ptr<HttpTlsStream> tls;  // over socket, when the web configuration asks for TLS
    net::steady_timer timer;  // the request's deadline, then each write's, then a stream's comments
    std::list<std::shared_ptr<Connection>>::iterator place;  // in http_server.connections
    uint64_t peer = 0;     // http_peer_of its address
    uint64_t opened = 0;   // accept order
    HttpSlotState state = HTTP_SLOT_WAITING;
    bool closed = false;
    char in[HTTP_HEADER_LIMIT];
    size_t in_size = 0;
    std::string out;  // the bytes being written
    // A history answer: where the next chunk starts, and for whom.
    uint64_t history_from = 0;
    int64_t history_since = 0;
    uint32_t history_now = 0;
    bool history_first = true;
    std::vector<HistoryPoint> history_points;
    // An event stream.
    bool stream = false;
    bool writing = false;
    std::string pending;  // the newest event not yet written; it replaces an older one
    Clock::time_point write_started;
    size_t lingered = 0;
};
using ConnectionPtr = std::shared_ptr<Connection>;

struct HttpServer {
    // Main thread (start/stop); the server's thread uses them in between.
    std::unique_ptr<net::io_context> io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<net::steady_timer> accept_retry;
    std::thread thread;
    int port;
    int cap;  // connections at once
    std::vector<std::string> allowed_hosts;  // --allow-host, lower case
    Clock::time_point started;
    // The server's thread.
    std::list<ConnectionPtr> connections;
    uint64_t accepted;
    std::vector<HttpSlot> slots;       // the connections as http_make_room sees them
    std::vector<Connection*> holders;  // the same order
    int streams;
    std::string last_shown;  // what the last event told
    // Read by the watch loop to skip waking the server when nobody listens.
    std::atomic<int> stream_count;
    std::atomic<bool> wake_pending;
    // live_lock guards snapshot and ring: the watch loop writes them, the
    // server copies out of them; neither holds it for more than a copy.
    std::mutex live_lock;
    LiveSnapshot snapshot;
    HistoryRing ring;
};
HttpServer server;

LiveSnapshot take_snapshot() {
    std::lock_guard<std::mutex> hold(server.live_lock);
    return server.snapshot;
}

void close_connection(const ConnectionPtr& c) {
    if (c->closed) return;
    c->closed = true;
    error_code ec;
    c->socket.close(ec);
    c->timer.cancel();
    if (c->stream) {
        server.streams--;
        server.stream_count--;
    }
    server.connections.erase(c->place);
}

void arm_deadline(const ConnectionPtr& c, int ms) {
    c->timer.expires_after(std::chrono::milliseconds(ms));
    c->timer.async_wait([c](const error_code& ec) {
        if (!ec) close_connection(c);
    });
}

// Reads and writes go through TLS when the connection has it.
void read_some(const ConnectionPtr& c, net::mutable_buffer buffer, HttpTlsDone done) {
    if (c->tls) http_tls_read(c->tls.get(), buffer, std::move(done));
    else c->socket.async_read_some(buffer, std::move(done));
}

void write_all(const ConnectionPtr& c, net::const_buffer buffer, HttpTlsDone done) {
    if (c->tls) http_tls_write(c->tls.get(), buffer, std::move(done));
    else net::async_write(c->socket, buffer, std::move(done));
}

// The answer is out: no more is sent; what the client still sends is read
// and dropped until it closes, for a short while at most.
void drain(const ConnectionPtr& c) {
    read_some(c, net::buffer(c->in, sizeof c->in), [c](const error_code& ec, size_t n) {
        c->lingered += n;
        if (ec || c->closed || c->lingered > LINGER_BYTES) {
            close_connection(c);
            return;
        }
        drain(c);
    });
}

void linger_close(const ConnectionPtr& c) {
    if (c->closed) return;
    c->state = HTTP_SLOT_ANSWERED;
    arm_deadline(c, LINGER_MS);
    if (c->tls) {
        // TLS's own end: the close notice, then the client's.
        http_tls_shutdown(c->tls.get(), [c] { close_connection(c); });
        return;
    }
    error_code ec;
    c->socket.shutdown(tcp::socket::shutdown_send, ec);
    drain(c);
}

// Writes c->out, then calls next (or closes on failure or when the client
// is too slow to take it).
template <typename Next>
void write_out(const ConnectionPtr& c, Next next) {
    arm_deadline(c, HTTP_WRITE_MS);
    write_all(c, net::buffer(c->out), [c, next](const error_code& ec, size_t) {
        if (c->closed) return;
        c->timer.cancel();
        if (ec) {
            close_connection(c);
            return;
        }
        next(c);
    });
}

void answer_and_close(const ConnectionPtr& c, std::string text) {
    c->out = std::move(text);
    write_out(c, [](const ConnectionPtr& done) { linger_close(done); });
}

// --- history: the head, then one chunk per slice of the ring

void history_next(const ConnectionPtr& c) {
    std::string body;
    if (c->history_first) body = "[";
    size_t entries = 0;
    for (;;) {
        size_t n;
        {
            std::lock_guard<std::mutex> hold(server.live_lock);
            n = history_copy(server.ring, &c->history_from, c->history_points.data(), c->history_points.size());
        }
        for (size_t i = 0; i < n; i++) {
            const HistoryPoint& p = c->history_points[i];
            if (!history_wanted(p, c->history_since, c->history_now)) continue;
            if (!c->history_first) body += ',';
            c->history_first = false;
            live_history_entry(&body, p);
            entries++;
        }
        if (n == 0) {
            body += "]\n";
            c->out = http_chunk(body) + http_chunk("");
            c->history_points = {};
            write_out(c, [](const ConnectionPtr& done) { linger_close(done); });
            return;
        }
        if (entries > 0) break;  // else the next slice: nothing of this one was wanted
    }
    c->out = http_chunk(body);
    write_out(c, [](const ConnectionPtr& done) { history_next(done); });
}

// --- event streams

void stream_write(const ConnectionPtr& c, std::string text) {
    c->out = std::move(text);
    c->writing = true;
    c->write_started = Clock::now();
    // No write deadline here: the comment timer drops a stream stuck for long.
    write_all(c, net::buffer(c->out), [c](const error_code& ec, size_t) {
        if (c->closed) return;
        c->writing = false;
        if (ec) {
            close_connection(c);
            return;
        }
        if (!c->pending.empty()) {
            std::string next = std::move(c->pending);
            c->pending.clear();
            stream_write(c, std::move(next));
        }
    });
}

void stream_send(const ConnectionPtr& c, const std::string& text) {
    if (c->writing) c->pending = text;  // a client behind gets only the newest
    else stream_write(c, text);
}

void stream_comment(const ConnectionPtr& c) {
    c->timer.expires_after(std::chrono::milliseconds(HTTP_STREAM_COMMENT_MS));
    c->timer.async_wait([c](const error_code& ec) {
        if (ec || c->closed) return;
        if (c->writing) {
            if (Clock::now() - c->write_started > std::chrono::milliseconds(HTTP_STREAM_STUCK_MS)) {
                close_connection(c);
                return;
            }
        } else {
            stream_write(c, ": keep open\n\n");
        }
        stream_comment(c);
    });
}

// A stream's client sends nothing more; reading tells when it goes away.
void stream_watch_close(const ConnectionPtr& c) {
    read_some(c, net::buffer(c->in, sizeof c->in), [c](const error_code& ec, size_t) {
        if (c->closed) return;
        if (ec) {
            close_connection(c);
            return;
        }
        stream_watch_close(c);
    });
}

void start_stream(const ConnectionPtr& c) {
    c->stream = true;
    server.streams++;
    server.stream_count++;
    error_code ec;
    c->socket.set_option(net::socket_base::send_buffer_size(HTTP_STREAM_SEND_BUFFER), ec);
    LiveSnapshot s = take_snapshot();
    std::string head = http_head(200, "text/event-stream; charset=utf-8", -1, true, true,
                                 "X-Accel-Buffering: no\r\n");
    // The reconnection delay a browser uses after the stream breaks, then
    // the state as it is now.
    stream_write(c, head + "retry: 2000\n\n" + live_event_text(s));
    stream_comment(c);
    stream_watch_close(c);
}

// Every stream gets the snapshot's event when it shows something new.
void broadcast() {
    server.wake_pending = false;
    if (server.streams == 0) return;
    LiveSnapshot s = take_snapshot();
    std::string shown = live_shown_text(s);
    if (shown == server.last_shown) return;
    server.last_shown = std::move(shown);
    std::string text = live_event_text(s);
    for (const ConnectionPtr& c : server.connections)
        if (c->stream && !c->closed) stream_send(c, text);
}

// --- one request

// The web configuration's users: anyone else is answered 401 here.
bool authorized(const ConnectionPtr& c, const http::request<http::empty_body>& request, bool head) {
    auto found = request.find(http::field::authorization);
    std::string_view value;
    if (found != request.end()) value = std::string_view(found->value().data(), found->value().size());
    if (web_access_check(found != request.end() ? &value : nullptr) == WEB_ACCESS_GRANTED) return true;
    std::string body = "a user name and password are needed\n";
    std::string text = http_head(401, "text/plain; charset=utf-8", static_cast<long long>(body.size()), true, false,
                                 "WWW-Authenticate: Basic realm=\"DosiLink\"\r\n");
    if (!head) text += body;
    answer_and_close(c, std::move(text));
    return false;
}

// The connection's own address, as the Host field may name it: numeric,
// an IPv6 one without its zone.
std::string local_address(const ConnectionPtr& c) {
    error_code ec;
    net::ip::address a = c->socket.local_endpoint(ec).address();
    if (ec) return "";
    return a.is_v6() ? net::ip::address_v6(a.to_v6().to_bytes()).to_string() : a.to_string();
}

void serve(const ConnectionPtr& c, size_t head_length) {
    c->state = HTTP_SLOT_BUSY;
    http::request_parser<http::empty_body> parser;
    // The server's own count above is the limit; Beast's is kept out of its way.
    parser.header_limit(2 * HTTP_HEADER_LIMIT);
    parser.eager(false);
    error_code ec;
    parser.put(net::buffer(c->in, head_length), ec);
    if (ec || !parser.is_header_done()) {
        answer_and_close(c, http_plain(400, "bad request", false));
        return;
    }
    const auto& request = parser.get();
    std::string_view method(request.method_string().data(), request.method_string().size());
    if (!http_method_allowed(method)) {
        answer_and_close(c, http_plain(405, "only GET and HEAD are served here", false));
        return;
    }
    const bool head = request.method() == http::verb::head;
    // Only a request for this server by its own name: a browser sends the
    // name of the page's site, and a site whose name was pointed at this
    // address must not read the instrument through it. HTTP/1.0 may leave
    // the field out.
    auto hosts = request.equal_range(http::field::host);
    auto host_count = std::distance(hosts.first, hosts.second);
    if (host_count > 1 || (host_count == 0 && request.version() >= 11)) {
        answer_and_close(c, http_plain(400, "one Host header is needed", head));
        return;
    }
    if (host_count == 1) {
        std::string_view field(hosts.first->value().data(), hosts.first->value().size());
        HttpHostVerdict verdict = http_host_check(field, local_address(c), server.allowed_hosts);
        if (verdict == HTTP_HOST_MALFORMED) {
            answer_and_close(c, http_plain(400, "the Host header is not a host name or address", head));
            return;
        }
        if (verdict != HTTP_HOST_OURS) {
            answer_and_close(c, http_plain(421, "not served under that host name (see watch --allow-host)", head));
            return;
        }
    }
    if (!authorized(c, request, head)) return;
    std::string_view target(request.target().data(), request.target().size());
    LiveAnswer answer = live_route_answer(target, head, server.streams >= HTTP_MAX_STREAMS, take_snapshot);
    switch (answer.kind) {
    case LIVE_ANSWER_WHOLE:
        answer_and_close(c, std::move(answer.text));
        return;
    case LIVE_ANSWER_HISTORY:
        c->history_since = answer.history_since;
        c->history_now = http_server_seconds();
        c->history_points.resize(HISTORY_CHUNK_POINTS);
        c->out = std::move(answer.text);
        write_out(c, [](const ConnectionPtr& done) { history_next(done); });
        return;
    case LIVE_ANSWER_STREAM:
        start_stream(c);
        return;
    }
}

void read_request(const ConnectionPtr& c) {
    read_some(c, net::buffer(c->in + c->in_size, sizeof c->in - c->in_size),
                              [c](const error_code& ec, size_t n) {
                                  if (c->closed) return;
                                  if (ec) {
                                      close_connection(c);
                                      return;
                                  }
                                  size_t looked = c->in_size;
                                  c->in_size += n;
                                  size_t length = http_header_length(c->in, c->in_size, looked);
                                  if (length != 0) {
                                      c->timer.cancel();
                                      serve(c, length);
                                  } else if (c->in_size == sizeof c->in) {
                                      c->timer.cancel();
                                      web_access_count_oversized_request();
                                      answer_and_close(c, http_plain(431, "request line and headers over 8 KiB",
                                                                     false));
                                  } else {
                                      read_request(c);
                                  }
                              });
}

// A new connection: its TLS handshake first when the web configuration
// asks for TLS, within the request's deadline.
void begin(const ConnectionPtr& c) {
    std::shared_ptr<HttpTlsContext> context = web_access_tls();
    if (!context) {
        read_request(c);
        return;
    }
    c->tls = http_tls_open(context, c->socket);
    http_tls_handshake(c->tls.get(), [c](const error_code& ec) {
        if (ec) {
            web_access_count_handshake_failure();
            close_connection(c);
            return;
        }
        if (!c->closed) read_request(c);
    });
}

const std::string& too_many_text() {
    static const std::string text = http_plain(503, "too many connections; try again", false);
    return text;
}

// Over the cap: told at once, without a connection of its own.
void refuse(tcp::socket& socket) {
    const std::string& text = too_many_text();
    error_code ec;
    socket.non_blocking(true, ec);
    socket.write_some(net::buffer(text), ec);
    // What the client already sent is read, so the close does not reset
    // the answer away before it is read.
    char discard[2048];
    for (int reads = 0; reads < 4; reads++)
        if (socket.read_some(net::buffer(discard), ec) == 0) break;
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

// Closed to make room for another: told so while its request was not in
// (the write does not wait), closed at once after an answer.
void evict(const ConnectionPtr& c) {
    if (c->state == HTTP_SLOT_WAITING) {
        error_code ec;
        c->socket.non_blocking(true, ec);
        c->socket.write_some(net::buffer(too_many_text()), ec);
    }
    close_connection(c);
}

uint64_t peer_of(const net::ip::address& a) {
    if (a.is_v4()) {
        auto bytes = a.to_v4().to_bytes();
        return http_peer_of(bytes.data(), bytes.size());
    }
    auto bytes = a.to_v6().to_bytes();
    return http_peer_of(bytes.data(), bytes.size());
}

// A new client's place: free, made by closing another (see
// http_make_room), or none.
void admit(tcp::socket socket) {
    error_code ec;
    tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec) {
        socket.close(ec);  // gone already
        return;
    }
    uint64_t peer = peer_of(remote.address());
    server.slots.clear();
    server.holders.clear();
    for (const ConnectionPtr& held : server.connections) {
        server.slots.push_back(HttpSlot{held->peer, held->state, held->opened});
        server.holders.push_back(held.get());
    }
    int room = http_make_room(server.slots.data(), server.slots.size(), server.cap, peer);
    if (room == HTTP_NO_ROOM) {
        refuse(socket);
        return;
    }
    if (room >= 0) {
        ConnectionPtr victim = *server.holders[static_cast<size_t>(room)]->place;
        evict(victim);
    }
    auto c = std::make_shared<Connection>(std::move(socket));
    c->peer = peer;
    c->opened = ++server.accepted;
    server.connections.push_front(c);
    c->place = server.connections.begin();
    arm_deadline(c, HTTP_REQUEST_MS);
    begin(c);
}

void accept_next() {
    server.acceptor->async_accept([](const error_code& ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !server.acceptor->is_open()) return;
        if (ec) {
            // Most likely no descriptor left: looked at again shortly, not in a spin.
            server.accept_retry->expires_after(std::chrono::milliseconds(ACCEPT_RETRY_MS));
            server.accept_retry->async_wait([](const error_code& e) {
                if (!e) accept_next();
            });
            return;
        }
        web_access_refresh();  // a renewed certificate is taken by the next client
        admit(std::move(socket));
        accept_next();
    });
}

void say_cannot_listen(const char* option, const char* address, int port) {
    std::fprintf(stderr, "dosilink-cli: %s cannot listen on %s port %d (in use, or not an address of this machine)\n",
                 option, address, port);
}

}  // namespace

int http_server_start(const char* address, int port, const char* option,
                      const std::vector<std::string>& allowed_hosts) {
    if (server.io) {
        std::fprintf(stderr, "dosilink-cli: %s: the server is already running\n", option);
        return 1;
    }
    error_code ec;
    net::ip::address ip = net::ip::make_address(address, ec);
    if (ec) {
        say_cannot_listen(option, address, port);
        return 1;
    }
    auto io = std::make_unique<net::io_context>(1);
    auto acceptor = std::make_unique<tcp::acceptor>(*io);
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    acceptor->open(endpoint.protocol(), ec);
    if (!ec) {
        http_socket_listen_options(static_cast<uintptr_t>(acceptor->native_handle()));
        // [::] means IPv6 only, as given, not the IPv4 addresses as well.
        if (ip.is_v6()) acceptor->set_option(net::ip::v6_only(true), ec);
        acceptor->bind(endpoint, ec);
    }
    if (!ec) acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        say_cannot_listen(option, address, port);
        return 1;
    }
    long limit = 0, open = 0;
    http_socket_descriptors(&limit, &open);
    int cap = http_connection_cap(limit, open);
    if (cap < 1) {
        std::fprintf(stderr, "dosilink-cli: %s: too few file descriptors left to serve anyone (limit %ld)\n",
                     option, limit);
        return 1;
    }
    if (history_init(&server.ring, HISTORY_CAPACITY) != 0) {
        std::fprintf(stderr, "dosilink-cli: %s: no memory for the history\n", option);
        return 1;
    }
    server.port = acceptor->local_endpoint(ec).port();
    server.cap = cap;
    server.allowed_hosts = allowed_hosts;
    server.accepted = 0;
    server.slots.reserve(static_cast<size_t>(cap));
    server.holders.reserve(static_cast<size_t>(cap));
    server.started = Clock::now();
    server.streams = 0;
    server.stream_count = 0;
    server.wake_pending = false;
    server.last_shown.clear();
    http_set_site_headers(&web_access_headers());
    server.accept_retry = std::make_unique<net::steady_timer>(*io);
    server.acceptor = std::move(acceptor);
    server.io = std::move(io);
    accept_next();
    server.thread = std::thread([] {
        error_code e;
        server.io->run(e);
    });
    return 0;
}

void http_server_stop() {
    if (!server.io) return;
    server.io->stop();
    if (server.thread.joinable()) server.thread.join();
    // The thread is gone: the connections are this thread's to close now.
    error_code ec;
    server.acceptor->close(ec);
    while (!server.connections.empty()) close_connection(server.connections.front());
    server.accept_retry.reset();
    server.acceptor.reset();
    server.io.reset();
    {
        std::lock_guard<std::mutex> hold(server.live_lock);
        history_free(&server.ring);
        server.snapshot = LiveSnapshot{};
    }
    server.port = 0;
}

int http_server_port() { return server.io ? server.port : 0; }

void http_server_publish(const LiveSnapshot& snapshot) {
    if (!server.io) return;
    {
        std::lock_guard<std::mutex> hold(server.live_lock);
        server.snapshot = snapshot;
    }
    // One wake-up in flight at most; none while no page listens.
    if (server.stream_count.load() > 0 && !server.wake_pending.exchange(true)) net::post(*server.io, broadcast);
}

void http_server_remember(const HistoryPoint& point) {
    if (!server.io) return;
    std::lock_guard<std::mutex> hold(server.live_lock);
    history_append(&server.ring, point);
}

uint32_t http_server_seconds() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - server.started).count());
}
