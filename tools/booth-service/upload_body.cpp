#include "upload_body.h"

#include <algorithm>
#include <cstdlib>
#include <httplib.h>
#include <limits>
#include <optional>

namespace {

// A kiosk's strip is a few megabytes: a refusal for its size must reach it whatever the limit.
constexpr std::size_t drainFloorBytes = 16 * 1024 * 1024;
constexpr std::size_t drainFactor = 4;

unsigned long long declaredLength(const httplib::Request &request)
{
    return std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10);
}

} // namespace

UploadLimits::UploadLimits(std::size_t uploadBytes)
    : uploadBytes(uploadBytes),
      drainBytes(std::max(drainFloorBytes,
                          uploadBytes > std::numeric_limits<std::size_t>::max() / drainFactor
                              ? std::numeric_limits<std::size_t>::max()
                              : uploadBytes * drainFactor))
{}

UploadBody readUploadBody(const httplib::Request &request, const httplib::ContentReader &read,
                          const UploadLimits &limits, bool wanted)
{
    using Clock = std::chrono::steady_clock;
    UploadBody body;
    const unsigned long long declared = declaredLength(request);
    body.tooLarge = declared > limits.uploadBytes;
    if (declared > limits.drainBytes)
        return body; // not worth reading: the connection is cut
    const bool multipart = request.is_multipart_form_data();

    // The drain's time runs from the moment the upload is refused; one that is taken may take
    // as long as it moves (the server's read time-out).
    std::optional<Clock::time_point> drainUntil;
    if (!wanted || !multipart || body.tooLarge)
        drainUntil = Clock::now() + limits.drainTime;

    int parts = 0;
    bool otherPart = false;
    std::size_t received = 0;
    auto take = [&](const char *data, std::size_t length) {
        received += length;
        if (received > limits.uploadBytes)
            body.tooLarge = true;
        if (!drainUntil && (body.tooLarge || parts != 1 || otherPart)) {
            drainUntil = Clock::now() + limits.drainTime;
            body.content = {};
        }
        if (drainUntil)
            return received <= limits.drainBytes && Clock::now() < *drainUntil;
        body.content.append(data, length);
        return true;
    };
    // One part, named "file": a second one would be stored run into the first, and a part of
    // another name is not a photo. Both are read on, only to be dropped.
    bool readToEnd = false;
    if (multipart) {
        readToEnd = read(
            [&](const httplib::MultipartFormData &header) {
                ++parts;
                otherPart = otherPart || header.name != "file";
                return true;
            },
            take);
    } else {
        readToEnd = read(take);
    }
    body.taken = wanted && multipart && readToEnd && !body.tooLarge && parts == 1 && !otherPart;
    if (!body.taken)
        body.content = {};
    return body;
}

PlainBody readPlainBody(const httplib::Request &request, const httplib::ContentReader &read,
                        const UploadLimits &limits)
{
    using Clock = std::chrono::steady_clock;
    PlainBody body;
    const unsigned long long declared = declaredLength(request);
    body.tooLarge = declared > limits.uploadBytes;
    if (declared > limits.drainBytes)
        return body; // not worth reading: the connection is cut

    std::optional<Clock::time_point> drainUntil;
    if (body.tooLarge)
        drainUntil = Clock::now() + limits.drainTime;
    std::size_t received = 0;
    const bool readToEnd = read([&](const char *data, std::size_t length) {
        received += length;
        if (!drainUntil && received > limits.uploadBytes) {
            body.tooLarge = true;
            drainUntil = Clock::now() + limits.drainTime;
            body.content = {};
        }
        if (drainUntil)
            return received <= limits.drainBytes && Clock::now() < *drainUntil;
        body.content.append(data, length);
        return true;
    });
    body.taken = readToEnd && !body.tooLarge;
    if (!body.taken)
        body.content = {};
    return body;
}
