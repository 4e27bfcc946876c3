// How long one cue and one memory-location listing take against the fake service with 500 locations, and
// how much of that the client itself adds: the same exchanges made with bare, prebuilt envelopes are the
// service's and the transport's own time.

#include "ProTools/AvidProToolsClient.h"
#include "ProTools/PtslEnvelope.h"
#include "ProTools/PtslNames.h"
#include "ptsl.grpc.pb.h"
#include "support/FakeScriptingServer.h"

#include <grpcpp/grpcpp.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Timing
{
    double median;
    double p99;
};

// Runs the call a tenth as many times untimed, then times each run by itself, so 500 runs make 550
// calls. It needs at least one run, since the results are read by index.
Timing measure(int runs, const std::function<void()>& call)
{
    for (int i = 0; i < runs / 10; ++i)
        call(); // warm up
    std::vector<double> milliseconds;
    milliseconds.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        const auto started = Clock::now();
        call();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    // For 500 runs these are indexes 250 and 495 of the sorted times: the upper of the two middle
    // values, not their mean, and the 496th smallest.
    return {milliseconds[runs / 2], milliseconds[std::min<std::size_t>(runs - 1, runs * 99 / 100)]};
}

void report(const char* what, Timing client, Timing bare)
{
    std::printf("%-28s client median %.3f ms, p99 %.3f ms | bare exchanges median %.3f ms, p99 %.3f ms | "
                "added by the client (median) %.3f ms\n",
        what, client.median, client.p99, bare.median, bare.p99, client.median - bare.median);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    constexpr int runs = 500;

    FakeScriptingServer service;
    std::vector<FakeMemoryLocation> locations;
    for (int number = 500; number >= 1; --number) // reply order reversed, so the client has to sort
        locations.push_back({number, QStringLiteral("Song number %1").arg(number)});
    service.setMemoryLocations(std::move(locations));
    if (!service.start()) {
        std::fprintf(stderr, "The fake scripting service did not start.\n");
        return 1;
    }

    AvidProToolsClient::Configuration configuration;
    configuration.port = service.port();
    AvidProToolsClient client(configuration, [](const QString&) {});
    // Must come before the bare exchanges are built, since they borrow the session this connection
    // was issued.
    if (!client.connect().ok) {
        std::fprintf(stderr, "The client did not connect.\n");
        return 1;
    }

    const auto channel = grpc::CreateChannel(
        "127.0.0.1:" + std::to_string(service.port()), grpc::InsecureChannelCredentials());
    const auto stub = ptsl::PTSL::NewStub(channel);
    const std::string sessionId = service.issuedSessionIds().back().toStdString();
    // Turns a list of requests into a call that sends them in order, one after another. The
    // closure owns its requests but refers to the stub, which has to outlive it.
    auto bare = [&](std::vector<ptsl::Request> requests) {
        return [&stub, requests = std::move(requests)] {
            for (const ptsl::Request& request : requests) {
                // A gRPC client context serves a single call, so each request gets a new one.
                grpc::ClientContext context;
                context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
                ptsl::Response response;
                // A failed exchange could end early and pass for a quick one, so the run is
                // aborted rather than timed.
                if (!stub->SendGrpcRequest(&context, request, &response).ok())
                    std::abort();
            }
        };
    };
    const std::string pagination = R"({"pagination_request":{"limit":0,"offset":0}})";
    // The subtraction means something only while this list matches the exchanges the client makes
    // for a listing; a change there needs the same change here.
    const std::vector<ptsl::Request> listing = {
        PtslEnvelope::makeRequest(PTSLCommandID::getSessionName, sessionId, "{}"),
        PtslEnvelope::makeRequest(PTSLCommandID::getSessionPath, sessionId, "{}"),
        PtslEnvelope::makeRequest(PTSLCommandID::getMemoryLocations, sessionId, pagination),
    };
    // A cue is measured as the whole listing followed by the selection, four exchanges against the
    // listing's three.
    std::vector<ptsl::Request> cue = listing;
    cue.push_back(
        PtslEnvelope::makeRequest(PTSLCommandID::selectMemoryLocation, sessionId, R"({"number":250})"));

    report("listMemoryLocations (500)", measure(runs, [&] { client.listMemoryLocations(); }),
        measure(runs, bare(listing)));
    // Location 250 is the one the bare selection names too, so both sides ask the service for the
    // same thing.
    report("cue (500 locations)", measure(runs, [&] { client.cue(250); }), measure(runs, bare(cue)));
    return 0;
}
