#include "services/http_transport.h"

#include "services/api_error.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

namespace brewnest {
namespace {

void global_init_once()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
    void operator()(curl_mime *mime) const { curl_mime_free(mime); }
};
struct MultiDeleter {
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

struct AnswerSink {
    std::string body;
    std::size_t limit = 0;
    bool over_limit = false;
};

size_t write_answer(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<AnswerSink *>(user);
    const size_t bytes = size * count;
    if (sink->body.size() + bytes > sink->limit) {
        sink->over_limit = true;
        return 0; // makes curl stop with a write error
    }
    sink->body.append(data, bytes);
    return bytes;
}

size_t read_file_part(char *buffer, size_t size, size_t count, void *user)
{
    auto *file = static_cast<std::FILE *>(user);
    const size_t got = std::fread(buffer, 1, size * count, file);
    if (got == 0 && std::ferror(file))
        return CURL_READFUNC_ABORT;
    return got;
}

int seek_file_part(void *user, curl_off_t offset, int origin)
{
    auto *file = static_cast<std::FILE *>(user);
    return std::fseek(file, static_cast<long>(offset), origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// One multi handle per thread, kept for its requests: setting one up costs more than a small
// request's own work. It keeps no connection (each is closed after its request) and, with the
// handles' name cache off, no address either, so requests still share nothing.
CURLM *thread_multi()
{
    thread_local const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    return multi.get();
}

// Runs the transfer with two limits: connecting within `timeout_seconds` (libcurl's own connect
// time-out), then the whole exchange (sending the body, waiting, reading the answer) within the
// same time again, however slowly the server trickles bytes. libcurl's low-speed check alone
// lets a drip of one byte a second run for ever and counts an upload's stall on top.
CURLcode perform_within(CURL *handle, long timeout_seconds)
{
    using Clock = std::chrono::steady_clock;
    CURLM *const multi = thread_multi();
    if (!multi || curl_multi_add_handle(multi, handle) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    const Clock::time_point started = Clock::now();
    const auto limit = std::chrono::seconds(timeout_seconds);
    std::optional<Clock::time_point> deadline;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_SEND_ERROR;
            break;
        }
        if (running == 0) {
            int left = 0;
            const CURLMsg *message = curl_multi_info_read(multi, &left);
            result = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
            break;
        }
        if (!deadline) {
            curl_off_t connected_us = 0;
            if (curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected_us) == CURLE_OK
                && connected_us > 0)
                deadline = started + std::chrono::microseconds(connected_us) + limit;
        }
        const Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // Short waits until connected, so the deadline starts close to the real connect time.
        const auto wait = deadline ? std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now)
                                   : std::chrono::milliseconds(50);
        curl_multi_poll(
            multi, nullptr, 0, static_cast<int>(std::clamp<long long>(wait.count() + 1, 1, 1000)), nullptr);
    }
    curl_multi_remove_handle(multi, handle);
    return result;
}

template <typename Value> void set_option(CURL *handle, CURLoption option, Value value)
{
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        throw ApiError(std::string("HTTP client setup failed: ") + curl_easy_strerror(code));
}

} // namespace

