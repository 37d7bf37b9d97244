/*
 * Acts as one participant of a study server: joins over HTTP, fetches the plan, plays each trial
 * locally and posts the resulting input lines. RunPage sets the order. The token from the join
 * goes with each later request, a passive trial's replay is fetched before the trial is begun on
 * the server, and PlayTrialAsPage produces all of a trial's batches in memory before SendTrial
 * posts the first. Simulated time and real time meet only in a batch's sendMs, and only when
 * realTime is set. The HttpClient holds its connection, read buffer and received text without a
 * lock, so it must not be used by two threads at once.
 */
#include "serve/PageClient.h"

#include "kernel/browser/BrowserTrial.h"
#include "kernel/trial/TrialView.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <thread>

namespace bl::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// stream_ is either null or a connection that is taken to be open. A failed exchange drops it with
// the buffered bytes, and the next attempt connects anew.
class HttpClient::Impl {
  public:
    Impl(std::string host, uint16_t port) : host_(std::move(host)), port_(port) {}

    // Blocks until there is an answer or two attempts have failed, in which case the status is 0.
    // The second attempt is there because a server may close an idle connection, which shows only
    // at the next use. It sends the whole request again, so the server can receive the same one
    // twice.
    ClientAnswer Request(const std::string& method, const std::string& target,
                         const std::string& body, const std::string& token) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            beast::error_code error;
            if (!stream_ && !Connect()) {
                continue;
            }
            // 11 is Beast's way of writing HTTP/1.1.
            http::request<http::string_body> request{http::string_to_verb(method), target, 11};
            request.set(http::field::host, host_);
            request.keep_alive(true);
            if (!token.empty()) {
                request.set(http::field::authorization, "Bearer " + token);
            }
            // A POST without a body, such as the join, goes through prepare_payload too, so that
            // it carries a Content-Length of 0.
            if (!body.empty() || method == "POST") {
                request.set(http::field::content_type, "application/json");
                request.body() = body;
                request.prepare_payload();
            }
            http::write(*stream_, request, error);
            // A parser takes in one message only, so each attempt gets a fresh one. The limit of
            // 64u << 20 bytes is 64 MiB; a longer body makes the read fail and is treated like a
            // lost connection.
            http::response_parser<http::string_body> parser;
            parser.body_limit(64u << 20);
            if (!error) {
                http::read(*stream_, buffer_, parser, error);
            }
            if (error) {
                // After an error the buffer may hold part of an answer. Kept, those bytes would be
                // read as the start of the next one.
                stream_.reset();
                buffer_.clear();
                continue;
            }
            ClientAnswer answer{static_cast<int>(parser.get().result_int()), parser.get().body()};
            std::ostringstream header;
            header << parser.get().base();
            // Only complete answers get this far. The text is never trimmed, so it grows with the
            // length of the session.
            received_ += header.str() + answer.body;
            // When the server announces that it will close, the connection is dropped now, so the
            // next request does not waste one of its two attempts on it.
            if (!parser.get().keep_alive()) {
                stream_.reset();
            }
            return answer;
        }
        return {};
    }

    const std::string& received() const { return received_; }

  private:
    // Leaves stream_ set when it returns true and null when it returns false. The host name is
    // resolved anew at each call.
    bool Connect() {
        beast::error_code error;
        tcp::resolver resolver(context_);
        const auto endpoints = resolver.resolve(host_, std::to_string(port_), error);
        if (error) {
            return false;
        }
        stream_ = std::make_unique<beast::tcp_stream>(context_);
        stream_->connect(endpoints, error);
        if (error) {
            stream_.reset();
            return false;
        }
        // Turns off Nagle's algorithm, which could hold back a small request and spoil the
        // round-trip times. Its error is ignored, since the connection works without the option.
        stream_->socket().set_option(tcp::no_delay(true), error);
        return true;
    }

    std::string host_;
    uint16_t port_;
    // Must stay declared before stream_: members are destroyed in reverse order, and the stream's
    // socket needs its context until it is gone. It is never run, because the calls here all
    // block.
    asio::io_context context_;
    std::unique_ptr<beast::tcp_stream> stream_;
    beast::flat_buffer buffer_;
    std::string received_;
};

