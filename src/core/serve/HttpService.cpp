/*
 * Serves HTTP/1.1 over Boost.Beast, turning a request into a plain HttpRequest, passing it to the
 * routes and sending back the HttpResponse they return. The io threads accept connections and do
 * the reading and writing, with one strand per connection; a request may be handed to a thread
 * pool while it is answered, and its response comes back to the strand. Connections refer to the
 * routes, limits and pools held by the service, so these must outlive them. Listen comes before
 * Start or Run, because the pending accept is what keeps the io threads from returning at once.
 */
#include "core/serve/HttpService.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace bl {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Copies what the routes need out of the parsed message, so the result stays valid after the
// connection replaces its parser. A target "/a?b=1&c" gives path "/a" and query "b=1&c"; both stay
// percent-encoded here. The token is filled just for an Authorization value that starts with
// exactly "Bearer ".
HttpRequest RequestOf(const http::request<http::string_body>& message) {
    HttpRequest request;
    request.method = std::string(message.method_string());
    const std::string target(message.target());
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos) {
        request.query = target.substr(question + 1);
    }
    const auto authorization = message.find(http::field::authorization);
    if (authorization != message.end()) {
        const std::string_view value = authorization->value();
        constexpr std::string_view kBearer = "Bearer ";
        if (value.substr(0, kBearer.size()) == kBearer) {
            request.token = std::string(value.substr(kBearer.size()));
        }
    }
    const auto type = message.find(http::field::content_type);
    if (type != message.end()) {
        request.contentType = std::string(type->value());
    }
    request.body = message.body();
    return request;
}

http::response<http::string_body> MessageOf(const HttpResponse& response, unsigned version,
                                            bool keepAlive) {
    http::response<http::string_body> message{static_cast<http::status>(response.status), version};
    message.set(http::field::server, "boundary-lab");
    message.set(http::field::content_type, response.contentType);
    message.set(http::field::cache_control, "no-store");
    message.set("X-Content-Type-Options", "nosniff");
    // Set after the defaults because set() replaces a field of the same name: a route can override
    // the cache-control above.
    for (const auto& [name, value] : response.headers) {
        message.set(name, value);
    }
    message.keep_alive(keepAlive);
    message.body() = response.body;
    // Needs the final body, since it derives Content-Length from the body's size.
    message.prepare_payload();
    return message;
}

// The text goes into the JSON as it stands, so `why` must hold no quotes, backslashes or control
// characters.
HttpResponse Refusal(int status, const char* why) {
    HttpResponse response;
    response.status = status;
    response.body = std::string("{\"error\":\"") + why + "\"}";
    return response;
}

// One connection: reads a request, answers it, reads the next while the client keeps it.
// The routes and where each request is answered (HttpLanes), shared by the connections.
struct Answering {
    HttpRoutes routes;
    HttpLimits limits;
    std::function<int(const HttpRequest&)> choose;
    std::vector<std::unique_ptr<asio::thread_pool>> pools;

    // May run on several io and pool threads at once, so the routes must bear concurrent calls. An
    // exception that left here would escape the thread's run loop and end the process; it becomes
    // a plain 500 that tells the client nothing of the cause.
    HttpResponse Answer(const HttpRequest& request) const {
        try {
            return routes(request);
        } catch (const std::exception&) {
            return Refusal(500, "the server could not answer the request");
        }
    }
    // The pool of the request's lane, or none (the io thread that read it).
    asio::thread_pool* PoolOf(const HttpRequest& request) const {
        // Lanes count from 1. With two pools, lane 1 is pools[0] and lane 2 is pools[1]; 0, a
        // negative lane or 3 gives no pool. `choose` itself runs on the io thread, before any
        // hand-over.
        const int lane = choose ? choose(request) : 0;
        return lane >= 1 && lane <= static_cast<int>(pools.size())
                   ? pools[static_cast<std::size_t>(lane - 1)].get()
                   : nullptr;
    }
};

