#pragma once

// A page of the study server as a program: an HTTP client on one kept-alive connection, and a
// simulated participant who plays each trial of their plan through the kernel's BrowserTrial
// (as the page does, with an x of its own: the page never knows the real one), whose inputs
// are sent as the page sends them, in numbered batches, a batch ending at each query so that
// its answer comes back at once. The load generator and the server's tests speak through it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bl::serve {

struct ClientAnswer {
    int status = 0;  // 0: no answer (the connection failed)
    std::string body;
};

class HttpClient {
  public:
    HttpClient(std::string host, uint16_t port);
    ~HttpClient();
    // One request; the connection is made again where it was lost.
    ClientAnswer Request(const std::string& method, const std::string& target,
                         const std::string& body = {}, const std::string& token = {});
    // Every byte of every answer received so far, headers and bodies.
    const std::string& received() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// A field of a JSON answer, as text ("" when missing): enough for the protocol's flat answers.
std::string JsonField(const std::string& body, const std::string& key);

// The inputs a page sends for one trial, as batches of the record's lines (no draws), each
// with the page's time at which it is sent.
struct PageBatch {
    double sendMs = 0.0;
    std::string lines;
    bool asksAnswer = false;  // it ends with a query
};
struct TrialPlanFields {
    bool passive = false;
    std::string epsilon, nq, nmaxblock, delta;
    std::string replay;  // a passive trial's replay as the server gives it (no x line)
};
// The batches of a subject who wheels a few notches at a human pace, asks, goes on, sets the
// boundary and submits; `seed` varies their pace.
std::vector<PageBatch> PlayTrialAsPage(const TrialPlanFields& trial, uint32_t seed);

// What one simulated participant's session came to.
struct PageRun {
    std::string participant_token;
    int trials = 0;
    bool complete = false;
    long long batches = 0;
    long long ackedLines = 0;      // input lines in the batches acknowledged
    std::vector<double> answerMs;  // the round trip of each batch that asked for an answer
    std::string problem;           // why the session did not go to its end
};
struct PageRunOptions {
    std::string joinQuery;  // "PROLIFIC_PID=w17" or ""
    bool realTime = true;   // wait for each batch's time, as a human's page does
    uint32_t seed = 1;
    int joinAttempts = 0;  // joins again, each half a second later, while no row may run
};
PageRun RunPage(HttpClient& client, const PageRunOptions& options);

}  // namespace bl::serve
