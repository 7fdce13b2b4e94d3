// Who may use watch's HTTP server and over what: the --web-config file
// (web_config) made into a TLS context (http_tls) and a list of users
// (web_auth), read again when it or a file it names changes, the last good
// one kept when a new one is broken. Its counters go on /metrics.
// load: main thread, before the server starts; everything else: the
// server's thread.
#pragma once
#include <memory>
#include <string>
#include <string_view>

struct HttpTlsContext;

// Reads the file (path empty: none; everything is served in the clear to
// anyone). 0 good; 1 refused, told on stderr in one line naming the file,
// the key and the reason. The Windows build refuses any file.
int web_access_load(const std::string& path);
// Looks at the file and those it names, and reads them again when one
// changed since.
void web_access_refresh();
// The TLS context new connections use; null: plain HTTP.
std::shared_ptr<HttpTlsContext> web_access_tls();
// Header lines the file adds to every answer ("Name: value\r\n" each).
const std::string& web_access_headers();

enum WebAccessAnswer { WEB_ACCESS_GRANTED, WEB_ACCESS_DENIED };
// Whether a request with this Authorization header (nullptr: none) may be
// served; DENIED is answered 401 and counted.
WebAccessAnswer web_access_check(const std::string_view* authorization);
// A TLS handshake that failed or timed out.
void web_access_count_handshake_failure();
// A request head over the limit (a 1 MB password, say), answered 431.
void web_access_count_oversized_request();
// The file's series for /metrics (nothing without a file).
void web_access_metrics(std::string* page);