// Owned by its own pending work: the handlers hold a shared_ptr to it, and it is destroyed when
// the last of them finishes without starting another operation. One request is in hand at a time,
// as the next read starts after the response is written, so responses keep the order of the
// requests.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket socket, const Answering& answering)
        : stream_(std::move(socket)), answering_(answering), limits_(answering.limits) {}

    // Moves onto the connection's strand, since the accept handler that calls this runs on the
    // acceptor's. It can't be done in the constructor, where shared_from_this() has no owner yet.
    void Start() {
        asio::dispatch(stream_.get_executor(),
                       beast::bind_front_handler(&Connection::Read, shared_from_this()));
    }

  private:
    void Read() {
        // A Beast parser takes a single message, so each request gets a new one, with its limits
        // set again. buffer_ is kept: it may already hold the first bytes of the next request.
        parser_.emplace();
        parser_->body_limit(limits_.bodyBytes);
        parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
        stream_.expires_after(std::chrono::seconds(limits_.idleSeconds));
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&Connection::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code error, std::size_t) {
        // The client has gone or stayed idle too long, so there is nobody to answer.
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == asio::error::connection_reset || error == asio::error::operation_aborted) {
            return Close();
        }
        // After a failed read there is no complete message to take a version from: 11 is Beast's
        // number for HTTP/1.1. The connection is closed after the reply, because where the next
        // request would begin is unknown.
        if (error == http::error::body_limit) {
            return Answer(Refusal(413, "the request is larger than the server takes"), 11, false);
        }
        if (error == http::error::header_limit) {
            return Answer(Refusal(431, "the request's headers are larger than the server takes"),
                          11, false);
        }
        if (error) {
            return Answer(Refusal(400, "the request is no HTTP request the server reads"), 11,
                          false);
        }
        const http::request<http::string_body>& message = parser_->get();
        const unsigned version = message.version();
        const bool keepAlive = message.keep_alive();
        auto request = std::make_shared<HttpRequest>(RequestOf(message));
        asio::thread_pool* pool = answering_.PoolOf(*request);
        // Without a pool the route runs right here and occupies this io thread until it returns.
        if (pool == nullptr) {
            return Answer(answering_.Answer(*request), version, keepAlive);
        }
        // Answered on the pool; written back on the connection's own strand.
        asio::post(*pool, [self = shared_from_this(), request, version, keepAlive] {
            auto response = std::make_shared<HttpResponse>(self->answering_.Answer(*request));
            asio::post(self->stream_.get_executor(), [self, response, version, keepAlive] {
                self->Answer(*response, version, keepAlive);
            });
        });
    }

    void Answer(const HttpResponse& response, unsigned version, bool keepAlive) {
        // async_write keeps a reference to the message, not a copy; the handler's shared_ptr holds
        // it until the write is done.
        auto message = std::make_shared<http::response<http::string_body>>(
            MessageOf(response, version, keepAlive));
        http::async_write(
            stream_, *message,
            [self = shared_from_this(), message, keepAlive](beast::error_code error, std::size_t) {
                if (error || !keepAlive) {
                    return self->Close();
                }
                self->Read();
            });
    }

    void Close() {
        // Ends the sending side; the socket itself closes when the connection is destroyed. An
        // error is ignored because the peer may be gone already.
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    const Answering& answering_;
    const HttpLimits& limits_;
};

}  // namespace

class HttpService::Impl {
  public:
    Impl(HttpRoutes routes, HttpLimits limits, HttpLanes lanes)
        : acceptor_(asio::make_strand(context_)) {
        answering_.routes = std::move(routes);
        answering_.limits = limits;
        answering_.choose = std::move(lanes.choose);
        for (const int threads : lanes.poolThreads) {
            // The order of poolThreads sets the lane numbers. A count of 0 or less becomes 1, as a
            // pool without threads would never run its requests. The list does not change after
            // this constructor, so threads read it without a lock.
            answering_.pools.push_back(std::make_unique<asio::thread_pool>(
                static_cast<std::size_t>(std::max(1, threads))));
        }
    }

    // Returns an empty string on success, else the reason as text. The address must be numeric: a
    // host name such as "localhost" is refused. After the first failing step the later ones are
    // skipped, so `error` still tells of that step.
    std::string Listen(const std::string& address, uint16_t port) {
        beast::error_code error;
        const asio::ip::address ip = asio::ip::make_address(address, error);
        if (error) {
            return "\"" + address + "\" is no IP address";
        }
        const tcp::endpoint endpoint(ip, port);
        acceptor_.open(endpoint.protocol(), error);
        if (!error) {
            // Has to precede bind to have an effect on it.
            acceptor_.set_option(asio::socket_base::reuse_address(true), error);
        }
        if (!error) {
            acceptor_.bind(endpoint, error);
        }
        if (!error) {
            acceptor_.listen(asio::socket_base::max_listen_connections, error);
        }
        if (error) {
            return address + ":" + std::to_string(port) +
                   " cannot be listened on: " + error.message();
        }
        Accept();
        return {};
    }

