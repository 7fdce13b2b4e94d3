// The web configuration in force and its reloads (see web_access.h).
// load: the main thread while the server is not running; the rest:
// the server's thread.
#include "live/web_access.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "live/http_tls.h"
#include "live/web_auth.h"
#include "live/web_config.h"

namespace {

// What a file was when last read: a rewrite, a rename over it or a touch
// changes one of these.
struct FileMark {
    bool exists;
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
    timespec ctime;
};

// Everything in force sits in one object without a lock, relying on the thread split told above.
// The counters and the reload state lie beside the configuration, so take() can replace the
// configuration without resetting them; only web_access_load starts them again from zero.
struct WebAccess {
    std::string path;  // empty: no file
    WebConfig config;
    std::shared_ptr<HttpTlsContext> tls;
    std::string headers;
    std::vector<std::string> watched;  // the file, then those it names
    // One mark for each entry of watched, at the same index. The two vectors are filled and moved
    // together, because web_access_refresh walks them by one index.
    std::vector<FileMark> marks;
    bool last_reload_ok = true;
    std::string last_told;  // the last failure told, so one is told once
    unsigned long long reloads = 0;
    unsigned long long refused_handshake = 0, refused_missing = 0, refused_malformed = 0, refused_wrong = 0,
                       refused_oversized = 0;
};
WebAccess web;

FileMark mark_of(const std::string& path) {
    FileMark m{};
    struct stat st {};
    // A file that cannot be looked at gets the all-zero mark with exists false. Two such marks are
    // equal, so a file that stays missing is no change, while its appearing or vanishing is one.
    if (stat(path.c_str(), &st) != 0) return m;
    m.exists = true;
    m.dev = st.st_dev;
    m.ino = st.st_ino;
    m.size = st.st_size;
    m.mtime = st.st_mtim;
    m.ctime = st.st_ctim;
    return m;
}

bool same(const FileMark& a, const FileMark& b) {
    return a.exists == b.exists && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
           a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec &&
           a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec;
}

// The folder against which web_config_parse resolves relative paths: "/etc/web.yml" gives "/etc",
// "/web.yml" gives "/", and a bare "web.yml" gives "", which leaves paths relative to the working
// directory.
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A configuration being built, kept apart from web so that a failure halfway through load() leaves
// the one in force untouched.
struct Loaded {
    WebConfig config;
    std::shared_ptr<HttpTlsContext> tls;
    std::string headers;
    std::vector<std::string> watched;
    std::vector<FileMark> marks;
};

// Reads everything anew; 0 good, 1 not (*key, *reason).
int load(const std::string& path, Loaded* out, std::string* key, std::string* reason) {
    out->watched = {path};
    out->marks = {mark_of(path)};  // before the read: a change while reading is seen next time
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *key = "(file)";
        *reason = "cannot be read";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Only a read error counts here. An empty file sets the fail bit on text, not on in, and goes
    // on to the parser, which takes it as a configuration with nothing set.
    if (in.bad()) {
        *key = "(file)";
        *reason = "cannot be read";
        return 1;
    }
    if (web_config_parse(text.str(), folder_of(path), &out->config, key, reason) != 0) return 1;
    for (const std::string* p : {&out->config.cert_file, &out->config.key_file, &out->config.client_ca_file})
        if (!p->empty()) {
            // The certificate files are marked before http_tls_context_make is called, for the
            // same reason as the file itself. A renewed certificate is therefore noticed even when
            // the web configuration's own text did not change.
            out->watched.push_back(*p);
            out->marks.push_back(mark_of(*p));
        }
    if (out->config.tls && http_tls_context_make(out->config, &out->tls, key, reason) != 0) return 1;
    if (!out->config.tls && !out->config.users.empty()) {
        // Passwords in the clear over the network: only with TLS.
        *key = "basic_auth_users";
        *reason = "needs tls_server_config: passwords would cross the network in the clear";
        return 1;
    }
    out->headers.clear();
    // Joined once for each load rather than for each answer. The names and values were checked by
    // web_config_parse, so no value holds a line break that would split its line here.
    for (const auto& h : out->config.headers) out->headers += h.first + ": " + h.second + "\r\n";
    return 0;
}

// Puts a fully loaded configuration in force; call it only after load() returned 0. The kept
// password successes are dropped with the old list of users.
void take(Loaded& l) {
    web.config = std::move(l.config);
    web.tls = std::move(l.tls);
    web.headers = std::move(l.headers);
    web.watched = std::move(l.watched);
    web.marks = std::move(l.marks);
    web_auth_forget();
}

}  // namespace

