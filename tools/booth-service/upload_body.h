#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace httplib {
class ContentReader;
struct Request;
} // namespace httplib

// How much of an upload the service takes, and how much of a refused one it reads only to drop
// it. A client that is still sending when the service closes the connection gets a reset, which
// also throws away the answer it has not read yet: Qt then reports a network error and never the
// refusal, so the kiosk would send the strip again and again. A refused body is therefore read
// to its end before the answer, as other servers do, but only up to `drainBytes` and for
// `drainTime`: past them the connection is cut.
struct UploadLimits
{
    explicit UploadLimits(std::size_t uploadBytes);

    std::size_t uploadBytes;
    std::size_t drainBytes; // a few times the upload limit, and never below a strip's size
    std::chrono::milliseconds drainTime{std::chrono::seconds(30)};
};

// What came of reading an upload's body.
struct UploadBody
{
    std::string content;   // the part "file", when the upload is taken
    bool taken = false;    // a multipart form of one part named "file", within the limit
    bool tooLarge = false; // past the upload limit, declared or sent
};

// Reads the body of an upload request. With `wanted` false the request is refused already and
// its body is only read and dropped; otherwise the one part "file" of a multipart form is kept, up
// to the limit. Whatever is refused on the way is read on and dropped within the drain bounds.
UploadBody readUploadBody(const httplib::Request &request, const httplib::ContentReader &read,
                          const UploadLimits &limits, bool wanted);

// What came of reading a plain body, such as a booth's JSON status.
struct PlainBody
{
    std::string content;   // the whole body, when it is taken
    bool taken = false;    // read to its end within the limit
    bool tooLarge = false; // past the limit, declared or sent
};

// Reads a plain body of at most `limits.uploadBytes`. One past the limit is read on and dropped
// within the drain bounds, so the client sees the refusal.
PlainBody readPlainBody(const httplib::Request &request, const httplib::ContentReader &read,
                        const UploadLimits &limits);
