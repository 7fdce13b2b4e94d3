// The Windows build: no TLS library, so no web configuration; a file
// given is refused (see web_access.h). Main thread; the server's thread
// only sees that there is none.
#include "live/web_access.h"

#include <cstdio>

int web_access_load(const std::string& path) {
    if (path.empty()) return 0;
    std::fprintf(stderr, "dosilink-cli: --web-config is available in the Linux build of dosilink-cli\n");
    return 1;
}
void web_access_refresh() {}
std::shared_ptr<HttpTlsContext> web_access_tls() { return nullptr; }
const std::string& web_access_headers() {
    static const std::string none;
    return none;
}
WebAccessAnswer web_access_check(const std::string_view*) { return WEB_ACCESS_GRANTED; }
void web_access_count_handshake_failure() {}
void web_access_count_oversized_request() {}
void web_access_metrics(std::string*) {}