int web_access_load(const std::string& path) {
    web = WebAccess{};
    if (path.empty()) return 0;
    Loaded l;
    std::string key, reason;
    if (load(path, &l, &key, &reason) != 0) {
        std::fprintf(stderr, "dosilink-cli: --web-config %s: %s: %s\n", path.c_str(), key.c_str(), reason.c_str());
        return 1;
    }
    // Set only once the load has succeeded: an empty path is how web_access_refresh and
    // web_access_metrics know that there is no file to follow or report.
    web.path = path;
    take(l);
    return 0;
}

void web_access_refresh() {
    if (web.path.empty()) return;
    bool changed = false;
    // Costs one stat for each watched file, four at most, and stops at the first difference, since
    // any change leads to everything being read again.
    for (size_t i = 0; i < web.watched.size() && !changed; i++)
        changed = !same(mark_of(web.watched[i]), web.marks[i]);
    if (!changed) return;
    Loaded l;
    std::string key, reason;
    if (load(web.path, &l, &key, &reason) != 0) {
        // The last good configuration stays; this one is looked at again
        // when a file changes anew.
        for (size_t i = 0; i < web.watched.size(); i++) web.marks[i] = mark_of(web.watched[i]);
        web.last_reload_ok = false;
        std::string told = key + ": " + reason;
        // Compares with the last message only: the same failure after another edit is silent, a
        // different one is told. A good reload clears last_told, so the same mistake made later is
        // told again.
        if (told != web.last_told) {
            std::fprintf(stderr, "dosilink-cli: --web-config %s: %s; the last good configuration stays in force\n",
                         web.path.c_str(), told.c_str());
            web.last_told = told;
        }
        return;
    }
    take(l);
    web.last_reload_ok = true;
    web.last_told.clear();
    web.reloads++;
}

// Hands out a shared owner: a caller still holding the earlier context keeps it alive after a
// reload has replaced web.tls.
std::shared_ptr<HttpTlsContext> web_access_tls() { return web.tls; }

// The reference is to the live string, whose contents change when web_access_refresh takes a new
// configuration. Copy it if the text must outlast that.
const std::string& web_access_headers() { return web.headers; }

WebAccessAnswer web_access_check(const std::string_view* authorization) {
    // With no users listed no password is asked for, and the Authorization header is not even
    // decoded.
    if (web.config.users.empty()) return WEB_ACCESS_GRANTED;
    switch (web_auth_check(web.config.users, authorization)) {
    case WEB_AUTH_OK: return WEB_ACCESS_GRANTED;
    case WEB_AUTH_MISSING: web.refused_missing++; break;
    case WEB_AUTH_MALFORMED: web.refused_malformed++; break;
    case WEB_AUTH_WRONG: web.refused_wrong++; break;
    }
    return WEB_ACCESS_DENIED;
}

void web_access_count_handshake_failure() { web.refused_handshake++; }

void web_access_count_oversized_request() { web.refused_oversized++; }

void web_access_metrics(std::string* page) {
    if (web.path.empty()) return;
    char line[160];
    *page += "# HELP dosilink_web_config_last_reload_successful 1 while the web configuration file last read was good\n"
             "# TYPE dosilink_web_config_last_reload_successful gauge\n";
    std::snprintf(line, sizeof line, "dosilink_web_config_last_reload_successful %d\n", web.last_reload_ok ? 1 : 0);
    *page += line;
    *page += "# HELP dosilink_web_refused_total clients refused by the web configuration, by reason\n"
             "# TYPE dosilink_web_refused_total counter\n";
    const std::pair<const char*, unsigned long long> reasons[] = {
        {"tls_handshake", web.refused_handshake},
        {"no_password", web.refused_missing},
        {"malformed_authorization", web.refused_malformed},
        {"wrong_password", web.refused_wrong},
        {"oversized_request", web.refused_oversized},
    };
    for (const auto& r : reasons) {
        // The longest line, malformed_authorization with a 20-digit count, is 82 characters and
        // fits in line.
        std::snprintf(line, sizeof line, "dosilink_web_refused_total{reason=\"%s\"} %llu\n", r.first, r.second);
        *page += line;
    }
}
