/*
 * Builds the two complete HTML pages a guest's phone can get for a strip, as strings with the
 * styles inline. Both public functions only compose a body and hand it to one shared frame, so the
 * pages look the same.
 */
#include "download_page.h"

#include "html_text.h"

namespace {

// Inserts `body` as it is, so callers must escape whatever they did not write themselves.
std::string page(const std::string &body)
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>Your photo strip</title><style>"
           "body{margin:0;font-family:sans-serif;background:#EA898F;color:#fff;text-align:center}"
           "main{max-width:480px;margin:auto;padding:16px}"
           "img{width:100%;height:auto;border-radius:8px;box-shadow:0 4px 16px #0004}"
           "a.button{display:block;margin:16px 0;padding:16px;border-radius:8px;background:#fff;"
           "color:#C8676D;font-weight:bold;font-size:20px;text-decoration:none}"
           "</style></head><body><main>" +
           body + "</main></body></html>\n";
}

} // namespace

std::string downloadPage(const std::string &id, const std::string &file)
{
    // The leading slash ties the path to the page's own host: "ab12" and "strip.jpg" give
    // "/api/photos/ab12/strip.jpg".
    const std::string picture = "/api/photos/" + htmlEscaped(id) + "/" + htmlEscaped(file);
    return page("<h1>Your photo strip</h1><img src=\"" + picture +
                "\" alt=\"Photo strip\"><a class=\"button\" href=\"" + picture + "\" download=\"" +
                htmlEscaped(file) + "\">Download</a>");
}

std::string missingStripPage()
{
    return page("<h1>Photo not found</h1><p>This strip is not available (yet). "
                "Please try again in a minute.</p>");
}
