// CUPS queues of Linux and macOS: the destinations of the CUPS server this PC uses
// (CUPS_SERVER, client.conf or the local scheduler) and raw jobs to them.
#ifndef _WIN32

#include "services/spooler.h"

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace brewnest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int CONNECT_MS = 3000;
constexpr double ANSWER_SECONDS = 5.0;
// A raw job on a working device is done well within this; a job still waiting after it is
// reported as waiting in the queue.
constexpr auto JOB_STATE_WAIT = std::chrono::seconds(3);
constexpr auto JOB_STATE_POLL = std::chrono::milliseconds(100);

// Closes the connection when its Http goes out of scope, so a throw anywhere in send_raw closes it
// too.
struct HttpClose {
    void operator()(http_t *http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// None when the server does not take the connection within CONNECT_MS.
Http connect_server()
{
    // AF_UNSPEC allows IPv4 and IPv6; the 1 asks for a blocking connection, which the later calls
    // rely on to wait for their answers.
    Http http(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, CONNECT_MS, nullptr));
    // With no callback to extend the wait, a request that runs out of time fails instead of being
    // continued.
    if (http)
        httpSetTimeout(http.get(), ANSWER_SECONDS, nullptr, nullptr);
    return http;
}

std::string last_error()
{
    // CUPS keeps only the latest error, so this must be read before another CUPS call replaces it.
    const char *text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : "CUPS refused the job";
}

// Starts as pending, so an answer without a job-state counts as unfinished and is polled again.
struct JobState {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    std::string message;
};

JobState read_job_state(http_t *http, int job_id)
{
    Ipp request(ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES));
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(
        HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job_id);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char *const wanted[] = { "job-state", "job-printer-state-message" };
    ippAddStrings(
        request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    // cupsDoRequest takes the request over.
    Ipp response(cupsDoRequest(http, request.release(), "/"));
    // No response means the exchange itself failed; status codes up to IPP_STATUS_OK_CONFLICTING
    // are IPP's successful ones.
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        throw std::runtime_error("the job's state could not be read: " + last_error());
    JobState job;
    if (ipp_attribute_t *state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM))
        job.state = static_cast<ipp_jstate_t>(ippGetInteger(state, 0));
    if (ipp_attribute_t *message
        = ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT))
        if (const char *text = ippGetString(message, 0, nullptr))
            job.message = text;
    return job;
}

} // namespace

std::vector<std::string> list_printers()
{
    const Http http = connect_server();
    if (!http)
        return {};
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(http.get(), &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        if (dests[i].instance == nullptr) // lpoptions instances print on the same queue
            names.emplace_back(dests[i].name);
    // Frees the name strings as well, which is why the loop copies them first.
    cupsFreeDests(count, dests);
    return sorted_printer_names(std::move(names));
}

std::string send_raw(const std::string &printer_name, const std::string &data, const std::string &job_name)
{
    const Http http = connect_server();
    if (!http)
        throw std::runtime_error(std::string("the CUPS server ") + cupsServer() + " is not running");
    const char *queue = printer_name.c_str();
    // The job is created empty to get the id that the document, the cancel and the state query
    // need; 0 means it was refused.
    const int job_id = cupsCreateJob(http.get(), queue, job_name.c_str(), 0, nullptr);
    if (job_id == 0)
        throw std::runtime_error(last_error());
    // The final 1 marks this as the job's last document, so CUPS need not wait for more before
    // printing.
    if (cupsStartDocument(http.get(), queue, job_id, job_name.c_str(), CUPS_FORMAT_RAW, 1)
            != HTTP_STATUS_CONTINUE
        || cupsWriteRequestData(http.get(), data.data(), data.size()) != HTTP_STATUS_CONTINUE) {
        // Copied before the cleanup, whose own calls would replace the error text. The cancel then
        // keeps a job with missing or partial data from staying in the queue.
        const std::string error = last_error();
        cupsFinishDocument(http.get(), queue);
        cupsCancelJob2(http.get(), queue, job_id, 0);
        throw std::runtime_error(error);
    }
    // The server's verdict on the document arrives only here, after all the data has been written.
    if (cupsFinishDocument(http.get(), queue) > IPP_STATUS_OK_CONFLICTING)
        throw std::runtime_error(last_error());

    const auto until = Clock::now() + JOB_STATE_WAIT;
    // Read once before any sleep, so a job that is already done returns at once.
    JobState job = read_job_state(http.get(), job_id);
    // IPP numbers the final states last: canceled 7, aborted 8, completed 9. A smaller value, such
    // as 5 for processing, can still change and is polled until the wait runs out.
    while (job.state < IPP_JSTATE_CANCELED && Clock::now() < until) {
        std::this_thread::sleep_for(JOB_STATE_POLL);
        job = read_job_state(http.get(), job_id);
    }
    const std::string why = job.message.empty() ? std::string() : " (" + job.message + ")";
    switch (job.state) {
    case IPP_JSTATE_COMPLETED:
        return "Printed on " + printer_name;
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
        throw std::runtime_error("the queue dropped the job" + why);
    // Still pending, held, processing or stopped: nothing cancels the job, so it may print later
    // and is not reported as an error.
    default:
        return "Sent to " + printer_name + "; it waits in the queue" + why;
    }
}

} // namespace brewnest

#endif // _WIN32