std::string url_escape(const std::string &text)
{
    global_init_once();
#if CURL_AT_LEAST_VERSION(7, 82, 0)
    // The handle argument is unused since 7.82; making one per path segment costs more than the request
    // setup.
    char *escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
#else
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    char *escaped = curl_easy_escape(handle.get(), text.data(), static_cast<int>(text.size()));
#endif
    if (escaped == nullptr)
        throw std::bad_alloc();
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

HttpResponse perform_request(const HttpRequest &request)
{
    global_init_once();
    // A fresh handle per request: nothing (connections, cookies, TLS sessions) is shared.
    std::unique_ptr<CURL, EasyDeleter> owner(curl_easy_init());
    if (!owner)
        throw ApiError("HTTP client setup failed");
    CURL *handle = owner.get();

    char error_text[CURL_ERROR_SIZE] = {};
    AnswerSink sink;
    sink.limit = request.max_answer_bytes;

    set_option(handle, CURLOPT_URL, request.url.c_str());
    set_option(handle, CURLOPT_ERRORBUFFER, error_text);
    set_option(handle, CURLOPT_NOSIGNAL, 1L); // used from the GUI thread and the sync worker
#if CURL_AT_LEAST_VERSION(7, 85, 0)
    set_option(handle, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    set_option(handle, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    set_option(handle, CURLOPT_FOLLOWLOCATION, 0L);
    set_option(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    set_option(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_bundle.empty())
        set_option(handle, CURLOPT_CAINFO, request.ca_bundle.c_str());
    set_option(handle, CURLOPT_FRESH_CONNECT, 1L);
    set_option(handle, CURLOPT_FORBID_REUSE, 1L);
    set_option(handle, CURLOPT_DNS_CACHE_TIMEOUT, 0L); // the thread's multi handle would keep names
    set_option(handle, CURLOPT_CONNECTTIMEOUT, request.timeout_seconds);
    set_option(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_answer_bytes));
    set_option(handle, CURLOPT_WRITEFUNCTION, &write_answer);
    set_option(handle, CURLOPT_WRITEDATA, &sink);
    // A body or a form is posted by libcurl's own choice of method; naming POST again only costs.
    if (request.method != "POST" || !(request.body || request.file))
        set_option(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "GET")
        set_option(handle, CURLOPT_HTTPGET, 1L);

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto add_header = [&headers](const std::string &line) {
        curl_slist *grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr)
            throw std::bad_alloc();
        headers.release();
        headers.reset(grown);
    };
    for (const std::string &line : request.headers)
        add_header(line);
    // The service answers at once; waiting for "100 Continue" would only add a round trip.
    add_header("Expect:");

    std::unique_ptr<curl_mime, MimeDeleter> mime;
    std::unique_ptr<std::FILE, FileCloser> upload;
    if (request.file) {
        const FilePart &part = *request.file;
        upload.reset(std::fopen(part.path.c_str(), "rb"));
        if (!upload)
            throw ApiError("Cannot open " + part.path + " for upload");
        if (std::fseek(upload.get(), 0, SEEK_END) != 0)
            throw ApiError("Cannot read " + part.path);
        const long size = std::ftell(upload.get());
        if (size < 0 || std::fseek(upload.get(), 0, SEEK_SET) != 0)
            throw ApiError("Cannot read " + part.path);
        mime.reset(curl_mime_init(handle));
        curl_mimepart *field = curl_mime_addpart(mime.get());
        curl_mime_name(field, part.field_name.c_str());
        curl_mime_filename(field, part.file_name.c_str());
        curl_mime_type(field, part.content_type.c_str());
        curl_mime_data_cb(field, size, &read_file_part, &seek_file_part, nullptr, upload.get());
        set_option(handle, CURLOPT_MIMEPOST, mime.get());
    } else if (request.body) {
        add_header("Content-Type: " + request.content_type);
        set_option(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        set_option(handle, CURLOPT_POSTFIELDS, request.body->data());
    }
    set_option(handle, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = perform_within(handle, request.timeout_seconds);
    if (sink.over_limit || code == CURLE_FILESIZE_EXCEEDED)
        throw ApiError(
            "The server's answer is larger than " + std::to_string(request.max_answer_bytes) + " bytes");
    if (code == CURLE_OPERATION_TIMEDOUT && error_text[0] == '\0')
        throw ApiError(
            "No answer from the server within " + std::to_string(request.timeout_seconds) + " seconds");
    if (code != CURLE_OK)
        throw ApiError(
            error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code)));

    HttpResponse response;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    char *content_type = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK
        && content_type != nullptr)
        response.content_type = content_type;
    response.body = std::move(sink.body);
    return response;
}

} // namespace brewnest
