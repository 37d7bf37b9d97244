#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bl {

// One request as the study server's routes see it: the method, the path and the query (never
// a file name: the routes look names up among what they hold), the headers they use and the
// body, which is never larger than HttpLimits::bodyBytes.
struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // "/api/join", the target up to "?"
    std::string query;   // after "?", as sent
    std::string token;   // the session token of "Authorization: Bearer TOKEN", "" when none
    std::string contentType;
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

using HttpRoutes = std::function<HttpResponse(const HttpRequest&)>;
// Where the routes answer a request: 0 on the io threads, which read and write every
// connection (for what is answered from memory); N on pool N of HttpLanes::poolThreads (for
// what may wait on the disk's sync, or on a lock held across it), so that a request that waits
// there never holds up the io threads, nor the requests of the other pools.
struct HttpLanes {
    std::function<int(const HttpRequest&)> choose;  // none: all on the io threads
    std::vector<int> poolThreads;                   // the threads of pool 1, 2, ...
};

struct HttpLimits {
    std::size_t bodyBytes = 64 * 1024;   // a larger request is refused with 413
    std::size_t headerBytes = 8 * 1024;  // larger headers are refused with 431
    int idleSeconds = 60;                // a connection silent this long is closed
};

// The HTTP/1.1 side of the study server, on Boost.Beast: one listening socket, the
// connections served on a pool of threads sharing one io_context, each request handed to the
// routes whole (they may be called on several threads at once; on the pool its lane names)
// and their answer written back;
// connections are kept alive as the client asks. A request too large or that is no HTTP gets
// a refusal and the connection is closed; nothing of it reaches the routes.
class HttpService {
  public:
    HttpService(HttpRoutes routes, HttpLimits limits = {}, HttpLanes lanes = {});
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Binds and listens on `address` ("127.0.0.1", "::1", "0.0.0.0") and `port` (0: any free
    // one); empty when listening, else why not.
    std::string Listen(const std::string& address, uint16_t port);
    uint16_t port() const;
    // Serves on `threads` threads until Stop; returns when they have all ended.
    void Run(int threads);
    // Serves on `threads` threads of its own and returns at once.
    void Start(int threads);
    // Ends the serving (callable from any thread and from a signal's watcher).
    void Stop();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Splits "a=1&b=x%20y" into its decoded parameters, in order; a parameter that cannot be
// decoded is left out.
std::vector<std::pair<std::string, std::string>> QueryParameters(const std::string& query);

}  // namespace bl