    // The port actually bound, which differs from the one asked for when that was 0 and the system
    // chose. Needs a successful Listen; on an unopened acceptor local_endpoint() throws.
    uint16_t port() const { return acceptor_.local_endpoint().port(); }

    void Start(int threads) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { context_.run(); });
        }
    }
    void Join() {
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        // Lets Join be called again, as the destructor does after Run, and find nothing left to
        // wait for.
        threads_.clear();
    }
    // The pools' work done and their threads ended (after the io threads).
    void JoinPools() {
        for (const std::unique_ptr<asio::thread_pool>& pool : answering_.pools) {
            pool->join();
        }
    }
    void Stop() { context_.stop(); }

  private:
    // Takes one connection and then arms itself again. A failed accept is passed over, so it does
    // not end the listening. The new socket gets a strand of its own, which lets connections run
    // in parallel while the handlers of one do not overlap.
    void Accept() {
        acceptor_.async_accept(
            asio::make_strand(context_), [this](beast::error_code error, tcp::socket socket) {
                if (!error) {
                    std::make_shared<Connection>(std::move(socket), answering_)->Start();
                }
                if (acceptor_.is_open()) {
                    Accept();
                }
            });
    }

    // Declared before context_ so that it is destroyed after it: handlers still queued in the
    // context hold connections that refer to answering_.
    Answering answering_;
    asio::io_context context_;
    tcp::acceptor acceptor_;
    std::vector<std::thread> threads_;
};

HttpService::HttpService(HttpRoutes routes, HttpLimits limits, HttpLanes lanes)
    : impl_(std::make_unique<Impl>(std::move(routes), limits, std::move(lanes))) {}

// The order matters. Once the io threads have ended, no more requests reach the pools, and these
// can finish what they hold. Their last responses are posted to a context that still exists but no
// longer runs, so they are dropped unsent.
HttpService::~HttpService() {
    impl_->Stop();
    impl_->Join();
    impl_->JoinPools();
}

std::string HttpService::Listen(const std::string& address, uint16_t port) {
    return impl_->Listen(address, port);
}

uint16_t HttpService::port() const {
    return impl_->port();
}

// Blocks the caller until Stop is called from elsewhere; with 0 threads it returns at once.
void HttpService::Run(int threads) {
    impl_->Start(threads);
    impl_->Join();
}

void HttpService::Start(int threads) {
    impl_->Start(threads);
}

// Returns without waiting: the threads are joined by Run or by the destructor. The context is not
// restarted, so a later Start would add threads that end immediately.
void HttpService::Stop() {
    impl_->Stop();
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Undoes form encoding: "%2F+b" becomes "/ b", with 2 * 16 + 15 = 47 for the slash. A "%" without
// two hex digits after it, as in "%4" or "%zz", makes the whole text invalid.
std::optional<std::string> Decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Keeps order and duplicates, and drops a part with an empty name or bad encoding:
// "a=1&b&=3&c=%zz" gives (a, "1") and (b, "").
std::vector<std::pair<std::string, std::string>> QueryParameters(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> parameters;
    std::size_t at = 0;
    // at == size is let in for an empty query or a trailing "&"; it yields an empty part, dropped
    // for its empty name, and the next step ends the loop.
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string_view part(query.data() + at, end - at);
        // Split at the first "=", so "a=b=c" has the value "b=c". Decoding comes after splitting,
        // which lets an encoded "%26" or "%3D" stay part of a value.
        const std::size_t equals = part.find('=');
        const auto name = Decoded(part.substr(0, equals));
        const auto value = equals == std::string_view::npos ? std::optional<std::string>("")
                                                            : Decoded(part.substr(equals + 1));
        if (name && value && !name->empty()) {
            parameters.emplace_back(*name, *value);
        }
        at = end + 1;
    }
    return parameters;
}

}  // namespace bl
