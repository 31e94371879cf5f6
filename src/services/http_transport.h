#pragma once
// One blocking HTTP exchange over its own libcurl connection, with time-outs for connecting and
// for the whole answer, and a cap on the answer's size. The cloud client builds every request on this.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brewnest {

// A file sent as the single part of a multipart form; the file is opened for the request only.
struct FilePart {
    std::string field_name;
    std::string file_name;
    std::string content_type;
    std::string path;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::optional<std::string> body; // sent with `content_type`
    std::string content_type = "application/json";
    std::optional<FilePart> file; // multipart form instead of `body`
    // Limit for connecting, and again for the whole exchange once connected, whatever the server does.
    long timeout_seconds = 10;
    std::size_t max_answer_bytes = 8u << 20;
    // PEM file of the CAs to verify the service with, instead of the system's; empty: the
    // system's. Verification itself is never turned off.
    std::string ca_bundle;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    std::string content_type;
};

// Throws ApiError when no complete answer arrives (connection, name lookup, TLS, time-out,
// answer over the size cap, unreadable upload file). Any HTTP status is an answer.
HttpResponse perform_request(const HttpRequest &request);

// Percent-encodes text for use as one path segment or one query value.
std::string url_escape(const std::string &text);

} // namespace brewnest