HttpClient::HttpClient(std::string host, uint16_t port)
    : impl_(std::make_unique<Impl>(std::move(host), port)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
HttpClient::~HttpClient() = default;

ClientAnswer HttpClient::Request(const std::string& method, const std::string& target,
                                 const std::string& body, const std::string& token) {
    return impl_->Request(method, target, body, token);
}

const std::string& HttpClient::received() const {
    return impl_->received();
}

// Parses the body anew at each call. A body that is no JSON object acts like an empty one, so the
// result is "" as for a missing key.
std::string JsonField(const std::string& body, const std::string& key) {
    const QJsonValue value = QJsonDocument::fromJson(QByteArray::fromStdString(body))
                                 .object()
                                 .value(QString::fromStdString(key));
    if (value.isString()) {
        return value.toString().toStdString();
    }
    if (value.isDouble()) {
        // The cast drops the fraction: 7 gives "7" and not "7.000000", which lets SendTrial
        // compare it with its batch number as text.
        return std::to_string(static_cast<long long>(value.toDouble()));
    }
    if (value.isBool()) {
        return value.toBool() ? "true" : "false";
    }
    return {};
}

// Plays the whole trial at once on a simulated clock; nothing is sent and nothing sleeps here. The
// subject's pauses and wheel turns all come from `seed`.
std::vector<PageBatch> PlayTrialAsPage(const TrialPlanFields& t, uint32_t seed) {
    PageBlock block;
    block.condition = t.passive ? "Passive" : "Active";
    block.label = "page";
    block.x = "0";  // the page's own: the server's x never reaches it
    block.epsilon = t.epsilon;
    block.Nq = t.nq;
    block.Nmaxblock = t.nmaxblock;
    block.delta = t.delta;
    if (t.passive) {
        // In a passive block these fields give way to "-" whatever the plan said. The served
        // replay has no x line, so one with the page's own 0 goes in front.
        block.x = block.epsilon = block.Nq = block.Nmaxblock = block.delta = "-";
        block.replay = "x 0\n" + t.replay;
    }
    MemoryPageTrial trial(SettingsOfBlock(block));
    std::mt19937 pace(seed);
    std::uniform_real_distribution<double> think(250.0, 900.0);
    std::vector<PageBatch> batches;
    // Whatever the record holds before Open lies in front of this offset and goes into no batch.
    std::size_t sent = trial.inputRecord().size();
    // Makes a batch of the record's lines since the last cut. Draw lines are left out, and when
    // nothing else is there no batch is made. The scan relies on each line ending in a newline.
    const auto cut = [&](double ms, bool asks) {
        std::string lines;
        const std::string& record = trial.inputRecord();
        for (std::size_t at = sent; at < record.size();) {
            const std::size_t end = record.find('\n', at);
            const std::string line = record.substr(at, end - at + 1);
            if (line.rfind("draw ", 0) != 0) {
                lines += line;
            }
            at = end + 1;
        }
        sent = record.size();
        if (!lines.empty()) {
            batches.push_back({ms, lines, asks});
        }
    };
    double ms = 0.0;
    trial.Open(ms);
    double nextAct = ms + think(pace);
    double nextCut = 250.0;
    // Each step is one frame at 60 Hz. 200000 of them are about 55 minutes of simulated time,
    // which bounds a trial that does not end by itself.
    for (int step = 0; step < 200000 && !trial.ended(); ++step) {
        ms += 1000.0 / 60.0;
        trial.Advance(ms);
        if (ms >= nextAct) {
            // One control is used per pause, the first in this order that is visible and enabled.
            // While Hatch is available, SetBoundary is therefore not reached.
            for (Control c : {Control::Start, Control::Hatch, Control::Continue, Control::Submit,
                              Control::SetBoundary}) {
                if (trial.visible(c) && trial.enabled(c)) {
                    if (c == Control::Hatch || c == Control::SetBoundary) {
                        trial.Wheel(pace() % 2 == 0 ? 2 : -1, ms);
                    }
                    trial.Click(c, ms);
                    if (c == Control::Hatch) {
                        // Cutting in the same frame spares the query the wait for the periodic
                        // cut, which then starts its 250 ms afresh.
                        cut(ms, true);
                        nextCut = ms + 250.0;
                    }
                    break;
                }
            }
            nextAct = ms + think(pace);
        }
        if (ms >= nextCut) {
            cut(ms, false);
            nextCut = ms + 250.0;
        }
    }
    // The loop stops as soon as the trial has ended, perhaps with lines not yet cut; they go out
    // here.
    cut(ms, false);
    return batches;
}

namespace {

TrialPlanFields FieldsOf(const QJsonObject& t) {
    TrialPlanFields f;
    // Anything but "Active" counts as passive, a missing condition included. The replay stays
    // empty here and is filled in by RunPage.
    f.passive = t.value(QStringLiteral("condition")).toString() != u"Active";
    f.epsilon = t.value(QStringLiteral("epsilon")).toString().toStdString();
    f.nq = t.value(QStringLiteral("Nq")).toString().toStdString();
    f.nmaxblock = t.value(QStringLiteral("Nmaxblock")).toString().toStdString();
    f.delta = t.value(QStringLiteral("delta")).toString().toStdString();
    return f;
}

std::string BatchBody(int trial, long long batch, const std::string& lines) {
    return QJsonDocument(QJsonObject{{QStringLiteral("trial"), trial},
                                     {QStringLiteral("batch"), static_cast<double>(batch)},
                                     {QStringLiteral("inputs"), QString::fromStdString(lines)}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Sends one trial's batches, each again until acknowledged; empty when all were.
std::string SendTrial(HttpClient& client, const std::string& token, int number,
                      const std::vector<PageBatch>& batches, const PageRunOptions& options,
                      PageRun& run) {
    const auto start = std::chrono::steady_clock::now();
    long long k = 0;
    for (const PageBatch& b : batches) {
        if (options.realTime) {
            // Measured from the start of the trial, not from the batch before, so a slow answer
            // does not push back all later ones. A time already past does not wait.
            std::this_thread::sleep_until(
                start + std::chrono::microseconds(static_cast<long long>(b.sendMs * 1000.0)));
        }
        ++k;
        for (int attempt = 0;; ++attempt) {
            // Taken anew for each attempt, so the round trip covers the acknowledged one alone.
            const auto sent = std::chrono::steady_clock::now();
            const ClientAnswer a =
                client.Request("POST", "/api/inputs", BatchBody(number, k, b.lines), token);
            if (a.status == 200 && JsonField(a.body, "acknowledged") == std::to_string(k)) {
                if (b.asksAnswer) {
                    run.answerMs.push_back(std::chrono::duration<double, std::milli>(
                                               std::chrono::steady_clock::now() - sent)
                                               .count());
                }
                ++run.batches;
                run.ackedLines += std::count(b.lines.begin(), b.lines.end(), '\n');
                break;
            }
            // No answer (0), 429 and 5xx are tried again. Any other status ends the trial, as does
            // a 200 that acknowledges another number. After 202 sends, with 50 ms between them, it
            // gives up.
            if ((a.status != 0 && a.status != 429 && a.status < 500) || attempt > 200) {
                return "batch " + std::to_string(k) + " of trial " + std::to_string(number) + ": " +
                       std::to_string(a.status) + " " + a.body;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return {};
}

// A request of the session's, sent again while the server asks it to slow down (429), as a
// page does: its rate bound is the server's, not a failure of the session.
ClientAnswer AskPolitely(HttpClient& client, const std::string& method, const std::string& path,
                         const std::string& body, const std::string& token) {
    // Sends at most 201 times and then returns the last 429. Other failures go back at once for
    // the caller to judge.
    for (int attempt = 0;; ++attempt) {
        ClientAnswer a = client.Request(method, path, body, token);
        if (a.status != 429 || attempt >= 200) {
            return a;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

PageRun RunPage(HttpClient& client, const PageRunOptions& options) {
    PageRun run;
    ClientAnswer joined;
    // No row may run yet (a yoked one waits for its partner): the worker comes back a little
    // later, for as long as the options let them.
    for (int attempt = 0;; ++attempt) {
        joined = client.Request(
            "POST", "/api/join" + (options.joinQuery.empty() ? "" : "?" + options.joinQuery));
        // joinAttempts counts the repeats: 0 asks once, 600 asks up to 601 times with about five
        // minutes of pauses.
        if ((joined.status != 503 && joined.status != 429) || attempt >= options.joinAttempts) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (joined.status != 200) {
        run.problem = "join: " + std::to_string(joined.status) + " " + joined.body;
        return run;
    }
    const std::string token = JsonField(joined.body, "token");
    run.participant_token = token;
    // A plan that cannot be read gives no trials; the loop is then skipped and the status asked
    // for at the end decides.
    const QJsonObject plan =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(AskPolitely(client, "GET", "/api/plan", {}, token).body))
            .object();
    const QJsonArray trials = plan.value(QStringLiteral("trials")).toArray();
    for (int number = 1; number <= trials.size(); ++number) {
        TrialPlanFields fields = FieldsOf(trials[number - 1].toObject());
        if (fields.passive) {
            fields.replay =
                AskPolitely(client, "GET", "/api/replay?trial=" + std::to_string(number), {}, token)
                    .body;
        }
        const ClientAnswer begun = AskPolitely(client, "POST", "/api/trial",
                                               "{\"trial\":" + std::to_string(number) + "}", token);
        if (begun.status != 200) {
            run.problem = "trial " + std::to_string(number) + ": " + begun.body;
            return run;
        }
        // Gives each trial a pace of its own: seed 1 and trial 2 make 7921. The sum is unsigned,
        // so a large seed wraps round.
        const std::vector<PageBatch> batches =
            PlayTrialAsPage(fields, options.seed * 7919u + static_cast<uint32_t>(number));
        if (std::string why = SendTrial(client, token, number, batches, options, run);
            !why.empty()) {
            run.problem = why;
            return run;
        }
        ++run.trials;
    }
    const ClientAnswer status = AskPolitely(client, "GET", "/api/session", {}, token);
    run.complete = JsonField(status.body, "status") == "complete";
    if (!run.complete) {
        run.problem = "the session did not complete: " + status.body;
    }
    return run;
}

}  // namespace bl::serve
